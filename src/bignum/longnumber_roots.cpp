// The byte-wise twin of the modular power, the two copying powers, and the
// integer square root with its self-test.
#include "arith.h"
#include "messages.h"
#include "longnumber_extra.h"

#include <algorithm>

using lnum::LimbBuf;
using lnum::limb;
using lnum::Val;

int longnumber::powmod_bytes(const longnumber& e, const longnumber& m) {
    uint32_t ml = m.current_len();
    if (ml == 0) {
        show_news(qv::tr("div by 0 rejected"));
        return -1;
    }
    if (ml == 1 && m.digits[0] == 1) {
        clear();  // everything is 0 modulo 1
        return 0;
    }
    if (e.is_zero()) {
        set_int(1);
        return 0;
    }
    mod_bytes(m);
    // As powmod: the exponent is used whole, so the power is right for every
    // modulus, not only for primes.
    if (is_zero()) {
        set_zero();
        return 0;
    }
    longnumber acc(2 * m.capacity), base(2 * m.capacity);
    base.copy_value(*this);
    acc.set_int(1);
    int32_t t = e.topbit();
    for (int32_t i = 0; i <= t; ++i) {
        if (e.testbit(static_cast<uint32_t>(i))) {
            acc.mult_bytes(base);
            acc.mod_bytes(m);
        }
        if (i < t) base.sqrmod_bytes(m);
    }
    copy_value(acc);
    return 1;
}

namespace {

// A capacity that holds the value: a smaller one asked for would cut it.
uint32_t keeping(const longnumber& x, uint32_t size) { return std::max(size, x.current_len()); }

}  // namespace

int longnumber::powmod_to(longnumber& out, const longnumber& e, const longnumber& m, uint32_t size) const {
    if (&out == &e || &out == &m) {
        // out is also an operand: compute aside so that the operand is read whole.
        longnumber t;
        powmod_to(t, e, m, size);
        out.copy_all(t);
        return 1;
    }
    out.copy_value(*this);
    out.resize(keeping(out, size), 0);
    out.powmod_secret(e, m);
    return 1;
}

int powmod_from(longnumber& out, const longnumber& x, const longnumber& e, const longnumber& m, uint32_t size) {
    if (&out == &e || &out == &m) {
        longnumber t;
        powmod_from(t, x, e, m, size);
        out.copy_all(t);
        return 1;
    }
    out.copy_value(x);
    out.powmod_secret(e, m);
    out.resize(keeping(out, size), 0);
    return 1;
}

// ---------------------------------------------------------------------------
// integer square root

namespace {

// y := floor((x + floor(n / x)) / 2) for x > 0. All arrays have w limbs, the
// values below 2^(64(w - 1)).
void newton_step(limb* y, const limb* x, const limb* n, size_t w, limb* q, limb* r) {
    size_t xn = lnum::trim(x, w), nn = lnum::trim(n, w);
    for (size_t i = 0; i < w; ++i) q[i] = 0;
    if (lnum::cmp(n, nn, x, xn) >= 0) lnum::divmod(q, r, n, nn, x, xn);
    lnum::add(y, q, w - 1, x, w - 1);  // writes w limbs
    lnum::shr(y, y, w, 1);
}

}  // namespace

int longnumber::isqrt(const longnumber* estimate) {
    Val nv(*this);
    if (nv.n == 0) return 1;  // 0 = 0^2
    size_t w = nv.n + 2;
    LimbBuf n(w), x(w), y(w), q(w), r(w), sq(2 * w);
    for (size_t i = 0; i < w; ++i) n[i] = i < nv.n ? nv.get()[i] : 0;
    for (size_t i = 0; i < w; ++i) x[i] = 0;
    // Start from the estimate when it is usable, else from 2^ceil(bits / 2),
    // which is at least the root.
    bool have = false;
    if (estimate && !estimate->is_zero() && compare(*estimate, *this) <= 0) {
        Val ev(*estimate);
        for (size_t i = 0; i < ev.n; ++i) x[i] = ev.get()[i];
        have = true;
    }
    if (!have) {
        uint32_t half = (static_cast<uint32_t>(lnum::bit_len(nv.get(), nv.n)) + 1) / 2;
        x[half / 64] = limb(1) << (half % 64);
    }
    // One step from any positive start lands at or above the root; from
    // there the steps fall strictly until they reach it.
    newton_step(y.get(), x.get(), n.get(), w, q.get(), r.get());
    for (size_t i = 0; i < w; ++i) x[i] = y[i];
    while (true) {
        newton_step(y.get(), x.get(), n.get(), w, q.get(), r.get());
        if (lnum::cmp(y.get(), w, x.get(), w) >= 0) break;
        for (size_t i = 0; i < w; ++i) x[i] = y[i];
    }
    size_t xn = lnum::trim(x.get(), w);
    lnum::mul(sq.get(), x.get(), xn, x.get(), xn);
    bool square = lnum::cmp(sq.get(), 2 * xn, n.get(), w) == 0;
    lnum::put(*this, x.get(), xn);
    return square ? 1 : 0;
}

int isqrt_selftest(longnumber& x) {
    x.set_int(876543210);
    for (int i = 0; i < 5; ++i) {
        longnumber f;
        f.copy_value(x);
        x.mult_bits(f);
    }
    longnumber root;
    root.copy_value(x);
    longnumber f;
    f.copy_value(x);
    x.mult_bits(f);
    int ok = x.isqrt(nullptr);
    show_news(qv::tr(ok ? "trueroot found :-))  " : "trueroot not found :-(  "));
    show_news(qv::tr(longnumber::compare(x, root) == 0 ? "calculated correctly" : "falsely calculated !!"));
    return ok;
}
