// The accessories beside what a user would run instead:
//  - hardened password encryption of a 64 MiB file, enciphered and
//    deciphered again (the dialog's stretch factor 40, camouflage on), beside
//    `gpg --symmetric --cipher-algo AES256` and `gpg -d` (a temporary
//    GNUPGHOME, the passphrase given through loopback) and `age -p` / `age -d`
//    (which reads its passphrase from the terminal only: it runs on a
//    pseudo-terminal that answers its prompts);
//  - the prime search from a random 1024-bit and 2048-bit start, like with
//    like: in this process beside OpenSSL's BN_generate_prime_ex (what
//    `openssl prime -generate` calls), and as a whole process (this program
//    run again with --prime-once N: the program state set up, one search)
//    beside `openssl prime -generate -bits N`.
// Every tool writes its files into one temporary folder, removed at the end.
#include "bench_process.h"
#include "bench_ratio.h"
#include "curve.h"
#include "longnumber.h"
#include "password_cipher.h"
#include "prime_search.h"
#include "program_state.h"
#include "program_values.h"
#include "cipher_support.h"

#include <openssl/bn.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <wx/init.h>

extern char** environ;

namespace {

using qvbench::run;

constexpr std::size_t kFileBytes = 64u << 20;
const char* const kPassword = "correct horse battery staple";

// Runs a command on a pseudo-terminal and types `answer` after every prompt
// that asks for a passphrase; true when it exited with 0.
bool run_answering(const std::vector<std::string>& args, const std::string& answer) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    std::size_t answered = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
        // A prompt is the word "passphrase" followed by a colon.
        std::size_t at = 0, prompts = 0;
        while ((at = seen.find("passphrase", at)) != std::string::npos) {
            const std::size_t colon = seen.find(':', at);
            if (colon == std::string::npos) break;
            ++prompts;
            at = colon;
        }
        for (; answered < prompts; ++answered) {
            const std::string line = answer + "\n";
            if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        }
    }
    close(master);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool on_path(const char* tool) { return run({"sh", "-c", std::string("command -v ") + tool}); }

constexpr std::size_t kSmallBytes = 8u << 20;

