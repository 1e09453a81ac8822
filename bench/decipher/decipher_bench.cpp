// Deciphering a 64 MiB file made for a key on "p256r1" (brainpoolP256r1),
// beside what a user of the command line would do instead in the same run:
// `age -d` with an X25519 identity, and `gpg --decrypt` with a
// brainpoolP256r1 key (a temporary GNUPGHOME). Ours for the algorithms of the
// encipher dialog's choice that a user is likely to pick. Each case writes the
// whole plaintext; MB/s is the plaintext's megabytes per second.
#include "bench_process.h"
#include "bench_ratio.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"
#include "jacobian.h"
#include "keys.h"
#include "cipher_support.h"
#include "random_pool_instance.h"
#include "program_values.h"
#include "random_scalar.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <wx/init.h>

extern char** environ;

namespace {

using qvbench::run;

constexpr std::size_t kBytes = 64u << 20;

std::string first_line(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') s += static_cast<char>(c);
        std::fclose(f);
    }
    return s;
}

struct Fixture {
    std::string dir, plain, age_recipient;
    ell_pubkey pub;
    ell_privkey priv;
    bool age_ready = false, gpg_ready = false;

    Fixture() {
        char tmpl[] = "/tmp/qv_decipher_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        plain = dir + "/plain.bin";
        std::vector<unsigned char> block(1 << 20);
        std::mt19937_64 gen(42);
        std::FILE* f = std::fopen(plain.c_str(), "wb");
        for (std::size_t done = 0; done < kBytes; done += block.size()) {
            for (auto& b : block) b = static_cast<unsigned char>(gen());
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);

        ell_domain D;
        longnumber d;
        draw_scalar(d, D.q);
        ell_point A(D.G);
        ell_multiply(A, d, D, 0);
        pub = ell_pubkey(A, D.name, "bench", "Bench_Key");
        priv.set(d, D.name, "bench", "Bench_Key");
        priv.A = A;

        age_ready = run({"age-keygen", "-o", dir + "/age.key"}) &&
                    run({"age-keygen", "-y", dir + "/age.key"}, dir + "/age.pub");
        age_recipient = first_line(dir + "/age.pub");

        // A brainpoolP256r1 primary key with an encryption subkey, in a home
        // of its own.
        const std::string home = dir + "/gnupg";
        mkdir(home.c_str(), 0700);
        setenv("GNUPGHOME", home.c_str(), 1);
        gpg_ready = run({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "",
                         "--quick-gen-key", "Bench <bench@example.invalid>", "brainpoolP256r1", "sign", "never"}) &&
                    run({"gpg", "--batch", "--list-keys", "--with-colons", "bench@example.invalid"},
                        dir + "/gpg.list");
        if (gpg_ready) {
            std::string fpr;
            if (std::FILE* l = std::fopen((dir + "/gpg.list").c_str(), "rb")) {
                char line[4096];
                while (std::fgets(line, sizeof line, l))
                    if (std::string(line).rfind("fpr:", 0) == 0 && fpr.empty()) {
                        std::string s(line);
                        s = s.substr(0, s.find_last_not_of(":\n") + 1);
                        fpr = s.substr(s.find_last_of(':') + 1);
                    }
                std::fclose(l);
            }
            gpg_ready = !fpr.empty() && run({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "",
                                             "--quick-add-key", fpr, "brainpoolP256r1", "encr", "never"});
        }
    }
    // The cipher files, made once before any timing.
    void make_ciphers(const char* const* names, std::size_t n) {
        mkdir((dir + "/ours").c_str(), 0700);
        for (std::size_t i = 0; i < n; ++i) {
            encipher_request r;
            r.plain_path = wxString::FromUTF8(plain);
            r.cipher_path = wxString::FromUTF8(dir + "/ours/" + names[i]);
            r.algorithm = names[i];
            r.recipient = pub;
            r.show_progress = false;
            if (encipher_for_key(r, cap_question()) != encipher_outcome::enciphered) std::abort();
        }
        if (age_ready) age_ready = run({"age", "-r", age_recipient, "-o", dir + "/age.out", plain});
        if (gpg_ready)
            gpg_ready = run({"gpg", "--batch", "--yes", "--trust-model", "always", "-r", "bench@example.invalid", "-o",
                             dir + "/gpg.out", "--encrypt", "--", plain});
    }
    ~Fixture() {
        std::string cmd_dir = dir;
        run({"rm", "-rf", "--", cmd_dir});
    }
};

