// Arithmetic modulo an odd p in Montgomery form on fixed arrays of N 64-bit
// limbs (p below 2^(64N)): the field of the curve code and the modular
// powers. Every operation takes the same path whatever the values are
// (masks instead of branches), so secret values may pass through it.
// Nothing here allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace lnum {

namespace mont_detail {
using limb = uint64_t;
using u128 = unsigned __int128;

// All ones when x is zero, else zero.
inline limb zero_mask(limb x) { return static_cast<limb>(0) - (((x - 1) & ~x) >> 63); }

// w[0..2N) := 2 w + the squares a[i]^2 at limb 2i: the square of a from its
// cross products a[i] a[j] (i < j) summed at limb i + j.
template <size_t N>
inline void double_add_squares(limb* w, const limb* a) {
    limb top = 0;
#pragma GCC unroll 32
    for (size_t i = 0; i < 2 * N; ++i) {
        limb v = w[i];
        w[i] = (v << 1) | top;
        top = v >> 63;
    }
    limb c = 0;
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i) {
        u128 s = static_cast<u128>(a[i]) * a[i] + w[2 * i] + c;
        w[2 * i] = static_cast<limb>(s);
        s = static_cast<u128>(w[2 * i + 1]) + static_cast<limb>(s >> 64);
        w[2 * i + 1] = static_cast<limb>(s);
        c = static_cast<limb>(s >> 64);
    }
}

#if defined(__x86_64__)
// Processors with the two-carry additions (ADX) and the flag-free product
// (BMI2) run the rows below in a form that keeps two carry chains apart.
// Asked of the processor itself (leaf 7: EBX bit 8 BMI2, bit 19 ADX): not
// every compiler's feature names include "adx".
inline bool have_adx() {
    static const bool yes = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & (1u << 8)) != 0 && (b & (1u << 19)) != 0;
    }();
    return yes;
}

// w[0..n) += v * p[0..n) + c_in, 2 limbs a turn; returns the carry out
// (a limb). n is a positive multiple of 2. The same instructions run
// whatever the values are.
inline limb addmul_row_adx2(limb* w, const limb* p, size_t n, limb v, limb c_in) {
    limb c = c_in, lo, hi, zero;
    size_t count = n / 2;
    __asm__ volatile(
        "xorl %k[zero], %k[zero]\n\t"   // clears CF and OF
        "1:\n\t"
        "mulxq (%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq (%[w]), %[lo]\n\t"
        "movq %[lo], (%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 8(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 8(%[w]), %[lo]\n\t"
        "movq %[lo], 8(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "leaq 16(%[p]), %[p]\n\t"
        "leaq 16(%[w]), %[w]\n\t"
        "leaq -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "adcxq %[zero], %[c]\n\t"
        "adoxq %[zero], %[c]\n\t"
        : [c] "+&r"(c), [lo] "=&r"(lo), [hi] "=&r"(hi), [zero] "=&r"(zero), [p] "+&r"(p), [w] "+&r"(w),
          [n] "+c"(count)
        : "d"(v)
        : "cc", "memory");
    return c;
}

// w[0..n) += v * p[0..n) + c_in, 8 limbs a turn; returns the carry out
// (a limb). n is a positive multiple of 8. The same instructions run
// whatever the values are.
inline limb addmul_row_adx8(limb* w, const limb* p, size_t n, limb v, limb c_in) {
    limb c = c_in, lo, hi, zero;
    size_t count = n / 8;
    __asm__ volatile(
        "xorl %k[zero], %k[zero]\n\t"   // clears CF and OF
        "1:\n\t"
        "mulxq (%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq (%[w]), %[lo]\n\t"
        "movq %[lo], (%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 8(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 8(%[w]), %[lo]\n\t"
        "movq %[lo], 8(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 16(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 16(%[w]), %[lo]\n\t"
        "movq %[lo], 16(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 24(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 24(%[w]), %[lo]\n\t"
        "movq %[lo], 24(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 32(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 32(%[w]), %[lo]\n\t"
        "movq %[lo], 32(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 40(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 40(%[w]), %[lo]\n\t"
        "movq %[lo], 40(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 48(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 48(%[w]), %[lo]\n\t"
        "movq %[lo], 48(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "mulxq 56(%[p]), %[lo], %[hi]\n\t"
        "adcxq %[c], %[lo]\n\t"
        "adoxq 56(%[w]), %[lo]\n\t"
        "movq %[lo], 56(%[w])\n\t"
        "movq %[hi], %[c]\n\t"
        "leaq 64(%[p]), %[p]\n\t"
        "leaq 64(%[w]), %[w]\n\t"
        "leaq -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "adcxq %[zero], %[c]\n\t"
        "adoxq %[zero], %[c]\n\t"
        : [c] "+&r"(c), [lo] "=&r"(lo), [hi] "=&r"(hi), [zero] "=&r"(zero), [p] "+&r"(p), [w] "+&r"(w),
          [n] "+c"(count)
        : "d"(v)
        : "cc", "memory");
    return c;
}

