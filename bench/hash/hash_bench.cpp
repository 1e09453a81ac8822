// Throughput of Skein, JH and the SHA-2 file path beside OpenSSL and raw
// mbed TLS on the same 1 MiB buffer.
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>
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

constexpr std::size_t buffer_size = 1 << 20;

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

// The same bytes as a file, for the file-digest path.
const std::string& buffer_file() {
    static const std::string path = [] {
        std::string p = qv::private_temp_path("hash_bench");
        const auto& b = buffer();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

void BM_Skein1024(benchmark::State& state) {
    unsigned char out[128];
    for (auto _ : state) {
        skein_hash(1024, 1024, buffer().data(), buffer_size, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_Skein512(benchmark::State& state) {
    unsigned char out[64];
    for (auto _ : state) {
        skein_hash(512, 512, buffer().data(), buffer_size, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_JH512(benchmark::State& state) {
    unsigned char out[64];
    for (auto _ : state) {
        jh_hash(512, buffer().data(), buffer_size, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_OurSha256File(benchmark::State& state) {
    unsigned char out[32];
    const std::string& path = buffer_file();
    for (auto _ : state) {
        if (sha2_file_from(path.c_str(), out, 0, 0) != digest_status::done) state.SkipWithError("sha2_file_from failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_OurSha512File(benchmark::State& state) {
    unsigned char out[64];
    const std::string& path = buffer_file();
    for (auto _ : state) {
        if (sha4_file_from(path.c_str(), out, 0, 0) != digest_status::done) state.SkipWithError("sha4_file_from failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_MbedtlsSha256(benchmark::State& state) {
    unsigned char out[32];
    for (auto _ : state) {
        mbedtls_sha256_ret(buffer().data(), buffer_size, out, 0);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_MbedtlsSha512(benchmark::State& state) {
    unsigned char out[64];
    for (auto _ : state) {
        mbedtls_sha512_ret(buffer().data(), buffer_size, out, 0);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void openssl_digest(benchmark::State& state, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(buffer().data(), buffer_size, out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer_size));
}

void BM_OpensslSha256(benchmark::State& state) { openssl_digest(state, EVP_sha256()); }
void BM_OpensslSha512(benchmark::State& state) { openssl_digest(state, EVP_sha512()); }

BENCHMARK(BM_Skein1024);
BENCHMARK(BM_Skein512);
BENCHMARK(BM_JH512);
BENCHMARK(BM_OurSha256File);
BENCHMARK(BM_OurSha512File);
BENCHMARK(BM_MbedtlsSha256);
BENCHMARK(BM_MbedtlsSha512);
BENCHMARK(BM_OpensslSha256);
BENCHMARK(BM_OpensslSha512);

// Goals: Skein-1024 at least half of OpenSSL SHA-512's throughput (ratio at
// most 2), JH-512 at least a quarter (ratio at most 4); the file path close
// to raw mbed TLS.
const bool registered = [] {
    auto& r = qvbench::Ratios::get();
    r.compare("BM_Skein1024", "BM_OpensslSha512");
    r.compare("BM_Skein512", "BM_OpensslSha512");
    r.compare("BM_JH512", "BM_OpensslSha512");
    r.compare("BM_OurSha256File", "BM_MbedtlsSha256");
    r.compare("BM_OurSha512File", "BM_MbedtlsSha512");
    r.compare("BM_MbedtlsSha256", "BM_OpensslSha256");
    r.compare("BM_MbedtlsSha512", "BM_OpensslSha512");
    return true;
}();

}  // namespace

QV_BENCHMARK_MAIN_WITH_RATIOS();
