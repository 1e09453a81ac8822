// Throughput of keyed development for every algorithm number and of the
// Feistel network for every round-function name, on one thread and with
// workers; prints the speed-up of the threaded forms. SHA-256 from OpenSSL
// runs beside them as a point of reference for the block-hash speed.
#include "bench_ratio.h"

#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mixers.h"
#include "oneway.h"
#include "program_values.h"
#include "thread_setting.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

constexpr int kBlock = 4096;
constexpr int kData = 64;
const Bytes kKey = random_bytes(64, 1);
const Bytes kDataBytes = random_bytes(kData, 2);

void set_use_mc(int v) {
    use_MC = v;
    set_thread_setting(&use_MC);
}

void BM_k_develop_f4(benchmark::State& state) {
    const unsigned algo = static_cast<unsigned>(state.range(0));
    set_use_mc(static_cast<int>(state.range(1)));
    Bytes buf = random_bytes(kBlock, 3);
    for (auto _ : state) {
        bool ok = k_develop_f4(kBlock, buf.data(), 64, kKey.data(), kData, kDataBytes.data(), 2, algo, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

const char* const kNames[] = {"Zozud_4", "Zozud_5",  "Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9",
                              "Zozud_l", "Zozud_ls", "Zozud_l3", "Zozud_lc", "Zozud_ld", "Zozud_lb",
                              "flight",  "flightx",  "Mjifs_0_5", "Zozud_3", "chimera"};

void BM_dofeistel(benchmark::State& state) {
    const wxString name = kNames[state.range(0)];
    set_use_mc(static_cast<int>(state.range(1)));
    Bytes in = random_bytes(kBlock, 4), out(kBlock);
    for (auto _ : state) {
        bool ok = dofeistel(kBlock, kData, in.data(), out.data(), kDataBytes.data(), 4, 2, 64, kKey.data(), name);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_develop_ln2(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    const bool threaded = state.range(1) != 0;
    Bytes buf = random_bytes(static_cast<size_t>(len), 5);
    for (auto _ : state) {
        bool ok = threaded ? develop_ln2_mt(buf.data(), len, 2, 4, 1, 1) : develop_ln2(buf.data(), len, 2, 4, 1, 1);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * len);
}

// Three lanes (bytmult, bytadd, bytmult) of n bytes: side by side, or one
// lane at a time as the mixers ran before.
void BM_mix_lanes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool together = state.range(1) != 0;
    std::vector<Bytes> blocks(3, random_bytes(static_cast<size_t>(n), 8));
    mixer_lane lanes[3] = {{blocks[0].data(), 7, false}, {blocks[1].data(), 1, true}, {blocks[2].data(), 9, false}};
    for (auto _ : state) {
        if (together)
            mix_lanes(n, lanes, 3, 2, 2);
        else
            for (const auto& l : lanes) mix_lanes(n, &l, 1, 2, 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 3 * n);
}

// Four counter blocks as the counter modes develop them: one after another,
// or on four kdev_thr workers at once.
void BM_four_counter_blocks(benchmark::State& state) {
    const unsigned algo = static_cast<unsigned>(state.range(0));
    const bool threaded = state.range(1) != 0;
    set_use_mc(5);
    std::vector<Bytes> blocks(4, random_bytes(kBlock, 6));
    for (auto _ : state) {
        if (!threaded) {
            for (auto& b : blocks)
                k_develop_f4(kBlock, b.data(), 64, kKey.data(), kData, kDataBytes.data(), 2, algo, nullptr);
        } else {
            unsigned char results[4];
            std::unique_ptr<kdev_thr> w[4];
            for (int i = 0; i < 4; ++i) {
                w[i] = std::make_unique<kdev_thr>();
                w[i]->len = kBlock;
                w[i]->buf = blocks[i].data();
                w[i]->keylen = 64;
                w[i]->key = kKey.data();
                w[i]->datalen = kData;
                w[i]->data = kDataBytes.data();
                w[i]->rounds = 2;
                w[i]->algorithm = static_cast<int>(algo);
                w[i]->result = &results[i];
                w[i]->Create();
                w[i]->Run();
            }
            for (auto& t : w) t->Wait();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4 * kBlock);
}

void BM_sha256_openssl(benchmark::State& state) {
    Bytes buf = random_bytes(kBlock, 7);
    unsigned char md[32];
    unsigned int mdlen = 0;
    for (auto _ : state) {
        EVP_Digest(buf.data(), buf.size(), md, &mdlen, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(BM_k_develop_f4)->ArgsProduct({benchmark::CreateDenseRange(0, 16, 1), {5}});
// A row per thread setting for the developments of the counter mode F_cnt_1c
// (9) and of the block hashes Zozud_c (12), Zozud_ld (10) and Zozud_b (14).
BENCHMARK(BM_k_develop_f4)->ArgsProduct({{9, 10, 12, 14}, benchmark::CreateDenseRange(0, 10, 1)})->UseRealTime();
BENCHMARK(BM_dofeistel)->ArgsProduct({benchmark::CreateDenseRange(0, 16, 1), {5}});
BENCHMARK(BM_dofeistel)->Args({10, 8})->UseRealTime();
BENCHMARK(BM_develop_ln2)->ArgsProduct({{4096, 65536, 1 << 20}, {0, 1}})->UseRealTime();
BENCHMARK(BM_four_counter_blocks)->ArgsProduct({{9, 10, 16}, {0, 1}})->UseRealTime();
BENCHMARK(BM_mix_lanes)->ArgsProduct({{128, 512, 4096, 65536}, {0, 1}});
BENCHMARK(BM_sha256_openssl);

namespace {

// Records real time per iteration by name, for the speed-ups printed at the
// end: the least of a row's repetitions, as a busy machine only ever adds
// time (run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true where other work shares it).
class SpeedupReporter : public qvbench::RatioReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            const double t = r.GetAdjustedRealTime();
            auto it = times.find(r.benchmark_name());
            if (it == times.end() || t < it->second) times[r.benchmark_name()] = t;
        }
        qvbench::RatioReporter::ReportRuns(runs);
    }
    void speedup(const std::string& label, const std::string& single, const std::string& threaded) const {
        auto a = times.find(single), b = times.find(threaded);
        if (a == times.end() || b == times.end() || b->second <= 0) return;
        std::printf("speed-up %-44s %.2fx\n", label.c_str(), a->second / b->second);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto& ratios = qvbench::Ratios::get();
    ratios.compare("BM_k_develop_f4/11/5", "BM_sha256_openssl");
    ratios.compare("BM_k_develop_f4/16/5", "BM_sha256_openssl");
    SpeedupReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ratios.print();
    // Threaded runs are measured in real time; their single-thread partners in
    // CPU time, which equals real time on one thread.
    // Each setting against 5, the initial one: above 1.00x the setting is faster.
    for (const char* algo : {"9", "10", "12", "14"})
        for (int mc = 0; mc <= 10; ++mc)
            if (mc != 5)
                reporter.speedup(std::string("k_develop_f4 algorithm ") + algo + " (use_MC " + std::to_string(mc) +
                                     " vs 5)",
                                 std::string("BM_k_develop_f4/") + algo + "/5/real_time",
                                 std::string("BM_k_develop_f4/") + algo + "/" + std::to_string(mc) + "/real_time");
    reporter.speedup("dofeistel Zozud_ld (use_MC 8 vs 5)", "BM_dofeistel/10/5", "BM_dofeistel/10/8/real_time");
    for (const char* len : {"4096", "65536", "1048576"})
        reporter.speedup(std::string("develop_ln2_mt 4 lanes, ") + len + " bytes",
                         std::string("BM_develop_ln2/") + len + "/0/real_time",
                         std::string("BM_develop_ln2/") + len + "/1/real_time");
    for (const char* n : {"128", "512", "4096", "65536"})
        reporter.speedup(std::string("three lanes side by side, ") + n + " bytes", std::string("BM_mix_lanes/") + n + "/0",
                         std::string("BM_mix_lanes/") + n + "/1");
    for (const char* algo : {"9", "10", "16"})
        reporter.speedup(std::string("four kdev_thr workers, algorithm ") + algo,
                         std::string("BM_four_counter_blocks/") + algo + "/0/real_time",
                         std::string("BM_four_counter_blocks/") + algo + "/1/real_time");
    benchmark::Shutdown();
    return 0;
}
