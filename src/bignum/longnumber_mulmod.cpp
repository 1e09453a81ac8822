// Modular products: by 16-bit digit rows, by word columns (the curve code's
// inner loop) and by word rows for squares, and the multiply-and-add step.
//
// The column and row products form the full double-length product and reduce
// it once; the product buffer (a lent scratch or a temporary) has the
// capacity the callers rely on, and the result is copied into this with the
// usual copy rule, so capacities come out as the callers expect whatever the
// word size used inside.
#include "arith.h"
#include "messages.h"

#include <algorithm>
#include <cstring>

using lnum::LimbBuf;
using lnum::limb;
using lnum::Val;

namespace {

// Stores a reduced product r (rn limbs) as the result of a column or row
// product: the product buffer had capacity rcap; the scratch, when lent,
// holds the result as well.
int finish_product(longnumber& x, const limb* r, size_t rn, uint32_t rcap, longnumber* scratch,
                   uint32_t xcap) {
    uint32_t want = lnum::copy_cap(xcap, rcap);
    if (want != x.capacity && !x.resize(want, 0)) return -1;
    x.drop_sparse();
    lnum::put(x, r, rn);
    if (scratch) lnum::put(*scratch, r, rn);
    return 0;
}

// r := p mod m (p has pn limbs; r has room for pn limbs). Returns limbs of r.
size_t reduce_product(limb* r, limb* p, size_t pn, const longnumber& m) {
    uint32_t ml = m.current_len();
    if (ml == 0) {
        // No modulus to reduce by: the product stays as it is.
        show_news(qv::tr("Division by 0 in full_reduce"));
        for (size_t i = 0; i < pn; ++i) r[i] = p[i];
        return pn;
    }
    size_t mn = lnum::limbs_for_bytes(ml);
    if (mn <= 9) {
        limb mv[9];
        lnum::load(m, mv, ml);
        if (!lnum::mod_barrett(r, p, pn, mv, mn)) lnum::mod_limbs(r, p, pn, mv, mn);
        return mn;
    }
    LimbBuf mv(mn + 1);
    lnum::load(m, mv.get(), ml);
    lnum::mod_limbs(r, p, pn, mv.get(), mn);
    return mn;
}

// The product of two values of at most as many limbs as m, reduced by the
// fixed-size Barrett step: the common case of the curve arithmetic. False
// when the sizes do not fit it (the general route then runs).
// xcap is the capacity x has before the result is copied in (the column
// product grows its factor first; that growth is folded into the one resize
// the copy may need).
bool product_fixed(longnumber& x, const longnumber* b, const longnumber& m, uint32_t rcap,
                   longnumber* scratch, uint32_t xcap, int* result) {
    uint32_t ml = m.current_len();
    size_t mn = lnum::limbs_for_bytes(ml);
    uint32_t la = x.current_len(), lb = b ? b->current_len() : la;
    if (mn < 2 || mn > 9 || lnum::limbs_for_bytes(la) > mn || lnum::limbs_for_bytes(lb) > mn) return false;
    limb a[9], bb[9], mv[9], r[9];
    lnum::load_fixed<9>(x, a, la);
    if (b) lnum::load_fixed<9>(*b, bb, lb);
    lnum::load_fixed<9>(m, mv, ml);
    bool ok = lnum::mulmod_fixed(r, a, b ? bb : a, mv, mn);  // the same array: a square
    if (ok) *result = finish_product(x, r, mn, rcap, scratch, xcap);
    qv::secure_wipe(a, 9 * sizeof(limb));
    qv::secure_wipe(bb, 9 * sizeof(limb));
    qv::secure_wipe(r, 9 * sizeof(limb));
    return ok;
}

}  // namespace

int longnumber::mulmod_columns(const longnumber& b, const longnumber& m, longnumber* scratch) {
    setsize();
    uint32_t lb = b.current_len();
    if (lb == 0) {
        clear();
        return 0;
    }
    uint32_t lt = len;
    uint32_t n = ((lt + lb + 2) & ~3u) + 12;
    if (scratch) {
        // The scratch is overwritten with the result below; only its form goes now.
        scratch->drop_sparse();
        if (scratch->capacity < n && !scratch->resize(n, 1)) {
            show_news(qv::tr("ERROR"));
            return -1;
        }
    }
    int fixed_result;
    uint32_t grown = capacity < lt + 12 ? lt + 12 : capacity;
    if (product_fixed(*this, &b, m, scratch ? scratch->capacity : n, scratch, grown, &fixed_result))
        return fixed_result;
    if (capacity < lt + 12 && !resize(lt + 12, 1)) return -1;
    size_t an = lnum::limbs_for_bytes(lt), bn = lnum::limbs_for_bytes(lb);
    size_t rroom = std::max(an + bn, lnum::limbs_for_bytes(m.current_len())) + 1;
    LimbBuf work(2 * (an + bn) + 3 + rroom);
    limb* a = work.get();
    limb* bb = a + an + 1;
    limb* p = bb + bn + 1;
    limb* r = p + an + bn + 1;
    lnum::load(*this, a, lt);
    lnum::load(b, bb, lb);
    if (an >= bn)
        lnum::mul(p, a, an, bb, bn);
    else
        lnum::mul(p, bb, bn, a, an);
    size_t rn = reduce_product(r, p, an + bn, m);
    return finish_product(*this, r, rn, scratch ? scratch->capacity : n, scratch, capacity);
}

