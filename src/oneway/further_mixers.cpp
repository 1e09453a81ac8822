// Further mixers and small numeric and bit helpers of the mixer family.
#include "further_mixers.h"
#include "mixers.h"
#include "oneway_internal.h"

#include <cmath>

using namespace qv_oneway;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Holds in-place byte chains, a word mixer and a set of independent numeric and bit helpers. The
// chain over two buffers joins them in scratch memory and passes through the single-buffer form,
// while the word mixer works on padded copies and writes its destination last. The bit helpers
// share one numbering and build on the single-bit test and flip. Nothing is kept between calls.
int bytchain_start(int n, unsigned char* buf, u32 start, u32 step) {
    if (n < 2) return 0;
    buf[0] = static_cast<u8>(buf[0] + start);
    return bytchain(n, buf, step);
}

int co_bytchain(int len, unsigned char* buf, int srclen, const unsigned char* src, u32 start, u32 step) {
    if (len < 2) return 0;
    if (srclen < 0) srclen = 0;
    // The sum must fit an int, because it is narrowed again for bytchain_start.
    const size_t total = static_cast<size_t>(len) + static_cast<size_t>(srclen);
    Scratch J(total);
    if (!J) return 0;
    std::memcpy(J.get(), buf, static_cast<size_t>(len));
    // With srclen of 0 or less src is never read.
    if (srclen) std::memcpy(J.get() + len, src, static_cast<size_t>(srclen));
    const int r = bytchain_start(static_cast<int>(total), J.get(), start, step);
    std::memcpy(buf, J.get(), static_cast<size_t>(len));
    return r;
}

