// Division with remainder, the modular inverse, modular powers and square
// roots, random long numbers and the primality tests.
#include "arith.h"
#include "messages.h"
#include "mont_field.h"

#include <sys/random.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

using lnum::LimbBuf;
using lnum::limb;
using lnum::Val;

// ---------------------------------------------------------------------------
// division

int divnum_qqq_e(longnumber& a, const longnumber& b, longnumber& r) {
    r.clear();
    int32_t bt = b.topbit();
    if (bt == -1) {
        show_timed_message(qv::tr("ERROR!\ndivision by zero in divnum_qqq_e"), 1);
        return -1;
    }
    if (bt == 0) return 1;
    int c = longnumber::compare(a, b);
    if (c < 0) {
        r.copy_value(a);
        a.clear();
        return 0;
    }
    if (c == 0) {
        a.set_int(1);
        return 1;
    }
    uint32_t al = a.current_len();
    if (r.capacity < al + 2 && !r.resize(al + 2, 1)) return -1;
    Val av(a), bv(b);
    LimbBuf q(av.n - bv.n + 2), rem(bv.n + 1);
    lnum::divmod(q.get(), rem.get(), av.get(), av.n, bv.get(), bv.n);
    lnum::put(r, q.get(), av.n - bv.n + 1);
    lnum::put(a, rem.get(), bv.n);
    a.swap(r);
    return 1;
}

// ---------------------------------------------------------------------------
// modular inverse

int longnumber::mod_inverse(longnumber& out, const longnumber& m) const {
    if (is_zero()) {
        out.set_zero();
        return 0;
    }
    if (m.is_zero()) {
        out.set_int(1);
        return 0;
    }
    // Extended Euclid with the coefficients kept modulo m:
    // r0 = m, r1 = this, t0 = 0, t1 = 1, t(k+1) = t(k-1) - q(k) t(k) mod m.
    Val mv(m), xv(*this);
    size_t mn = mv.n;
    size_t w = (mn > xv.n ? mn : xv.n) + 2;
    LimbBuf r0(w), r1(w), t0(w), t1(w), q(w), rem(w), prod(2 * w), qt(w), tn(w);
    for (size_t i = 0; i < w; ++i) {
        r0[i] = i < mn ? mv.get()[i] : 0;
        r1[i] = i < xv.n ? xv.get()[i] : 0;
        t0[i] = 0;
        t1[i] = 0;
    }
    t1[0] = 1;
    if (mn == 1 && mv.get()[0] == 1) t1[0] = 0;  // everything is 0 modulo 1
    size_t n0 = lnum::trim(r0.get(), w), n1 = lnum::trim(r1.get(), w);
    while (true) {
        // q, rem := r0 / r1
        for (size_t i = 0; i < w; ++i) q[i] = rem[i] = 0;
        if (lnum::cmp(r0.get(), n0, r1.get(), n1) < 0) {
            for (size_t i = 0; i < n0; ++i) rem[i] = r0[i];
        } else {
            lnum::divmod(q.get(), rem.get(), r0.get(), n0, r1.get(), n1);
        }
        size_t qn = lnum::trim(q.get(), w), rn = lnum::trim(rem.get(), w);
        if (rn == 0) break;
        // t_new = (t0 - q * t1) mod m
        size_t t1n = lnum::trim(t1.get(), w);
        for (size_t i = 0; i < 2 * w; ++i) prod[i] = 0;
        if (qn && t1n) lnum::mul(prod.get(), q.get(), qn, t1.get(), t1n);
        for (size_t i = 0; i < w; ++i) qt[i] = 0;
        lnum::mod_limbs(qt.get(), prod.get(), qn + t1n, mv.get(), mn);
        size_t t0n = lnum::trim(t0.get(), w);
        for (size_t i = 0; i < w; ++i) tn[i] = 0;
        if (lnum::cmp(t0.get(), t0n, qt.get(), mn) >= 0) {
            lnum::sub(tn.get(), t0.get(), w, qt.get(), mn);
        } else {
            // t0 + m - qt
            LimbBuf s(w + 1);
            lnum::add(s.get(), t0.get(), w, mv.get(), mn);
            lnum::sub(tn.get(), s.get(), w, qt.get(), mn);
        }
        for (size_t i = 0; i < w; ++i) {
            t0[i] = t1[i];
            t1[i] = tn[i];
            r0[i] = r1[i];
            r1[i] = rem[i];
        }
        n0 = n1;
        n1 = rn;
    }
    // r1 is the gcd; t1 its coefficient.
    bool coprime = n1 == 1 && r1[0] == 1;
    if (!coprime) {
        out.set_zero();
        return 0;
    }
    uint32_t want = lnum::copy_cap(out.capacity, m.current_len() + 4);
    if (want != out.capacity && !out.resize(want, 0)) return 0;
    out.drop_sparse();
    lnum::put(out, t1.get(), mn);
    return 1;
}

