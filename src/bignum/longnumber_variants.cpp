// Further forms of the products: the modular product by word rows, the
// signed-digit products whose accumulators are reduced lazily, the Karatsuba
// product, and the multiply-and-add and multiply-and-subtract steps at bit
// and byte offsets.
//
// Results and capacities follow the row and column products; the arithmetic
// runs on 64-bit limbs. Operands are only read, except that with prereduce 1
// a factor at or above the modulus is reduced in place.
#include "arith.h"
#include "messages.h"
#include "longnumber_extra.h"

#include <algorithm>

using lnum::LimbBuf;
using lnum::limb;
using lnum::u128;
using lnum::Val;

namespace {

bool refuse_zero_modulus(const longnumber& m) {
    if (m.current_len() != 0) return false;
    show_news(qv::tr("Division by 0 in full_reduce"));
    return true;
}

// r := (a * b) mod m; r has room for max(an + bn, mn) + 1 limbs. Returns r's limbs.
size_t mulmod_limbs(limb* r, const limb* a, size_t an, const limb* b, size_t bn, const limb* m, size_t mn) {
    LimbBuf p(an + bn + 1);
    lnum::mul(p.get(), a, an, b, bn);
    if (lnum::cmp(p.get(), an + bn, m, mn) < 0) {
        for (size_t i = 0; i < an + bn; ++i) r[i] = p[i];
        return an + bn;
    }
    lnum::mod_limbs(r, p.get(), an + bn, m, mn);
    return mn;
}

// x := x * b mod m (m nonzero), keeping x's capacity unless the result needs
// more, when x gets the modulus's length and four bytes.
int store_mulmod(longnumber& x, const longnumber& b, const longnumber& m) {
    Val a(x), bv(b), mv(m);
    LimbBuf r(std::max(a.n + bv.n, mv.n) + 1);
    size_t rn = mulmod_limbs(r.get(), a.get(), a.n, bv.get(), bv.n, mv.get(), mv.n);
    if (x.capacity < lnum::byte_len(r.get(), rn) && !x.resize(m.current_len() + 4, 1)) return -1;
    x.drop_sparse();
    lnum::put(x, r.get(), rn);
    return 0;
}

// The signed-digit products share their front: prereduction, a zero operand,
// a factor of 1, factors below 2^16, and the signed split of b. Returns true
// when the product is done (result in *result); otherwise plus and minus hold
// the split.
bool signed_front(longnumber& x, longnumber& b, const longnumber& m, int prereduce, const char* fail_text,
                  longnumber& plus, longnumber& minus, int* result) {
    if (refuse_zero_modulus(m)) {
        *result = -1;
        return true;
    }
    if (prereduce == 1) {
        x.reduce_if_ge(m);
        if (longnumber::compare(b, m) >= 0) b.reduce_if_ge(m);
    }
    *result = 0;
    if (b.is_zero() || x.is_zero()) {
        x.clear();
        return true;
    }
    int32_t t = b.topbit();
    if (t == 0) return true;
    if (t < 16) {
        longnumber small;  // mulmod_bits reduces its factor: hand it a copy
        small.copy_value(b);
        *result = x.mulmod_bits(small, m, 1);
        return true;
    }
    longnumber split;
    split.copy_value(b);
    if (split.split_signed(plus, minus) != 0 || (plus.is_zero() && minus.is_zero())) {
        show_timed_message(qv::tr(fail_text), 10);
        *result = -1;
        return true;
    }
    return false;
}

// ---- Karatsuba on limbs ---------------------------------------------------

// Below 64 bytes the plain product. (At least 4 limbs: the middle product of
// the halves must be shorter than the operands.)
constexpr size_t kKaratsubaLeaf = 8;

// r[off..rn) += v[0..vn); the sum fits r.
void add_into(limb* r, size_t rn, size_t off, const limb* v, size_t vn) {
    limb carry = 0;
    size_t i = 0;
    for (; i < vn && off + i < rn; ++i) {
        u128 t = (u128)r[off + i] + v[i] + carry;
        r[off + i] = (limb)t;
        carry = (limb)(t >> 64);
    }
    for (size_t k = off + i; carry && k < rn; ++k) carry = ++r[k] == 0;
}

// r[0..na+nb) := a * b, splitting both at the same limb while both are long.
void karatsuba(limb* r, const limb* a, size_t na, const limb* b, size_t nb) {
    size_t rn = na + nb;
    na = lnum::trim(a, na);
    nb = lnum::trim(b, nb);
    if (na < kKaratsubaLeaf || nb < kKaratsubaLeaf) {
        for (size_t i = 0; i < rn; ++i) r[i] = 0;
        if (na && nb) lnum::mul(r, a, na, b, nb);
        return;
    }
    for (size_t i = 0; i < rn; ++i) r[i] = 0;
    size_t h = std::max(na, nb) / 2;
    if (na <= h || nb <= h) {
        // One operand lies wholly below the split: a * b = a * lo + (a * hi) B^h.
        const limb* lng = na > nb ? a : b;
        size_t nl = std::max(na, nb);
        const limb* sh = na > nb ? b : a;
        size_t ns = std::min(na, nb);
        LimbBuf t(ns + nl);
        karatsuba(t.get(), sh, ns, lng, h);
        add_into(r, rn, 0, t.get(), ns + h);
        karatsuba(t.get(), sh, ns, lng + h, nl - h);
        add_into(r, rn, h, t.get(), ns + nl - h);
        return;
    }
    size_t a1n = na - h, b1n = nb - h;
    size_t san = std::max(h, a1n) + 1, sbn = std::max(h, b1n) + 1;
    LimbBuf z0(2 * h), z2(a1n + b1n), sa(san), sb(sbn), z1(san + sbn);
    karatsuba(z0.get(), a, h, b, h);
    karatsuba(z2.get(), a + h, a1n, b + h, b1n);
    lnum::add(sa.get(), a, h, a + h, a1n);
    lnum::add(sb.get(), b, h, b + h, b1n);
    karatsuba(z1.get(), sa.get(), san, sb.get(), sbn);
    lnum::sub(z1.get(), z1.get(), san + sbn, z0.get(), 2 * h);
    lnum::sub(z1.get(), z1.get(), san + sbn, z2.get(), a1n + b1n);
    add_into(r, rn, 0, z0.get(), 2 * h);
    add_into(r, rn, h, z1.get(), san + sbn);
    add_into(r, rn, 2 * h, z2.get(), a1n + b1n);
}

}  // namespace