Fixture& fx() {
    static Fixture f;
    return f;
}

void megabytes_per_second(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(kBytes) * state.iterations());
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kBytes) / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_ours_decipher_64MiB(benchmark::State& state, const char* algorithm) {
    Fixture& f = fx();
    decipher_request r;
    r.cipher_path = wxString::FromUTF8(f.dir + "/ours/" + algorithm);
    r.key = f.priv;
    r.show_progress = false;
    const std::string restored = f.dir + "/ours/plain.bin";
    for (auto _ : state) {
        std::remove(restored.c_str());
        decipher_report report;
        if (decipher_elliptic_file(r, nullptr, cap_question(), nullptr, report) != decipher_outcome::deciphered) {
            state.SkipWithError("deciphering failed");
            break;
        }
    }
    std::remove(restored.c_str());
    megabytes_per_second(state);
}

void BM_age_decrypt_64MiB(benchmark::State& state) {
    Fixture& f = fx();
    if (!f.age_ready) {
        state.SkipWithError("age is not installed");
        return;
    }
    for (auto _ : state)
        if (!run({"age", "-d", "-i", f.dir + "/age.key", "-o", f.dir + "/age.plain", f.dir + "/age.out"})) {
            state.SkipWithError("age failed");
            break;
        }
    megabytes_per_second(state);
}

void BM_gpg_decrypt_64MiB(benchmark::State& state) {
    Fixture& f = fx();
    if (!f.gpg_ready) {
        state.SkipWithError("no gpg brainpoolP256r1 key");
        return;
    }
    for (auto _ : state)
        if (!run({"gpg", "--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", "", "-o",
                  f.dir + "/gpg.plain", "--decrypt", "--", f.dir + "/gpg.out"})) {
            state.SkipWithError("gpg failed");
            break;
        }
    megabytes_per_second(state);
}

const char* const ours[] = {"aes", "F_cnt_1c", "F_cnt_1d", "threefish", "chimera", "flightx", "Zozud_lc"};

struct Register {
    Register() {
        auto& r = qvbench::Ratios::get();
        for (const char* a : ours) {
            const std::string name = std::string("BM_ours_decipher_64MiB/") + a;
            benchmark::RegisterBenchmark(name.c_str(), BM_ours_decipher_64MiB, a)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
            r.compare(name + "/iterations:2/real_time", "BM_age_decrypt_64MiB/iterations:3/real_time");
        }
        benchmark::RegisterBenchmark("BM_age_decrypt_64MiB", BM_age_decrypt_64MiB)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark("BM_gpg_decrypt_64MiB", BM_gpg_decrypt_64MiB)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
    }
} register_all;

// The ratio lines against age come from Ratios; each of ours has gpg as a
// second partner, printed the same way.
class TwoPartnerReporter : public qvbench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        RatioReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    gui_messages = 0;
    // The engines draw their IVs from the pool, without the priming dialog
    // of a first run.
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return n <= 0xffffffffu && random_pool.draw_bytes(out, static_cast<uint32_t>(n));
    });
    fx().make_ciphers(ours, sizeof ours / sizeof ours[0]);   // made before any timing starts
    benchmark::Initialize(&argc, argv);
    TwoPartnerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qvbench::Ratios::get().print();
    const auto gpg = reporter.times.find("BM_gpg_decrypt_64MiB/iterations:2/real_time");
    for (const char* a : ours) {
        const std::string name = std::string("BM_ours_decipher_64MiB/") + a + "/iterations:2/real_time";
        const auto mine = reporter.times.find(name);
        if (mine == reporter.times.end() || gpg == reporter.times.end() || gpg->second <= 0) continue;
        std::printf("ratio %-40s / %-40s = %.3f (lower is better for us)\n", name.c_str(), gpg->first.c_str(),
                    mine->second / gpg->second);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
