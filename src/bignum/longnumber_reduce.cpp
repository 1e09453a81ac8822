// Remainders, the modular sum and difference, and the bit-serial products.
#include "arith.h"
#include "messages.h"

#include <algorithm>
#include <cstring>

using lnum::LimbBuf;
using lnum::limb;
using lnum::Val;

namespace lnum {

// Computes remainders, sums, differences and products modulo m, in most paths by loading the bytes
// of a number into 64-bit limbs, working there and putting the result back. Reductions that need
// just the remainder end in mod_in_place, which avoids a division when the value is close to m;
// lonumodulo_qqq divides outright because it also reports on the quotient. Products are built
// either bit by bit, reducing after each step, or as one full limb product followed by one
// reduction. The result replaces the object called, and a non-const b may itself come back
// reduced.
void mod_limbs(limb* rem, const limb* a, size_t an, const limb* m, size_t mn) {
    an = trim(a, an);
    mn = trim(m, mn);
    if (cmp(a, an, m, mn) < 0) {
        // Padding with zeros fills all mn limbs, because callers read that many whatever the
        // length of a.
        for (size_t i = 0; i < mn; ++i) rem[i] = i < an ? a[i] : 0;
        return;
    }
    divmod(nullptr, rem, a, an, m, mn);
}

// Leaves v mod m in v and returns its trimmed limb count, which callers must use in place of the
// old n.
size_t mod_in_place(limb* v, size_t n, const limb* m, size_t mn) {
    n = trim(v, n);
    mn = trim(m, mn);
    if (cmp(v, n, m, mn) < 0) return n;
    // With m = 4 (3 bits) and v = 15 (4 bits) the loop gives 11, 7, 3 and stops.
    if (bit_len(v, n) - bit_len(m, mn) <= 1) {
        // Below 4m: at most three subtractions, far cheaper than a division.
        do {
            sub(v, v, n, m, mn);
            n = trim(v, n);
        } while (cmp(v, n, m, mn) >= 0);
        return n;
    }
    LimbBuf r(mn + 1);
    divmod(nullptr, r.get(), v, n, m, mn);
    for (size_t i = 0; i < mn; ++i) v[i] = r[i];
    // The remainder fills mn limbs at most, so the old high limbs of v must be cleared.
    for (size_t i = mn; i < n; ++i) v[i] = 0;
    return trim(v, mn);
}

void reduce_in_place(longnumber& x, const longnumber& m) {
    Val a(x), mv(m);
    size_t n = mod_in_place(a.get(), a.n, mv.get(), mv.n);
    put(x, a.get(), n);
}

}  // namespace lnum

// Settles the cases that need no division and returns true with the caller's return value in
// result; false means x is above m and m is at least 2.
bool lnum::trivial_remainder(longnumber& x, const longnumber& m, int32_t m_top, int& result) {
    const int c = longnumber::compare(x, m);
    if (c < 0) {
        result = 0;
        return true;
    }
    // A top bit of 0 means m is 1, and everything leaves remainder 0.
    if (c == 0 || m_top == 0) {
        x.set_zero();
        result = 0;
        return true;
    }
    if (m_top == -1) {
        show_news(qv::tr("Division by 0 in lonumodulo_qqq"));
        x.set_zero();
        result = -1;
        return true;
    }
    return false;
}

// Returns the number of set bits in the quotient, not the remainder: 28 mod 5 has quotient 5,
// binary 101, so this becomes 3 and the result is 2.
int longnumber::lonumodulo_qqq(const longnumber& m) {
    const int32_t mt = m.topbit();
    setsize(1);
    int trivial = 0;
    if (lnum::trivial_remainder(*this, m, mt, trivial)) return trivial;
    // The first subtraction makes room for the word that holds the top byte.
    uint32_t room = 4 * (len / 4) + 5;
    if (capacity < room && !resize(room, 1)) return 0;
    Val a(*this), mv(m);
    // Here this is above m, so a.n - mv.n cannot wrap below zero.
    LimbBuf q(a.n - mv.n + 2), r(mv.n + 1);
    lnum::divmod(q.get(), r.get(), a.get(), a.n, mv.get(), mv.n);
    // One subtraction of the aligned modulus per set bit of the quotient.
    int count = 0;
    for (size_t i = 0; i < a.n - mv.n + 1; ++i) count += __builtin_popcountll(q[i]);
    lnum::put(*this, r.get(), mv.n);
    return count;
}

