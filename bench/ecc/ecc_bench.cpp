// brainpoolP256r1 scalar multiplication, k*G and k*A for a random point A,
// beside OpenSSL's EC_POINT_mul on the same curve, and the same on the other
// built-in domains beside OpenSSL's generic code on their parameters. Also
// shows what one thread per doubling costs next to a persistent helper and no
// helper at all.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bench_ratio.h"
#include "curve.h"
#include "jacobian.h"
#include "random_scalar.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/init.h>

namespace {

// Times the program's scalar multiplication against OpenSSL's on the same curves with the same
// scalars. A Fixture, built on first use, holds the inputs of one domain twice, as the program's
// numbers and as OpenSSL's, so that both sides compute the same products. The cases hand a
// fixture's parts to ours_loop and openssl_loop, which walk the scalars in the same order. Cases
// and the pairs to be compared are registered during static initialisation, before main starts the
// run.
struct Fixture {
    ell_domain D;                 // brainpoolP256r1 unless given
    ell_point A;                  // a random point
    std::vector<longnumber> ks;   // random scalars
    EC_GROUP* group = nullptr;
    EC_POINT* oA = nullptr;
    std::vector<BIGNUM*> oks;
    BN_CTX* ctx = nullptr;

    Fixture() : Fixture(ell_domain(), EC_GROUP_new_by_curve_name(NID_brainpoolP256r1)) {}
    Fixture(const ell_domain& domain, EC_GROUP* g) : D(domain), group(g) {
        D.refresh_sizes();
        longnumber a;
        draw_scalar(a, D.q);
        A.assign(D.G);
        // The product gets a copy, because a itself is needed again below for OpenSSL's a*G.
        longnumber ac(a);
        ell_multiply(A, ac, D, 0);
        ctx = BN_CTX_new();
        oA = EC_POINT_new(group);
        BIGNUM* ba = to_bn(a);
        // Multiplying the group's generator by the same a gives OpenSSL the same point A. This
        // holds as long as g was made with the base point of domain; with another one the k*A
        // cases would compare different points.
        EC_POINT_mul(group, oA, ba, nullptr, nullptr, ctx);
        BN_free(ba);
        // ks[i] and oks[i] are the same number in two forms, so the two vectors must grow
        // together.
        for (int i = 0; i < 64; ++i) {
            longnumber k;
            draw_scalar(k, D.q);
            ks.push_back(k);
            oks.push_back(to_bn(k));
        }
    }
    // Goes through hexadecimal text, the form both libraries share. BN_hex2bn allocates the number
    // because b starts as null, and the caller must free it.
    static BIGNUM* to_bn(const longnumber& k) {
        longnumber c(k);
        wxString h;
        c.to_hex(h, 0);
        BIGNUM* b = nullptr;
        BN_hex2bn(&b, h.ToStdString().c_str());
        return b;
    }
};

Fixture& fx() {
    // Built at the first call, which the cases make before their timed loop, so the set-up does
    // not count in the times. It also falls after main has set up wxWidgets.
    static Fixture f;
    return f;
}

// k*P for the scalars in turn.
void ours_loop(benchmark::State& state, const ell_domain& D, const ell_point& P0, const std::vector<longnumber>& ks,
               uint8_t threaded) {
    size_t i = 0;
    for (auto _ : state) {
        // The product replaces P, so each round starts from a fresh copy of P0 and of the scalar.
        // With 64 scalars, i = 64 takes ks[0] again.
        longnumber k(ks[i++ % ks.size()]);
        ell_point P(P0);
        ell_multiply(P, k, D, threaded);
        benchmark::DoNotOptimize(P.x.digits);
    }
}

// OpenSSL's k*G (base) or k*A, ending affine as ours does.
void openssl_loop(benchmark::State& state, const EC_GROUP* group, const EC_POINT* A, const std::vector<BIGNUM*>& ks,
                  BN_CTX* ctx, bool base) {
    // The result objects are made once and reused, which keeps their allocation out of the timed
    // loop.
    EC_POINT* R = EC_POINT_new(group);
    BIGNUM* x = BN_new();
    BIGNUM* y = BN_new();
    size_t i = 0;
    for (auto _ : state) {
        const BIGNUM* k = ks[i++ % ks.size()];
        // EC_POINT_mul computes n*G + m*Q and leaves out a term whose arguments are null: the
        // first call gives k*G, the second k*A.
        if (base)
            EC_POINT_mul(group, R, k, nullptr, nullptr, ctx);
        else
            EC_POINT_mul(group, R, nullptr, A, k, ctx);
        EC_POINT_get_affine_coordinates(group, R, x, y, ctx);
        benchmark::DoNotOptimize(x);
    }
    BN_free(x);
    BN_free(y);
    EC_POINT_free(R);
}

void ours(benchmark::State& state, bool base, uint8_t threaded, doubling_mode mode) {
    Fixture& f = fx();
    // The doubling mode outlives this call, so it is put back after the loop. The default cases
    // read it with get_doubling_mode() and would otherwise inherit the mode of the case before
    // them.
    doubling_mode saved = get_doubling_mode();
    set_doubling_mode(mode);
    ours_loop(state, f.D, base ? f.D.G : f.A, f.ks, threaded);
    set_doubling_mode(saved);
}

void openssl(benchmark::State& state, bool base) {
    Fixture& f = fx();
    openssl_loop(state, f.group, f.oA, f.oks, f.ctx, base);
}

// The signed-digit loop with a new thread for every doubling, as a product
// would run with one short-lived worker per round.
void thread_per_round(benchmark::State& state) {
    Fixture& f = fx();
    size_t i = 0;
    for (auto _ : state) {
        longnumber k(f.ks[i++ % f.ks.size()]);
        longnumber plus, minus;
        // Splits k into two numbers with k = plus - minus. If 7 is split as 8 - 1, round 0 adds T
        // to Am, round 3 adds 8 times the start point to Ap, and the difference is 7 times that
        // point.
        k.split_signed(plus, minus);
        plus.setsize(1);
        minus.setsize(1);
        int32_t m = std::max(plus.topbit(), minus.topbit());
        ell_point_jac T(f.D.G), D2(f.D.G), Ap, Am;
        // At the start of round b both T and D2 hold 2^b times the start point.
        for (int32_t b = 0; b <= m; ++b) {
            // The worker changes D2 alone while this thread reads T, so the additions still see
            // the undoubled point. The join must come before T = D2, or the copy would race with
            // the doubling.
            std::thread worker([&] { jac_double(D2, f.D); });
            if (plus.testbit(b)) jac_add(Ap, T, f.D);
            if (minus.testbit(b)) jac_add(Am, T, f.D);
            worker.join();
            T = D2;
        }
        jac_subtract(Ap, Am, f.D);
        ell_point P;
        Ap.to_affine(P, f.D);
        benchmark::DoNotOptimize(P.x.digits);
    }
}

// The built-in domains beyond brainpoolP256r1, beside OpenSSL's generic
// prime-curve code on the same explicit parameters.
std::unique_ptr<Fixture> explicit_domain(const std::string& name) {
    // A name that matches none of the tests below leaves the default domain in place, so a new
    // name needs its own line here.
    ell_domain D;
    if (name == "stretchdom_253") D.set_stretchdom_253();
    if (name == "stretchdom_1024") D.set_stretchdom_1024();
    if (name == "brennick_768_1") D.set_brennick_768_1();
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = Fixture::to_bn(D.p);
    BIGNUM* a = Fixture::to_bn(D.a);
    BIGNUM* b = Fixture::to_bn(D.b);
    BIGNUM* q = Fixture::to_bn(D.q);
    BIGNUM* gx = Fixture::to_bn(D.G.x);
    BIGNUM* gy = Fixture::to_bn(D.G.y);
    EC_GROUP* group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
    EC_POINT* G = EC_POINT_new(group);
    EC_POINT_set_affine_coordinates(group, G, gx, gy, ctx);
    // The order q goes with a cofactor of 1. The group keeps copies of the point and the numbers,
    // which is why they can be freed right after; BN_value_one() is a constant of the library and
    // is not freed.
    EC_GROUP_set_generator(group, G, q, BN_value_one());
    EC_POINT_free(G);
    for (BIGNUM* x : {p, a, b, q, gx, gy}) BN_free(x);
    BN_CTX_free(ctx);
    return std::make_unique<Fixture>(D, group);
}

Fixture& domain(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Fixture>> all;
    // A new name first gets a null entry, which is then filled. The fixture sits behind a pointer,
    // so references handed out earlier stay valid when the map grows.
    auto& d = all[name];
    if (!d) d = explicit_domain(name);
    return *d;
}

void ours_on(benchmark::State& state, const std::string& name, bool base) {
    Fixture& d = domain(name);
    // Sets no doubling mode, so it runs threaded in whatever mode is current, as the default cases
    // do.
    ours_loop(state, d.D, base ? d.D.G : d.A, d.ks, 1);
}

void openssl_on(benchmark::State& state, const std::string& name, bool base) {
    Fixture& d = domain(name);
    openssl_loop(state, d.group, d.oA, d.oks, d.ctx, base);
}

// Each name must be one that explicit_domain tests for, or the default curve would be timed under
// that name.
const char* const kBigDomains[] = {"stretchdom_253", "brennick_768_1", "stretchdom_1024"};

// Registers four cases for each domain, ours and OpenSSL's for k*G and k*A, such as
// BM_ours_kG_stretchdom_253. The variable exists so that the lambda runs before main.
const bool big_domains_registered = [] {
    auto& r = qvbench::Ratios::get();
    for (const char* n : kBigDomains) {
        std::string name(n);
        for (bool base : {true, false}) {
            std::string what = base ? "kG_" : "kA_";
            // The lambda captures name and base by value, because it is called long after these
            // loop variables are gone.
            benchmark::RegisterBenchmark(("BM_ours_" + what + name).c_str(),
                                         [name, base](benchmark::State& s) { ours_on(s, name, base); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("BM_openssl_" + what + name).c_str(),
                                         [name, base](benchmark::State& s) { openssl_on(s, name, base); })
                ->Unit(benchmark::kMicrosecond);
            r.compare("BM_ours_" + what + name, "BM_openssl_" + what + name);
        }
    }
    return true;
}();

void BM_ours_kG_unthreaded(benchmark::State& s) { ours(s, true, 0, doubling_mode::on_caller); }
void BM_ours_kG_helper(benchmark::State& s) { ours(s, true, 1, doubling_mode::worker); }
// get_doubling_mode() is evaluated before ours() changes anything, so this sets the mode already
// in force.
void BM_ours_kG_default(benchmark::State& s) { ours(s, true, 1, get_doubling_mode()); }
void BM_openssl_kG(benchmark::State& s) { openssl(s, true); }
void BM_ours_kA_unthreaded(benchmark::State& s) { ours(s, false, 0, doubling_mode::on_caller); }
void BM_ours_kA_helper(benchmark::State& s) { ours(s, false, 1, doubling_mode::worker); }
void BM_ours_kA_default(benchmark::State& s) { ours(s, false, 1, get_doubling_mode()); }
void BM_openssl_kA(benchmark::State& s) { openssl(s, false); }
void BM_ours_kA_thread_per_round(benchmark::State& s) { thread_per_round(s); }

BENCHMARK(BM_ours_kG_unthreaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_kG_helper)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_kG_default)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_kG)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_kA_unthreaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_kA_helper)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_kA_default)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_kA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_kA_thread_per_round)->Unit(benchmark::kMicrosecond);

struct RegisterRatios {
    RegisterRatios() {
        // The names must match the registered ones exactly. The last three pairs set our own
        // variants against the unthreaded product rather than against OpenSSL.
        auto& r = qvbench::Ratios::get();
        r.compare("BM_ours_kG_default", "BM_openssl_kG");
        r.compare("BM_ours_kA_default", "BM_openssl_kA");
        r.compare("BM_ours_kG_unthreaded", "BM_openssl_kG");
        r.compare("BM_ours_kG_helper", "BM_ours_kG_unthreaded");
        r.compare("BM_ours_kA_helper", "BM_ours_kA_unthreaded");
        r.compare("BM_ours_kA_thread_per_round", "BM_ours_kA_unthreaded");
    }
} register_ratios;

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    return qvbench::run_with_ratios(&argc, argv);
}
