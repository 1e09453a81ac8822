/*
 * Arithmetic on unsigned numbers held as arrays of 64-bit limbs, least significant first, so a
 * value is the sum of p[i] * B^i with B = 2^64. The lower half adds, multiplies, shifts and
 * divides plain limb arrays; the caller supplies the result room. Reduction is layered on that:
 * divmod does the long division, barrett_entry uses it once per modulus to get a reciprocal, and
 * mod_barrett and mulmod_fixed then reduce by multiplying with it. The reciprocals live in
 * thread-local storage, so threads share no state here. At the end, put and put_truncated write
 * limbs back into a longnumber and bring its length fields into line.
 */
#include "limbs.h"
#include "messages.h"
#include "mont_field.h"

namespace lnum {


// Zero has length 0. Otherwise the top limb counts only its used bytes: the limbs {0, 0x1FF} give
// 8 + 2 = 10.
uint32_t byte_len(const limb* p, size_t n) {
    n = trim(p, n);
    if (n == 0) return 0;
    limb top = p[n - 1];
    uint32_t bytes = 8;
    while (bytes > 1 && (top >> (8 * (bytes - 1))) == 0) --bytes;
    return static_cast<uint32_t>((n - 1) * 8 + bytes);
}

// Trimming first is essential, because __builtin_clzll is undefined for 0. The limbs {0, 1} give
// 64 + (64 - 63) = 65.
int32_t bit_len(const limb* p, size_t n) {
    n = trim(p, n);
    if (n == 0) return 0;
    return static_cast<int32_t>((n - 1) * 64 + (64 - __builtin_clzll(p[n - 1])));
}

// r needs one limb more than the longer operand; that limb takes the final carry and is counted in
// the result even when it is zero. Every index is read before it is written, so r may be a or b.
size_t add(limb* r, const limb* a, size_t na, const limb* b, size_t nb) {
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    limb carry = 0;
    size_t i = 0;
    for (; i < nb; ++i) {
        u128 t = (u128)a[i] + b[i] + carry;
        r[i] = (limb)t;
        carry = (limb)(t >> 64);
    }
    for (; i < na; ++i) {
        u128 t = (u128)a[i] + carry;
        r[i] = (limb)t;
        carry = (limb)(t >> 64);
    }
    r[na] = carry;
    return na + 1;
}

// Returns 1 when b is larger than a; r then holds the difference modulo B^na. r may be a, which
// the reductions below rely on.
limb sub(limb* r, const limb* a, size_t na, const limb* b, size_t nb) {
    // b's limbs above na (if any) are zero by the callers' trimming.
    nb = trim(b, nb);
    limb borrow = 0;
    size_t i = 0;
    for (; i < nb && i < na; ++i) {
        limb x = a[i], y = b[i];
        limb d = x - y;
        limb b1 = x < y;
        limb d2 = d - borrow;
        limb b2 = d < borrow;
        r[i] = d2;
        // The two borrows cannot both occur: when x < y the wrapped difference is at least 1, so
        // taking one more from it does not wrap again.
        borrow = b1 | b2;
    }
    // After trimming, a longer b is certainly larger than a, so the borrow is set without looking
    // at its upper limbs.
    if (nb > na) borrow = 1;
    for (; i < na; ++i) {
        limb x = a[i];
        r[i] = x - borrow;
        borrow = x < borrow;
    }
    return borrow;
}

// r takes na + nb limbs and must not overlap a or b, since the first row overwrites r while both
// are still being read. That row stores instead of adding, so r need not be cleared beforehand.
void mul(limb* r, const limb* a, size_t na, const limb* b, size_t nb) {
    if (na == 0 || nb == 0) {
        for (size_t i = 0; i < na + nb; ++i) r[i] = 0;
        return;
    }
    {
        limb carry = 0;
        limb a0 = a[0];
        for (size_t j = 0; j < nb; ++j) {
            u128 t = (u128)a0 * b[j] + carry;
            r[j] = (limb)t;
            carry = (limb)(t >> 64);
        }
        r[nb] = carry;
    }
    for (size_t i = 1; i < na; ++i) {
        limb carry = 0;
        limb ai = a[i];
        limb* ri = r + i;
#pragma GCC unroll 4
        for (size_t j = 0; j < nb; ++j) {
            // This cannot overflow 128 bits: (B-1)^2 + 2(B-1) = B^2 - 1.
            u128 t = (u128)ai * b[j] + ri[j] + carry;
            ri[j] = (limb)t;
            carry = (limb)(t >> 64);
        }
        ri[nb] = carry;
    }
}

// r takes 2 * na limbs and must not overlap a. Each cross product is computed once and doubled
// later, which saves nearly half the multiplications of mul. An empty a leaves r untouched.
void sqr(limb* r, const limb* a, size_t na) {
    if (na == 0) return;
    size_t n2 = 2 * na;
    for (size_t i = 0; i < n2; ++i) r[i] = 0;
    // Cross products a[i]*a[j], i < j.
    for (size_t i = 0; i + 1 < na; ++i) {
        limb carry = 0;
        limb ai = a[i];
        limb* ri = r + i;
        for (size_t j = i + 1; j < na; ++j) {
            u128 t = (u128)ai * a[j] + ri[j] + carry;
            ri[j] = (limb)t;
            carry = (limb)(t >> 64);
        }
        ri[na] = carry;
    }
    // Double them and add the squares.
    limb top = 0;
    // Doubling loses no bit: twice the cross products is at most a^2, which fits in 2 * na limbs,
    // so the last `top` is zero.
    for (size_t i = 0; i < n2; ++i) {
        limb x = r[i];
        r[i] = (x << 1) | top;
        top = x >> 63;
    }
    limb carry = 0;
    for (size_t i = 0; i < na; ++i) {
        u128 s = (u128)a[i] * a[i];
        u128 t = (u128)r[2 * i] + (limb)s + carry;
        r[2 * i] = (limb)t;
        t = (u128)r[2 * i + 1] + (limb)(s >> 64) + (limb)(t >> 64);
        r[2 * i + 1] = (limb)t;
        carry = (limb)(t >> 64);
    }
}

// r needs n + 1 limbs and may be a. The top limb is counted even when it is zero.
size_t mul_small(limb* r, const limb* a, size_t n, limb w) {
    limb carry = 0;
    for (size_t i = 0; i < n; ++i) {
        u128 t = (u128)a[i] * w + carry;
        r[i] = (limb)t;
        carry = (limb)(t >> 64);
    }
    r[n] = carry;
    return n + 1;
}

// r needs n + bits / 64 + 1 limbs. The limbs move from the top down and the low ones are cleared
// last, so r may be a. A shift by 70 moves one whole limb and 6 bits.
size_t shl(limb* r, const limb* a, size_t n, uint32_t bits) {
    size_t w = bits / 64;
    unsigned s = bits % 64;
    if (n == 0) {
        for (size_t i = 0; i <= w; ++i) r[i] = 0;
        return w + 1;
    }
    // Whole-limb shifts go apart because the general case would shift by 64 - 0 = 64 bits, which
    // C++ leaves undefined.
    if (s == 0) {
        r[n + w] = 0;
        for (size_t i = n; i-- > 0;) r[i + w] = a[i];
    } else {
        r[n + w] = a[n - 1] >> (64 - s);
        for (size_t i = n - 1; i > 0; --i) r[i + w] = (a[i] << s) | (a[i - 1] >> (64 - s));
        r[w] = a[0] << s;
    }
    for (size_t i = 0; i < w; ++i) r[i] = 0;
    return n + w + 1;
}

// Works upwards, so r may be a. The count returned may include a zero top limb; when every limb is
// shifted out it is 0 and r is not written.
size_t shr(limb* r, const limb* a, size_t n, uint32_t bits) {
    size_t w = bits / 64;
    unsigned s = bits % 64;
    if (w >= n) return 0;
    size_t out = n - w;
    if (s == 0) {
        for (size_t i = 0; i < out; ++i) r[i] = a[i + w];
    } else {
        for (size_t i = 0; i < out; ++i) {
            limb lo = a[i + w] >> s;
            limb hi = (i + w + 1 < n) ? (a[i + w + 1] << (64 - s)) : 0;
            r[i] = lo | hi;
        }
    }
    return out;
}

// Needs hi < d, or the quotient does not fit one limb: divq then raises a divide error, while the
// portable branch would cut the quotient short.
static inline limb div128(limb hi, limb lo, limb d, limb* rem) {
#if defined(__x86_64__)
    limb q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *rem = r;
    return q;
#else
    u128 n = ((u128)hi << 64) | lo;
    *rem = (limb)(n % d);
    return (limb)(n / d);
#endif
}

// Replaces a by its quotient and returns the remainder; d must not be zero. Each remainder is
// below d, which is just what div128 asks of the next high limb. For a = {0, 1} and d = 10 the top
// limb gives 0 remainder 1, then 2^64 / 10 leaves remainder 6.
limb div_small(limb* a, size_t n, limb d) {
    limb r = 0;
    for (size_t i = n; i-- > 0;) a[i] = div128(r, a[i], d, &r);
    return r;
}

namespace {

// floor((B^2 - 1) / d) - B for a normalized d (top bit set).
inline limb invert_limb(limb d) {
    limb r;
    // The pair (~d, all ones) is B^2 - 1 - d * B, so the subtraction of B is already made. With
    // the top bit of d set, ~d is below d and the quotient fits.
    return div128(~d, ~(limb)0, d, &r);
}

// The reciprocal of the normalized two-limb divisor (d1, d0).
inline limb invert_pi1(limb d1, limb d0) {
    // Starts from the reciprocal of d1 alone, which is too large once d0 counts, and lowers v step
    // by step: first for d0 itself, then for the high half of d0 * v.
    limb v = invert_limb(d1);
    limb p = d1 * v;
    p += d0;
    if (p < d0) {
        --v;
        // The mask is all ones when a second step is due; adding it to v subtracts one, and `mask
        // & d1` takes d1 off p again, without a branch.
        limb mask = -(limb)(p >= d1);
        p -= d1;
        v += mask;
        p -= mask & d1;
    }
    u128 t = (u128)d0 * v;
    limb t1 = (limb)(t >> 64), t0 = (limb)t;
    p += t1;
    if (p < t1) {
        --v;
        if (p >= d1) {
            if (p > d1 || t0 >= d0) --v;
        }
    }
    return v;
}

// (n2, n1, n0) / (d1, d0) with (n2, n1) < (d1, d0): quotient q and the
// two-limb remainder (r1, r0).
inline limb div_3by2(limb* r1, limb* r0, limb n2, limb n1, limb n0, limb d1, limb d0, limb dinv) {
    // The high limb of qq estimates the quotient and the low limb q0 serves to check it. The
    // remainder below is worked out for q + 1, modulo B^2.
    u128 qq = (u128)n2 * dinv + (((u128)n2 << 64) | n1);
    limb q = (limb)(qq >> 64), q0 = (limb)qq;
    limb rr1 = n1 - d1 * q;
    u128 d = ((u128)d1 << 64) | d0;
    u128 r = (((u128)rr1 << 64) | n0) - d;
    r -= (u128)d0 * q;
    ++q;
    // A high remainder limb of at least q0 shows that q + 1 was one too many; the mask then takes
    // one from q and adds the divisor back.
    limb mask = -(limb)((limb)(r >> 64) >= q0);
    q += mask;
    r += d & (((u128)mask << 64) | mask);
    if ((limb)(r >> 64) >= d1) {
        if (r >= d) {
            ++q;
            r -= d;
        }
    }
    *r1 = (limb)(r >> 64);
    *r0 = (limb)r;
    return q;
}

// rp[0..n) -= q * bp[0..n); returns the limb to borrow from above.
inline limb submul(limb* rp, const limb* bp, size_t n, limb q) {
    limb cy = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < n; ++i) {
        u128 p = (u128)q * bp[i] + cy;
        limb pl = (limb)p;
        cy = (limb)(p >> 64);
        limb x = rp[i];
        rp[i] = x - pl;
        // The carry cannot wrap: when the high half of p is all ones its low half is zero, and
        // then no borrow arises.
        cy += x < pl;
    }
    return cy;
}

}  // namespace

