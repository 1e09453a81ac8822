// What the benchmarks of enciphering and deciphering for a key share: a file
// of random bytes, a key pair on "p256r1" (brainpoolP256r1), and the peers a
// user of the command line would pick instead, an age X25519 identity and a
// gpg brainpoolP256r1 key (primary key with an encryption subkey) in a
// GNUPGHOME of its own. Every case of ours is registered beside both peers
// and gets a ratio line against each.
// Only for benchmarks that link the operations library.
#pragma once
#include "bench_process.h"
#include "bench_ratio.h"
#include "cipher_support.h"
#include "jacobian.h"
#include "keys.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "random_scalar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <wx/init.h>

namespace qvbench {

// The algorithms of the encipher dialog's choice that a user is likely to
// pick.
inline const char* const picked_algorithms[] = {"aes",     "F_cnt_1c", "F_cnt_1d", "threefish",
                                                "chimera", "flightx",  "Zozud_lc"};

// The user id of the gpg key that the gpg cases encipher to.
inline const std::string gpg_bench_user = "bench@example.invalid";

inline std::string first_line(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') s += static_cast<char>(c);
        std::fclose(f);
    }
    return s;
}

// The same bytes in every run: the plaintext only has to be incompressible.
inline void write_random_file(const std::string& path, std::size_t bytes) {
    std::vector<unsigned char> block(1 << 20);
    std::mt19937_64 gen(42);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (std::size_t done = 0; done < bytes; done += block.size()) {
        for (auto& b : block) b = static_cast<unsigned char>(gen());
        std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
}

// The first fingerprint of a `gpg --with-colons` listing ("" when none).
inline std::string first_fingerprint(const std::string& listing) {
    std::string fpr;
    if (std::FILE* l = std::fopen(listing.c_str(), "rb")) {
        char line[4096];
        while (fpr.empty() && std::fgets(line, sizeof line, l))
            if (std::string(line).rfind("fpr:", 0) == 0) {
                std::string s(line);
                s = s.substr(0, s.find_last_not_of(":\n") + 1);
                fpr = s.substr(s.find_last_of(':') + 1);
            }
        std::fclose(l);
    }
    return fpr;
}

// Makes the gpg key in `home` (made 0700) and points GNUPGHOME at it; false
// when gpg is missing or refuses.
inline bool make_gpg_brainpool_key(const std::string& home, const std::string& listing) {
    mkdir(home.c_str(), 0700);
    setenv("GNUPGHOME", home.c_str(), 1);
    if (!run({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
              "Bench <" + gpg_bench_user + ">", "brainpoolP256r1", "sign", "never"}) ||
        !run({"gpg", "--batch", "--list-keys", "--with-colons", gpg_bench_user}, listing))
        return false;
    const std::string fpr = first_fingerprint(listing);
    return !fpr.empty() && run({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "",
                                "--quick-add-key", fpr, "brainpoolP256r1", "encr", "never"});
}

// The files, the key pair and the peers' keys, in a temporary folder that is
// removed with everything in it at the end.
struct cipher_peers {
    std::string dir, plain, age_recipient;
    ell_pubkey pub;
    ell_privkey priv;
    bool age_ready = false, gpg_ready = false;

    // `folder` names the temporary folder (/tmp/<folder>_XXXXXX); the
    // plaintext "plain.bin" in it has `plain_bytes` bytes.
    cipher_peers(const std::string& folder, std::size_t plain_bytes) {
        std::string tmpl = "/tmp/" + folder + "_XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        plain = dir + "/plain.bin";
        write_random_file(plain, plain_bytes);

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
        gpg_ready = make_gpg_brainpool_key(dir + "/gnupg", dir + "/gpg.list");
    }
    ~cipher_peers() { run({"rm", "-rf", "--", dir}); }
    cipher_peers(const cipher_peers&) = delete;
    cipher_peers& operator=(const cipher_peers&) = delete;
};

inline void megabytes_per_second(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

// Registers `ours` once for each picked algorithm (as "<ours_name>/<algorithm>",
// two runs), then the age case (three runs) and the gpg case (two runs), all
// timed in real time; each of ours is compared with both peers.
inline void register_beside_peers(const std::string& ours_name, void (*ours)(benchmark::State&, const char*),
                                  const std::string& age_name, void (*age)(benchmark::State&),
                                  const std::string& gpg_name, void (*gpg)(benchmark::State&)) {
    auto& r = Ratios::get();
    for (const char* a : picked_algorithms) {
        const std::string name = ours_name + "/" + a;
        benchmark::RegisterBenchmark(name.c_str(), ours, a)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
        r.compare(name + "/iterations:2/real_time", age_name + "/iterations:3/real_time");
        r.compare(name + "/iterations:2/real_time", gpg_name + "/iterations:2/real_time");
    }
    benchmark::RegisterBenchmark(age_name.c_str(), age)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark(gpg_name.c_str(), gpg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

// A case of ours and its age case at a size where one run takes seconds:
// two runs each, in turns (ours, age, ours, age), so that a busy minute of
// the machine falls on both; one ratio line.
inline void register_large_pair(const std::string& ours_name, void (*ours)(benchmark::State&),
                                const std::string& age_name, void (*age)(benchmark::State&)) {
    for (int turn = 0; turn < 2; ++turn) {
        benchmark::RegisterBenchmark(ours_name.c_str(), ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        benchmark::RegisterBenchmark(age_name.c_str(), age)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
    Ratios::get().compare(ours_name + "/iterations:1/real_time", age_name + "/iterations:1/real_time");
}

// Messages go to standard output and the engines draw their IVs from the pool,
// without the priming dialog of a first run; `prepare` makes the files before
// any timing starts. Then runs the benchmarks and prints the ratio lines.
inline int run_cipher_bench(int* argc, char** argv, const std::function<void()>& prepare) {
    wxInitializer init;
    gui_messages = 0;
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return n <= 0xffffffffu && random_pool.draw_bytes(out, static_cast<uint32_t>(n));
    });
    prepare();
    return run_with_ratios(argc, argv);
}

}  // namespace qvbench
