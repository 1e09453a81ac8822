// Deciphering a 64 MiB file made for a key on "p256r1" (brainpoolP256r1),
// beside what a user of the command line would do instead in the same run:
// `age -d` with an X25519 identity, and `gpg --decrypt` with a
// brainpoolP256r1 key (a temporary GNUPGHOME). Ours for the algorithms of the
// encipher dialog's choice that a user is likely to pick. Each case writes the
// whole plaintext; MB/s is the plaintext's megabytes per second.
#include "cipher_peers.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qvbench::run;

constexpr std::size_t kBytes = 64u << 20;

qvbench::cipher_peers& fx() {
    static qvbench::cipher_peers f("qv_decipher_bench", kBytes);
    return f;
}

// The cipher files, made once before any timing.
void make_ciphers() {
    qvbench::cipher_peers& f = fx();
    mkdir((f.dir + "/ours").c_str(), 0700);
    for (const char* a : qvbench::picked_algorithms) {
        encipher_request r;
        r.plain_path = wxString::FromUTF8(f.plain);
        r.cipher_path = wxString::FromUTF8(f.dir + "/ours/" + a);
        r.algorithm = a;
        r.recipient = f.pub;
        r.show_progress = false;
        if (encipher_for_key(r, cap_question()) != encipher_outcome::enciphered) std::abort();
    }
    if (f.age_ready) f.age_ready = run({"age", "-r", f.age_recipient, "-o", f.dir + "/age.out", f.plain});
    if (f.gpg_ready)
        f.gpg_ready = run({"gpg", "--batch", "--yes", "--trust-model", "always", "-r", qvbench::gpg_bench_user, "-o",
                           f.dir + "/gpg.out", "--encrypt", "--", f.plain});
}

void BM_ours_decipher_64MiB(benchmark::State& state, const char* algorithm) {
    qvbench::cipher_peers& f = fx();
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
    qvbench::megabytes_per_second(state, kBytes);
}

void BM_age_decrypt_64MiB(benchmark::State& state) {
    qvbench::cipher_peers& f = fx();
    if (!f.age_ready) {
        state.SkipWithError("age is not installed");
        return;
    }
    for (auto _ : state)
        if (!run({"age", "-d", "-i", f.dir + "/age.key", "-o", f.dir + "/age.plain", f.dir + "/age.out"})) {
            state.SkipWithError("age failed");
            break;
        }
    qvbench::megabytes_per_second(state, kBytes);
}

void BM_gpg_decrypt_64MiB(benchmark::State& state) {
    qvbench::cipher_peers& f = fx();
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
    qvbench::megabytes_per_second(state, kBytes);
}

const bool registered = [] {
    qvbench::register_beside_peers("BM_ours_decipher_64MiB", BM_ours_decipher_64MiB,
                                   "BM_age_decrypt_64MiB", BM_age_decrypt_64MiB,
                                   "BM_gpg_decrypt_64MiB", BM_gpg_decrypt_64MiB);
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return qvbench::run_cipher_bench(&argc, argv, make_ciphers); }
