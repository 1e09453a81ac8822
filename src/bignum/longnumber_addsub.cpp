// Plain sums and differences, also at byte and bit offsets and times a 16-bit
// factor, and the sparse form of lean moduli with its twins of the
// subtraction routines.
#include "limbs.h"
#include "messages.h"
#include "arith.h"

#include <cstring>

using lnum::LimbBuf;
using lnum::limb;

namespace lnum {

// Only the first n limbs are set; the spare ones hold nothing defined. The additional limb gives
// even a value of zero, with no limbs of its own, an array to point to.
Val::Val(const longnumber& x, size_t extra) : bytes(x.current_len()), buf(limbs_for_bytes(bytes) + extra + 1) {
    n = load(x, buf.get(), bytes);
}

add_result add_plain(longnumber& a, const longnumber& b) {
    uint32_t L = a.current_len();
    // Room is made for a's own length only, so a longer b can still overflow. The resize comes
    // before the operands are loaded.
    if (a.capacity < L + 4) {
        if (!a.resize(L + 4, 1)) {
            show_news(qv::tr("resize-error 1 in addnum"));
            return add_result::failed;
        }
    }
    Val x(a, 1), y(b, 1);
    LimbBuf r((x.n > y.n ? x.n : y.n) + 2);
    size_t rn = add(r.get(), x.get(), x.n, y.get(), y.n);
    // put writes nothing when the sum does not fit, so the low bytes are stored separately. With a
    // = 1 in 8 bytes and b = 2^64 - 1, a becomes 0 and the call fails.
    if (!put(a, r.get(), rn)) {
        show_news(qv::tr("overflow in add\n care for carry!"));
        put_truncated(a, r.get(), rn);
        a.size_valid = 0;
        return add_result::failed;
    }
    return add_result::done;
}

// Value of one part of a sparse form: the sum of value * 256^position.
size_t sparse_part_value(const unsigned char* part, limb* out, size_t room) {
    for (size_t i = 0; i < room; ++i) out[i] = 0;
    if (!part) return 0;
    unsigned k = part[0];
    for (unsigned i = 0; i < k; ++i) {
        // Position 10 with value 3 lands in limb 1 as 3 shifted left by 16 bits, because 10 = 8 +
        // 2.
        unsigned pos = part[1 + 2 * i], val = part[2 + 2 * i];
        size_t w = pos / 8;
        if (w >= room) continue;
        // The pairs are added, not just placed, so a repeated position still gives the right sum.
        // The carry is 0 or 1, and a limb that becomes 0 after taking it passes it on.
        lnum::u128 t = (lnum::u128)out[w] + ((limb)val << (8 * (pos % 8)));
        out[w] = (limb)t;
        limb carry = (limb)(t >> 64);
        for (size_t j = w + 1; carry && j < room; ++j) {
            out[j] += carry;
            carry = out[j] == 0;
        }
    }
    return trim(out, room);
}

// Computes x + v * factor * 2^bitoff without growing x, so the caller must provide the capacity.
// On overflow x keeps the sum modulo 256^capacity and the result is 0.
int add_shifted(longnumber& x, const limb* v, size_t vn, uint32_t bitoff, limb factor) {
    vn = trim(v, vn);
    uint32_t L = x.current_len();
    size_t xn = limbs_for_bytes(L);
    // mul_small writes vn + 1 limbs and the shift adds bitoff / 64 + 1 more, which leaves one limb
    // spare.
    size_t sn = vn + bitoff / 64 + 3;
    size_t rn = (xn > sn ? xn : sn) + 2;
    LimbBuf s(sn), r(rn);
    size_t k = mul_small(s.get(), v, vn, factor);
    k = shl(s.get(), s.get(), k, bitoff);
    LimbBuf xb(xn + 1);
    load(x, xb.get(), L);
    size_t outn = add(r.get(), xb.get(), xn, s.get(), k);
    if (!put(x, r.get(), outn)) {
        put_truncated(x, r.get(), outn);
        return 0;
    }
    return 1;
}

// Computes x - v * factor * 2^bitoff, the counterpart of add_shifted. A zero subtrahend returns 1
// without touching x.
int sub_shifted(longnumber& x, const limb* v, size_t vn, uint32_t bitoff, limb factor) {
    vn = trim(v, vn);
    uint32_t L = x.current_len();
    size_t xn = limbs_for_bytes(L);
    size_t sn = vn + bitoff / 64 + 3;
    LimbBuf s(sn);
    size_t k = mul_small(s.get(), v, vn, factor);
    k = shl(s.get(), s.get(), k, bitoff);
    k = trim(s.get(), k);
    if (k == 0) return 1;
    size_t rn = (xn > k ? xn : k) + 1;
    LimbBuf r(rn);
    load(x, r.get(), L);
    // load fills just the limbs of x. The rest must be zero, since the subtraction runs over all
    // rn limbs and a borrow may pass through them.
    for (size_t i = xn; i < rn; ++i) r[i] = 0;
    limb borrow = sub(r.get(), r.get(), rn, s.get(), k);
    if (borrow) {
        // The subtrahend was larger: the value wraps within the buffer.
        put_truncated(x, r.get(), rn);
        return 0;
    }
    // The difference is no larger than the old value of x, so it fits the capacity and the result
    // of put needs no test.
    put(x, r.get(), rn);
    return 1;
}

}  // namespace lnum

