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

struct Fixture {
    ell_domain D;                 // brainpoolP256r1
    ell_point A;                  // a random point
    std::vector<longnumber> ks;   // random scalars
    EC_GROUP* group = nullptr;
    EC_POINT* oA = nullptr;
    std::vector<BIGNUM*> oks;
    BN_CTX* ctx = nullptr;

    Fixture() {
        longnumber a;
        draw_scalar(a, D.q);
        A.assign(D.G);
        ell_multiply(A, a, D, 0);
        group = EC_GROUP_new_by_curve_name(NID_brainpoolP256r1);
        ctx = BN_CTX_new();
        oA = EC_POINT_new(group);
        BIGNUM* ba = to_bn(a);
        EC_POINT_mul(group, oA, ba, nullptr, nullptr, ctx);
        BN_free(ba);
        for (int i = 0; i < 64; ++i) {
            longnumber k;
            draw_scalar(k, D.q);
            ks.push_back(k);
            oks.push_back(to_bn(k));
        }
    }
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
    static Fixture f;
    return f;
}

void ours(benchmark::State& state, bool base, uint8_t threaded, doubling_mode mode) {
    Fixture& f = fx();
    doubling_mode saved = get_doubling_mode();
    set_doubling_mode(mode);
    size_t i = 0;
    for (auto _ : state) {
        longnumber k(f.ks[i++ % f.ks.size()]);
        ell_point P(base ? f.D.G : f.A);
        ell_multiply(P, k, f.D, threaded);
        benchmark::DoNotOptimize(P.x.digits);
    }
    set_doubling_mode(saved);
}

void openssl(benchmark::State& state, bool base) {
    Fixture& f = fx();
    EC_POINT* R = EC_POINT_new(f.group);
    BIGNUM* x = BN_new();
    BIGNUM* y = BN_new();
    size_t i = 0;
    for (auto _ : state) {
        const BIGNUM* k = f.oks[i++ % f.oks.size()];
        if (base)
            EC_POINT_mul(f.group, R, k, nullptr, nullptr, f.ctx);
        else
            EC_POINT_mul(f.group, R, nullptr, f.oA, k, f.ctx);
        EC_POINT_get_affine_coordinates(f.group, R, x, y, f.ctx);   // ours ends affine too
        benchmark::DoNotOptimize(x);
    }
    BN_free(x);
    BN_free(y);
    EC_POINT_free(R);
}

// The signed-digit loop with a new thread for every doubling, as a product
// would run with one short-lived worker per round.
void thread_per_round(benchmark::State& state) {
    Fixture& f = fx();
    size_t i = 0;
    for (auto _ : state) {
        longnumber k(f.ks[i++ % f.ks.size()]);
        longnumber plus, minus;
        k.split_signed(plus, minus);
        plus.setsize(1);
        minus.setsize(1);
        int32_t m = std::max(plus.topbit(), minus.topbit());
        ell_point_jac T(f.D.G), D2(f.D.G), Ap, Am;
        for (int32_t b = 0; b <= m; ++b) {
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
struct Domain {
    ell_domain D;
    ell_point A;
    std::vector<longnumber> ks;
    EC_GROUP* group = nullptr;
    EC_POINT* oA = nullptr;
    std::vector<BIGNUM*> oks;
    BN_CTX* ctx = nullptr;

    explicit Domain(const std::string& name) {
        if (name == "stretchdom_253") D.set_stretchdom_253();
        if (name == "stretchdom_1024") D.set_stretchdom_1024();
        if (name == "brennick_768_1") D.set_brennick_768_1();
        D.refresh_sizes();
        ctx = BN_CTX_new();
        BIGNUM* p = Fixture::to_bn(D.p);
        BIGNUM* a = Fixture::to_bn(D.a);
        BIGNUM* b = Fixture::to_bn(D.b);
        BIGNUM* q = Fixture::to_bn(D.q);
        BIGNUM* gx = Fixture::to_bn(D.G.x);
        BIGNUM* gy = Fixture::to_bn(D.G.y);
        group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
        EC_POINT* G = EC_POINT_new(group);
        EC_POINT_set_affine_coordinates(group, G, gx, gy, ctx);
        EC_GROUP_set_generator(group, G, q, BN_value_one());
        EC_POINT_free(G);
        for (BIGNUM* x : {p, a, b, q, gx, gy}) BN_free(x);
        longnumber k;
        draw_scalar(k, D.q);
        A.assign(D.G);
        longnumber kc(k);
        ell_multiply(A, kc, D, 0);
        oA = EC_POINT_new(group);
        BIGNUM* bk = Fixture::to_bn(k);
        EC_POINT_mul(group, oA, bk, nullptr, nullptr, ctx);
        BN_free(bk);
        for (int i = 0; i < 16; ++i) {
            longnumber r;
            draw_scalar(r, D.q);
            ks.push_back(r);
            oks.push_back(Fixture::to_bn(r));
        }
    }
};

Domain& domain(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Domain>> all;
    auto& d = all[name];
    if (!d) d = std::make_unique<Domain>(name);
    return *d;
}

void ours_on(benchmark::State& state, const std::string& name, bool base) {
    Domain& d = domain(name);
    size_t i = 0;
    for (auto _ : state) {
        longnumber k(d.ks[i++ % d.ks.size()]);
        ell_point P(base ? d.D.G : d.A);
        ell_multiply(P, k, d.D, 1);
        benchmark::DoNotOptimize(P.x.digits);
    }
}

void openssl_on(benchmark::State& state, const std::string& name, bool base) {
    Domain& d = domain(name);
    EC_POINT* R = EC_POINT_new(d.group);
    BIGNUM* x = BN_new();
    BIGNUM* y = BN_new();
    size_t i = 0;
    for (auto _ : state) {
        const BIGNUM* k = d.oks[i++ % d.oks.size()];
        if (base)
            EC_POINT_mul(d.group, R, k, nullptr, nullptr, d.ctx);
        else
            EC_POINT_mul(d.group, R, nullptr, d.oA, k, d.ctx);
        EC_POINT_get_affine_coordinates(d.group, R, x, y, d.ctx);
        benchmark::DoNotOptimize(x);
    }
    BN_free(x);
    BN_free(y);
    EC_POINT_free(R);
}

const char* const kBigDomains[] = {"stretchdom_253", "brennick_768_1", "stretchdom_1024"};

const bool big_domains_registered = [] {
    auto& r = qvbench::Ratios::get();
    for (const char* n : kBigDomains) {
        std::string name(n);
        for (bool base : {true, false}) {
            std::string what = base ? "kG_" : "kA_";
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
