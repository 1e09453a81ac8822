// Long-number products and powers beside GMP: the 256-bit modular product and
// square reduced by the brainpoolP256r1 prime (the curve code's inner loop),
// and 1024- and 2048-bit modular powers: the public power beside mpz_powm,
// the secret (constant-time) power beside mpz_powm_sec. The moduli are read
// from text as key files are, so they have the little spare room such
// numbers have. Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true on a busy machine: the ratio
// lines then compare the last, interleaved repetitions.
#include <gmp.h>

#include <random>
#include <string>

#include "bench_ratio.h"
#include "longnumber.h"

namespace {

const char* kBrainpoolP = "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377";

std::string random_hex(std::mt19937_64& rng, int bytes, bool top_bit) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 2 * bytes; ++i) s += digits[rng() & 15];
    if (top_bit) s[0] = digits[8 | (rng() & 7)];
    return s;
}

struct Operands {
    std::string m, a, b;
};

Operands operands_256() {
    std::mt19937_64 rng(1);
    Operands o;
    o.m = kBrainpoolP;
    o.a = "1" + random_hex(rng, 31, false);  // below p
    o.b = "2" + random_hex(rng, 31, false);
    return o;
}

Operands operands_pow(int bits) {
    std::mt19937_64 rng(bits);
    Operands o;
    o.m = random_hex(rng, bits / 8, true);
    o.m.back() = '7';  // odd
    o.a = "1" + random_hex(rng, bits / 8 - 1, false);
    o.b = random_hex(rng, bits / 8, true);  // exponent
    return o;
}

longnumber from_hex(const std::string& h) {
    longnumber x;
    x.from_hex(wxString::FromAscii(h.c_str()));
    return x;
}

void BM_ours_mulmod_columns_256(benchmark::State& state) {
    Operands o = operands_256();
    longnumber m = from_hex(o.m), x = from_hex(o.a), b = from_hex(o.b), scratch;
    for (auto _ : state) {
        x.mulmod_columns(b, m, &scratch);
        benchmark::DoNotOptimize(x.digits);
    }
}

void BM_gmp_mul_mod_256(benchmark::State& state) {
    Operands o = operands_256();
    mpz_t m, x, b, t;
    mpz_inits(m, x, b, t, nullptr);
    mpz_set_str(m, o.m.c_str(), 16);
    mpz_set_str(x, o.a.c_str(), 16);
    mpz_set_str(b, o.b.c_str(), 16);
    for (auto _ : state) {
        mpz_mul(t, x, b);
        mpz_mod(x, t, m);
        benchmark::DoNotOptimize(x);
    }
    mpz_clears(m, x, b, t, nullptr);
}

void BM_ours_sqrmod_columns_256(benchmark::State& state) {
    Operands o = operands_256();
    longnumber m = from_hex(o.m), x = from_hex(o.a), scratch;
    for (auto _ : state) {
        x.sqrmod_columns(m, &scratch);
        benchmark::DoNotOptimize(x.digits);
    }
}

void BM_gmp_sqr_mod_256(benchmark::State& state) {
    Operands o = operands_256();
    mpz_t m, x, t;
    mpz_inits(m, x, t, nullptr);
    mpz_set_str(m, o.m.c_str(), 16);
    mpz_set_str(x, o.a.c_str(), 16);
    for (auto _ : state) {
        mpz_mul(t, x, x);
        mpz_mod(x, t, m);
        benchmark::DoNotOptimize(x);
    }
    mpz_clears(m, x, t, nullptr);
}

// room: spare bytes given to the modulus. A modulus read from text has too
// little for the result's capacity to be known in advance, and the secret
// power then replays the bit-serial power's steps bit by bit to find it; with
// room it runs fixed windows.
void ours_powmod(benchmark::State& state, int bits, bool secret, uint32_t room = 0) {
    Operands o = operands_pow(bits);
    longnumber m = from_hex(o.m), a = from_hex(o.a), e = from_hex(o.b), x;
    m.resize(m.capacity + room, 0);
    for (auto _ : state) {
        x.copy_value(a);
        if (secret)
            x.powmod_secret(e, m);
        else
            x.powmod_public(e, m);
        benchmark::DoNotOptimize(x.digits);
    }
}

void gmp_powm(benchmark::State& state, int bits, bool secret) {
    Operands o = operands_pow(bits);
    mpz_t m, a, e, x;
    mpz_inits(m, a, e, x, nullptr);
    mpz_set_str(m, o.m.c_str(), 16);
    mpz_set_str(a, o.a.c_str(), 16);
    mpz_set_str(e, o.b.c_str(), 16);
    for (auto _ : state) {
        if (secret)
            mpz_powm_sec(x, a, e, m);
        else
            mpz_powm(x, a, e, m);
        benchmark::DoNotOptimize(x);
    }
    mpz_clears(m, a, e, x, nullptr);
}

void BM_ours_powmod_public_1024(benchmark::State& state) { ours_powmod(state, 1024, false); }
void BM_gmp_powm_1024(benchmark::State& state) { gmp_powm(state, 1024, false); }
void BM_ours_powmod_public_2048(benchmark::State& state) { ours_powmod(state, 2048, false); }
void BM_gmp_powm_2048(benchmark::State& state) { gmp_powm(state, 2048, false); }
void BM_ours_powmod_secret_1024(benchmark::State& state) { ours_powmod(state, 1024, true); }
void BM_gmp_powm_sec_1024(benchmark::State& state) { gmp_powm(state, 1024, true); }
void BM_ours_powmod_secret_2048(benchmark::State& state) { ours_powmod(state, 2048, true); }
void BM_ours_powmod_secret_room_1024(benchmark::State& state) { ours_powmod(state, 1024, true, 16); }
void BM_ours_powmod_secret_room_2048(benchmark::State& state) { ours_powmod(state, 2048, true, 16); }
void BM_gmp_powm_sec_2048(benchmark::State& state) { gmp_powm(state, 2048, true); }

BENCHMARK(BM_ours_mulmod_columns_256);
BENCHMARK(BM_gmp_mul_mod_256);
BENCHMARK(BM_ours_sqrmod_columns_256);
BENCHMARK(BM_gmp_sqr_mod_256);
BENCHMARK(BM_ours_powmod_public_1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gmp_powm_1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_powmod_secret_1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gmp_powm_sec_1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_powmod_public_2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gmp_powm_2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_powmod_secret_2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gmp_powm_sec_2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_powmod_secret_room_1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_powmod_secret_room_2048)->Unit(benchmark::kMicrosecond);

const bool registered = [] {
    auto& r = qvbench::Ratios::get();
    r.compare("BM_ours_mulmod_columns_256", "BM_gmp_mul_mod_256");
    r.compare("BM_ours_sqrmod_columns_256", "BM_gmp_sqr_mod_256");
    r.compare("BM_ours_powmod_public_1024", "BM_gmp_powm_1024");
    r.compare("BM_ours_powmod_public_2048", "BM_gmp_powm_2048");
    r.compare("BM_ours_powmod_secret_1024", "BM_gmp_powm_sec_1024");
    r.compare("BM_ours_powmod_secret_2048", "BM_gmp_powm_sec_2048");
    r.compare("BM_ours_powmod_secret_room_1024", "BM_gmp_powm_sec_1024");
    r.compare("BM_ours_powmod_secret_room_2048", "BM_gmp_powm_sec_2048");
    return true;
}();

}  // namespace

QV_BENCHMARK_MAIN_WITH_RATIOS();