// The row for n limbs, n even: eight at a time where n allows.
inline limb addmul_row_adx(limb* w, const limb* p, size_t n, limb v, limb c_in) {
    return n % 8 == 0 ? addmul_row_adx8(w, p, n, v, c_in) : addmul_row_adx2(w, p, n, v, c_in);
}
#endif

// -m^-1 mod 2^64 for an odd m.
inline limb neg_inverse(limb m) {
    limb x = m;   // correct to 3 bits
    for (int i = 0; i < 5; ++i) x *= 2 - m * x;
    return static_cast<limb>(0) - x;
}
}  // namespace mont_detail

// Counts the products and squares of every field (for tests that check a
// secret scalar's product takes as many field operations whatever its bits).
struct field_op_counter {
    static thread_local uint64_t products;
};

template <size_t N>
struct MontField {
    using limb = uint64_t;
    using u128 = unsigned __int128;
    limb p[N];
    limb pinv;      // -p^-1 mod 2^64
    limb one[N];    // R mod p
    limb r2[N];     // R^2 mod p
#if defined(__x86_64__)
    // The rows in assembly where the processor allows (the portable rows give
    // the same results; a test compares the two on one field).
    bool adx = mont_detail::have_adx();
#endif

    // Runs f(0) .. f(N - 1): unrolled whole for short moduli; for long ones
    // the unrolled inner loops alone already fill the instruction caches.
    template <class F>
    static void rows(F f) {
        if constexpr (N <= 32) {
#pragma GCC unroll 16
            for (size_t i = 0; i < N; ++i) f(i);
        } else {
#pragma GCC unroll 1
            for (size_t i = 0; i < N; ++i) f(i);
        }
    }

    // r := a*b/R mod p for a, b < p. r may alias a or b.
    void mul(limb* r, const limb* a, const limb* b) const {
        ++field_op_counter::products;
#if defined(__x86_64__)
        if constexpr (N % 2 == 0 && N >= 8) {
            if (adx) {
                // The double-length product row by row, then one reduction.
                limb w[2 * N + 1] = {};
                for (size_t i = 0; i < N; ++i) w[i + N] = mont_detail::addmul_row_adx(w + i, a, N, b[i], 0);
                reduce_wide(r, w);
                return;
            }
        }
#endif
        limb t[N + 2] = {};
        auto row = [&](size_t i) __attribute__((always_inline)) {
            limb c = 0;
            const limb bi = b[i];
#pragma GCC unroll 16
            for (size_t j = 0; j < N; ++j) {
                u128 s = static_cast<u128>(a[j]) * bi + t[j] + c;
                t[j] = static_cast<limb>(s);
                c = static_cast<limb>(s >> 64);
            }
            u128 s = static_cast<u128>(t[N]) + c;
            t[N] = static_cast<limb>(s);
            t[N + 1] = static_cast<limb>(s >> 64);
            const limb m = t[0] * pinv;
            s = static_cast<u128>(m) * p[0] + t[0];
            c = static_cast<limb>(s >> 64);
#pragma GCC unroll 16
            for (size_t j = 1; j < N; ++j) {
                s = static_cast<u128>(m) * p[j] + t[j] + c;
                t[j - 1] = static_cast<limb>(s);
                c = static_cast<limb>(s >> 64);
            }
            s = static_cast<u128>(t[N]) + c;
            t[N - 1] = static_cast<limb>(s);
            t[N] = t[N + 1] + static_cast<limb>(s >> 64);
        };
        rows(row);
        final_subtract(r, t, t[N]);
    }