using lnum::Val;

// ---------------------------------------------------------------------------
// addition

add_result longnumber::addnum(const longnumber& b, int order) {
    // A sparse b takes its own path, and order has no effect there.
    if (b.has_sparse) return add_rare(b);
    if (order == 1) {
        setsize();
        // The sum is made on a copy of b when b is larger, so that add_plain measures its room by
        // the longer operand. The value is copied back even after an overflow, together with the
        // failure result.
        if (compare(*this, b) < 0) {
            longnumber copy;
            if (!copy.copy_value(b)) return add_result::failed;
            add_result r = copy.addnum(*this, 0);
            copy_value(copy);
            return r;
        }
    }
    return lnum::add_plain(*this, b);
}

int longnumber::increment() { return incrpos(0); }

// ---------------------------------------------------------------------------
// subtraction

int longnumber::subtrnum(const longnumber& b, int32_t lowbit) {
    (void)lowbit;  // b is zero below it; the subtraction needs no hint
    // Comparing first means a too small number is refused with its value unchanged, and the
    // subtraction below cannot borrow.
    int c = compare(*this, b);
    if (c < 0) {
        show_news(qv::tr("wrong call on subtrnum"));
        return 0;
    }
    if (c == 0) {
        clear();
        return 1;
    }
    setsize();
    // This gives between 2 and 5 bytes above len: a length of 8 asks for 13, and so does a length
    // of 11.
    uint32_t room = 4 * (len / 4) + 5;
    if (capacity < room && !resize(room, 1)) return 0;
    Val y(b);
    if (!lnum::sub_shifted(*this, y.get(), y.n, 0, 1)) {
        show_news(qv::tr("error in Punchthrough!"));
        show_news(qv::tr("Alert!! \n error in punchcarry \n should never see this error!"));
        return 0;
    }
    return 1;
}

int subtrnum_q(longnumber& a, const longnumber& b, uint32_t start, int recompute) {
    (void)recompute;  // sizes are always taken current
    if (b.has_sparse) return a.subtr_rare(b, start);
    if (b.current_len() == 0) return 1;
    Val y(b);
    // The byte offset becomes a bit offset in 32 bits, so start must stay below 2^29. After a
    // borrow a holds the wrapped difference.
    if (!lnum::sub_shifted(a, y.get(), y.n, 8u * start, 1)) {
        show_timed_message(qv::tr("error in subtrnum_q"), 1);
        a.size_valid = 0;
        return 0;
    }
    return 1;
}

