// Passphrase stretching at the stretch factors a login may wait on, and
// signing and verifying a small file on "p256r1" beside OpenSSL's ECDSA on
// brainpoolP256r1 (reading the same file and hashing it with SHA-256 first,
// as our routines do).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bench_ratio.h"
#include "curve.h"
#include "jacobian.h"
#include "program_values.h"
#include "random_scalar.h"
#include "sign.h"
#include "stretch.h"
#include "verify.h"

#include <openssl/ecdsa.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

namespace {

// Times passphrase stretching, signing and verifying, the latter two beside OpenSSL's ECDSA. One
// Fixture, built on first use, supplies the domains, keys, salt, a small temporary file and a
// signature made ahead for the verify case. Both sides read and hash that file in every timed
// round, so the ratios cover the whole operation. main runs the cases and then removes the file
// and its directory, which the Fixture leaves in place.
struct Fixture {
    ell_domain D;   // p256r1 = brainpoolP256r1
    ell_domain stretch;
    longnumber d;
    ell_point A;
    longnumber salt;
    std::string file;
    longnumber r, s;
    EC_KEY* okey = nullptr;

    Fixture() {
        stretch.set_stretchdom_253();
        draw_scalar(d, D.q);
        // d is kept for signing, so the product gets a copy. A becomes d*G, the public point that
        // BM_ours_verify needs for signatures made with d.
        longnumber dd(d);
        A.assign(D.G);
        ell_multiply(A, dd, D, 0);
        salt.makerand(32);
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/qv_ops_bench_XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        file = std::string(dir) + "/doc.txt";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::string text(4096, 'q');
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        wxString name("sha2");
        // Fills r and s for BM_ours_verify, which must name the same hash, "sha2".
        if (ell_sign_file(file, D, d, r, s, name, 0, 0, nullptr) != sign_result::done) std::abort();
        // OpenSSL gets a key of its own, unrelated to d. The comparison is of time, and each side
        // verifies its own signature.
        okey = EC_KEY_new_by_curve_name(NID_brainpoolP256r1);
        EC_KEY_generate_key(okey);
    }
    // The file read and hashed as our routines do it.
    void digest(unsigned char out[32]) const {
        // The 4096-byte file fits the 65536-byte buffer, so one read fetches it all and the next
        // returns 0 and ends the loop.
        std::FILE* f = std::fopen(file.c_str(), "rb");
        SHA256_CTX c;
        SHA256_Init(&c);
        std::vector<unsigned char> buf(65536);
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) SHA256_Update(&c, buf.data(), n);
        std::fclose(f);
        SHA256_Final(out, &c);
    }
};

Fixture& fx() {
    static Fixture f;
    return f;
}

void BM_kyprep(benchmark::State& state) {
    Fixture& f = fx();
    // The rounds come from the Arg values at the registration: 1, 40 and 400.
    const int32_t rounds = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        longnumber key;
        kyprep(key, "a passphrase of the usual length", &f.salt, &f.stretch, rounds, 64, 0);
        benchmark::DoNotOptimize(key.digits);
    }
}

void BM_ours_sign(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) {
        longnumber r, s;
        wxString name("sha2");
        if (ell_sign_file(f.file, f.D, f.d, r, s, name, 0, 0, nullptr) != sign_result::done) state.SkipWithError("signing failed");
        benchmark::DoNotOptimize(s.digits);
    }
}

void BM_ours_sign_deterministic(benchmark::State& state) {
    Fixture& f = fx();
    wxString word("word");
    for (auto _ : state) {
        longnumber r, s;
        wxString name("sha2");
        // Differs from BM_ours_sign in the last two arguments, 1 and the word instead of 0 and
        // null.
        if (ell_sign_file(f.file, f.D, f.d, r, s, name, 0, 1, &word) != sign_result::done) state.SkipWithError("signing failed");
        benchmark::DoNotOptimize(s.digits);
    }
}

void BM_openssl_sign(benchmark::State& state) {
    Fixture& f = fx();
    unsigned char h[32];
    for (auto _ : state) {
        // Hashing inside the loop matches ell_sign_file, which is given the file and not a digest.
        f.digest(h);
        ECDSA_SIG* sig = ECDSA_do_sign(h, 32, f.okey);
        benchmark::DoNotOptimize(sig);
        ECDSA_SIG_free(sig);
    }
}

void BM_ours_verify(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) {
        bool ok = ell_verify_file(f.file, f.D, f.A, f.r, f.s, "sha2", 0);
        if (!ok) state.SkipWithError("signature did not verify");
        benchmark::DoNotOptimize(ok);
    }
}

void BM_openssl_verify(benchmark::State& state) {
    Fixture& f = fx();
    unsigned char h[32];
    f.digest(h);
    // The signature is made once, before timing. The digest is taken again in each round, so that
    // reading and hashing count here as they do for ours.
    ECDSA_SIG* sig = ECDSA_do_sign(h, 32, f.okey);
    for (auto _ : state) {
        f.digest(h);
        int ok = ECDSA_do_verify(h, 32, sig, f.okey);
        // ECDSA_do_verify returns 1 for a valid signature, 0 for an invalid one and -1 on an
        // error, so this test catches both failures.
        if (ok != 1) state.SkipWithError("signature did not verify");
        benchmark::DoNotOptimize(ok);
    }
    ECDSA_SIG_free(sig);
}

BENCHMARK(BM_kyprep)->Arg(1)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_sign_deterministic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_verify)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_openssl_verify)->Unit(benchmark::kMicrosecond);

// Built before main, so the pairs are known when the run starts. The names must match the
// registered ones; BM_kyprep has no counterpart and is left out.
struct RegisterRatios {
    RegisterRatios() {
        auto& r = qvbench::Ratios::get();
        r.compare("BM_ours_sign", "BM_openssl_sign");
        r.compare("BM_ours_sign_deterministic", "BM_openssl_sign");
        r.compare("BM_ours_verify", "BM_openssl_verify");
    }
} register_ratios;

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    // Set before the run, because the Fixture already signs a file when the first case builds it.
    gui_messages = 0;
    qvbench::run_with_ratios(&argc, argv);
    // Cuts the path at its last slash to get the directory. The file has to go first, since rmdir
    // removes only an empty directory. If a filter skipped every case, fx() creates the file here
    // and it is removed just the same.
    std::string dir = fx().file.substr(0, fx().file.rfind('/'));
    std::remove(fx().file.c_str());
    rmdir(dir.c_str());
    return 0;
}