int longnumber::full_reduce(const longnumber& m) {
    if (m.current_len() == 0) {
        show_news(qv::tr("Division by 0 in full_reduce"));
        return 0;
    }
    if (compare(*this, m) >= 0) lnum::reduce_in_place(*this, m);
    return 1;
}

// Returns 0 when this is already below m, 1 after a reduction and -1 for a zero modulus, which no
// value is below and which full_reduce rejects.
int longnumber::reduce_if_ge(const longnumber& m) {
    setsize();
    if (compare(*this, m) < 0) return 0;
    return full_reduce(m) == 1 ? 1 : -1;
}

add_result longnumber::addmod(longnumber& b, const longnumber& m, int prereduce) {
    if (prereduce == 1) {
        setsize();
        reduce_if_ge(m);
        if (compare(b, m) >= 0) b.reduce_if_ge(m);  // b is written only when it changes
        // The larger operand becomes the target of the addition. The inner call passes 0 for
        // prereduce, so it cannot recurse again.
        if (compare(*this, b) < 0) {
            longnumber copy;
            if (!copy.copy_value(b)) return add_result::failed;
            add_result r = copy.addmod(*this, m, 0);
            copy_value(copy);
            return r;
        }
    }
    add_result r = lnum::add_plain(*this, b);
    cheapmod(m);
    return r;
}

namespace {

// The difference of submod computed on limbs, with no temporary number: it
// leaves this exactly as the steps below do (value, size and, when m has to
// be added, the capacity the copy through a fresh number gives). Takes the
// ordinary values only; a sparse form anywhere goes the long way. False when
// it did nothing.
bool submod_limbs(longnumber& x, const longnumber& b, const longnumber& m) {
    if (x.has_sparse || b.has_sparse || m.has_sparse || m.capacity == 0) return false;
    uint32_t la = x.current_len(), lb = b.current_len(), ml = m.current_len();
    if (ml == 0) return false;
    size_t an = lnum::limbs_for_bytes(la), bn = lnum::limbs_for_bytes(lb), mn = lnum::limbs_for_bytes(ml);
    size_t room = std::max(an, bn) + 1;
    if (room < mn + 1) room = mn + 1;
    // One buffer holds four areas, and R gets the last room limbs, enough for the carry of a + m.
    // With an = 2, bn = 1 and mn = 2, room is 3 and the areas start at limbs 0, 3, 6 and 9 of 12.
    LimbBuf work(3 * room + mn + 1);
    limb* A = work.get();
    limb* B = A + room;
    limb* M = B + room;
    limb* R = M + mn + 1;
    for (size_t i = 0; i < 3 * room + mn + 1; ++i) A[i] = 0;
    lnum::load(x, A, la);
    lnum::load(b, B, lb);
    lnum::load(m, M, ml);
    int c = lnum::cmp(A, an, B, bn);
    size_t rn = 0;
    uint32_t cap = x.capacity;
    if (c > 0) {
        lnum::sub(R, A, an, B, bn);
        rn = lnum::mod_in_place(R, an, M, mn);
    } else if (c < 0) {
        an = lnum::mod_in_place(A, an, M, mn);
        bn = lnum::mod_in_place(B, bn, M, mn);
        int c2 = lnum::cmp(A, an, B, bn);
        if (c2 > 0) {
            lnum::sub(R, A, an, B, bn);
            rn = an;
        } else if (c2 < 0) {
            // a + m - b; the sum went through a copy of m of capacity
            // max(8, m's) grown to m.len + 4, and back by the copy rule.
            size_t sn = lnum::add(R, A, an, M, mn);
            lnum::sub(R, R, sn, B, bn);
            rn = sn;
            uint32_t c1 = m.capacity > 8 ? m.capacity : 8;
            if (c1 < ml + 4) c1 = ml + 4;
            cap = lnum::copy_cap(x.capacity, c1);
        }
    }
    // x is first touched here, after the result is complete in R.
    if (cap != x.capacity && !x.resize(cap, 0)) return false;
    lnum::put(x, R, rn);
    return true;
}

}  // namespace