struct Fixture {
    std::string dir, plain, small, gnupghome, passfile;
    ell_domain stretch;
    Fixture() {
        char tmpl[] = "/tmp/qv_accessories_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        plain = dir + "/plain.bin";
        std::vector<unsigned char> bytes(kFileBytes);
        if (!longnumber::default_random_bytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) std::abort();
        std::FILE* f = std::fopen(plain.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
        // The program's own ciphers and MACs, much slower, over the first 8 MiB.
        small = dir + "/small.bin";
        f = std::fopen(small.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, kSmallBytes, f) != kSmallBytes || std::fclose(f) != 0) std::abort();
        gnupghome = dir + "/gnupg";
        mkdir(gnupghome.c_str(), 0700);
        passfile = dir + "/passphrase";
        f = std::fopen(passfile.c_str(), "w");
        std::fputs(kPassword, f);
        std::fclose(f);
        stretch.set_stretchdom_253();
    }
    ~Fixture() {
        run({"gpgconf", "--homedir", gnupghome, "--kill", "all"});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fx() {
    static Fixture f;
    return f;
}

void bytes_per_second(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
}

// Enciphers the file, then deciphers the cipher under another name.
void ours(benchmark::State& state, int choice) {
    Fixture& f = fx();
    const std::string cipher = f.dir + "/plain.bin_ciph", moved = f.dir + "/back.bin_ciph", back = f.dir + "/back.bin";
    for (auto _ : state) {
        longnumber salt;
        salt.makerand(32);
        password_encipher_request r;
        r.input = wxString::FromUTF8(f.plain);
        r.choice = choice;
        r.show = false;
        const password_bytes pw(kPassword);
        if (encipher_salted_file(r, pw, pw, salt, f.stretch) != password_encipher_outcome::enciphered ||
            std::rename(cipher.c_str(), moved.c_str()) != 0 ||
            decipher_salted_file(wxString::FromUTF8(moved), pw, false, f.stretch, {}, nullptr, false) !=
                password_decipher_outcome::deciphered) {
            state.SkipWithError("the password cipher failed");
            break;
        }
        std::remove(moved.c_str());
        std::remove(back.c_str());
    }
    bytes_per_second(state);
}

void BM_ours_password_aes_64MiB(benchmark::State& state) { ours(state, 0); }
void BM_ours_password_threefish_64MiB(benchmark::State& state) { ours(state, 11); }
void BM_ours_password_chimera_64MiB(benchmark::State& state) { ours(state, 17); }

void BM_gpg_symmetric_aes256_64MiB(benchmark::State& state) {
    Fixture& f = fx();
    const std::string gpg_file = f.dir + "/plain.bin.gpg", back = f.dir + "/back_gpg.bin";
    const std::vector<std::string> common = {"gpg", "--batch", "--yes", "--homedir", f.gnupghome, "--pinentry-mode",
                                             "loopback", "--passphrase-file", f.passfile};
    for (auto _ : state) {
        std::vector<std::string> enc = common, dec = common;
        for (const char* a : {"--symmetric", "--cipher-algo", "AES256", "-o"}) enc.push_back(a);
        enc.push_back(gpg_file);
        enc.push_back(f.plain);
        dec.push_back("-o");
        dec.push_back(back);
        dec.push_back("-d");
        dec.push_back(gpg_file);
        if (!run(enc) || !run(dec)) {
            state.SkipWithError("gpg failed");
            break;
        }
        std::remove(gpg_file.c_str());
        std::remove(back.c_str());
    }
    bytes_per_second(state);
}

// Enciphering alone under a password with the default choice (F_cnt_1c with
// a Zozud_c MAC) at the thread setting of the row's argument, beside
// `gpg --symmetric` alone over the same 8 MiB.
void BM_ours_password_F_cnt_1c_encipher_8MiB(benchmark::State& state) {
    Fixture& f = fx();
    use_MC = static_cast<int>(state.range(0));
    const std::string cipher = f.small + "_ciph";
    for (auto _ : state) {
        longnumber salt;
        salt.makerand(32);
        password_encipher_request r;
        r.input = wxString::FromUTF8(f.small);
        r.choice = 12;
        r.show = false;
        const password_bytes pw(kPassword);
        if (encipher_salted_file(r, pw, pw, salt, f.stretch) != password_encipher_outcome::enciphered) {
            state.SkipWithError("the password cipher failed");
            break;
        }
        std::remove(cipher.c_str());
    }
    use_MC = 5;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSmallBytes));
}

void BM_gpg_symmetric_encrypt_8MiB(benchmark::State& state) {
    Fixture& f = fx();
    const std::string gpg_file = f.dir + "/small.bin.gpg";
    for (auto _ : state) {
        if (!run({"gpg", "--batch", "--yes", "--homedir", f.gnupghome, "--pinentry-mode", "loopback",
                  "--passphrase-file", f.passfile, "--symmetric", "--cipher-algo", "AES256", "-o", gpg_file,
                  f.small})) {
            state.SkipWithError("gpg failed");
            break;
        }
        std::remove(gpg_file.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSmallBytes));
}

void BM_age_passphrase_64MiB(benchmark::State& state) {
    Fixture& f = fx();
    if (!on_path("age")) {
        state.SkipWithError("age is not installed");
        return;
    }
    const std::string age_file = f.dir + "/plain.bin.age", back = f.dir + "/back_age.bin";
    for (auto _ : state) {
        if (!run_answering({"age", "-p", "-o", age_file, f.plain}, kPassword) ||
            !run_answering({"age", "-d", "-o", back, age_file}, kPassword)) {
            state.SkipWithError("age failed");
            break;
        }
        std::remove(age_file.c_str());
        std::remove(back.c_str());
    }
    bytes_per_second(state);
}

// The search from a random start with its top bit set, as the tool runs it.
bool one_prime_search(std::uint32_t bits) {
    longnumber start, prime;
    start.makerand(static_cast<std::int32_t>(bits / 8));
    start.setbit(static_cast<std::int32_t>(bits - 1), 1);
    std::uint32_t attempts = 0;
    return search_prime(start, false, prime, attempts) == prime_search_outcome::found;
}

void ours_prime(benchmark::State& state, std::uint32_t bits) {
    for (auto _ : state) {
        if (!one_prime_search(bits)) {
            state.SkipWithError("no prime found");
            break;
        }
    }
}

