// Deciphering a 64 MiB file made for a key on "p256r1" (brainpoolP256r1),
// beside what a user of the command line would do instead in the same run:
// `age -d` with an X25519 identity, and `gpg --decrypt` with a
// brainpoolP256r1 key (a temporary GNUPGHOME). Ours for the algorithms of the
// encipher dialog's choice that a user is likely to pick; "aes" also at
// 1 GiB beside age. Each case writes the whole plaintext to a name that is
// free (an earlier output is removed outside the timing, for every program
// alike); ours runs in this process and makes the plaintext durable (fsync)
// before it takes its name, the peers run as processes and do not. MB/s is
// the plaintext's megabytes per second.
#include "cipher_peers.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qvbench::run;

constexpr std::size_t kBytes = 64u << 20;
constexpr std::size_t kLargeBytes = std::size_t(1) << 30;

qvbench::cipher_peers& fx() {
    static qvbench::cipher_peers f("qv_decipher_bench", kBytes);
    return f;
}

// The cipher files of `f` for `algorithms`, and the peers', made once before
// any timing.
void make_ciphers(qvbench::cipher_peers& f, const std::vector<const char*>& algorithms, bool with_gpg) {
    mkdir((f.dir + "/ours").c_str(), 0700);
    for (const char* a : algorithms) {
        encipher_request r;
        r.plain_path = wxString::FromUTF8(f.plain);
        r.cipher_path = wxString::FromUTF8(f.dir + "/ours/" + a);
        r.algorithm = a;
        r.recipient = f.pub;
        r.show_progress = false;
        if (encipher_for_key(r, cap_question()) != encipher_outcome::enciphered) std::abort();
    }
    if (f.age_ready) f.age_ready = run({"age", "-r", f.age_recipient, "-o", f.dir + "/age.out", f.plain});
    if (f.gpg_ready && with_gpg)
        f.gpg_ready = run({"gpg", "--batch", "--yes", "--trust-model", "always", "-r", qvbench::gpg_bench_user, "-o",
                           f.dir + "/gpg.out", "--encrypt", "--", f.plain});
}

void make_ciphers() {
    make_ciphers(fx(), std::vector<const char*>(std::begin(qvbench::picked_algorithms),
                                                 std::end(qvbench::picked_algorithms)), true);
}

// Made on first use, before the timing of the first 1 GiB case.
qvbench::cipher_peers& large() {
    static qvbench::cipher_peers& f = [] () -> qvbench::cipher_peers& {
        static qvbench::cipher_peers made("qv_decipher_bench_1GiB", kLargeBytes);
        make_ciphers(made, {"aes"}, false);
        return made;
    }();
    return f;
}

// Removes an earlier output outside the timing.
void fresh_output(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

void ours_decipher(benchmark::State& state, qvbench::cipher_peers& f, std::size_t bytes, const char* algorithm) {
    decipher_request r;
    r.cipher_path = wxString::FromUTF8(f.dir + "/ours/" + algorithm);
    r.key = f.priv;
    r.show_progress = false;
    const std::string restored = f.dir + "/ours/plain.bin";
    for (auto _ : state) {
        fresh_output(state, restored);
        decipher_report report;
        if (decipher_elliptic_file(r, nullptr, cap_question(), nullptr, report) != decipher_outcome::deciphered) {
            state.SkipWithError("deciphering failed");
            break;
        }
    }
    std::remove(restored.c_str());
    qvbench::megabytes_per_second(state, bytes);
}

void age_decrypt(benchmark::State& state, qvbench::cipher_peers& f, std::size_t bytes) {
    if (!f.age_ready) {
        state.SkipWithError("age is not installed");
        return;
    }
    for (auto _ : state) {
        fresh_output(state, f.dir + "/age.plain");
        if (!run({"age", "-d", "-i", f.dir + "/age.key", "-o", f.dir + "/age.plain", f.dir + "/age.out"})) {
            state.SkipWithError("age failed");
            break;
        }
    }
    std::remove((f.dir + "/age.plain").c_str());
    qvbench::megabytes_per_second(state, bytes);
}

void BM_ours_decipher_64MiB(benchmark::State& state, const char* algorithm) {
    ours_decipher(state, fx(), kBytes, algorithm);
}

void BM_age_decrypt_64MiB(benchmark::State& state) { age_decrypt(state, fx(), kBytes); }

void BM_gpg_decrypt_64MiB(benchmark::State& state) {
    qvbench::cipher_peers& f = fx();
    if (!f.gpg_ready) {
        state.SkipWithError("no gpg brainpoolP256r1 key");
        return;
    }
    for (auto _ : state) {
        fresh_output(state, f.dir + "/gpg.plain");
        if (!run({"gpg", "--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", "", "-o",
                  f.dir + "/gpg.plain", "--decrypt", "--", f.dir + "/gpg.out"})) {
            state.SkipWithError("gpg failed");
            break;
        }
    }
    qvbench::megabytes_per_second(state, kBytes);
}

void BM_ours_decipher_1GiB_aes(benchmark::State& state) {
    qvbench::cipher_peers& f = large();
    ours_decipher(state, f, kLargeBytes, "aes");
}

void BM_age_decrypt_1GiB(benchmark::State& state) {
    qvbench::cipher_peers& f = large();
    age_decrypt(state, f, kLargeBytes);
}

const bool registered = [] {
    qvbench::register_beside_peers("BM_ours_decipher_64MiB", BM_ours_decipher_64MiB,
                                   "BM_age_decrypt_64MiB", BM_age_decrypt_64MiB,
                                   "BM_gpg_decrypt_64MiB", BM_gpg_decrypt_64MiB);
    qvbench::register_large_pair("BM_ours_decipher_1GiB_aes", BM_ours_decipher_1GiB_aes, "BM_age_decrypt_1GiB",
                                 BM_age_decrypt_1GiB);
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return qvbench::run_cipher_bench(&argc, argv, [] { make_ciphers(); }); }