// Schoolbook long division, one quotient limb per step from the top. b must be nonzero. With the
// counts trimmed, rem takes nb limbs and q, which may be null, takes na - nb + 1, or one limb when
// a is shorter than b.
void divmod(limb* q, limb* rem, const limb* a, size_t na, const limb* b, size_t nb) {
    na = trim(a, na);
    nb = trim(b, nb);
    if (na < nb) {
        if (q) q[0] = 0;
        for (size_t i = 0; i < nb; ++i) rem[i] = i < na ? a[i] : 0;
        return;
    }
    size_t m = na - nb;
    if (nb == 1) {
        limb r = 0;
        limb d = b[0];
        for (size_t i = na; i-- > 0;) {
            limb qi = div128(r, a[i], d, &r);
            if (q) q[i] = qi;
        }
        rem[0] = r;
        return;
    }
    // Shifting both numbers left until b's top bit is set leaves the quotient unchanged and meets
    // the condition of the reciprocal. The remainder comes out shifted too and is moved back at
    // the end.
    unsigned s = __builtin_clzll(b[nb - 1]);
    LimbBuf work(nb + na + 1);
    limb* bn = work.get();
    limb* un = bn + nb;
    if (s) {
        for (size_t i = nb - 1; i > 0; --i) bn[i] = (b[i] << s) | (b[i - 1] >> (64 - s));
        bn[0] = b[0] << s;
        un[na] = a[na - 1] >> (64 - s);
        for (size_t i = na - 1; i > 0; --i) un[i] = (a[i] << s) | (a[i - 1] >> (64 - s));
        un[0] = a[0] << s;
    } else {
        for (size_t i = 0; i < nb; ++i) bn[i] = b[i];
        for (size_t i = 0; i < na; ++i) un[i] = a[i];
        un[na] = 0;
    }
    const limb d1 = bn[nb - 1], d0 = bn[nb - 2];
    // Reductions repeat with the same modulus: keep its reciprocal.
    thread_local limb last_d1 = 0, last_d0 = 0, last_dinv = 0;
    limb dinv;
    // The initial zeros can never match, since a normalized d1 has its top bit set; the first call
    // on a thread therefore computes the reciprocal.
    if (d1 == last_d1 && d0 == last_d0) {
        dinv = last_dinv;
    } else {
        dinv = invert_pi1(d1, d0);
        last_d1 = d1;
        last_d0 = d0;
        last_dinv = dinv;
    }
    // On entering each step the nb limbs from un[j + 1] up are less than bn, so the quotient digit
    // fits one limb. It holds at first because un[na] has only the bits shifted out of a, and
    // later because each step leaves a remainder below bn.
    for (size_t j = m + 1; j-- > 0;) {
        limb n2 = un[j + nb], n1 = un[j + nb - 1], n0 = un[j + nb - 2];
        limb qj;
        // div_3by2 requires (n2, n1) to be strictly below (d1, d0). When they are equal the digit
        // is B - 1, and the product is subtracted over all nb limbs.
        if (n2 == d1 && n1 == d0) {
            qj = ~(limb)0;
            limb cy = submul(un + j, bn, nb, qj);
            un[j + nb] -= cy;
        } else {
            limb r1, r0;
            qj = div_3by2(&r1, &r0, n2, n1, n0, d1, d0, dinv);
            // The two top limbs were already dealt with by div_3by2, whose remainder is r1, r0;
            // only the lower nb - 2 limbs are left, and their borrow runs on through r0 and r1.
            limb cy = submul(un + j, bn, nb - 2, qj);
            limb cy1 = r0 < cy;
            r0 -= cy;
            limb cy2 = r1 < cy1;
            r1 -= cy1;
            un[j + nb - 2] = r0;
            un[j + nb - 1] = r1;
            un[j + nb] = 0;
            // The borrow ran past the top, so the digit, judged from two divisor limbs only, was
            // one too large: the divisor is added back once and the carry out cancels the borrow.
            if (cy2) {
                limb c = 0;
                for (size_t i = 0; i < nb; ++i) {
                    u128 t = (u128)un[j + i] + bn[i] + c;
                    un[j + i] = (limb)t;
                    c = (limb)(t >> 64);
                }
                --qj;
            }
        }
        if (q) q[j] = qj;
    }
    if (s) {
        for (size_t i = 0; i < nb - 1; ++i) rem[i] = (un[i] >> s) | (un[i + 1] << (64 - s));
        rem[nb - 1] = un[nb - 1] >> s;
    } else {
        for (size_t i = 0; i < nb; ++i) rem[i] = un[i];
    }
}