int longnumber::subtrnum_q_b(const longnumber& b, uint32_t bitoff, int recompute) {
    if (b.current_len() == 0) return 1;
    if (b.has_sparse) return subtr_rare_b(b, bitoff);
    // Whole-byte offsets go through subtrnum_q and give the same value; just the failure messages
    // differ.
    if (bitoff % 8 == 0) return subtrnum_q(*this, b, bitoff / 8, recompute);
    Val y(b);
    if (!lnum::sub_shifted(*this, y.get(), y.n, bitoff, 1)) {
        show_news(qv::tr("error in subtrnum_q_b"));
        size_valid = 0;
        return 0;
    }
    return 1;
}

namespace {

// The check of subtrnum_om and of its sparse twin, by the top bits alone:
// whether b * 2^bitoff may be at most x. Says so when it cannot.
bool shifted_may_fit(longnumber& x, const longnumber& b, uint32_t bitoff) {
    x.setsize();
    // The test is necessary but not sufficient: 8 and 15 both have top bit 3, so 15 passes against
    // 8 at offset 0. It also ignores the factor. The borrow in sub_shifted catches what slips
    // through. The 64-bit arithmetic keeps a large offset from wrapping.
    if ((int64_t)x.topbit() - (int64_t)bitoff - (int64_t)b.topbit() >= 0) return true;
    show_timed_message(qv::tr("error in subtrnum_om"), 1);
    return false;
}

}  // namespace