// ---------------------------------------------------------------------------
// the inverse of a secret value

namespace {

// The result of an inverse into out: the capacity mod_inverse leaves, then
// the value of v (n limbs, below m).
bool put_inverse(longnumber& out, const limb* v, size_t n, const longnumber& m) {
    uint32_t want = lnum::copy_cap(out.capacity, m.current_len() + 4);
    if (want != out.capacity && !out.resize(want, 0)) return false;
    out.drop_sparse();
    return lnum::put(out, v, n);
}

// The same for a secret v of N limbs below m: every byte of out's buffer is
// written and the length and top bit are found in the same steps whatever
// v's own length is (an inverse a byte shorter than m takes as long).
// v (N limbs, below 256^capacity) into every byte of out's buffer, with its
// length and top bit found in the same steps whatever v's own length is.
template <size_t N>
void put_secret_value(longnumber& out, const limb* v) {
    // v fits out's capacity, so its bytes from there on are zero.
    for (uint32_t k = 0; k < out.capacity; ++k)
        out.digits[k] = k < 8 * N ? static_cast<unsigned char>(v[k / 8] >> (8 * (k % 8))) : 0;
    uint32_t bits = 0;
    for (size_t j = 0; j < N; ++j) {
        const uint32_t nz = static_cast<uint32_t>(~lnum::mont_detail::zero_mask(v[j]));
        const uint32_t here = static_cast<uint32_t>(64 * j) + 64u - static_cast<uint32_t>(__builtin_clzll(v[j] | 1));
        bits = (here & nz) | (bits & ~nz);
    }
    out.len = (bits + 7) / 8;
    out.top_bit = static_cast<int32_t>(bits) - 1;
    out.size_valid = 1;
}

template <size_t N>
bool put_secret_inverse(longnumber& out, const limb* v, const longnumber& m) {
    uint32_t want = lnum::copy_cap(out.capacity, m.current_len() + 4);
    if (want != out.capacity && !out.resize(want, 0)) return false;
    out.drop_sparse();
    put_secret_value<N>(out, v);
    return true;
}

// x's value into v[0..N) from every byte of its buffer, in steps set by the
// buffer's size alone (the bytes above the value are zero); false when the
// value does not fit N limbs.
template <size_t N>
bool load_secret(const longnumber& x, limb* v) {
    for (size_t j = 0; j < N; ++j) v[j] = 0;
    unsigned char beyond = 0;
    for (uint32_t k = 0; k < x.capacity; ++k) {
        const unsigned char d = x.digits[k];
        if (k < 8 * N)
            v[k / 8] |= static_cast<limb>(d) << (8 * (k % 8));
        else
            beyond |= d;
    }
    return beyond == 0;
}

// All ones when a >= b over N limbs, in the same steps whatever they hold.
template <size_t N>
limb ge_mask(const limb* a, const limb* b) {
    limb borrow = 0;
    for (size_t j = 0; j < N; ++j) {
        const unsigned __int128 d = static_cast<unsigned __int128>(a[j]) - b[j] - borrow;
        borrow = static_cast<limb>(d >> 64) & 1;
    }
    return borrow - 1;
}

// v := v mod m (m nonzero, N limbs) in place, t scratch: restoring
// subtractions of m shifted from the top of N limbs down, each one kept or
// dropped by a mask; how many there are is set by m alone.
template <size_t N>
void reduce_limbs_secret(limb* v, const limb* m, limb* t) {
    const uint32_t top = static_cast<uint32_t>(lnum::bit_len(m, N));
    for (uint32_t shift = 64 * N - top + 1; shift-- > 0;) {
        // t := m << shift, which stays below 2^(64 N).
        const uint32_t words = shift / 64, bits = shift % 64;
        for (size_t j = 0; j < N; ++j) {
            const limb lo = j >= words ? m[j - words] : 0;
            const limb below = j > words ? m[j - words - 1] : 0;
            t[j] = bits ? (lo << bits) | (below >> (64 - bits)) : lo;
        }
        limb borrow = 0;
        for (size_t j = 0; j < N; ++j) {
            const unsigned __int128 d = static_cast<unsigned __int128>(v[j]) - t[j] - borrow;
            t[j] = static_cast<limb>(d);
            borrow = static_cast<limb>(d >> 64) & 1;
        }
        const limb keep_difference = borrow - 1;
        for (size_t j = 0; j < N; ++j) v[j] = (t[j] & keep_difference) | (v[j] & ~keep_difference);
    }
}

// x := x mod m by restoring subtractions of m shifted from the top of N
// limbs down: each step subtracts or keeps by a mask, and how many steps
// there are is set by m alone. -1, x unchanged, when m is zero or x's value
// does not fit N limbs.
template <size_t N>
int reduce_secret_n(longnumber& x, const longnumber& m) {
    struct work {
        limb v[N], m[N], t[N];
    };
    work w;
    auto wipe = qv::on_exit([&] { qv::secure_wipe(&w, sizeof w); });
    const uint32_t ml = m.current_len();
    if (ml == 0 || ml > 8 * N || !load_secret<N>(x, w.v)) return -1;
    lnum::load_fixed<N>(m, w.m, ml);
    reduce_limbs_secret<N>(w.v, w.m, w.t);
    if (x.capacity < ml && !x.resize(ml + 4, 0)) return -1;
    x.drop_sparse();
    put_secret_value<N>(x, w.v);
    return 1;
}

enum class secret_op { add, multiply };

// x := x + b or x * b mod m on the Montgomery field of N limbs, both values
// read at the field's full width and reduced below m in steps set by m
// alone, the result written at x's full width. -1, x unchanged, when m does
// not suit the field (even, below 3, too long) or a value is wider than it.
template <size_t N>
int secret_mod_op_n(longnumber& x, const longnumber& b, const longnumber& m, secret_op op) {
    lnum::MontField<N> F;
    if (!lnum::mont_init(F, m)) return -1;
    struct work {
        limb a[N], b[N], t[N], r[N];
    };
    work w;
    auto wipe = qv::on_exit([&] { qv::secure_wipe(&w, sizeof w); });
    if (!load_secret<N>(x, w.a) || !load_secret<N>(b, w.b)) return -1;
    reduce_limbs_secret<N>(w.a, F.p, w.t);
    reduce_limbs_secret<N>(w.b, F.p, w.t);
    if (op == secret_op::add) {
        F.add(w.r, w.a, w.b);
    } else {
        // (a R) b / R = a b
        F.to_mont(w.t, w.a);
        F.mul(w.r, w.t, w.b);
    }
    const uint32_t ml = m.current_len();
    uint32_t want = x.capacity < ml ? ml + 4 : x.capacity;
    if (op == secret_op::multiply) {
        // The capacity the column product leaves for two factors of m's
        // length (a factor's own length is not to show in it).
        const uint32_t grown = std::max(x.capacity, ml + 12);
        want = lnum::copy_cap(grown, ((2 * ml + 2) & ~3u) + 12);
    }
    if (want != x.capacity && !x.resize(want, 0)) return -1;
    x.drop_sparse();
    put_secret_value<N>(x, w.r);
    return 1;
}

int secret_mod_op(longnumber& x, const longnumber& b, const longnumber& m, secret_op op) {
    return lnum::by_field_size(m.current_len(), -1, [&](auto N) { return secret_mod_op_n<N()>(x, b, m, op); });
}

// out := x^(m-2) mod m by Fermat on the Montgomery field, x read at the full
// width of the field. The exponent is public, so the windows read the table
// directly; every step works on the secret x alike. 1 when x times the
// result is 1 (m prime, or x a Fermat liar, where the result is the inverse
// all the same); 0 when it is not; 2 when x is 0 mod m (no inverse); -1 when
// m does not suit the field (even, or too long), x does not fit it or is not
// below m (whether it was is all the time tells).
template <size_t N>
int fermat_inverse_n(const longnumber& x, longnumber& out, const longnumber& m) {
    constexpr unsigned W = 4;
    lnum::MontField<N> F;
    if (!lnum::mont_init(F, m)) return -1;
    struct work {
        limb table[size_t(1) << W][N];
        limb xm[N], acc[N], t[N], e[N];
    };
    auto wk = std::make_unique<work>();
    auto wipe = qv::on_exit([&] { qv::secure_wipe(wk.get(), sizeof(work)); });
    if (!load_secret<N>(x, wk->t) || ge_mask<N>(wk->t, F.p)) return -1;
    if (lnum::MontField<N>::is_zero(wk->t)) return 2;
    lnum::MontField<N>::copy(wk->e, F.p);
    F.to_mont(wk->xm, wk->t);
    // e := m - 2 (m is odd and at least 3)
    limb borrow = 2;
    for (size_t i = 0; i < N; ++i) {
        limb v = wk->e[i];
        wk->e[i] = v - borrow;
        borrow = v < borrow;
    }
    lnum::MontField<N>::copy(wk->table[0], F.one);
    for (size_t i = 1; i < (size_t(1) << W); ++i) F.mul(wk->table[i], wk->table[i - 1], wk->xm);
    const int32_t bits = lnum::bit_len(wk->e, N);
    auto window = [&](uint32_t pos) {
        return static_cast<size_t>((wk->e[pos / 64] >> (pos % 64)) & ((limb(1) << W) - 1));
    };
    const uint32_t windows = (static_cast<uint32_t>(bits) + W - 1) / W;
    lnum::MontField<N>::copy(wk->acc, F.one);
    for (uint32_t i = windows; i-- > 0;) {
        for (unsigned s = 0; s < W; ++s) F.sqr(wk->acc, wk->acc);
        F.mul(wk->acc, wk->acc, wk->table[window(i * W)]);
    }
    F.mul(wk->t, wk->acc, wk->xm);
    if (!lnum::MontField<N>::equal(wk->t, F.one)) return 0;
    F.from_mont(wk->t, wk->acc);
    return put_secret_inverse<N>(out, wk->t, m) ? 1 : -1;
}

int fermat_inverse(const longnumber& x, longnumber& out, const longnumber& m) {
    return lnum::by_field_size(m.current_len(), -1, [&](auto N) { return fermat_inverse_n<N()>(x, out, m); });
}

// out := x^-1 mod m by blinding, for any m: the variable-time inverse sees
// x r for a fresh random r (from the operating system, so the random pool's
// stream is left as it is), never x itself. 1 done; 0 when x shares a factor
// with m (out := 0).
int blinded_inverse(const longnumber& x, longnumber& out, const longnumber& m) {
    const uint32_t L = m.current_len() + 8;
    std::vector<unsigned char> bytes(L);
    auto wipe = qv::on_exit([&] { qv::secure_wipe(bytes.data(), bytes.size()); });
    for (int tries = 0; tries < 64; ++tries) {
        longnumber r, y, yi;
        r.lock_in_memory();
        y.lock_in_memory();
        yi.lock_in_memory();
        if (!longnumber::default_random_bytes(bytes.data(), L)) break;
        r.set_bytes(bytes.data(), static_cast<int32_t>(L));
        r.lonumodulo_qqq(m);
        if (r.is_zero()) continue;
        y.copy_value(x);
        y.mulmod_columns(r, m);
        if (y.mod_inverse(yi, m) == 1) {
            yi.mulmod_columns(r, m);
            yi.setsize(1);
            lnum::Val v(yi);
            if (!put_inverse(out, v.get(), v.n, m)) break;
            return 1;
        }
        // x r has no inverse: x has none when r has one.
        longnumber ri;
        if (r.mod_inverse(ri, m) == 1) break;
    }
    out.set_zero();
    return 0;
}

}  // namespace