namespace {

// The Barrett reciprocal floor(B^(2k) / m) of a k-limb modulus, kept per
// thread for the last few moduli: the curve arithmetic reduces by the same
// one or two moduli millions of times.
constexpr size_t kBarrettMax = 9;

// An entry with mn = 0 is empty and matches no modulus, as lookups come with at least two limbs.
// mu has room for k + 2 limbs, which the modulus B^(k-1) needs: its reciprocal is B^(k+1).
struct BarrettEntry {
    size_t mn = 0;
    limb m[kBarrettMax];
    limb mu[kBarrettMax + 2];
    size_t mun = 0;
};

// Four slots filled in turn: a fifth modulus replaces the one stored earliest, however often that
// one is used.
struct BarrettCache {
    BarrettEntry e[4];
    unsigned next = 0;
};

thread_local BarrettCache barrett_cache;

// m must be trimmed and have 2 to kBarrettMax limbs. The reference points into the thread's cache,
// where later misses can overwrite it, so it should be used at once and not kept.
const BarrettEntry& barrett_entry(const limb* m, size_t mn) {
    BarrettCache& c = barrett_cache;
    for (auto& e : c.e) {
        if (e.mn != mn) continue;
        size_t i = 0;
        while (i < mn && e.m[i] == m[i]) ++i;
        if (i == mn) return e;
    }
    BarrettEntry& e = c.e[c.next];
    c.next = (c.next + 1) % 4;
    // The dividend is B^(2 * mn), a one above 2 * mn zero limbs. Dividing it by mn limbs yields mn
    // + 2 quotient limbs, exactly those copied into mu.
    limb num[2 * kBarrettMax + 1] = {};
    num[2 * mn] = 1;
    limb q[2 * kBarrettMax + 2] = {}, r[kBarrettMax + 1];
    divmod(q, r, num, 2 * mn + 1, m, mn);
    for (size_t i = 0; i < mn; ++i) e.m[i] = m[i];
    for (size_t i = 0; i < mn + 2; ++i) e.mu[i] = q[i];
    e.mun = trim(e.mu, mn + 2);
    e.mn = mn;
    return e;
}

}  // namespace