void openssl_bn_prime(benchmark::State& state, std::uint32_t bits) {
    BIGNUM* p = BN_new();
    for (auto _ : state) {
        if (!BN_generate_prime_ex(p, static_cast<int>(bits), 0, nullptr, nullptr, nullptr)) {
            state.SkipWithError("BN_generate_prime_ex failed");
            break;
        }
    }
    BN_free(p);
}

std::string self_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

void ours_prime_process(benchmark::State& state, std::uint32_t bits) {
    const std::string self = self_path();
    for (auto _ : state)
        if (!run({self, "--prime-once", std::to_string(bits)})) {
            state.SkipWithError("the prime search process failed");
            break;
        }
}

void openssl_prime_process(benchmark::State& state, std::uint32_t bits) {
    for (auto _ : state)
        if (!run({"openssl", "prime", "-generate", "-bits", std::to_string(bits)})) {
            state.SkipWithError("openssl prime failed");
            break;
        }
}

void BM_ours_prime_1024(benchmark::State& state) { ours_prime(state, 1024); }
void BM_openssl_bn_prime_1024(benchmark::State& state) { openssl_bn_prime(state, 1024); }
void BM_ours_prime_2048(benchmark::State& state) { ours_prime(state, 2048); }
void BM_openssl_bn_prime_2048(benchmark::State& state) { openssl_bn_prime(state, 2048); }
void BM_ours_prime_process_1024(benchmark::State& state) { ours_prime_process(state, 1024); }
void BM_openssl_prime_process_1024(benchmark::State& state) { openssl_prime_process(state, 1024); }
void BM_ours_prime_process_2048(benchmark::State& state) { ours_prime_process(state, 2048); }
void BM_openssl_prime_process_2048(benchmark::State& state) { openssl_prime_process(state, 2048); }

BENCHMARK(BM_ours_password_aes_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ours_password_threefish_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ours_password_chimera_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_gpg_symmetric_aes256_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_age_passphrase_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ours_password_F_cnt_1c_encipher_8MiB)->Arg(0)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_gpg_symmetric_encrypt_8MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Prime gaps vary widely from start to start: many searches each.
BENCHMARK(BM_ours_prime_1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(BM_openssl_bn_prime_1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(BM_ours_prime_2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_openssl_bn_prime_2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_ours_prime_process_1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(BM_openssl_prime_process_1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(BM_ours_prime_process_2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_openssl_prime_process_2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

struct RegisterRatios {
    RegisterRatios() {
        auto& r = qvbench::Ratios::get();
        r.compare("BM_ours_password_aes_64MiB/iterations:3/real_time",
                  "BM_gpg_symmetric_aes256_64MiB/iterations:3/real_time");
        r.compare("BM_ours_password_threefish_64MiB/iterations:2/real_time",
                  "BM_age_passphrase_64MiB/iterations:3/real_time");
        for (const char* mc : {"0", "5", "10"})
            r.compare(std::string("BM_ours_password_F_cnt_1c_encipher_8MiB/") + mc + "/iterations:2/real_time",
                      "BM_gpg_symmetric_encrypt_8MiB/iterations:3/real_time");
        // Both in this process, and both as whole processes.
        r.compare("BM_ours_prime_1024/iterations:60/real_time", "BM_openssl_bn_prime_1024/iterations:60/real_time");
        r.compare("BM_ours_prime_2048/iterations:30/real_time", "BM_openssl_bn_prime_2048/iterations:30/real_time");
        r.compare("BM_ours_prime_process_1024/iterations:60/real_time",
                  "BM_openssl_prime_process_1024/iterations:60/real_time");
        r.compare("BM_ours_prime_process_2048/iterations:30/real_time",
                  "BM_openssl_prime_process_2048/iterations:30/real_time");
    }
} register_ratios;

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    gui_messages = 0;
    qv::init_program_state();
    // The prime search as a process of its own (see ours_prime_process).
    if (argc == 3 && std::strcmp(argv[1], "--prime-once") == 0)
        return one_prime_search(static_cast<std::uint32_t>(std::atoi(argv[2]))) ? 0 : 1;
    // The engines' IVs from the system: the pool would first ask to be primed.
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n));
    });
    fx();  // the file is made before any timing starts
    return qvbench::run_with_ratios(&argc, argv);
}