namespace {
int square_product(longnumber& x, const longnumber& m, longnumber* scratch) {
    x.setsize();
    uint32_t lt = x.len;
    uint32_t w = (2 * lt + 2) & ~3u;
    uint32_t n = (w > 8 ? w : 8) + 4;
    if (scratch) {
        if (scratch->capacity < n && !scratch->resize(n, 1)) {
            show_news(qv::tr("ERROR"));
            return -1;
        }
        scratch->drop_sparse();
    }
    int fixed_result;
    if (product_fixed(x, nullptr, m, scratch ? scratch->capacity : n, scratch, x.capacity, &fixed_result))
        return fixed_result;
    size_t an = lnum::limbs_for_bytes(lt);
    size_t rroom = std::max(2 * an, lnum::limbs_for_bytes(m.current_len())) + 1;
    LimbBuf work(3 * an + 2 + rroom);
    limb* a = work.get();
    limb* p = a + an + 1;
    limb* r = p + 2 * an + 1;
    lnum::load(x, a, lt);
    if (an <= 4)
        lnum::mul(p, a, an, a, an);  // short squares: the plain product is quicker
    else
        lnum::sqr(p, a, an);
    size_t rn = reduce_product(r, p, 2 * an, m);
    return finish_product(x, r, rn, scratch ? scratch->capacity : n, scratch, x.capacity);
}
}  // namespace

int longnumber::sqrmod_columns(const longnumber& m, longnumber* scratch) {
    return square_product(*this, m, scratch);
}

int longnumber::sqrmod_rows(const longnumber& m, longnumber* scratch) {
    return square_product(*this, m, scratch);
}

int longnumber::addnum_om(const longnumber& b, uint32_t offset, uint16_t digit, int check) {
    if (check == 1) {
        setsize();
        uint32_t need = offset + b.current_len() + (digit <= 1 ? 4u : 6u);
        if (capacity < need && !resize(need, 1)) {
            show_news(qv::tr("resize-error 1 in addnum_om"));
            return -1;
        }
    }
    if (digit == 0) return 0;
    Val y(b);
    if (!lnum::add_shifted(*this, y.get(), y.n, 8u * offset, digit)) {
        show_news(qv::tr("increment ERROR"));
        show_news(qv::tr("error2 in addnum_om"));
        return -1;
    }
    return 0;
}

int longnumber::dblmod(const longnumber& m) {
    setsize();
    Val y(*this, 1);
    lnum::LimbBuf t(y.n + 2);
    size_t tn = lnum::shl(t.get(), y.get(), y.n, 1);
    if (!lnum::put(*this, t.get(), tn)) {
        // No room above the value: widen the buffer first.
        if (!resize(lnum::byte_len(t.get(), tn) + 4, 1)) return 0;
        lnum::put(*this, t.get(), tn);
    }
    if (compare(*this, m) >= 0) full_reduce(m);
    return 1;
}

int longnumber::mulmod(longnumber& b, const longnumber& m, int prereduce) {
    if (prereduce == 1) {
        reduce_if_ge(m);
        if (compare(b, m) >= 0) b.reduce_if_ge(m);  // b is written only when it changes
    }
    uint32_t ml = m.current_len();
    if (b.is_zero() || is_zero()) {
        clear();
        return 0;
    }
    int32_t t = b.topbit();
    if (t == 0) return 0;
    if (t <= 47) return mulmod_bits(b, m, 1);
    // The accumulator of the digit rows starts with m.len + 6 bytes and is
    // widened for the first row when the unreduced multiplicand needs more.
    uint32_t qcap = ml + 6;
    uint32_t bl = b.current_len();
    unsigned d0 = b.digits[0] | (bl > 1 ? b.digits[1] << 8 : 0);
    if (d0 != 0) {
        uint32_t need = current_len() + (d0 == 1 ? 4u : 6u);
        if (qcap < need) qcap = need;
    }
    Val a(*this), bv(b);
    LimbBuf p(a.n + bv.n + 1), r(std::max(a.n + bv.n, lnum::limbs_for_bytes(ml)) + 1);
    lnum::mul(p.get(), a.get(), a.n, bv.get(), bv.n);
    size_t rn = reduce_product(r.get(), p.get(), a.n + bv.n, m);
    uint32_t want = lnum::copy_cap(capacity, qcap);
    if (want != capacity && !resize(want, 0)) return 0;
    drop_sparse();
    if (!lnum::put(*this, r.get(), rn)) return 0;
    return static_cast<int>((bl + 1) & ~1u);
}

int longnumber::quadmodul_qqq(const longnumber& m, int prereduce) {
    int r = prereduce == 1 ? mod_sparse(m) : 0;
    longnumber t(capacity);
    t.copy_value(*this);
    mulmod(t, m, prereduce);
    return r;
}