// False means the sizes do not suit this method and rem is untouched; the caller must divide
// another way. In decimal digits with k = 2, m = 37 and a = 1234: mu = 270, q1 = 123, q1 * mu =
// 33210, q3 = 33, and 1234 - 33 * 37 = 13.
bool mod_barrett(limb* rem, const limb* a, size_t an, const limb* m, size_t mn) {
    an = trim(a, an);
    mn = trim(m, mn);
    if (mn < 2 || mn > kBarrettMax || an > 2 * mn) return false;
    const size_t k = mn;
    if (an < k) {
        for (size_t i = 0; i < k; ++i) rem[i] = i < an ? a[i] : 0;
        return true;
    }
    const BarrettEntry& e = barrett_entry(m, mn);
    // q1 = a / B^(k-1), q3 = q1 * mu / B^(k+1), r = (a - q3 * m) mod B^(k+1).
    limb x[2 * kBarrettMax + 1];
    // The padding with zeros lets q1 and r read k + 1 limbs each, however short a is.
    for (size_t i = 0; i < 2 * k + 1; ++i) x[i] = i < an ? a[i] : 0;
    const limb* q1 = x + (k - 1);
    size_t q1n = trim(q1, k + 1);
    limb q2[2 * kBarrettMax + 4];
    size_t q3n = 0;
    const limb* q3 = q2 + (k + 1);
    if (q1n && e.mun) {
        if (q1n >= e.mun)
            mul(q2, q1, q1n, e.mu, e.mun);
        else
            mul(q2, e.mu, e.mun, q1, q1n);
        size_t q2n = q1n + e.mun;
        q3n = q2n > k + 1 ? trim(q3, q2n - (k + 1)) : 0;
    }
    limb r[kBarrettMax + 1];
    for (size_t i = 0; i < k + 1; ++i) r[i] = x[i];
    if (q3n) {
        limb t[2 * kBarrettMax + 4];
        if (q3n >= k)
            mul(t, q3, q3n, e.m, k);
        else
            mul(t, e.m, k, q3, q3n);
        size_t tn = q3n + k;
        // Higher limbs of the product can be dropped: the true difference is below 3m and so fits
        // in k + 1 limbs. In the decimal example 234 - 221 gives the same 13.
        if (tn > k + 1) tn = k + 1;
        sub(r, r, k + 1, t, tn);  // modulo B^(k+1): the borrow out is dropped
        qv::secure_wipe(t, (2 * kBarrettMax + 4) * sizeof(limb));
    }
    while (cmp(r, k + 1, m, k) >= 0) sub(r, r, k + 1, m, k);
    for (size_t i = 0; i < k; ++i) rem[i] = r[i];
    // The work limbs reveal the reduced value, so they are cleared before the stack is reused; q1
    // and q3 point into x and q2, hence not before their last use.
    qv::secure_wipe(x, (2 * kBarrettMax + 1) * sizeof(limb));
    qv::secure_wipe(q2, (2 * kBarrettMax + 4) * sizeof(limb));
    qv::secure_wipe(r, (kBarrettMax + 1) * sizeof(limb));
    return true;
}