namespace {

u32 ld32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
void st32(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

}  // namespace

// Word passes steered by a running sum, then a word walk and a byte walk into
// copies, each of (len × factor) / 2 steps.
int wordmult_f(int len, const unsigned char* src, unsigned char* dst, int rounds, u32 a, double factor) {
    if (len < 5) return 0;
    const u32 L = static_cast<u32>(len), n = (L + 3u) & ~3u, M = n - 4;
    const double f = (factor < 0.0 || factor > 10.0) ? 3.0 : factor;
    const u32 c = static_cast<u32>(static_cast<std::int64_t>(double(L) * f)) / 2;
    Scratch Bs(n), Ts(n);
    if (!Bs || !Ts) return 0;
    u8* B = Bs.get();
    u8* T = Ts.get();
    std::memcpy(B, src, L);
    std::memset(B + L, 0, n - L);
    const ModAny mm(M), ml(L);
    st32(B + M, ld32(B + M) ^ ld32(B));
    u32 s = 0;
    auto step = [&](u32 o) {
        // s runs on through the passes, both walks and all rounds, so each step depends on
        // everything before it.
        s += a + ld32(B + o);
        const u32 t = mm(s & 0xFFFFu);
        u32 w = ld32(B + o);
        if (s & 4u) w = ~w;
        // The w on the right is the possibly complemented word, and the partner is read before the
        // store, so t == o still sees the old word.
        w ^= s + w * ld32(B + t);
        st32(B + o, w);
        if (t & 1u) B[o] = u8(~B[o]);
        // Comes last so that a partner overlapping o rotates the bytes just written.
        st32(B + t, ror32(ld32(B + t), t));
    };
    for (int r = 0; r < rounds; ++r) {
        for (int o = len - 4; o > 3; o -= 4) step(static_cast<u32>(o));
        for (int o = 0;; o += 4) {
            step(static_cast<u32>(o));
            if (o + 4 >= len - 3) break;
        }
        if (c == 0) continue;
        // The walk reads only B and writes only T, so its path is not affected by its own output.
        // An offset visited twice folds the second value into the first through the XOR with T.
        std::memcpy(T, B, n);
        u32 p = n / 2 - 2;
        for (u32 k = 0; k < c; ++k) {
            s += ld32(B + mm(k + p));
            const u32 g = a + k + s;
            const u32 q = mm(g);
            u32 v = ld32(B + q) * ld32(B + p) + k + g % 257u;
            if (k & 1u) v = ~v;
            st32(T + p, ror32(v ^ ld32(T + p), p));
            p = q;
        }
        // Publishes the word walk's result, so the byte walk reads it as its source.
        std::memcpy(B, T, n);
        std::memcpy(T, B, n);
        u32 d = L / 2;
        for (u32 k = 0; k < c; ++k) {
            // A byte value is used as an index here; % L keeps it inside blocks shorter than 256
            // bytes.
            s += B[B[ml(k + d)] % L];
            const u32 g = a + k + s;
            u8 v = u8(B[ml(g)] * B[d] + k + g % 257u);
            if (k & 1u) v = u8(~v);
            T[d] = ror8(u8(v ^ T[d]), d);
            d = ml(g);
        }
        std::memcpy(B, T, n);
    }
    std::memcpy(dst, B, L);
    return 1;
}

// Testing n >= 2 before the cast matters: the smallest int would turn into 2^31, a power of two.
int is_pow2_len(int n) { return n >= 2 && is_pow2_u(static_cast<u32>(n)) ? 1 : 0; }

int hex_digit_table_value(int code) {
    // Only the low 8 bits of the difference count. "F" (70) gives 22 and ends as 15; "G" (71)
    // gives 255; 47 wraps to index 255 and returns -1.
    const unsigned idx = static_cast<unsigned>(code - 48) & 0xFFu;
    if (idx > 54) return -1;
    const char c = static_cast<char>('0' + idx);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 255;
}

int histogram_stats(const u32 counters[256], float* chi_square, float* entropy) {
    u32 total = 0;
    for (int i = 0; i < 256; ++i) total += counters[i];
    // Leaves before the divisions by the total and by the expected count.
    if (total == 0) {
        *chi_square = 0.0f;
        *entropy = 0.0f;
        return 1;
    }
    // E is the expected count per value. 256 counters of 4 give E = 4, chi-square 0 and entropy 8;
    // a single counter holding all 256 counts gives E = 1, chi-square 255² + 255 = 65280 and
    // entropy 0.
    const long double T = total, E = T / 256.0L;
    long double h = 0.0L, chi = 0.0L;
    for (int i = 0; i < 256; ++i) {
        const long double c = counters[i];
        // Zero counts add nothing to the entropy and must be skipped, as log2(0) is not finite.
        if (counters[i]) h -= (c / T) * std::log2(c / T);
        chi += (c - E) * (c - E) / E;
    }
    *chi_square = static_cast<float>(chi);
    *entropy = static_cast<float>(h);
    return 1;
}

void factorial_ld(long double* result, int count) {
    long double r = 1.0L;
    for (int i = 2; i <= count; ++i) r *= i;
    *result = r;
}

// One step of the logistic map: r = 4 and x = 0.25 give 0.75. For r from 0 to 4, an x within 0 to
// 1 stays there.
double logistic_step(double r, double x) { return r * x * (1.0 - x); }

float default_walk_factor() { return 3.0f; }

// Bit 10 is bit 2 of byte 1. There is no range check, so the array must have at least i / 8 + 1
// bytes.
int bit_test(const unsigned char* bits, u32 i) { return (bits[i / 8] >> (i % 8)) & 1; }

void bit_flip(unsigned char* bits, u32 i) { bits[i / 8] = u8(bits[i / 8] ^ (1u << (i % 8))); }

unsigned char bit_assign(unsigned char* bits, u32 i, int flag) {
    if (flag)
        bits[i / 8] = u8(bits[i / 8] | (1u << (i % 8)));
    else
        bits[i / 8] = u8(bits[i / 8] & ~(1u << (i % 8)));
    return bits[i / 8];
}

// Covers count + 1 bits, 0 to count. With count = 3, bits 1,1,0,0 become 1,0,0,1: bits 1 and 3
// equalled their predecessors, and bit 0 differs from bit 3. A count of 0 compares bit 0 with
// itself and flips it.
void bit_equal_neighbour_flip(unsigned char* bits, u32 count) {
    // Decide every flip from the bits as they were before any flip.
    const int first = bit_test(bits, 0), last = bit_test(bits, count);
    int before = first;
    for (u32 i = 1; i <= count; ++i) {
        const int here = bit_test(bits, i);
        if (here == before) bit_flip(bits, i);
        // Keeps the value read before the flip, so a flip doesn't affect the next comparison.
        before = here;
    }
    if (first == last) bit_flip(bits, 0);
}

// The modulus keeps the index inside the array: a = 2 and b = 21 read bit 21 mod 16 = 5. Refusing
// a of 0 or less also avoids a zero modulus.
int bit_test_mod(const unsigned char* bits, int a, u32 b, int flag) {
    if (flag <= 0 || a <= 0) return 0;
    return bit_test(bits, b % (8u * static_cast<u32>(a)));
}
