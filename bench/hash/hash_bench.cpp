// Throughput of the file digests ("sha2", "sha4", JH-512) beside OpenSSL's
// SHA-256 and SHA-512 over the same 64 MiB file, read the same way (blocks of
// digest_read_block bytes), and of Skein and JH beside OpenSSL SHA-512 over
// the same bytes in memory.
//
// Goals: the "sha2" and "sha4" file digests within 1.1x of OpenSSL's time on
// the same file; JH-512 at least 0.3x OpenSSL SHA-512's throughput (ratio at
// most 3.33); Skein-1024 at least half of it (ratio at most 2).
//
// JH takes about half a second per 64 MiB, so by default it runs only twice;
// on a busy machine pass --benchmark_min_time=2 so that one preempted run does
// not decide the ratio.
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "file_digest.h"
#include "files.h"
#include "jh.h"
#include "skein.h"

namespace {

constexpr std::size_t buffer_size = 64u << 20;

const std::vector<unsigned char>& buffer() {
    static const std::vector<unsigned char> b = [] {
        std::vector<unsigned char> v(buffer_size);
        uint32_t x = 12345;
        for (auto& c : v) {
            x = x * 1103515245u + 12345u;
            c = static_cast<unsigned char>(x >> 16);
        }
        return v;
    }();
    return b;
}

// The same bytes as a file in the private temporary folder.
const std::string& buffer_file() {
    static const std::string path = [] {
        std::string p = qv::private_temp_path("hash_bench");
        const auto& b = buffer();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size()) p.clear();
        if (f != nullptr && std::fclose(f) != 0) p.clear();
        return p;
    }();
    return path;
}

void per_byte(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

// Our file digests.

void BM_OurSha256File(benchmark::State& state) {
    unsigned char out[32];
    const std::string& path = buffer_file();
    for (auto _ : state) {
        if (sha2_file_from(path.c_str(), out, 0, 0) != digest_status::done) state.SkipWithError("sha2_file_from failed");
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

void BM_OurSha512File(benchmark::State& state) {
    unsigned char out[64];
    const std::string& path = buffer_file();
    for (auto _ : state) {
        if (sha4_file_from(path.c_str(), out, 0, 0) != digest_status::done) state.SkipWithError("sha4_file_from failed");
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

void BM_JH512(benchmark::State& state) {
    unsigned char out[64];
    const std::string& path = buffer_file();
    for (auto _ : state) {
        if (jh_file_digest(512, path.c_str(), out, 0, digest_read_block) != digest_status::done)
            state.SkipWithError("jh_file_digest failed");
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

// OpenSSL over the same file, read in the same blocks.
void openssl_file(benchmark::State& state, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    std::vector<unsigned char> block(digest_read_block);
    const std::string& path = buffer_file();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        EVP_DigestInit_ex(ctx, md, nullptr);
        for (;;) {
            const std::size_t got = std::fread(block.data(), 1, block.size(), f);
            EVP_DigestUpdate(ctx, block.data(), got);
            if (got < block.size()) break;
        }
        std::fclose(f);
        EVP_DigestFinal_ex(ctx, out, nullptr);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    per_byte(state);
}

void BM_OpensslSha256(benchmark::State& state) { openssl_file(state, EVP_sha256()); }
void BM_OpensslSha512(benchmark::State& state) { openssl_file(state, EVP_sha512()); }

// The same bytes in memory: the hash functions alone.

void BM_Skein1024(benchmark::State& state) {
    unsigned char out[128];
    for (auto _ : state) {
        skein_hash(1024, 1024, buffer().data(), buffer_size, out);
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

void BM_Skein512(benchmark::State& state) {
    unsigned char out[64];
    for (auto _ : state) {
        skein_hash(512, 512, buffer().data(), buffer_size, out);
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

void BM_JH512Memory(benchmark::State& state) {
    unsigned char out[64];
    for (auto _ : state) {
        jh_hash(512, buffer().data(), buffer_size, out);
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

void BM_OpensslSha512Memory(benchmark::State& state) {
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        EVP_Digest(buffer().data(), buffer_size, out, nullptr, EVP_sha512(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    per_byte(state);
}

BENCHMARK(BM_OurSha256File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurSha512File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslSha512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JH512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JH512Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Skein1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Skein512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslSha512Memory)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    auto& r = qvbench::Ratios::get();
    r.compare("BM_OurSha256File", "BM_OpensslSha256");
    r.compare("BM_OurSha512File", "BM_OpensslSha512");
    r.compare("BM_JH512", "BM_OpensslSha512");
    r.compare("BM_JH512Memory", "BM_OpensslSha512Memory");
    r.compare("BM_Skein1024", "BM_OpensslSha512Memory");
    r.compare("BM_Skein512", "BM_OpensslSha512Memory");
    return true;
}();

}  // namespace

QV_BENCHMARK_MAIN_WITH_RATIOS();