int longnumber::submod(const longnumber& b, const longnumber& m) {
    if (submod_limbs(*this, b, m)) return 1;
    longnumber temp(m.current_len() + 4);
    setsize();
    int c = compare(*this, b);
    if (c > 0) {
        subtrnum_q(*this, b, 0, 1);
        reduce_if_ge(m);
    } else if (c == 0) {
        clear();
    } else {
        // b is const, so its reduction happens in temp.
        temp.copy_value(b);
        reduce_if_ge(m);
        temp.reduce_if_ge(m);
        int c2 = compare(*this, temp);
        if (c2 > 0) {
            subtrnum_q(*this, temp, 0, 1);
        } else if (c2 < 0) {
            // Adding m first keeps the subtraction from going below zero; both values are below m,
            // so the result is too.
            static_cast<void>(addnum(m, 1));
            subtrnum_q(*this, temp, 0, 1);
        } else {
            clear();
        }
    }
    return 1;
}

// Doubles and adds from the lowest bit of b, with r holding this * 2^i mod m. For 3 * 5 mod 7, r
// runs 3, 6, 5 and acc becomes 3, then 8 - 7 = 1. With prereduce 0, this must already be below m.
// Returns the top bit of b, here 2.
int longnumber::mulmod_bits(longnumber& b, const longnumber& m, int prereduce) {
    if (prereduce) {
        lonumodulo_qqq(m);
        if (compare(b, m) >= 0) b.lonumodulo_qqq(m);
    }
    longnumber acc(m.capacity + 4);
    if (b.is_zero()) {
        clear();
        return 0;
    }
    if (is_zero()) return 0;
    longnumber r;
    r.copy_value(*this);
    int32_t t = b.topbit();
    // b is 1, so this already is the product.
    if (t == 0) return 0;
    for (int32_t i = 0; i <= t; ++i) {
        if (b.testbit(static_cast<uint32_t>(i))) {
            static_cast<void>(acc.addnum(r, 1));
            acc.cheapmod(m);
        }
        // The doubling after the top bit would never be added.
        if (i == t) break;
        r.shl1();
        r.cheapmod(m);
    }
    copy_value(acc);
    return t;
}

int longnumber::quadmodul(const longnumber& m, int prereduce) {
    int r = 0;
    if (prereduce) r = lonumodulo_qqq(m);
    longnumber copy;
    copy.copy_value(*this);
    mulmod_bits(copy, m, 0);
    return r;
}

// The same doubling scheme without a modulus, so acc is sized for both lengths together. Returns
// the bit count of b, but 0 when b is 0 or 1 or this is 0.
int longnumber::mult_bits(const longnumber& b) {
    setsize();
    longnumber acc(b.current_len() + len + 2);
    if (b.is_zero() || is_zero()) {
        clear();
        return 0;
    }
    longnumber r;
    r.copy_value(*this);
    int32_t t = b.topbit();
    if (t == 0) return 0;
    for (int32_t i = 0; i <= t; ++i) {
        if (b.testbit(static_cast<uint32_t>(i))) static_cast<void>(acc.addnum(r, 1));
        r.shl1();
    }
    copy_value(acc);
    return t + 1;
}

// ---------------------------------------------------------------------------
// variants kept beside the main routines

