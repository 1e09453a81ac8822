// File digest throughput by hash name: the program's own hashes and the
// standard ones reached through get_lonu_hash, beside OpenSSL SHA-256 and
// SHA-512 over the same bytes in memory.
//
// Goal: the file frame ("sha2", "sha4" through get_lonu_hash) adds under 10%
// to OpenSSL over the same bytes in memory (ratio at most 1.10).
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "files.h"
#include "hash_by_name.h"
#include "longnumber.h"
#include "program_values.h"
#include "thread_setting.h"

namespace {

// The standard digests run over 8 MiB, the program's own (slower) hashes over
// 256 KiB; throughput is reported per byte either way.
constexpr std::size_t large_size = 8u << 20;
constexpr std::size_t small_size = 256u << 10;

std::vector<unsigned char> filler(std::size_t n) {
    std::vector<unsigned char> v(n);
    uint32_t x = 2463534242u;
    for (auto& c : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<unsigned char>(x >> 7);
    }
    return v;
}

const std::vector<unsigned char>& large_buffer() {
    static const std::vector<unsigned char> b = filler(large_size);
    return b;
}

std::string write_temp(const std::string& stem, const unsigned char* p, std::size_t n) {
    std::string path = qv::private_temp_path(stem);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(p, 1, n, f);
        std::fclose(f);
    }
    return path;
}

const wxString& large_file() {
    static const wxString path =
        wxString::FromUTF8(write_temp("by_name_large", large_buffer().data(), large_buffer().size()));
    return path;
}

const wxString& small_file() {
    static const wxString path =
        wxString::FromUTF8(write_temp("by_name_small", large_buffer().data(), small_size));
    return path;
}

void by_name(benchmark::State& state, const char* name, uint32_t n, bool large) {
    use_MC = static_cast<int>(state.range(0));
    set_thread_setting(&use_MC);
    const wxString& path = large ? large_file() : small_file();
    const wxString hash_name = wxString::FromUTF8(name);
    for (auto _ : state) {
        longnumber r;
        if (!get_lonu_hash(r, path, n, hash_name, false, 0)) state.SkipWithError("get_lonu_hash failed");
        benchmark::DoNotOptimize(r.digits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large ? large_size : small_size));
}

void own(benchmark::State& state, bool (*fn)(longnumber&, const wxString&, uint32_t, bool, uint32_t), uint32_t n) {
    for (auto _ : state) {
        longnumber r;
        if (!fn(r, small_file(), n, false, 0)) state.SkipWithError("file hash failed");
        benchmark::DoNotOptimize(r.digits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(small_size));
}

void openssl_digest(benchmark::State& state, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(large_buffer().data(), large_size, out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large_size));
}
void BM_OpensslSha256(benchmark::State& state) { openssl_digest(state, EVP_sha256()); }
void BM_OpensslSha512(benchmark::State& state) { openssl_digest(state, EVP_sha512()); }

// The standard names through get_lonu_hash ("skein" is no name there: it is
// hashed as "Zozud_lc").
void BM_ByName_sha2(benchmark::State& s) { by_name(s, "sha2", 512, true); }
void BM_ByName_sha4(benchmark::State& s) { by_name(s, "sha4", 512, true); }
void BM_ByName_JH(benchmark::State& s) { by_name(s, "JH", 512, true); }
void BM_ByName_skein(benchmark::State& s) { by_name(s, "skein", 512, false); }

// The program's own hashes at the lengths the program asks for.
void BM_ByName_Mjifs_0_5(benchmark::State& s) { by_name(s, "Mjifs_0_5", 128, false); }
void BM_ByName_Zozud_3(benchmark::State& s) { by_name(s, "Zozud_3", 128, false); }
void BM_Own_Zozud_4(benchmark::State& s) { own(s, &zozud_4_file_hash, 256); }
void BM_Own_Zozud_5(benchmark::State& s) { own(s, &zozud_5_file_hash, 256); }

// Rows at the thread settings 0 and 10 in real time (workers' CPU time would
// hide what a setting costs); Zozud_b and Zozud_c, the defaults, at every
// setting.
#define QV_BLOCK_HASH(name)                                                        \
    void BM_ByName_##name(benchmark::State& s) { by_name(s, #name, 512, false); } \
    BENCHMARK(BM_ByName_##name)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
#define QV_BLOCK_HASH_EVERY_SETTING(name)                                          \
    void BM_ByName_##name(benchmark::State& s) { by_name(s, #name, 512, false); } \
    BENCHMARK(BM_ByName_##name)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

QV_BLOCK_HASH(Zozud_x2)
QV_BLOCK_HASH(Zrvbe_y1)
QV_BLOCK_HASH(Zozud_o2)
QV_BLOCK_HASH(Akwcc_i9)
QV_BLOCK_HASH(Zozud_l)
QV_BLOCK_HASH(Zozud_lx)
QV_BLOCK_HASH(Zozud_lx3)
QV_BLOCK_HASH(Zozud_lc)
QV_BLOCK_HASH(Zozud_ld)
QV_BLOCK_HASH(Zozud_lb)
QV_BLOCK_HASH_EVERY_SETTING(Zozud_c)
QV_BLOCK_HASH(Zozud_d)
QV_BLOCK_HASH_EVERY_SETTING(Zozud_b)

BENCHMARK(BM_OpensslSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslSha512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByName_sha2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByName_sha4)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByName_JH)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByName_skein)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByName_Mjifs_0_5)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByName_Zozud_3)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Own_Zozud_4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Own_Zozud_5)->Unit(benchmark::kMillisecond);

// Records each run's throughput, so that cases over files of different sizes
// compare per byte.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> bytes_per_second;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (r.run_type == Run::RT_Iteration && it != r.counters.end())
                bytes_per_second[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Time per byte of `ours` over that of `theirs`: lower is better for us.
    void ratio(const std::string& ours, const std::string& theirs) const {
        auto a = bytes_per_second.find(ours), b = bytes_per_second.find(theirs);
        if (a == bytes_per_second.end() || b == bytes_per_second.end() || a->second <= 0) return;
        std::printf("ratio %-28s / %-24s = %9.3f (time per byte, lower is better for us)\n", ours.c_str(),
                    theirs.c_str(), b->second / a->second);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The frame over raw OpenSSL in memory (goal: at most 1.10).
    reporter.ratio("BM_ByName_sha2/0", "BM_OpensslSha256");
    reporter.ratio("BM_ByName_sha4/0", "BM_OpensslSha512");
    // Every other name beside OpenSSL SHA-512.
    for (const auto& entry : reporter.bytes_per_second) {
        const std::string& name = entry.first;
        const bool ours = name.rfind("BM_ByName_", 0) == 0 || name.rfind("BM_Own_", 0) == 0;
        if (ours && name.rfind("BM_ByName_sha", 0) != 0) reporter.ratio(name, "BM_OpensslSha512");
    }
    // Every thread setting beside 5, the initial one (time per byte; at most
    // 1.00 means the setting costs nothing).
    for (const char* name : {"Zozud_c", "Zozud_b"})
        for (int mc = 0; mc <= 10; ++mc)
            if (mc != 5)
                reporter.ratio(std::string("BM_ByName_") + name + "/" + std::to_string(mc) + "/real_time",
                               std::string("BM_ByName_") + name + "/5/real_time");
    benchmark::Shutdown();
    return 0;
}