int longnumber::mod_inverse_secret(longnumber& out, const longnumber& m) const {
    // Moduli of one byte are no secret's: the plain inverse, with its edges.
    if (m.current_len() <= 1) {
        if (is_zero()) {
            out.set_zero();
            return 0;
        }
        return mod_inverse(out, m);
    }
    // Fermat on an odd modulus, checked, with the value read and the result
    // written at the field's full width: a value a byte shorter than m takes
    // the same steps.
    const int f = fermat_inverse(*this, out, m);
    if (f == 1) return 1;
    if (f == 2) {
        out.set_zero();
        return 0;
    }
    longnumber x;
    x.lock_in_memory();
    x.copy_value(*this);
    // A value not below m (or longer than the field) is handled as its
    // residue.
    if (compare(x, m) >= 0) x.lonumodulo_qqq(m);
    if (x.is_zero()) {
        out.set_zero();
        return 0;
    }
    if (f == -1 && fermat_inverse(x, out, m) == 1) return 1;
    // A modulus that is not prime (the check fails for some x), or even, or
    // longer than the field takes: blinded instead. Whether m is prime is
    // public.
    return blinded_inverse(x, out, m);
}

int longnumber::reduce_secret(const longnumber& m) {
    const int r = lnum::by_field_size(m.current_len(), -1, [&](auto N) { return reduce_secret_n<N()>(*this, m); });
    if (r == 1) return 1;
    // A modulus beyond the field sizes (or a value wider than the field):
    // the reduction that follows the value.
    return reduce_if_ge(m) >= 0 ? 1 : 0;
}