// Subtracts b * factor * 2^bitoff. A failed check leaves the value as it was, whereas a borrow
// found later leaves it wrapped.
int longnumber::subtrnum_om(const longnumber& b, uint32_t bitoff, uint16_t factor, int check) {
    if (b.has_sparse) return subtr_om_bit(b, bitoff, factor, check);
    if (factor == 0) return 1;
    if (check == 1 && !shifted_may_fit(*this, b, bitoff)) return 0;
    Val y(b);
    if (!lnum::sub_shifted(*this, y.get(), y.n, bitoff, factor)) {
        show_news(qv::tr("decrpos failed!"));
        show_news(qv::tr("error1 in subtrnum_om"));
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// the sparse form

namespace {

// Positions are single bytes, so they reach limb 31 at most; 34 limbs leave room for carries. A
// null part counts as zero, so a number without the sparse form yields two zeros.
struct SparseParts {
    LimbBuf p{34}, n{34};
    size_t pn = 0, nn = 0;
    explicit SparseParts(const longnumber& b) {
        pn = lnum::sparse_part_value(b.sparse_plus, p.get(), p.size());
        nn = lnum::sparse_part_value(b.sparse_minus, n.get(), n.size());
    }
};

}  // namespace

// Rewrites the value as plus - minus by replacing runs of 0xff: a run over bytes i to j - 1 equals
// 256^j - 256^i. The bytes ff ff ff 01 become 00 00 00 02 in plus and 1 in minus. The count
// returned omits the first byte of each run, here giving 2; 0 can mean no run or a failure.
uint32_t longnumber::split_runs(longnumber& plus, longnumber& minus) {
    setsize();
    if (len + 3 > capacity && !resize(len + 3, 0)) return 0;
    minus.clear();
    if (!plus.copy_value(*this) || !plus.resize(capacity + 1, 0) || !minus.resize(capacity + 1, 0)) {
        plus.clear();
        return 0;
    }
    if (len < 3) return 0;
    auto byte = [&](uint32_t k) -> unsigned { return k < len ? digits[k] : 0u; };
    uint32_t count = 0;
    uint32_t i = 0;
    while (i + 1 < len) {
        // A pair followed by zero stays, since replacing it would trade two nonzero bytes for two
        // others. With a nonzero byte above, the carry merges into that byte and one entry is
        // saved.
        if (byte(i) == 0xff && byte(i + 1) == 0xff && byte(i + 2) != 0) {
            minus.incrpos(static_cast<int32_t>(i));
            plus.digits[i] = 0;
            uint32_t j = i + 1;
            while (j < len && digits[j] == 0xff) {
                plus.digits[j] = 0;
                ++count;
                ++j;
            }
            // The run was zeroed directly in the buffer, so the cached size must be marked stale
            // before incrpos works on plus.
            plus.size_valid = 0;
            // A run that reaches the top carries into byte len, which is why plus was given more
            // capacity than the value needs.
            if (j >= len) {
                plus.incrpos(static_cast<int32_t>(len));
                break;
            }
            plus.incrpos(static_cast<int32_t>(j));
            // Byte j is not 0xff, so it takes the carry without overflowing and cannot begin
            // another run.
            i = j + 1;
            continue;
        }
        ++i;
    }
    plus.setsize(1);
    minus.setsize(1);
    return count;
}

int longnumber::make_sparse() {
    setsize();
    // Positions are stored in one byte, and a carry may use position len itself, so the length is
    // bounded. An existing form is returned as it stands, without comparison to the digits.
    if (len < 5 || len > 253) return 0;
    if (has_sparse) return 1;
    longnumber plus, minus;
    split_runs(plus, minus);
    if (plus.capacity <= len) return 0;  // no room was had for the form
    auto nonzero = [](const longnumber& x) {
        uint32_t c = 0;
        for (uint32_t i = 0; i < x.capacity; ++i) c += x.digits[i] != 0;
        return c;
    };
    uint32_t a = nonzero(plus), b = nonzero(minus);
    // The 32 bytes 2f fc ff ff fe followed by 27 of ff give four entries in plus and two in minus,
    // well within the limit of 16.
    if (a + b > len / 2) return 0;
    auto build = [](const longnumber& x, uint32_t count) {
        auto* part = static_cast<unsigned char*>(std::malloc(2 * count + 1));
        if (!part) return part;
        part[0] = static_cast<unsigned char>(count);
        uint32_t k = 0;
        for (uint32_t i = 0; i < x.capacity && k < count; ++i) {
            if (x.digits[i]) {
                part[1 + 2 * k] = static_cast<unsigned char>(i);
                part[2 + 2 * k] = x.digits[i];
                ++k;
            }
        }
        return part;
    };
    sparse_plus = build(plus, a);
    sparse_minus = build(minus, b);
    // Both parts or neither are kept; freeing a null pointer does nothing. has_sparse is set after
    // both exist.
    if (!sparse_plus || !sparse_minus) {
        std::free(sparse_plus);
        std::free(sparse_minus);
        sparse_plus = sparse_minus = nullptr;
        return 0;
    }
    has_sparse = 1;
    return 1;
}

add_result longnumber::add_rare(const longnumber& b) {
    uint32_t bl = b.current_len();
    if (bl + 2 >= capacity && !resize(bl + 3, 1)) return add_result::failed;
    SparseParts s(b);
    // Plus is added before minus is taken away, so the intermediate value never falls below zero
    // for a valid form. Plus can be one byte longer than b.
    if (!lnum::add_shifted(*this, s.p.get(), s.pn, 0, 1)) {
        show_news(qv::tr("increment ERROR"));
        show_news(qv::tr("error in addrare1"));
        return add_result::failed;
    }
    if (!lnum::sub_shifted(*this, s.n.get(), s.nn, 0, 1)) {
        show_news(qv::tr("decrementERROR"));
        show_news(qv::tr("error in addrare2"));
        return add_result::failed;
    }
    return add_result::done;
}

// Subtracting plus - minus means adding minus first. With b = 2^32 - 1 held as 2^32 and 1, and
// this equal to b, the steps give 2^32 and then 0; the other order would borrow. The buffer needs
// room for the intermediate sum, and a failure does not restore the old value.
int longnumber::subtr_rare(const longnumber& b, uint32_t byteoff) {
    SparseParts s(b);
    if (!lnum::add_shifted(*this, s.n.get(), s.nn, 8u * byteoff, 1)) {
        show_news(qv::tr("increment ERROR"));
        show_news(qv::tr("error in subtr_rare2"));
        return 0;
    }
    if (!lnum::sub_shifted(*this, s.p.get(), s.pn, 8u * byteoff, 1)) {
        show_news(qv::tr("decrementERROR"));
        show_news(qv::tr("error in subtr_rare3"));
        return 0;
    }
    return 1;
}

int longnumber::subtr_rare_b(const longnumber& b, uint32_t bitoff) {
    if (bitoff % 8 == 0) return subtr_rare(b, bitoff / 8);
    SparseParts s(b);
    if (!lnum::add_shifted(*this, s.n.get(), s.nn, bitoff, 1)) {
        show_news(qv::tr("increment ERROR"));
        show_news(qv::tr("error in subtr_rare_b2"));
        return 0;
    }
    if (!lnum::sub_shifted(*this, s.p.get(), s.pn, bitoff, 1)) {
        show_news(qv::tr("decrementERROR"));
        show_news(qv::tr("error in subtr_rare_b3"));
        return 0;
    }
    return 1;
}

// The factor multiplies both parts, so the net change is factor * (plus - minus) * 2^bitoff. The
// intermediate sum grows with the factor and must still fit the capacity.
int longnumber::subtr_om_bit(const longnumber& b, uint32_t bitoff, uint16_t factor, int check) {
    if (factor == 0) return 1;
    if (check == 1 && !shifted_may_fit(*this, b, bitoff)) return 0;
    SparseParts s(b);
    if (!lnum::add_shifted(*this, s.n.get(), s.nn, bitoff, factor)) {
        show_news(qv::tr("increment ERROR"));
        show_news(qv::tr("error in subtr_om_bit rare2"));
        return 0;
    }
    if (!lnum::sub_shifted(*this, s.p.get(), s.pn, bitoff, factor)) {
        show_news(qv::tr("decrpos failed!"));
        show_news(qv::tr("error in subtr_om_bit_rare3"));
        return 0;
    }
    return 1;
}

int longnumber::check_sparse() const {
    if (!has_sparse) return 1;
    SparseParts s(*this);
    LimbBuf d(s.p.size());
    // sub assumes its first operand is not the smaller, so the order of the parts is settled
    // before the difference is formed and compared with the digits.
    bool ok = lnum::cmp(s.p.get(), s.pn, s.n.get(), s.nn) >= 0;
    size_t dn = 0;
    if (ok) {
        lnum::sub(d.get(), s.p.get(), s.p.size(), s.n.get(), s.nn);
        dn = lnum::trim(d.get(), s.p.size());
        Val x(*this);
        ok = lnum::cmp(d.get(), dn, x.get(), x.n) == 0;
    }
    if (!ok) {
        show_news(qv::tr("inconsistent number in add_rare!"));
        return 0;
    }
    return 1;
}

// Subtracts m at most once, so the result is a full remainder only for values below 2m: with m =
// 7, 13 gives 6 but 15 gives 8. A value already below m returns 0 unchanged, the same number as a
// failure.
int longnumber::cheapmod(const longnumber& m) {
    if (m.current_len() == 0) {
        show_news(qv::tr("Division by 0 in cheapmod"));
        return 0;
    }
    int c = compare(*this, m);
    if (c == 0) {
        clear();
        return 1;
    }
    if (c < 0) return 0;
    int ok = m.has_sparse ? subtr_rare(m, 0) : subtrnum_q(*this, m, 0, 1);
    if (!ok) {
        show_news(qv::tr("cheapmod_alarm!"));
        return 0;
    }
    setsize();
    return 1;
}

int longnumber::mod_sparse(const longnumber& m) {
    int trivial = 0;
    // When trivial_remainder settles the case, its answer is passed on and no reduction runs.
    if (lnum::trivial_remainder(*this, m, m.topbit(), trivial)) return trivial;
    lnum::reduce_in_place(*this, m);
    return 1;
}