namespace {

// Products and the Barrett step for a modulus of exactly K limbs, with every
// loop bound known to the compiler so that it unrolls them.
template <size_t NA, size_t NB>
inline void mul_fixed(limb* r, const limb* a, const limb* b) {
    {
        limb carry = 0;
#pragma GCC unroll 16
        for (size_t j = 0; j < NB; ++j) {
            u128 t = (u128)a[0] * b[j] + carry;
            r[j] = (limb)t;
            carry = (limb)(t >> 64);
        }
        r[NB] = carry;
    }
#pragma GCC unroll 16
    for (size_t i = 1; i < NA; ++i) {
        limb carry = 0;
#pragma GCC unroll 16
        for (size_t j = 0; j < NB; ++j) {
            u128 t = (u128)a[i] * b[j] + r[i + j] + carry;
            r[i + j] = (limb)t;
            carry = (limb)(t >> 64);
        }
        r[i + NB] = carry;
    }
}

// r[0..K) = a mod m for a of 2K limbs; mu = floor(B^(2K) / m) of K+1 limbs.
template <size_t K>
inline void barrett_fixed(limb* r, const limb* a, const limb* m, const limb* mu) {
    limb q2[2 * K + 2];
    mul_fixed<K + 1, K + 1>(q2, a + (K - 1), mu);  // a[K-1 .. 2K] with a[2K] = 0
    const limb* q3 = q2 + (K + 1);
    // t = q3 * m modulo B^(K+1).
    limb t[K + 1] = {};
#pragma GCC unroll 16
    for (size_t i = 0; i <= K; ++i) {
        limb carry = 0;
        limb qi = q3[i];
#pragma GCC unroll 16
        for (size_t j = 0; j < K; ++j) {
            // Limbs above K do not affect the difference modulo B^(K+1), so neither they nor their
            // carries are computed.
            if (i + j > K) break;
            u128 p = (u128)qi * m[j] + t[i + j] + carry;
            t[i + j] = (limb)p;
            carry = (limb)(p >> 64);
        }
        // True for i = 0 only: that row ends at limb K - 1 and its carry belongs in limb K. The
        // carries of later rows fall outside t.
        if (i + K <= K) t[i + K] += carry;
    }
    limb x[K + 1];
    limb borrow = 0;
#pragma GCC unroll 16
    for (size_t i = 0; i <= K; ++i) {
        limb ai = a[i], ti = t[i];
        limb d = ai - ti;
        limb b1 = ai < ti;
        limb d2 = d - borrow;
        borrow = b1 | (d < borrow);
        x[i] = d2;
    }
    // At most two subtractions of m remain.
    for (;;) {
        // A nonzero extra limb makes x at least B^K, hence larger than m. Otherwise the top
        // differing limb decides, and equality counts as "ge" so that x = m becomes zero.
        bool ge = x[K] != 0;
        if (!ge) {
            ge = true;
            for (size_t i = K; i-- > 0;) {
                if (x[i] != m[i]) {
                    ge = x[i] > m[i];
                    break;
                }
            }
        }
        if (!ge) break;
        limb bw = 0;
#pragma GCC unroll 16
        for (size_t i = 0; i < K; ++i) {
            limb xi = x[i], mi = m[i];
            limb d = xi - mi;
            limb b1 = xi < mi;
            limb d2 = d - bw;
            bw = b1 | (d < bw);
            x[i] = d2;
        }
        x[K] -= bw;
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < K; ++i) r[i] = x[i];
    qv::secure_wipe(q2, (2 * K + 2) * sizeof(limb));
    qv::secure_wipe(t, (K + 1) * sizeof(limb));
    qv::secure_wipe(x, (K + 1) * sizeof(limb));
}

// r[0..2K) = a^2: the cross products once, doubled, then the squares.
template <size_t K>
inline void sqr_fixed(limb* r, const limb* a) {
    // The cross products add into r, so it must start at zero; mont_detail::double_add_squares
    // then completes the square.
    for (size_t i = 0; i < 2 * K; ++i) r[i] = 0;
#pragma GCC unroll 16
    for (size_t i = 0; i + 1 < K; ++i) {
        limb carry = 0;
#pragma GCC unroll 16
        for (size_t j = i + 1; j < K; ++j) {
            u128 t = (u128)a[i] * a[j] + r[i + j] + carry;
            r[i + j] = (limb)t;
            carry = (limb)(t >> 64);
        }
        r[i + K] = carry;
    }
    mont_detail::double_add_squares<K>(r, a);
}

template <size_t K>
inline void mulmod_k(limb* r, const limb* a, const limb* b, const limb* m, const limb* mu) {
    // The extra limb is the zero a[2K] that barrett_fixed reads.
    limb p[2 * K + 1];
    // Compares addresses, not values: equal numbers in separate buffers take the general product,
    // with the same result.
    if (a == b)
        sqr_fixed<K>(p, a);
    else
        mul_fixed<K, K>(p, a, b);
    p[2 * K] = 0;
    barrett_fixed<K>(r, p, m, mu);
    qv::secure_wipe(p, (2 * K + 1) * sizeof(limb));
}

}  // namespace