    // r := a^2/R mod p.
    void sqr(limb* r, const limb* a) const {
        ++field_op_counter::products;
        // The double-length square (cross products once, doubled), then a
        // Montgomery reduction.
        limb w[2 * N + 1] = {};
#if defined(__x86_64__)
        if (N >= 8 && adx) {
            // Row i adds a[i] a[i+1..N) at limb 2i + 1: an odd row's first
            // product here, the rest two limbs at a time.
            for (size_t i = 0; i + 1 < N; ++i) {
                const size_t len = N - 1 - i;
                size_t at = i + 1;
                limb c = 0;
                if (len % 2) {
                    u128 s = static_cast<u128>(a[i]) * a[at] + w[i + at];
                    w[i + at] = static_cast<limb>(s);
                    c = static_cast<limb>(s >> 64);
                    ++at;
                }
                if (at < N) c = mont_detail::addmul_row_adx(w + i + at, a + at, N - at, a[i], c);
                w[i + N] = c;
            }
            mont_detail::double_add_squares<N>(w, a);
            reduce_wide(r, w);
            return;
        }
#endif
        auto cross = [&](size_t i) __attribute__((always_inline)) {
            limb c = 0;
#pragma GCC unroll 16
            for (size_t j = i + 1; j < N; ++j) {
                u128 s = static_cast<u128>(a[i]) * a[j] + w[i + j] + c;
                w[i + j] = static_cast<limb>(s);
                c = static_cast<limb>(s >> 64);
            }
            w[i + N] = c;
        };
        rows(cross);
        mont_detail::double_add_squares<N>(w, a);
        reduce_wide(r, w);
    }

    // r := w/R mod p for a double-length w < p*R (w[2N] is scratch).
    void reduce_wide(limb* r, limb* w) const {
        limb extra = 0;   // the carry out of the top limb so far
#if defined(__x86_64__)
        if constexpr (N % 2 == 0 && N >= 8) {
            if (adx) {
                for (size_t i = 0; i < N; ++i) {
                    const limb c = mont_detail::addmul_row_adx(w + i, p, N, w[i] * pinv, 0);
                    u128 s = static_cast<u128>(w[i + N]) + c + extra;
                    w[i + N] = static_cast<limb>(s);
                    extra = static_cast<limb>(s >> 64);
                }
                final_subtract(r, w + N, extra);
                return;
            }
        }
#endif
        auto row = [&](size_t i) __attribute__((always_inline)) {
            const limb m = w[i] * pinv;
            limb c = 0;
#pragma GCC unroll 16
            for (size_t j = 0; j < N; ++j) {
                u128 s = static_cast<u128>(m) * p[j] + w[i + j] + c;
                w[i + j] = static_cast<limb>(s);
                c = static_cast<limb>(s >> 64);
            }
            u128 s = static_cast<u128>(w[i + N]) + c + extra;
            w[i + N] = static_cast<limb>(s);
            extra = static_cast<limb>(s >> 64);
        };
        rows(row);
        final_subtract(r, w + N, extra);
    }

    // r := t - p when (hi, t) >= p, else t; t < 2p.
    void final_subtract(limb* r, const limb* t, limb hi) const {
        limb d[N];
        limb borrow = 0;
#pragma GCC unroll 16
        for (size_t j = 0; j < N; ++j) {
            u128 s = static_cast<u128>(t[j]) - p[j] - borrow;
            d[j] = static_cast<limb>(s);
            borrow = static_cast<limb>(s >> 64) & 1;
        }
        // Keep t only when it was below p: no carry above it and a borrow.
        const limb keep = static_cast<limb>(0) - (borrow & (hi ^ 1));
#pragma GCC unroll 16
        for (size_t j = 0; j < N; ++j) r[j] = (t[j] & keep) | (d[j] & ~keep);
    }