int longnumber::mulmod_rows(const longnumber& b, const longnumber& m, longnumber* scratch) {
    if (refuse_zero_modulus(m)) return -1;
    setsize();
    uint32_t lb = b.current_len();
    uint32_t n = ((len + lb + 2) & ~3u) + 4;
    Val a(*this), bv(b), mv(m);
    LimbBuf r(std::max(a.n + bv.n, mv.n) + 1);
    size_t rn = mulmod_limbs(r.get(), a.get(), a.n, bv.get(), bv.n, mv.get(), mv.n);
    if (scratch) {
        scratch->clear();
        if (scratch->capacity < n && !scratch->resize(n, 1)) {
            show_news(qv::tr("ERROR"));
            return -1;
        }
    }
    // The result arrives as a copy of the product buffer.
    uint32_t want = lnum::copy_cap(capacity, scratch ? scratch->capacity : n);
    if (want != capacity && !resize(want, 0)) return -1;
    drop_sparse();
    lnum::put(*this, r.get(), rn);
    if (scratch) lnum::put(*scratch, r.get(), rn);
    return 0;
}

int longnumber::lazy_reduce(longnumber& b, const longnumber& m, int prereduce) {
    longnumber plus, minus;
    int result;
    if (signed_front(*this, b, m, prereduce, "Error in multnum_qqqq()", plus, minus, &result)) return result;
    // One accumulator step per signed binary digit up to the top one.
    int32_t f = std::max(plus.topbit(), minus.topbit());
    if (store_mulmod(*this, b, m) != 0) {
        show_timed_message(qv::tr("error in lazy_reduce(1)"), 3);
        return -1;
    }
    return f + 1;
}

int longnumber::multnum_qqq_f(longnumber& b, const longnumber& m, int prereduce) {
    longnumber plus, minus;
    int result;
    if (signed_front(*this, b, m, prereduce, "Error in multnum_qqq_f()", plus, minus, &result)) return result;
    // One row per 16-bit signed digit: the final even byte position.
    uint32_t longer = std::max(plus.current_len(), minus.current_len());
    if (store_mulmod(*this, b, m) != 0) return -1;
    return static_cast<int>((longer + 1) & ~1u);
}

int longnumber::mult_karatsuba(const longnumber& b, uint32_t threshold) {
    setsize();
    uint32_t lb = b.current_len();
    if (lb < threshold || len < threshold) return mult_columns(b);
    if (capacity < len + 4 && !resize(len + 4, 1)) {
        show_news(qv::tr("ERROR"));
        return -1;
    }
    uint32_t n = ((len + lb + 2) & ~3u) + 4;
    if (capacity < n && !resize(n, 1)) {
        show_news(qv::tr("ERROR"));
        return -1;
    }
    Val a(*this), bv(b);
    LimbBuf p(a.n + bv.n + 1);
    // The parts are split again down to 64 bytes, whatever the first threshold.
    karatsuba(p.get(), a.get(), a.n, bv.get(), bv.n);
    drop_sparse();
    lnum::put(*this, p.get(), a.n + bv.n);
    return 0;
}

int longnumber::addnum_om_bit(const longnumber& b, uint32_t bitoffset, uint16_t digit, int check) {
    if (check == 1) {
        setsize();
        uint32_t need = bitoffset / 8 + b.current_len() + (digit <= 1 ? 4u : 6u);
        if (capacity < need && !resize(need, 1)) {
            show_news(qv::tr("resize-error 1 in addnum_om"));
            return -1;
        }
    }
    if (digit == 0) return 0;
    Val y(b);
    if (!lnum::add_shifted(*this, y.get(), y.n, bitoffset, digit)) {
        show_news(qv::tr("increment ERROR"));
        show_news(qv::tr("error2 in addnum_om_bit"));
        return -1;
    }
    return 0;
}

int longnumber::subtrnum_om_q(const longnumber& b, uint32_t offset, uint16_t digit, int check) {
    if (digit == 0) return 1;
    if (check == 1) {
        int64_t room = (int64_t)topbit() - 8 * (int64_t)offset - (int64_t)b.topbit() - 16;
        if (room < 0) {
            show_timed_message(qv::tr("error in subtrnum_om"), 1);
            return -1;
        }
    }
    // The subtrahend digit * b * 256^offset, compared before anything is written.
    Val x(*this), y(b);
    size_t sn = y.n + offset / 8 + 3;
    LimbBuf s(sn);
    size_t k = lnum::mul_small(s.get(), y.get(), y.n, digit);
    k = lnum::shl(s.get(), s.get(), k, 8u * offset);
    k = lnum::trim(s.get(), k);
    if (k == 0) return 0;
    if (lnum::cmp(x.get(), x.n, s.get(), k) < 0) {
        show_news(qv::tr("decrpos failed!"));
        show_news(qv::tr("error1 in addnum_om"));
        return -1;
    }
    lnum::sub(x.get(), x.get(), x.n, s.get(), k);
    lnum::put(*this, x.get(), x.n);
    return 0;
}
