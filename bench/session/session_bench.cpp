// The login at the highest stretch factor, from the typed passphrase to the
// armed session (stretching, check value, comparison, storage key adopted),
// beside what a user would recognise as a sound password hash for the same
// job: PBKDF2-HMAC-SHA256 at 600,000 iterations through OpenSSL.
#include "bench_ratio.h"
#include "ecc_state.h"
#include "login.h"
#include "passphrase_files.h"
#include "program_values.h"
#include "session_state.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/init.h>

namespace {

const char* const passphrase = "a passphrase of the usual length";

// Sets the program's globals and writes the two files that a login needs, salt and check value,
// for the passphrase above. The order matters: the salt has to be drawn before it is written as
// hex and before the key is derived from it.
struct Folder {
    std::string dir;
    Folder() {
        char d[] = "/tmp/qv_session_bench_XXXXXX";
        if (!mkdtemp(d)) std::abort();
        dir = d;
        secrets_directory = wxString::FromUTF8(d);
        stretch_domain.set_stretchdom_253();
        passphrase_salt.makerand(32);
        wxString hex;
        passphrase_salt.to_hex(hex);
        if (!qv::write_salt_file(secrets_directory, hex, max_stretchfactor)) std::abort();
        longnumber key;
        if (!qv::derive_passphrase_key(key, passphrase, passphrase_salt, max_stretchfactor)) std::abort();
        // Works on key in place, so what goes into the file is the check value and not the
        // passphrase key.
        qv::turn_into_check_value(key);
        std::FILE* f = std::fopen((dir + check_file_name).c_str(), "wb");
        const std::string bytes = qv::check_file_bytes(key);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // rmdir takes only an empty folder, so both files go first.
    ~Folder() {
        std::remove((dir + salt_file_name).c_str());
        std::remove((dir + check_file_name).c_str());
        rmdir(dir.c_str());
    }
};

// Built on the first call, which costs one full stretching; the login case therefore calls it
// before its timed loop.
Folder& folder() {
    static Folder f;
    return f;
}

void BM_login_stretch_400(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        // Reset so that armed == 1 below proves this iteration's login and not the one before.
        armed = 0;
        qv::login_check check;
        wxString salt_text;
        check.load_salt(salt_text);
        if (stretchfactor != max_stretchfactor) state.SkipWithError("stretch factor not read");
        if (check.attempt(passphrase) != qv::login_outcome::logged_in || armed != 1)
            state.SkipWithError("login failed");
    }
}

void BM_openssl_pbkdf2_sha256_600000(benchmark::State& state) {
    unsigned char salt[32];
    for (unsigned i = 0; i < sizeof salt; ++i) salt[i] = static_cast<unsigned char>(i * 37 + 11);
    unsigned char key[64];
    for (auto _ : state) {
        // A 64-byte key takes two 32-byte SHA-256 blocks, and each block runs all the iterations:
        // 2 * 600,000 = 1,200,000 rounds of HMAC per call.
        if (PKCS5_PBKDF2_HMAC(passphrase, static_cast<int>(std::char_traits<char>::length(passphrase)), salt,
                              sizeof salt, 600000, EVP_sha256(), sizeof key, key) != 1)
            state.SkipWithError("PBKDF2 failed");
        benchmark::DoNotOptimize(key);
    }
}

BENCHMARK(BM_login_stretch_400)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_openssl_pbkdf2_sha256_600000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct RegisterRatios {
    // MinTime(2.0) adds "/min_time:2.000" to the recorded names, so a change to it above has to be
    // repeated here or the ratio line is not printed.
    RegisterRatios() { qvbench::Ratios::get().compare("BM_login_stretch_400/min_time:2.000", "BM_openssl_pbkdf2_sha256_600000/min_time:2.000"); }
} register_ratios;

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    gui_messages = 0;
    return qvbench::run_with_ratios(&argc, argv);
}
