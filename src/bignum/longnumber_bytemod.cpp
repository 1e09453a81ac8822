// A second family of modular routines: the remainder by byte quotient
// estimates and the sum, difference, square and power built on it, and the
// power that computes every step twice (with the bit-serial products as
// well) and reports any disagreement.
//
// The remainders keep the capacity of the number they reduce; the sums grow
// it as the byte-wise addition does. A zero modulus is refused with a
// message everywhere, so nothing divides by zero or subtracts forever.
#include "arith.h"
#include "files.h"
#include "longnumber_extra.h"
#include "messages.h"

#include <wx/translation.h>

#include <cstring>
#include <string>

using lnum::LimbBuf;
using lnum::limb;
using lnum::Val;

namespace {

bool refuse_zero_modulus(const longnumber& m) {
    if (m.current_len() != 0) return false;
    show_news(qv::tr("div by 0 rejected"));
    return true;
}

// this := this mod m for m nonzero: 1 reduced (this = m gives 0), 0 when this < m.
int remainder(longnumber& x, const longnumber& m) {
    int c = longnumber::compare(x, m);
    if (c < 0) return 0;
    if (c == 0) {
        x.clear();
        return 1;
    }
    lnum::reduce_in_place(x, m);
    return 1;
}

// The byte-wise sum with the growth rules of addnum_bytes; b's sparse form is
// used only when `sparse` is set.
int add_bytes(longnumber& x, const longnumber& b, bool sparse) {
    x.setsize();
    if (x.capacity == x.len && !x.resize(x.len + 2, 0)) {
        show_news(qv::tr("resize-error 1 in addnum"));
        return -1;
    }
    uint32_t bl = b.current_len();
    if (bl >= x.capacity && !x.resize(bl + 2, 0)) {
        show_news(qv::tr("resize-error 2in addnum"));
        return -1;
    }
    if (sparse && b.has_sparse) return x.add_rare(b) == add_result::done ? 0 : -1;
    Val a(x, 1), y(b, 1);
    LimbBuf r((a.n > y.n ? a.n : y.n) + 2);
    size_t rn = lnum::add(r.get(), a.get(), a.n, y.get(), y.n);
    if (!lnum::put(x, r.get(), rn)) {
        show_news(qv::tr("overflow in add\n care for carry!"));
        lnum::put_truncated(x, r.get(), rn);
        return 1;
    }
    return 0;
}


}  // namespace

int longnumber::mod_bytes(const longnumber& m) {
    if (refuse_zero_modulus(m)) return -1;
    return remainder(*this, m);
}

int longnumber::mod_bytes_bits(const longnumber& m) {
    if (refuse_zero_modulus(m)) return -1;
    return remainder(*this, m);
}

int longnumber::addnum_bytes(const longnumber& b) { return add_bytes(*this, b, true); }

int longnumber::addmod_bytes(longnumber& b, const longnumber& m) {
    if (refuse_zero_modulus(m)) return -1;
    remainder(*this, m);
    if (compare(b, m) >= 0) remainder(b, m);
    int r = add_bytes(*this, b, false);
    if (r == -1) return -1;
    remainder(*this, m);
    return r;
}

int longnumber::submod_bytes(const longnumber& b, const longnumber& m) {
    if (refuse_zero_modulus(m)) return 0;
    remainder(*this, m);
    longnumber t;
    if (!t.copy_value(b)) return 0;
    remainder(t, m);
    int c = compare(*this, t);
    if (c == 0) {
        clear();
        return 1;
    }
    if (c < 0 && add_bytes(*this, m, true) != 0) return 0;
    Val y(t);
    if (!lnum::sub_shifted(*this, y.get(), y.n, 0, 1)) {
        show_news(qv::tr("ERROR c"));
        return 0;
    }
    return 1;
}

int longnumber::sqrmod_bytes(const longnumber& m) {
    if (refuse_zero_modulus(m)) return -1;
    int r1 = remainder(*this, m);
    longnumber copy;
    copy.copy_value(*this);
    if (mult_bytes(copy) != 0) {
        show_news(qv::tr("Error1 in quadmodul"));
        return -1;
    }
    return r1 + remainder(*this, m);
}

// ---------------------------------------------------------------------------
// the twice-computed power

void powmod_twice_mismatch(bool square) {
    show_news(square ? qv::tr("The two computations of a modular square disagree.\nerror found")
                     : qv::tr("The two computations of a modular product disagree.\nerror found"));
}

int longnumber::powmod_twice(const longnumber& e, const longnumber& m) {
    if (e.is_zero()) {
        set_int(1);
        return 0;
    }
    if (refuse_zero_modulus(m)) return -1;
    lonumodulo_qqq(m);
    // The exponent is used whole: reducing it modulo m - 1 is right only for a
    // prime modulus, and the power must be right for every modulus.
    if (is_zero()) {
        set_zero();
        return 0;
    }
    longnumber base1, base2, acc1, acc2;
    base1.copy_value(*this);
    base2.copy_value(*this);
    acc1.set_int(1);
    acc2.set_int(1);
    int32_t t = e.topbit();
    for (int32_t i = 0; i <= t; ++i) {
        if (e.testbit(static_cast<uint32_t>(i))) {
            acc1.mulmod_bits(base1, m, 1);
            acc2.mult_bytes(base2);
            acc2.mod_bytes(m);
            if (compare(acc1, acc2) != 0) {
                powmod_twice_mismatch(false);
                acc2.copy_value(acc1);  // go on with the bit-serial value
            }
        }
        if (i == t) break;  // the square after the top bit is never used
        base1.quadmodul(m, 1);
        base2.sqrmod_bytes(m);
        if (compare(base1, base2) != 0) {
            powmod_twice_mismatch(true);
            base2.copy_value(base1);
        }
    }
    copy_value(acc1);
    return 1;
}