int longnumber::lazy_reduce_step(const longnumber& m) {
    setsize();
    uint32_t n = len, ml = m.current_len();
    if (ml > 0 && ml < n) {
        uint32_t k = n - ml;
        // If m's top byte is not smaller, m shifted by the full difference could exceed this. With
        // lengths 5 and 3 and top bytes 16 and 32, k drops from 2 to 1.
        if (m.digits[ml - 1] >= digits[n - 1]) --k;
        if (k >= 1) return subtrnum_q(*this, m, k, 1);
    }
    return 1;
}

int longnumber::mult_bits_gaps(const longnumber& b) {
    // Read before the product, since b may be this same object.
    int32_t t = b.topbit();
    mult_bits(b);
    return t + 1;
}

namespace {
// this := this * b mod m by limbs, growing this when the result needs room.
void mulmod_plain(longnumber& x, const longnumber& b, const longnumber& m) {
    Val a(x), bv(b), mv(m);
    if (mv.n == 0) return;
    LimbBuf p(a.n + bv.n + 1), r(mv.n + 1);
    lnum::mul(p.get(), a.get(), a.n, bv.get(), bv.n);
    lnum::mod_limbs(r.get(), p.get(), a.n + bv.n, mv.get(), mv.n);
    uint32_t L = lnum::byte_len(r.get(), mv.n);
    // Only the reduced result has to fit, so x grows by its length and not by that of the
    // double-length product.
    if (x.capacity < L && !x.resize(m.current_len() + 4, 1)) return;
    lnum::put(x, r.get(), mv.n);
}
}  // namespace

int longnumber::mulmod_gaps(longnumber& b, const longnumber& m) {
    lonumodulo_qqq(m);
    if (compare(b, m) >= 0) b.lonumodulo_qqq(m);
    int32_t t = b.topbit();
    mulmod_plain(*this, b, m);
    return t + 1;
}

int longnumber::quadmodul_qq(const longnumber& m) {
    int r = lonumodulo_qqq(m);
    longnumber copy;
    copy.copy_value(*this);
    mulmod_gaps(copy, m);
    return r;
}

// Returns 0 when a factor is 0 or b is 1, the top bit of b on the bit-serial path, and the top bit
// plus 2 on the limb path. With b below m, 65535 gives 15 and 65536 gives 18.
int longnumber::multnum_qqq(longnumber& b, const longnumber& m, int prereduce) {
    if (prereduce) {
        mod_sparse(m);
        if (compare(b, m) >= 0) b.mod_sparse(m);
    }
    if (b.is_zero() || is_zero()) {
        clear();
        return 0;
    }
    int32_t t = b.topbit();
    if (t == 0) return 0;
    if (t < 16) return mulmod_bits(b, m, 1);
    mulmod_plain(*this, b, m);
    return t + 2;
}

int longnumber::quadmodul_qqqq(const longnumber& m, int prereduce) {
    int r = 0;
    if (prereduce) r = mod_sparse(m);
    longnumber copy;
    copy.copy_value(*this);
    multnum_qqq(copy, m, 0);
    return r;
}

int longnumber::mult_words(const longnumber& b) {
    setsize();
    uint32_t bl = b.current_len();
    // Rounds up to a multiple of 4 with at least 3 bytes above the longest possible product:
    // lengths 5 and 6 give 4 * (13 / 4) + 4 = 16.
    uint32_t n = 4 * ((len + bl + 2) / 4) + 4;
    if (capacity < n && !resize(n, 1)) {
        show_news(qv::tr("ERROR"));
        return -1;
    }
    Val a(*this), bv(b);
    LimbBuf p(a.n + bv.n + 1);
    lnum::mul(p.get(), a.get(), a.n, bv.get(), bv.n);
    uint32_t want = lnum::copy_cap(capacity, n);
    if (want != capacity && !resize(want, 0)) return -1;
    lnum::put(*this, p.get(), a.n + bv.n);
    return 0;
}
