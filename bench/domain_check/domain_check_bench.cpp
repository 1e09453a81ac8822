// The soundness check of the 1024-bit built-in domain "stretchdom_1024" (G on
// the curve, p and q prime, the curve not singular, q*G neutral), beside what
// a user would run instead: `openssl ecparam -check` on the same explicit
// parameters, written here as a PEM file, and OpenSSL's EC_GROUP_check in the
// same process (the command without the cost of starting a process).
//
// The openssl command refuses to load explicit parameters over a field of 661
// bits, so at 1024 bits its case reports that refusal; the same three cases
// on the 256-bit default domain "p256r1" (brainpoolP256r1) show the command
// beside the check where it does run.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bench_ratio.h"
#include "curve.h"
#include "domain_list.h"
#include "domain_soundness.h"
#include "messages.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <cstdlib>
#include <string>
#include <wx/init.h>

extern char** environ;

namespace {

// The check tells each finding; the benchmark listens to none of them.
class Silent : public qv::UserInterface {
public:
    void news(const wxString&) override {}
    int timed_message(const wxString&, int) override { return 0; }
    int ask_yes_no(const wxString&) override { return 0; }
    int ask_input(const wxString&, wxString&, qv::InputEcho) override { return 0; }
    std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
        return nullptr;
    }
    wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                         const wxString&) override {
        return wxString();
    }
    void post_from_worker(const wxString&, bool, int) override {}
};

BIGNUM* to_bn(const longnumber& n) {
    longnumber c(n);
    wxString h;
    c.to_hex(h, 0);
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, h.ToStdString().c_str());
    return b;
}

struct Fixture {
    ell_domain D;
    EC_GROUP* group = nullptr;
    std::string dir, pem;
    explicit Fixture(bool big) {
        if (big) D.set_stretchdom_1024();
        BIGNUM *p = to_bn(D.p), *a = to_bn(D.a), *b = to_bn(D.b), *q = to_bn(D.q);
        BIGNUM *x = to_bn(D.G.x), *y = to_bn(D.G.y), *one = BN_new();
        BN_one(one);
        BN_CTX* ctx = BN_CTX_new();
        group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
        EC_POINT* G = group ? EC_POINT_new(group) : nullptr;
        if (!group || !G || !EC_POINT_set_affine_coordinates(group, G, x, y, ctx) ||
            !EC_GROUP_set_generator(group, G, q, one)) {
            std::fprintf(stderr, "OpenSSL refuses the domain's parameters\n");
            std::exit(1);
        }
        EC_GROUP_set_asn1_flag(group, OPENSSL_EC_EXPLICIT_CURVE);
        char tmpl[] = "/tmp/qv_domain_check_XXXXXX";
        dir = mkdtemp(tmpl);
        pem = dir + "/" + D.name.ToStdString() + ".pem";
        FILE* f = std::fopen(pem.c_str(), "w");
        if (!f || !PEM_write_ECPKParameters(f, group)) {
            std::fprintf(stderr, "cannot write %s\n", pem.c_str());
            std::exit(1);
        }
        std::fclose(f);
        EC_POINT_free(G);
        for (BIGNUM* n : {p, a, b, q, x, y, one}) BN_free(n);
        BN_CTX_free(ctx);
    }
    ~Fixture() {
        std::remove(pem.c_str());
        rmdir(dir.c_str());
        EC_GROUP_free(group);
    }
};

Fixture& fx(bool big) {
    static Fixture f1024(true), f256(false);
    return big ? f1024 : f256;
}

void ours(benchmark::State& state, bool big) {
    Silent silent;
    qv::install_user_interface(&silent);
    const ell_domain& D = fx(big).D;
    for (auto _ : state) {
        ell_domain copy(D);
        if (!test_domain_soundness(copy)) state.SkipWithError("the domain was judged unsound");
    }
    qv::install_user_interface(nullptr);
}

void ecparam(benchmark::State& state, bool big) {
    const std::string pem = fx(big).pem;
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>("openssl"), const_cast<char*>("ecparam"), const_cast<char*>("-check"),
                        const_cast<char*>("-noout"), const_cast<char*>("-in"), const_cast<char*>(pem.c_str()),
                        nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawnp(&pid, "openssl", &quiet, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("openssl ecparam -check failed (it loads no explicit field over 661 bits)");
        posix_spawn_file_actions_destroy(&quiet);
    }
}

void group_check(benchmark::State& state, bool big) {
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state)
        if (EC_GROUP_check(fx(big).group, ctx) != 1) state.SkipWithError("EC_GROUP_check failed");
    BN_CTX_free(ctx);
}

void BM_ours_soundness_1024(benchmark::State& s) { ours(s, true); }
void BM_openssl_ecparam_check_1024(benchmark::State& s) { ecparam(s, true); }
void BM_openssl_EC_GROUP_check_1024(benchmark::State& s) { group_check(s, true); }
void BM_ours_soundness_256(benchmark::State& s) { ours(s, false); }
void BM_openssl_ecparam_check_256(benchmark::State& s) { ecparam(s, false); }
void BM_openssl_EC_GROUP_check_256(benchmark::State& s) { group_check(s, false); }

// Reading a domain list of 16,000 records of the 1024-bit domain (each under
// a name of its own): every record is parsed and its base point checked on
// its curve as it is read. No peer keeps such a list; the row shows that the
// reading grows with the list, a few dozen microseconds a record.
void BM_ours_load_domain_list_16000x1024(benchmark::State& s) {
    const std::string dir = std::filesystem::temp_directory_path() / ("qv-bench-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const wxString path = wxString::FromUTF8(dir + "/ellipse_list.els");
    {
        ellipse_portfolio written;
        ell_domain d;
        d.set_stretchdom_1024();
        for (int i = 0; i < 16000; ++i) {
            auto copy = std::make_unique<ell_domain>(d);
            copy->name = wxString::Format("bench_%05d", i);
            written.items.push_back(std::move(copy));
        }
        written.count = static_cast<std::int32_t>(written.items.size());
        if (!written.save(path)) s.SkipWithError("the list could not be written");
    }
    for (auto _ : s) {
        ellipse_portfolio read;
        benchmark::DoNotOptimize(read.load(path, 0));
        if (read.count != 16000) s.SkipWithError("the list did not read whole");
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_ours_load_domain_list_16000x1024)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ours_soundness_1024)->Unit(benchmark::kSecond)->MinTime(2.0);
BENCHMARK(BM_openssl_ecparam_check_1024)->Unit(benchmark::kSecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_openssl_EC_GROUP_check_1024)->Unit(benchmark::kSecond)->MinTime(2.0);
BENCHMARK(BM_ours_soundness_256)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_openssl_ecparam_check_256)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_openssl_EC_GROUP_check_256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct RegisterRatios {
    RegisterRatios() {
        // One reference per case: the command where it loads the domain,
        // else the same check in process.
        auto& r = qvbench::Ratios::get();
        r.compare("BM_ours_soundness_1024/min_time:2.000", "BM_openssl_EC_GROUP_check_1024/min_time:2.000");
        r.compare("BM_ours_soundness_256/min_time:2.000", "BM_openssl_ecparam_check_256/min_time:2.000/real_time");
    }
} register_ratios;

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    return qvbench::run_with_ratios(&argc, argv);
}
