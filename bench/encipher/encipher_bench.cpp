// Enciphering a 64 MiB file for a public key on "p256r1" (brainpoolP256r1),
// beside what a user of the command line would do instead in the same run:
// `age -r` with an X25519 recipient, and `gpg --encrypt` to a
// brainpoolP256r1 key (a temporary GNUPGHOME). Ours for the algorithms of the
// encipher dialog's choice that a user is likely to pick; "aes" also at
// 1 GiB beside age. Each case writes the whole cipher file to a name that is
// free (an earlier output is removed outside the timing, for every program
// alike); ours runs in this process and makes its file durable (fsync)
// before it takes its name, the peers run as processes and do not. MB/s is
// the plaintext's megabytes per second.
#include "cipher_peers.h"
#include "elliptic_cipher.h"

#include <cstdio>
#include <string>

namespace {

using qvbench::run;

constexpr std::size_t kBytes = 64u << 20;
constexpr std::size_t kLargeBytes = std::size_t(1) << 30;

qvbench::cipher_peers& fx() {
    static qvbench::cipher_peers f("qv_encipher_bench", kBytes);
    return f;
}

// Made on first use, before the timing of the first 1 GiB case.
qvbench::cipher_peers& large() {
    static qvbench::cipher_peers f("qv_encipher_bench_1GiB", kLargeBytes);
    return f;
}

// Removes an earlier output outside the timing.
void fresh_output(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

void ours_encipher(benchmark::State& state, qvbench::cipher_peers& f, std::size_t bytes, const char* algorithm) {
    encipher_request r;
    r.plain_path = wxString::FromUTF8(f.plain);
    r.cipher_path = wxString::FromUTF8(f.dir + "/ours.cipher");
    r.algorithm = algorithm;
    r.recipient = f.pub;
    r.show_progress = false;
    for (auto _ : state) {
        fresh_output(state, f.dir + "/ours.cipher");
        if (encipher_for_key(r, cap_question()) != encipher_outcome::enciphered) {
            state.SkipWithError("enciphering failed");
            break;
        }
    }
    std::remove((f.dir + "/ours.cipher").c_str());
    qvbench::megabytes_per_second(state, bytes);
}

void age_encrypt(benchmark::State& state, qvbench::cipher_peers& f, std::size_t bytes) {
    if (!f.age_ready) {
        state.SkipWithError("age is not installed");
        return;
    }
    for (auto _ : state) {
        fresh_output(state, f.dir + "/age.out");
        if (!run({"age", "-r", f.age_recipient, "-o", f.dir + "/age.out", f.plain})) {
            state.SkipWithError("age failed");
            break;
        }
    }
    std::remove((f.dir + "/age.out").c_str());
    qvbench::megabytes_per_second(state, bytes);
}

void BM_ours_encipher_64MiB(benchmark::State& state, const char* algorithm) {
    ours_encipher(state, fx(), kBytes, algorithm);
}

void BM_age_encrypt_64MiB(benchmark::State& state) { age_encrypt(state, fx(), kBytes); }

void BM_gpg_encrypt_64MiB(benchmark::State& state) {
    qvbench::cipher_peers& f = fx();
    if (!f.gpg_ready) {
        state.SkipWithError("no gpg brainpoolP256r1 key");
        return;
    }
    for (auto _ : state) {
        fresh_output(state, f.dir + "/gpg.out");
        if (!run({"gpg", "--batch", "--yes", "--trust-model", "always", "-r", qvbench::gpg_bench_user, "-o",
                  f.dir + "/gpg.out", "--encrypt", "--", f.plain})) {
            state.SkipWithError("gpg failed");
            break;
        }
    }
    qvbench::megabytes_per_second(state, kBytes);
}

void BM_ours_encipher_1GiB_aes(benchmark::State& state) {
    qvbench::cipher_peers& f = large();
    ours_encipher(state, f, kLargeBytes, "aes");
}

void BM_age_encrypt_1GiB(benchmark::State& state) {
    qvbench::cipher_peers& f = large();
    age_encrypt(state, f, kLargeBytes);
}

const bool registered = [] {
    qvbench::register_beside_peers("BM_ours_encipher_64MiB", BM_ours_encipher_64MiB,
                                   "BM_age_encrypt_64MiB", BM_age_encrypt_64MiB,
                                   "BM_gpg_encrypt_64MiB", BM_gpg_encrypt_64MiB);
    qvbench::register_large_pair("BM_ours_encipher_1GiB_aes", BM_ours_encipher_1GiB_aes, "BM_age_encrypt_1GiB",
                                 BM_age_encrypt_1GiB);
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    return qvbench::run_cipher_bench(&argc, argv, [] { fx(); });   // the file and the keys
}
