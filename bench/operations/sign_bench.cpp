// Signing and verifying 1,000 small files from the operations layer (one
// ".ecsg" file written and read back per document), beside what a user of
// the command line would do instead: `openssl dgst -sha256 -sign` and
// `-verify` with a brainpoolP256r1 key, one openssl process per file, over
// the same files. For reference also OpenSSL's library in this process over
// the same files (reading and hashing each file, one signature per file).
#include "bench_process.h"
#include "bench_ratio.h"
#include "jacobian.h"
#include "keys.h"
#include "program_values.h"
#include "random_scalar.h"
#include "sign_files.h"
#include "verify_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <wx/init.h>

// Times six ways of signing or verifying one shared set of documents and reports each as files per
// second. A single Fixture holds the documents and two key pairs, one for the program's own
// signatures and one for OpenSSL; main builds it before the first timed run. Each signing case
// leaves a signature file beside every document (".ecsg", ".sig" or ".lsig"), and the matching
// verifying case reads it back, so the cases depend on their order of registration.
extern char** environ;

namespace {

using qvbench::run;

constexpr int kFiles = 1000;

// A file that cannot be opened gives an empty string, so a missing signature shows up as a failed
// verification. Bytes are appended by count, which keeps the zero bytes a binary signature may
// contain.
std::string read_all(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

struct Fixture {
    std::string dir;
    // The same files as in paths, at the same index, in the string type the program's own
    // functions take.
    std::vector<wxString> docs;
    std::vector<std::string> paths;
    ell_privkey priv;
    ell_pubkey pub;
    // Both handles belong to the fixture and are freed in its destructor; the benchmarks only
    // borrow them.
    EVP_PKEY* okey = nullptr;
    EVP_PKEY* opub = nullptr;

    Fixture() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/qv_sign_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        // Small documents of 1 to 4 KiB, each of whose SHA-256 is a full
        // 32-byte number, so no signature is told that its hash is short.
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = dir + "/doc" + std::to_string(i) + ".txt";
            // Length and letter follow from i, so each run gets the same texts: i = 0 gives 1024
            // bytes of 'a', i = 83 gives 1024 + 3071 = 4095, and i = 84 wraps to 1024 + 36 = 1060.
            std::string text(1024 + (i * 37) % 3072, static_cast<char>('a' + i % 26));
            for (int salt = 0;; ++salt) {
                unsigned char h[32];
                // The salt is added to the unsalted text each time, so a retry changes the digits
                // at the end and does not pile them up. About one digest in 256 ends in a zero
                // byte, so some four of the 1000 files need a second try.
                const std::string t = text + std::to_string(salt);
                SHA256(reinterpret_cast<const unsigned char*>(t.data()), t.size(), h);
                if (h[31] != 0) {
                    text = t;
                    break;
                }
            }
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            paths.push_back(path);
            docs.push_back(wxString::FromUTF8(path.c_str()));
        }
        ell_domain D;
        longnumber d;
        draw_scalar(d, D.q);
        // The multiplication is handed k, and d is kept for priv.set. A goes in holding D.G and
        // comes out as the point stored in both priv and pub, which makes the two halves match.
        longnumber k(d);
        ell_point A(D.G);
        ell_multiply(A, k, D, 0);
        priv.set(d, D.name, "bench", "Bench_Key");
        priv.A.assign(A);
        pub = ell_pubkey(A, D.name, "bench", "Bench_Key");
        // The second command reads the key.pem that the first one writes; the || skips it when the
        // first fails.
        if (!run({"openssl", "ecparam", "-name", "brainpoolP256r1", "-genkey", "-noout", "-out", dir + "/key.pem"}) ||
            !run({"openssl", "ec", "-in", dir + "/key.pem", "-pubout", "-out", dir + "/pub.pem"}))
            std::abort();
        // The pair just written is loaded here too, so the command line and the library cases work
        // with the same key.
        std::FILE* f = std::fopen((dir + "/key.pem").c_str(), "r");
        okey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        f = std::fopen((dir + "/pub.pem").c_str(), "r");
        opub = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        if (!okey || !opub) std::abort();
    }
    ~Fixture() {
        EVP_PKEY_free(okey);
        EVP_PKEY_free(opub);
        // The empty suffix stands for the document itself. Results are ignored because a run
        // limited to some cases never makes all the signature files.
        for (const std::string& p : paths)
            for (const char* suffix : {"", ".ecsg", ".sig", ".lsig"}) std::remove((p + suffix).c_str());
        std::remove((dir + "/key.pem").c_str());
        std::remove((dir + "/pub.pem").c_str());
        // rmdir removes only an empty directory, so it must follow all the removals above.
        rmdir(dir.c_str());
    }
};

// Built on the first call and destroyed at program exit, so all cases share the same files and
// keys.
Fixture& fx() {
    static Fixture f;
    return f;
}