int longnumber::mulmod_secret(const longnumber& b, const longnumber& m) {
    if (secret_mod_op(*this, b, m, secret_op::multiply) == 1) return 1;
    // An even or too long modulus, or a value wider than the field: the
    // product that follows the values.
    if (m.current_len() == 0) return 0;
    return mulmod_columns(b, m) >= 0 ? 1 : 0;
}

int longnumber::addmod_secret(const longnumber& b, const longnumber& m) {
    if (secret_mod_op(*this, b, m, secret_op::add) == 1) return 1;
    if (m.current_len() == 0) return 0;
    longnumber c;
    c.lock_in_memory();
    c.copy_value(b);
    return addmod(c, m, 1) == add_result::done ? 1 : 0;
}

// ---------------------------------------------------------------------------
// square roots

int longnumber::sqrtmod(const longnumber& p, longnumber& out, uint8_t flag) const {
    if (!p.is_3_mod_4()) return 0;
    longnumber k;
    k.copy_value(p);
    k.incrpos(0);
    k.shr_bits(2);
    out.copy_value(*this);
    // The exponent (p + 1) / 4 is public.
    out.powmod_public(k, p);
    longnumber h;
    h.copy_value(p);
    h.shr1();
    int c = compare(out, h);
    if (!out.is_zero() && ((c > 0 && flag != 0) || (c <= 0 && flag == 0))) {
        Val pv(p), ov(out);
        LimbBuf d(pv.n + 1);
        lnum::sub(d.get(), pv.get(), pv.n, ov.get(), ov.n);
        if (!lnum::put(out, d.get(), pv.n)) {
            longnumber t;
            t.copy_value(p);
            subtrnum_q(t, out, 0, 1);
            out.copy_value(t);
        }
    }
    longnumber t;
    t.copy_value(out);
    t.sqrmod_columns(p);
    return compare(t, *this) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// random numbers

namespace {
std::mutex source_mutex;
longnumber::random_source& current_source() {
    static longnumber::random_source source;
    return source;
}
}  // namespace

bool longnumber::default_random_bytes(unsigned char* out, uint32_t n) {
    uint32_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<uint32_t>(r);
    }
    return true;
}

