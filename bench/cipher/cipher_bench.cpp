// Throughput of the file cipher engines on a 64 MiB file, beside what a user
// would run instead: "aes" beside the openssl command, "threefish" beside a
// plain Threefish-1024 counter loop, counter mode with 1, 2, 4 and 8 workers.
// Last, the peak memory of enciphering a 1 GiB file against a 10 MiB one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "algorithms.h"
#include "bench_ratio.h"
#include "cipher_support.h"
#include "file_ciphers.h"
#include "files.h"
#include "keystream.h"
#include "threefish.h"

namespace {

// Thirty-two characters and a closing zero byte that keylen leaves out, so the engines see exactly
// the text.
const unsigned char key[] = "benchmark key of thirty-two byte";
constexpr int keylen = 32;

// A xorshift generator that gives the low byte of each step. Its state is static inside the
// function handed over, so a second call of install_random installs the same generator and the
// sequence runs on instead of starting again. The seed must not be zero, since shifts and XORs of
// zero stay zero.
void install_random() {
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        static std::uint64_t x = 88172645463325252ULL;
        for (std::size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out[i] = static_cast<unsigned char>(x);
        }
        return true;
    });
}

// Writes one pseudo-random 1 MiB block over and over, so even the 1 GiB file needs only 1 MiB of
// memory here. The fixed start value gives the same contents on each run.
std::string make_file(const char* stem, std::size_t bytes) {
    const std::string path = qv::private_temp_path(stem);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<unsigned char> block(1 << 20);
    std::uint32_t x = 12345;
    for (auto& c : block) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 16);
    }
    // The count goes up by whole blocks and the write is cut to what is left: 10 MiB takes ten
    // full writes, 2.5 MiB would take two full ones and one of half a block.
    for (std::size_t done = 0; done < bytes; done += block.size())
        std::fwrite(block.data(), 1, std::min(block.size(), bytes - done), f);
    std::fclose(f);
    return path;
}

// Made on the first call and kept for the process, so the benchmarks that share it read the same
// bytes and call it before their timed loops.
const std::string& file64() {
    static const std::string p = make_file("cipher64", 64u << 20);
    return p;
}
const std::string& file4() {
    static const std::string p = make_file("cipher4", 4u << 20);
    return p;
}

// The slow Feistel family runs on 4 MiB, the others on 64 MiB.
void BM_Encipher(benchmark::State& state, const char* name, bool small) {
    install_random();
    qv_cipher::engine_params p;
    // The second lookup runs only for a name the first one refuses, so p holds the sizes from
    // whichever accepted it. Both must fail before the row is skipped.
    if (!qv_cipher::password_cipher_params(name, p) && !qv_cipher::marker_lock_params(name, p)) {
        state.SkipWithError("no parameters");
        return;
    }
    const std::string& path = small ? file4() : file64();
    // encipher_file is given no output name; the cipher is found under the input's path with the
    // algorithm's marker added, and that is the file removed after the loop.
    const std::string cipher = path + qv_cipher::find_algorithm(name)->marker;
    for (auto _ : state) {
        if (!encipher_file(path, key, keylen, p.w, p.v, p.M, 1, name, false)) state.SkipWithError("failed");
    }
    std::remove(cipher.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(small ? 4u << 20 : 64u << 20));
}

// The time includes starting a shell and the openssl process. Key and IV are given as hex, so no
// password derivation is counted.
void BM_OpensslEncAes256Cbc(benchmark::State& state) {
    const std::string out = file64() + ".openssl";
    const std::string cmd = "openssl enc -aes-256-cbc -K "
                            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f -iv "
                            "000102030405060708090a0b0c0d0e0f -in " + file64() + " -out " + out;
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("openssl failed");
    std::remove(out.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(64u << 20));
}