// One iteration covers the whole set, so two iterations count as 2000 files, divided by the
// measured time.
void files_per_second(benchmark::State& state) {
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(kFiles) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ours_sign_1000_files(benchmark::State& state) {
    Fixture& f = fx();
    sign_choice choice;
    choice.hash_name = "sha2";
    for (auto _ : state) {
        // Made anew in each iteration, so its construction is part of the measured time.
        ell_domain signing_domain;
        const sign_many_report report =
            sign_documents(f.priv, signing_domain, f.docs, choice, qv::ExistingFile::replace);
        if (report.signed_count != static_cast<std::size_t>(kFiles)) state.SkipWithError("a file was not signed");
    }
    files_per_second(state);
}

void BM_ours_verify_1000_files(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) {
        for (const wxString& doc : f.docs)
            if (verify_signature(doc, doc + ".ecsg", f.pub) != verdict::verified) {
                state.SkipWithError("a signature did not verify");
                break;
            }
    }
    files_per_second(state);
}

// Runs `one` over every file in each iteration; stops at the first failure.
void each_file(benchmark::State& state, const char* failure, const std::function<bool(const std::string&)>& one) {
    Fixture& f = fx();
    for (auto _ : state)
        for (const std::string& p : f.paths)
            if (!one(p)) {
                // An error marks the whole row, so no rate is reported from a pass that was cut
                // short.
                state.SkipWithError(failure);
                break;
            }
    files_per_second(state);
}

void BM_openssl_dgst_sign_1000_files(benchmark::State& state) {
    const std::string key = fx().dir + "/key.pem";
    each_file(state, "openssl dgst -sign failed", [&](const std::string& p) {
        return run({"openssl", "dgst", "-sha256", "-sign", key, "-out", p + ".sig", p});
    });
}

void BM_openssl_dgst_verify_1000_files(benchmark::State& state) {
    const std::string pub = fx().dir + "/pub.pem";
    each_file(state, "openssl dgst -verify failed", [&](const std::string& p) {
        return run({"openssl", "dgst", "-sha256", "-verify", pub, "-signature", p + ".sig", p});
    });
}

// The library in this process: read, hash, sign, and write the signature.
void BM_libcrypto_sign_1000_files(benchmark::State& state) {
    EVP_PKEY* key = fx().okey;
    each_file(state, "EVP_DigestSign failed", [&](const std::string& p) {
        const std::string data = read_all(p);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned char sig[128];
        // Holds the buffer size going in and the real signature length coming out. A DER signature
        // for a 256-bit curve takes at most 72 bytes: 2 for the outer header and 35 for each of
        // the two numbers.
        size_t n = sizeof sig;
        const bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                        EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(data.data()),
                                       data.size()) == 1;
        EVP_MD_CTX_free(ctx);
        std::FILE* out = ok ? std::fopen((p + ".lsig").c_str(), "wb") : nullptr;
        if (!out) return false;
        const bool written = std::fwrite(sig, 1, n, out) == n;
        // fclose stands first so that the file is closed even after a short write; its result also
        // catches data that could not be flushed.
        return std::fclose(out) == 0 && written;
    });
}

void BM_libcrypto_verify_1000_files(benchmark::State& state) {
    EVP_PKEY* pub = fx().opub;
    each_file(state, "EVP_DigestVerify failed", [&](const std::string& p) {
        const std::string data = read_all(p);
        const std::string sig = read_all(p + ".lsig");
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pub) == 1 &&
                        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        EVP_MD_CTX_free(ctx);
        return ok;
    });
}

// Signing comes first in each pair: the verifications read its files.
BENCHMARK(BM_ours_sign_1000_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ours_verify_1000_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// One pass only, as each pass starts 1000 processes. Real time matters here: the work is done in
// child processes, whose CPU time is not counted as this process's own.
BENCHMARK(BM_openssl_dgst_sign_1000_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_openssl_dgst_verify_1000_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_libcrypto_sign_1000_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_libcrypto_verify_1000_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The pairs are matched by full row name, which includes the iteration count and "real_time"; a
// change to Iterations or UseRealTime above must be repeated here. The static object registers
// them before main starts.
struct RegisterRatios {
    RegisterRatios() {
        auto& r = qvbench::Ratios::get();
        r.compare("BM_ours_sign_1000_files/iterations:2/real_time", "BM_openssl_dgst_sign_1000_files/iterations:1/real_time");
        r.compare("BM_ours_verify_1000_files/iterations:2/real_time", "BM_openssl_dgst_verify_1000_files/iterations:1/real_time");
    }
} register_ratios;

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    gui_messages = 0;
    fx();   // the files and keys are made before any timing starts
    return qvbench::run_with_ratios(&argc, argv);
}