void longnumber::set_random_source(random_source source) {
    std::lock_guard<std::mutex> lock(source_mutex);
    current_source() = std::move(source);
}

int longnumber::makerand(int32_t n) {
    if (n < 0) {
        show_timed_message(qv::tr("negative bytenumber does not\nmake sense\nAborting makerandom!"), 3);
        return 0;
    }
    uint32_t un = static_cast<uint32_t>(n);
    std::vector<unsigned char> bytes(un ? un : 1);
    bool ok;
    {
        random_source source;
        {
            std::lock_guard<std::mutex> lock(source_mutex);
            source = current_source();
        }
        ok = un == 0 || (source ? source(bytes.data(), un) : default_random_bytes(bytes.data(), un));
    }
    if (!ok || !resize(un + 2, 0)) {
        qv::secure_wipe(bytes.data(), bytes.size());
        show_news(qv::tr("err in makerand"));
        return 0;
    }
    bool all_zero = true;
    for (uint32_t i = 0; i < un; ++i) {
        digits[i] = bytes[i];
        all_zero = all_zero && bytes[i] == 0;
    }
    digits[un] = digits[un + 1] = 0;
    if (all_zero) digits[0] = 1;
    qv::secure_wipe(bytes.data(), bytes.size());
    size_valid = 0;
    setsize();
    return 1;
}