// Threefish-1024 of consecutive counter blocks XORed into 64 MiB in memory:
// the least any Threefish counter-mode file cipher can cost.
void BM_PlainThreefish1024Loop(benchmark::State& state) {
    threefish_key ctx;
    // 128 bytes of key followed by 16 bytes of tweak, which is why the tweak is passed as k + 128.
    unsigned char k[144] = {1, 2, 3};
    if (!threefish_set_key_bytes(&ctx, 1024, k, k + 128)) return;
    std::vector<unsigned char> data(64u << 20, 7);
    for (auto _ : state) {
        // The counter starts from zero in each pass and goes up by one per 128-byte block, so 64
        // MiB takes 524288 block encryptions on one thread.
        unsigned char ctr[128] = {}, ks[128];
        for (std::size_t off = 0; off < data.size(); off += 128) {
            threefish_encrypt_block(&ctx, ctr, ks);
            for (int i = 0; i < 128; ++i) data[off + i] ^= ks[i];
            qv_cipher::add_le(ctr, 128, 1);
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The counter-mode key stream alone, in memory, with a given worker count.
class MemorySource : public qv_cipher::ByteSource {
public:
    explicit MemorySource(std::size_t n) : left_(n) {}
    // Hands out at most what is left and then returns 0 as the end of the data. A used-up source
    // does not start again, so the benchmark makes a new one for each pass.
    long long read(unsigned char* buf, std::size_t n) override {
        n = std::min(n, left_);
        std::memset(buf, 0x5a, n);
        left_ -= n;
        return static_cast<long long>(n);
    }

private:
    std::size_t left_;
};
// Reports success without storing anything, so that no disk or memory copy hides the cost of the
// key stream.
class NullSink : public qv_cipher::ByteSink {
public:
    bool write(const unsigned char* d, std::size_t) override {
        benchmark::DoNotOptimize(d);
        return true;
    }
};

void BM_CounterModeWorkers(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const std::size_t bytes = 8u << 20;
    std::vector<unsigned char> iv(512, 3);
    // Built once before the loop, which keeps the key set-up out of the measured time.
    auto ks = qv_cipher::make_keystream(*qv_cipher::find_algorithm("F_cnt_1c"), key, keylen, 3, 512, iv.data());
    for (auto _ : state) {
        MemorySource in(bytes);
        NullSink out;
        if (!qv_cipher::xor_stream(in, bytes, out, *ks, workers, nullptr, 50)) state.SkipWithError("failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Peak resident memory of a child process that enciphers a file of `bytes`.
long peak_rss_kib(std::size_t bytes, const char* name) {
    const std::string path = make_file("rss", bytes);
    // The peak a process reports never falls again, so each measurement needs its own child; in
    // one process the 1 GiB figure would hide any later, smaller one.
    const pid_t pid = fork();
    if (pid == 0) {
        install_random();
        qv_cipher::engine_params p;
        if (!qv_cipher::password_cipher_params(name, p)) _exit(2);
        const bool ok = encipher_file(path, key, keylen, p.w, p.v, p.M, 1, name, false);
        // Leaves without running the exit handlers or flushing the output buffers copied from the
        // parent. Any code but 0 makes the parent report -1.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage ru{};
    // Gives the usage of this one child, where RUSAGE_CHILDREN would give the largest of all
    // children waited for so far.
    wait4(pid, &status, 0, &ru);
    std::remove(path.c_str());
    std::remove((path + qv_cipher::find_algorithm(name)->marker).c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ru.ru_maxrss : -1;
}

void print_memory_check() {
    // The large file is about 102 times the small one, so an engine that held the whole file in
    // memory would show a ratio far above 1.
    for (const char* name : {"aes", "threefish"}) {
        const long small = peak_rss_kib(10u << 20, name);
        const long large = peak_rss_kib(std::size_t(1) << 30, name);
        // A failed small run gives -1, and the ratio is then printed as 0.00 instead of being
        // divided by it.
        std::printf("peak RSS %-10s 10 MiB: %ld KiB, 1 GiB: %ld KiB, ratio %.2f (flat is 1)\n", name, small, large,
                    small > 0 ? double(large) / double(small) : 0.0);
        std::fflush(stdout);
    }
}

// The label becomes part of the reported name, as in BM_Encipher/aes/iterations:1/real_time. The
// comparisons below look rows up by that text, so a changed label or iteration count must be
// changed there too.
#define QV_CIPHER_BENCH(label, name, small)                                         \
    BENCHMARK_CAPTURE(BM_Encipher, label, name, small)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)

QV_CIPHER_BENCH(aes, "aes", false);
QV_CIPHER_BENCH(threefish, "threefish", false);
QV_CIPHER_BENCH(chimera, "chimera", false);
QV_CIPHER_BENCH(flight, "flight", false);
QV_CIPHER_BENCH(flightx, "flightx", false);
QV_CIPHER_BENCH(F_cnt_1c, "F_cnt_1c", false);
QV_CIPHER_BENCH(F_cnt_1d, "F_cnt_1d", false);
QV_CIPHER_BENCH(D_jeu_8d, "D_jeu_8d", false);
QV_CIPHER_BENCH(Mjifs_0_5_4MiB, "Mjifs_0_5", true);
QV_CIPHER_BENCH(Zozud_l_4MiB, "Zozud_l", true);
QV_CIPHER_BENCH(Zozud_lc_4MiB, "Zozud_lc", true);
QV_CIPHER_BENCH(Zozud_lb_4MiB, "Zozud_lb", true);
BENCHMARK(BM_OpensslEncAes256Cbc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainThreefish1024Loop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CounterModeWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Goals: "aes" at least 0.8 of openssl's throughput (time ratio at most
// 1.25); "threefish" at least 0.9 of the plain loop (at most 1.11); two
// workers at least 1.8 times one (time ratio at most 0.56).
const bool registered = [] {
    auto& r = qvbench::Ratios::get();
    r.compare("BM_Encipher/aes/iterations:1/real_time", "BM_OpensslEncAes256Cbc/iterations:1/real_time");
    r.compare("BM_Encipher/threefish/iterations:1/real_time", "BM_PlainThreefish1024Loop/iterations:1/real_time");
    // Perfect scaling would give time ratios of 0.5, 0.25 and 0.125 for 2, 4 and 8 workers.
    r.compare("BM_CounterModeWorkers/2/iterations:1/real_time", "BM_CounterModeWorkers/1/iterations:1/real_time");
    r.compare("BM_CounterModeWorkers/4/iterations:1/real_time", "BM_CounterModeWorkers/1/iterations:1/real_time");
    r.compare("BM_CounterModeWorkers/8/iterations:1/real_time", "BM_CounterModeWorkers/1/iterations:1/real_time");
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    qvbench::run_with_ratios(&argc, argv);
    // Not a registered benchmark: it runs once, after the timed rows are done.
    print_memory_check();
    return 0;
}