    void add(limb* r, const limb* a, const limb* b) const {
        limb s[N];
        limb c = 0;
#pragma GCC unroll 16
        for (size_t j = 0; j < N; ++j) {
            u128 v = static_cast<u128>(a[j]) + b[j] + c;
            s[j] = static_cast<limb>(v);
            c = static_cast<limb>(v >> 64);
        }
        final_subtract(r, s, c);
    }

    void sub(limb* r, const limb* a, const limb* b) const {
        limb borrow = 0;
        limb d[N];
#pragma GCC unroll 16
        for (size_t j = 0; j < N; ++j) {
            u128 s = static_cast<u128>(a[j]) - b[j] - borrow;
            d[j] = static_cast<limb>(s);
            borrow = static_cast<limb>(s >> 64) & 1;
        }
        const limb mask = static_cast<limb>(0) - borrow;
        limb c = 0;
#pragma GCC unroll 16
        for (size_t j = 0; j < N; ++j) {
            u128 s = static_cast<u128>(d[j]) + (p[j] & mask) + c;
            r[j] = static_cast<limb>(s);
            c = static_cast<limb>(s >> 64);
        }
    }

    void dbl(limb* r, const limb* a) const { add(r, a, a); }

    static bool is_zero(const limb* a) {
        limb x = 0;
        for (size_t j = 0; j < N; ++j) x |= a[j];
        return x == 0;
    }
    static bool equal(const limb* a, const limb* b) {
        limb x = 0;
        for (size_t j = 0; j < N; ++j) x |= a[j] ^ b[j];
        return x == 0;
    }
    static void copy(limb* r, const limb* a) { std::memcpy(r, a, N * sizeof(limb)); }
    // r := a where mask is all ones, r unchanged where it is zero.
    static void select(limb* r, const limb* a, limb mask) {
        for (size_t j = 0; j < N; ++j) r[j] = (r[j] & ~mask) | (a[j] & mask);
    }

    // Into and out of Montgomery form (x < p).
    void to_mont(limb* r, const limb* x) const { mul(r, x, r2); }
    void from_mont(limb* r, const limb* x) const {
        limb w[2 * N + 1] = {};
        std::memcpy(w, x, N * sizeof(limb));
        reduce_wide(r, w);
    }
};

}  // namespace lnum

#include "longnumber.h"

namespace lnum {

// The constants of MontField<N> for the odd modulus m (at most 8N bytes):
// false, nothing set, for an even, too long or too short (below 3) modulus.
bool mont_constants(const longnumber& m, size_t N, uint64_t* p, uint64_t* one, uint64_t* r2, uint64_t* pinv);

template <size_t N>
bool mont_init(MontField<N>& F, const longnumber& m) {
    return mont_constants(m, N, F.p, F.one, F.r2, &F.pinv);
}

// The value of x (below 2^(64N)) into out[0..N), zero-padded; false when it
// does not fit.
bool load_limbs(const longnumber& x, uint64_t* out, size_t N);

// f(std::integral_constant<size_t, N>()) for the smallest Montgomery field
// of N limbs that holds a modulus of `bytes` bytes; `none` beyond 64 limbs.
template <class R, class F>
R by_field_size(uint32_t bytes, R none, F f) {
    const size_t n = (bytes + 7u) / 8u;
    if (n <= 4) return f(std::integral_constant<size_t, 4>());
    if (n <= 6) return f(std::integral_constant<size_t, 6>());
    if (n <= 8) return f(std::integral_constant<size_t, 8>());
    if (n <= 12) return f(std::integral_constant<size_t, 12>());
    if (n <= 16) return f(std::integral_constant<size_t, 16>());
    if (n <= 24) return f(std::integral_constant<size_t, 24>());
    if (n <= 32) return f(std::integral_constant<size_t, 32>());
    if (n <= 48) return f(std::integral_constant<size_t, 48>());
    if (n <= 64) return f(std::integral_constant<size_t, 64>());
    return none;
}

}  // namespace lnum