// ---------------------------------------------------------------------------
// primality

int is_prime_int(int32_t a) {
    if (a == 2 || a == 3 || a == 5 || a == 7 || a == 11) return 1;
    if (a == 4) return 0;
    for (int64_t i = 2; i * i <= a; ++i)
        if (is_prime_int(static_cast<int32_t>(i)) && a % i == 0) return 0;
    return 1;
}

int longnumber::trial_division(int32_t bound) const {
    uint32_t n = current_len();
    if (n <= 3) {
        int64_t c = 0;
        for (uint32_t i = n; i-- > 0;) c = c * 256 + digits[i];
        if (c <= 1) return 0;
        if (c <= 999) return is_prime_int(static_cast<int32_t>(c));
        if (c < static_cast<int64_t>(bound) * bound) {
            while (static_cast<int64_t>(bound) * bound > c) --bound;
            // bound is now the integer square root: it is a divisor to try too.
            ++bound;
        }
    }
    if ((digits[0] & 1) == 0) return 0;
    Val v(*this);
    for (int32_t i = 2; i < bound; ++i) {
        if (!is_prime_int(i)) continue;
        LimbBuf t(v.n + 1);
        for (size_t k = 0; k < v.n; ++k) t[k] = v.get()[k];
        if (lnum::div_small(t.get(), v.n, static_cast<limb>(i)) == 0) return 0;
    }
    return 1;
}

int longnumber::miller_rabin_round() const {
    uint32_t n = current_len();
    if (n == 0) return 0;
    if ((digits[0] & 1) == 0) return (n == 1 && digits[0] == 2) ? 1 : 0;
    if (n == 1 && digits[0] == 1) return 0;
    // n - 1 = d * 2^s, computed on copies: the number under test is only read.
    longnumber nm1;
    if (!nm1.copy_value(*this)) {
        show_news(qv::tr("error isp#1"));
        return 0;
    }
    nm1.decrpos(0);
    nm1.setsize(1);
    uint32_t s = nm1.lowbit();
    longnumber d;
    d.copy_value(nm1);
    d.shr_bits(s);
    int32_t k = static_cast<int32_t>(n) - 1;
    if (k <= 0) k = 1;
    longnumber a;
    int tries = 0;
    while (true) {
        if (!a.makerand(k)) {
            if (++tries > 100) return 0;
            continue;
        }
        a.setsize(1);
        if (!a.is_zero() && compare(a, *this) < 0) break;
    }
    a.powmod_public(d, *this);
    a.setsize(1);
    if ((a.len == 1 && a.digits[0] == 1) || compare(a, nm1) == 0) return 1;
    for (uint32_t i = 1; i < s; ++i) {
        a.sqrmod_columns(*this);
        if (a.current_len() == 1 && a.digits[0] == 1) return 0;
        if (compare(a, nm1) == 0) return 1;
    }
    return 0;
}

int longnumber::is_prime(int32_t rounds) const {
    int t = trial_division(200);
    if (t == 0) return 0;
    for (int32_t i = 0; i < rounds; ++i)
        if (!miller_rabin_round()) return 0;
    return t;
}