// r := a * b mod m, with all operands k limbs long; a and b need not be below m. r is written
// last, so it may be a or b. On false r is untouched and the caller needs another route; a zero
// top limb is refused because the reciprocal assumes a trimmed modulus.
bool mulmod_fixed(limb* r, const limb* a, const limb* b, const limb* m, size_t k) {
    if (k < 2 || k > kBarrettMax || m[k - 1] == 0) return false;
    const BarrettEntry& e = barrett_entry(m, k);
    if (e.mun > k + 1) return false;  // m = B^(k-1): its reciprocal needs a limb more
    const limb* mu = e.mu;  // its limbs 0..k are all set: floor(B^(2k) / m) < B^(k+1)
    // Turns the run-time size into a template argument, so each size runs its own unrolled code.
    switch (k) {
    case 2: mulmod_k<2>(r, a, b, m, mu); break;
    case 3: mulmod_k<3>(r, a, b, m, mu); break;
    case 4: mulmod_k<4>(r, a, b, m, mu); break;
    case 5: mulmod_k<5>(r, a, b, m, mu); break;
    case 6: mulmod_k<6>(r, a, b, m, mu); break;
    case 7: mulmod_k<7>(r, a, b, m, mu); break;
    case 8: mulmod_k<8>(r, a, b, m, mu); break;
    case 9: mulmod_k<9>(r, a, b, m, mu); break;
    default: return false;
    }
    return true;
}

