// Random bytes from the pool beside what a user would take instead (the
// system's getrandom and OpenSSL's RAND_bytes), in single draws, in bulk and
// as 32-byte random numbers; and the pool file lock beside AES-256 over the
// same bytes. Prints the ratios.
#include "bench_ratio.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <vector>

#include "lonu_lock.h"
#include "lonu_mixing.h"
#include "randpool.h"

namespace {

constexpr int kBulk = 4096;

randpool& pool() {
    static randpool p;
    static bool seeded = [] {
        longnumber x(64);
        for (uint32_t i = 0; i < 64; ++i) x.digits[i] = static_cast<unsigned char>(i * 37 + 1);
        x.size_valid = 0;
        p.mix_into_pool(x, randpool::pool_length);
        p.use_for_makerand();
        return true;
    }();
    (void)seeded;
    return p;
}

void BM_pool_bulk(benchmark::State& state) {
    std::vector<unsigned char> b(kBulk);
    for (auto _ : state) {
        pool().draw_bytes(b.data(), kBulk);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * kBulk);
}

void BM_getrandom_bulk(benchmark::State& state) {
    std::vector<unsigned char> b(kBulk);
    for (auto _ : state) {
        benchmark::DoNotOptimize(getrandom(b.data(), kBulk, 0));
    }
    state.SetBytesProcessed(state.iterations() * kBulk);
}

void BM_openssl_bulk(benchmark::State& state) {
    std::vector<unsigned char> b(kBulk);
    for (auto _ : state) benchmark::DoNotOptimize(RAND_bytes(b.data(), kBulk));
    state.SetBytesProcessed(state.iterations() * kBulk);
}

void BM_pool_makerand32(benchmark::State& state) {
    pool();
    for (auto _ : state) {
        longnumber x;
        benchmark::DoNotOptimize(x.makerand(32));
    }
}

void BM_openssl_rand32(benchmark::State& state) {
    unsigned char b[32];
    for (auto _ : state) benchmark::DoNotOptimize(RAND_bytes(b, 32));
}

void BM_lock_pool_state(benchmark::State& state) {
    longnumber key;
    key.from_string_bytes("a storage key of some length");
    longnumber s(randpool::pool_length);
    for (uint32_t i = 0; i < randpool::pool_length; ++i) s.digits[i] = static_cast<unsigned char>(i * 13 + 7);
    s.size_valid = 0;
    s.setsize(1);
    for (auto _ : state) {
        lonu_encipher(s, key, "Zozud_l");
        lonu_decipher(s, key, "Zozud_l");
    }
    state.SetBytesProcessed(state.iterations() * 2 * randpool::pool_length);
}

void BM_aes256_same_bytes(benchmark::State& state) {
    unsigned char key[32] = {1}, iv[16] = {2};
    std::vector<unsigned char> in(2 * 2016), out(2 * 2016 + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(n);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * 2 * randpool::pool_length);
}

}  // namespace

BENCHMARK(BM_pool_bulk);
BENCHMARK(BM_getrandom_bulk);
BENCHMARK(BM_openssl_bulk);
BENCHMARK(BM_pool_makerand32);
BENCHMARK(BM_openssl_rand32);
BENCHMARK(BM_lock_pool_state);
BENCHMARK(BM_aes256_same_bytes);

namespace {
const bool registered = [] {
    auto& r = qvbench::Ratios::get();
    r.compare("BM_pool_bulk", "BM_getrandom_bulk");
    r.compare("BM_pool_makerand32", "BM_openssl_rand32");
    r.compare("BM_lock_pool_state", "BM_aes256_same_bytes");
    return true;
}();
}  // namespace

QV_BENCHMARK_MAIN_WITH_RATIOS()
