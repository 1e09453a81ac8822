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

// An int because RAND_bytes takes its length as one; the three bulk cases share it, so their rates
// come from draws of equal size.
constexpr int kBulk = 4096;

// One pool for all cases, made and seeded on the first call only. The seed is a fixed pattern (i =
// 7 gives 7 * 37 + 1 = 260, stored as 4), so each run mixes in the same bytes.
randpool& pool() {
    static randpool p;
    static bool seeded = [] {
        longnumber x(64);
        for (uint32_t i = 0; i < 64; ++i) x.digits[i] = static_cast<unsigned char>(i * 37 + 1);
        // The digits were written directly, so the stored size is marked out of date before x is
        // used.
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
    // Called for its effect: makerand is handed no pool, so the seeding and use_for_makerand have
    // to be done before the timing starts.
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
        // Deciphering undoes the enciphering in place, so each iteration starts from the same
        // bytes; the count below takes pool_length twice for the two passes.
        lonu_encipher(s, key, "Zozud_l");
        lonu_decipher(s, key, "Zozud_l");
    }
    state.SetBytesProcessed(state.iterations() * 2 * randpool::pool_length);
}

void BM_aes256_same_bytes(benchmark::State& state) {
    unsigned char key[32] = {1}, iv[16] = {2};
    // Both passes of the lock in one call: 2 * 2016 = 4032 bytes, or 252 whole AES blocks. The
    // count reported below uses pool_length, so this size has to follow it.
    std::vector<unsigned char> in(2 * 2016), out(2 * 2016 + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        // Key and IV are set in every iteration, so the key schedule is timed too, as the lock is
        // handed its key on each call.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(n);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * 2 * randpool::pool_length);
}

// The long-number mixing of secrets: the login's check value (a 64-byte key
// mixed one way, five rounds, 32 bytes kept) and a new key's mixing (q's
// length + 3 bytes, two rounds), beside SHA-512 over the same bytes.
void mix_block(longnumber& x, uint32_t n, int64_t seed) {
    // Resized on every call, as the last mix may have left x at another length. The seed shifts
    // every byte: with seed 2 the block starts 2, 31, 60.
    x.resize(n, 0);
    auto w = x.write_bytes(longnumber::after_write::stale);
    for (uint32_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(i * 29 + seed);
}

void BM_check_value_mixing(benchmark::State& state) {
    longnumber x;
    int64_t seed = 1;
    for (auto _ : state) {
        mix_block(x, 64, ++seed);
        benchmark::DoNotOptimize(lonu_hash_mix(x, 5, nullptr, 32, 0, 0));
    }
}

void BM_new_key_mixing(benchmark::State& state) {
    longnumber x;
    int64_t seed = 1;
    for (auto _ : state) {
        mix_block(x, 35, ++seed);
        benchmark::DoNotOptimize(lonu_mix(x, 2, 0));
    }
}

void BM_sha512_64(benchmark::State& state) {
    unsigned char in[64], out[64];
    for (int i = 0; i < 64; ++i) in[i] = static_cast<unsigned char>(i);
    for (auto _ : state) {
        ++in[0];
        benchmark::DoNotOptimize(EVP_Digest(in, sizeof in, out, nullptr, EVP_sha512(), nullptr));
    }
}

}  // namespace

BENCHMARK(BM_pool_bulk);
BENCHMARK(BM_getrandom_bulk);
BENCHMARK(BM_openssl_bulk);
BENCHMARK(BM_pool_makerand32);
BENCHMARK(BM_openssl_rand32);
BENCHMARK(BM_lock_pool_state);
BENCHMARK(BM_aes256_same_bytes);
BENCHMARK(BM_check_value_mixing);
BENCHMARK(BM_new_key_mixing);
BENCHMARK(BM_sha512_64);

namespace {
// Runs before main. Each string has to equal a benchmark's name exactly, because a pair with a
// name that recorded no time prints no line. Both mixings are set against the one 64-byte digest,
// though a new key's block has 35 bytes.
const bool registered = [] {
    auto& r = qvbench::Ratios::get();
    r.compare("BM_pool_bulk", "BM_getrandom_bulk");
    r.compare("BM_pool_makerand32", "BM_openssl_rand32");
    r.compare("BM_lock_pool_state", "BM_aes256_same_bytes");
    r.compare("BM_check_value_mixing", "BM_sha512_64");
    r.compare("BM_new_key_mixing", "BM_sha512_64");
    return true;
}();
}  // namespace

QV_BENCHMARK_MAIN_WITH_RATIOS()