// Stores v in x, or returns false with x unchanged when it needs more bytes than the capacity.
// Every byte above the value is zeroed, so no digits of the earlier number remain. top_bit is the
// index of the highest set bit, -1 for zero: 0x1FF gives len 2 and top_bit 8.
bool put(longnumber& x, const limb* v, size_t n) {
    uint32_t L = byte_len(v, n);
    if (L > x.capacity) return false;
    uint32_t cap = x.capacity;
    if (cap <= 256) {
        // Short buffers word by word (the limbs above L hold zero bytes).
        unsigned char* d = x.digits;
        size_t i = 0;
        for (; 8 * i + 8 <= cap; ++i) {
            limb w = i < n ? v[i] : 0;
            std::memcpy(d + 8 * i, &w, 8);
        }
        // The tail of a capacity that is not a multiple of 8: with 20 bytes, two whole words are
        // written and bytes 16 to 19 come from v[2].
        limb w = i < n ? v[i] : 0;
        for (uint32_t k = 8 * (uint32_t)i; k < cap; ++k) {
            d[k] = (unsigned char)w;
            w >>= 8;
        }
    } else {
        if (L) std::memcpy(x.digits, v, L);
        if (x.capacity > L) std::memset(x.digits + L, 0, x.capacity - L);
    }
    x.len = L;
    x.top_bit = L ? (int32_t)(bit_len(v, n) - 1) : -1;
    x.size_valid = 1;
    return true;
}

// Unlike put this cannot refuse: it keeps v modulo 256^capacity. Three limbs into 20 bytes lose
// their top 4 bytes.
void put_truncated(longnumber& x, const limb* v, size_t n) {
    size_t have = (size_t)n * 8;
    size_t take = have < x.capacity ? have : x.capacity;
    if (take) std::memcpy(x.digits, v, take);
    if (x.capacity > take) std::memset(x.digits + take, 0, x.capacity - take);
    // The cut may have removed the top limbs, so the length cannot be taken from n; the stored
    // size is marked stale before setsize is called.
    x.size_valid = 0;
    x.setsize(1);
}

}  // namespace lnum
