// Enciphering a 64 MiB file for a public key on "p256r1" (brainpoolP256r1),
// beside what a user of the command line would do instead in the same run:
// `age -r` with an X25519 recipient, and `gpg --encrypt` to a
// brainpoolP256r1 key (a temporary GNUPGHOME). Ours for the algorithms of the
// encipher dialog's choice that a user is likely to pick. Each case writes the
// whole cipher file; MB/s is the plaintext's megabytes per second.
#include "cipher_peers.h"
#include "elliptic_cipher.h"

#include <cstdio>
#include <string>

namespace {

using qvbench::run;

constexpr std::size_t kBytes = 64u << 20;

qvbench::cipher_peers& fx() {
    static qvbench::cipher_peers f("qv_encipher_bench", kBytes);
    return f;
}

void BM_ours_encipher_64MiB(benchmark::State& state, const char* algorithm) {
    qvbench::cipher_peers& f = fx();
    encipher_request r;
    r.plain_path = wxString::FromUTF8(f.plain);
    r.cipher_path = wxString::FromUTF8(f.dir + "/ours.cipher");
    r.algorithm = algorithm;
    r.recipient = f.pub;
    r.show_progress = false;
    for (auto _ : state) {
        std::remove((f.dir + "/ours.cipher").c_str());
        if (encipher_for_key(r, cap_question()) != encipher_outcome::enciphered) {
            state.SkipWithError("enciphering failed");
            break;
        }
    }
    qvbench::megabytes_per_second(state, kBytes);
}

void BM_age_encrypt_64MiB(benchmark::State& state) {
    qvbench::cipher_peers& f = fx();
    if (!f.age_ready) {
        state.SkipWithError("age is not installed");
        return;
    }
    for (auto _ : state)
        if (!run({"age", "-r", f.age_recipient, "-o", f.dir + "/age.out", f.plain})) {
            state.SkipWithError("age failed");
            break;
        }
    qvbench::megabytes_per_second(state, kBytes);
}

void BM_gpg_encrypt_64MiB(benchmark::State& state) {
    qvbench::cipher_peers& f = fx();
    if (!f.gpg_ready) {
        state.SkipWithError("no gpg brainpoolP256r1 key");
        return;
    }
    for (auto _ : state)
        if (!run({"gpg", "--batch", "--yes", "--trust-model", "always", "-r", qvbench::gpg_bench_user, "-o",
                  f.dir + "/gpg.out", "--encrypt", "--", f.plain})) {
            state.SkipWithError("gpg failed");
            break;
        }
    qvbench::megabytes_per_second(state, kBytes);
}

const bool registered = [] {
    qvbench::register_beside_peers("BM_ours_encipher_64MiB", BM_ours_encipher_64MiB,
                                   "BM_age_encrypt_64MiB", BM_age_encrypt_64MiB,
                                   "BM_gpg_encrypt_64MiB", BM_gpg_encrypt_64MiB);
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    return qvbench::run_cipher_bench(&argc, argv, [] { fx(); });   // the file and the keys
}
