// Modular powers, by who may learn the exponent: powmod_secret in time set
// by the lengths of e and m alone, powmod_public by sliding windows whose
// steps follow e's bits. Both give the value and the capacity of the
// bit-serial power (right to left over longnumber products), which the
// callers have always seen.
#include "arith.h"
#include "mont_field.h"
#include "secure_buffer.h"

#include <memory>

using lnum::limb;

namespace {

// The byte length of v[0..N) in the same steps whatever v is.
template <size_t N>
uint32_t byte_len_ct(const limb* v) {
    uint32_t len = 0;
    for (size_t j = 0; j < N; ++j) {
        const limb x = v[j];
        const limb nz = ~lnum::mont_detail::zero_mask(x);
        // 64 - leading zeros of (x | 1) is the bit length of x for x != 0.
        const uint32_t bits = 64u - static_cast<uint32_t>(__builtin_clzll(x | 1));
        const uint32_t here = static_cast<uint32_t>(8 * j) + (bits + 7u) / 8u;
        const uint32_t m = static_cast<uint32_t>(nz);
        len = (here & m) | (len & ~m);
    }
    return len;
}

inline uint32_t max_ct(uint32_t a, uint32_t b) {
    const uint32_t a_less = static_cast<uint32_t>(0) - static_cast<uint32_t>(a < b);
    return (b & a_less) | (a & ~a_less);
}

// The scratch capacities of the bit-serial power's steps for values of
// byte lengths lt (the accumulator) and lb (the running square): its product
// and its square ask for these, and the scratch only grows.
inline uint32_t product_room(uint32_t lt, uint32_t lb) { return ((lt + lb + 2) & ~3u) + 12; }
inline uint32_t square_room(uint32_t lb) { return max_ct((2 * lb + 2) & ~3u, 8) + 4; }

// The largest room any step can ask for, for a modulus of ml bytes: the
// product of two values of ml bytes (a square asks for 8 bytes less).
inline uint32_t top_room(uint32_t ml) { return product_room(ml, ml); }

// The capacity the bit-serial power leaves in its result: its scratch starts
// at 2 m.capacity and grows to what each product and square needs, which
// depends on the byte lengths of the powers it meets. Replayed over every bit
// of e with the same steps at each (a product at every bit, kept only where
// the bit is set), so the time depends on e's length alone, never on where
// its bits lie or on the lengths met. acc, kept in plain form (the product of
// a plain and a Montgomery factor is plain), ends as x^e mod m; b is the
// running square in Montgomery form.
template <size_t N>
uint32_t serial_power(const lnum::MontField<N>& F, const limb* a_mont, const longnumber& e, const longnumber& m,
                      limb* acc, limb* b, limb* t) {
    uint32_t scap = 2 * m.capacity;
    lnum::MontField<N>::copy(b, a_mont);
    for (size_t j = 0; j < N; ++j) acc[j] = 0;
    acc[0] = 1;
    const int32_t et = e.topbit();
    for (int32_t i = 0; i <= et; ++i) {
        const limb bit = static_cast<limb>(0) - static_cast<limb>(e.testbit(static_cast<uint32_t>(i)) & 1);
        F.from_mont(t, b);
        const uint32_t lb = byte_len_ct<N>(t);
        const uint32_t lt = byte_len_ct<N>(acc);
        const uint32_t need_mul = product_room(lt, lb);
        scap = max_ct(scap, (need_mul & static_cast<uint32_t>(bit)) | (scap & ~static_cast<uint32_t>(bit)));
        F.mul(t, acc, b);
        lnum::MontField<N>::select(acc, t, bit);
        // The square after the top bit changes nothing that is kept.
        if (i < et) {
            scap = max_ct(scap, square_room(lb));
            F.sqr(b, b);
        }
    }
    return scap;
}

// The same replay for a public exponent: it stops as soon as the scratch has
// reached the largest room a step can ask for (nothing later can change the
// capacity then), and skips the length of a running square that no later
// square could raise. True when it ran to the end, acc then holding the
// power; false when it stopped early. The capacity goes to *cap.
template <size_t N>
bool public_replay(const lnum::MontField<N>& F, const limb* a_mont, const longnumber& e, const longnumber& m,
                   limb* acc, limb* b, limb* t, uint32_t* cap) {
    const uint32_t ml = m.current_len();
    const uint32_t top = top_room(ml), sq_top = square_room(ml);
    uint32_t scap = 2 * m.capacity;
    lnum::MontField<N>::copy(b, a_mont);
    for (size_t j = 0; j < N; ++j) acc[j] = 0;
    acc[0] = 1;
    const int32_t et = e.topbit();
    for (int32_t i = 0; i <= et; ++i) {
        if (scap >= top) {
            *cap = scap;
            return false;
        }
        const bool bit = e.testbit(static_cast<uint32_t>(i));
        const bool square = i < et;
        uint32_t lb = 0;
        if (bit || (square && scap < sq_top)) {
            F.from_mont(t, b);
            lb = lnum::byte_len(t, N);
        }
        if (bit) {
            const uint32_t need = product_room(lnum::byte_len(acc, N), lb);
            if (need > scap) scap = need;
            F.mul(acc, acc, b);
        }
        if (square) {
            if (scap < sq_top && square_room(lb) > scap) scap = square_room(lb);
            F.sqr(b, b);
        }
    }
    *cap = scap;
    return true;
}

// Where the result lands: x gets the value t (N limbs, below m) and the
// capacity the bit-serial power leaves.
template <size_t N>
bool put_power(longnumber& x, const limb* t, uint32_t out_cap) {
    const uint32_t want = lnum::copy_cap(x.capacity, out_cap);
    if (want != x.capacity && !x.resize(want, 0)) return false;
    x.drop_sparse();
    return lnum::put(x, t, N);
}

// x := x^e mod m on the Montgomery field, x < m, m odd, e nonzero, in time
// set by the lengths of e and m alone (the exponent may be secret). When
// m's own capacity already fixes the result's capacity, fixed windows of W
// exponent bits, each table entry read on every window; otherwise the serial
// replay above, which yields the value with the capacity. False, x
// unchanged, when m does not suit.
template <size_t N>
bool secret_windows(longnumber& x, const longnumber& e, const longnumber& m) {
    constexpr unsigned W = N >= 8 ? 5 : 4;
    constexpr size_t T = size_t(1) << W;
    lnum::MontField<N> F;
    if (!lnum::mont_init(F, m)) return false;
    struct work {
        limb table[T][N];
        limb acc[N], pick[N], t[N], b[N];
    };
    auto wk = std::make_unique<work>();
    auto wipe = qv::on_exit([&] { qv::secure_wipe(wk.get(), sizeof(work)); });
    if (!lnum::load_limbs(x, wk->t, N)) return false;
    F.to_mont(wk->table[1], wk->t);
    uint32_t out_cap = 2 * m.capacity;
    if (out_cap < top_room(m.current_len())) {
        out_cap = serial_power(F, wk->table[1], e, m, wk->acc, wk->b, wk->t);
        lnum::MontField<N>::copy(wk->t, wk->acc);
    } else {
        lnum::MontField<N>::copy(wk->table[0], F.one);
        for (size_t i = 2; i < T; ++i) F.mul(wk->table[i], wk->table[i - 1], wk->table[1]);
        auto lookup = [&](limb v) {
            for (size_t j = 0; j < N; ++j) wk->pick[j] = 0;
            for (size_t i = 0; i < T; ++i) {
                limb mask = lnum::mont_detail::zero_mask(static_cast<limb>(i) ^ v);
                for (size_t j = 0; j < N; ++j) wk->pick[j] |= wk->table[i][j] & mask;
            }
        };
        auto window = [&](uint32_t pos) {
            limb v = 0;
            for (unsigned b = 0; b < W; ++b) v |= static_cast<limb>(e.testbit(pos + b)) << b;
            return v;
        };
        uint32_t windows = static_cast<uint32_t>(e.topbit()) / W + 1;
        lookup(window((windows - 1) * W));
        lnum::MontField<N>::copy(wk->acc, wk->pick);
        for (uint32_t i = windows - 1; i-- > 0;) {
            for (unsigned s = 0; s < W; ++s) F.sqr(wk->acc, wk->acc);
            lookup(window(i * W));
            F.mul(wk->acc, wk->acc, wk->pick);
        }
        F.from_mont(wk->t, wk->acc);
    }
    return put_power<N>(x, wk->t, out_cap);
}

// The window width of the sliding power for an exponent of `bits` bits: the
// one that needs the fewest products (a table of 2^(w-1) odd powers against
// about bits / (w + 1) products).
unsigned sliding_width(int32_t bits) {
    if (bits <= 8) return 1;
    if (bits <= 24) return 2;
    if (bits <= 80) return 3;
    if (bits <= 240) return 4;
    if (bits <= 672) return 5;
    return 6;
}

// x := x^e mod m on the Montgomery field for a public e: left to right by
// sliding windows of odd powers (a window starts and ends on a set bit, so a
// run of zero bits costs squares alone). x < m, m odd, e nonzero. False, x
// unchanged, when m does not suit.
template <size_t N>
bool public_windows(longnumber& x, const longnumber& e, const longnumber& m) {
    constexpr size_t T = size_t(1) << 5;   // odd powers for windows up to 6 bits
    lnum::MontField<N> F;
    if (!lnum::mont_init(F, m)) return false;
    struct work {
        limb table[T][N];
        limb acc[N], t[N], b[N], sq[N];
    };
    auto wk = std::make_unique<work>();
    // The base may be secret even where the exponent is not.
    auto wipe = qv::on_exit([&] { qv::secure_wipe(wk.get(), sizeof(work)); });
    if (!lnum::load_limbs(x, wk->t, N)) return false;
    F.to_mont(wk->table[0], wk->t);
    uint32_t out_cap = 2 * m.capacity;
    if (out_cap < top_room(m.current_len()) &&
        public_replay(F, wk->table[0], e, m, wk->acc, wk->b, wk->t, &out_cap))
        return put_power<N>(x, wk->acc, out_cap);
    const int32_t et = e.topbit();
    const unsigned w = sliding_width(et + 1);
    const size_t entries = size_t(1) << (w - 1);
    if (entries > 1) {
        F.sqr(wk->sq, wk->table[0]);
        for (size_t i = 1; i < entries; ++i) F.mul(wk->table[i], wk->table[i - 1], wk->sq);
    }
    bool started = false;
    for (int32_t i = et; i >= 0;) {
        if (!e.testbit(static_cast<uint32_t>(i))) {
            F.sqr(wk->acc, wk->acc);   // started: the top bit is set
            --i;
            continue;
        }
        int32_t j = i - static_cast<int32_t>(w) + 1;
        if (j < 0) j = 0;
        while (!e.testbit(static_cast<uint32_t>(j))) ++j;
        uint32_t v = 0;
        for (int32_t k = i; k >= j; --k) v = (v << 1) | static_cast<uint32_t>(e.testbit(static_cast<uint32_t>(k)));
        if (!started) {
            lnum::MontField<N>::copy(wk->acc, wk->table[v >> 1]);
            started = true;
        } else {
            for (int32_t k = i; k >= j; --k) F.sqr(wk->acc, wk->acc);
            F.mul(wk->acc, wk->acc, wk->table[v >> 1]);
        }
        i = j - 1;
    }
    F.from_mont(wk->t, wk->acc);
    return put_power<N>(x, wk->t, out_cap);
}

enum class exponent_kind { secret, open };

// The steps both powers share. 1 done; 0 for e = 0 (x := 1), for x a
// multiple of m (x := 0) and for m below 2 (x := 0).
int power(longnumber& x, const longnumber& e, const longnumber& m, exponent_kind kind) {
    const uint32_t ml = m.current_len();
    if (ml == 0 || (ml == 1 && m.digits[0] == 1)) {
        x.clear();
        return 0;
    }
    const int32_t et = e.topbit();
    if (et < 0) {
        x.set_int(1);
        return 0;
    }
    x.reduce_if_ge(m);
    if (x.is_zero()) {
        x.set_zero();
        return 0;
    }
    // An odd modulus of up to 4096 bits: the Montgomery field.
    if (m.digits[0] & 1) {
        const bool done = kind == exponent_kind::secret
                              ? lnum::by_field_size(ml, false, [&](auto N) { return secret_windows<N()>(x, e, m); })
                              : lnum::by_field_size(ml, false, [&](auto N) { return public_windows<N()>(x, e, m); });
        if (done) return 1;
    }
    // An even modulus (no secret exponent meets one) or a longer one.
    longnumber acc(2 * m.capacity), base(2 * m.capacity), scratch(2 * m.capacity);
    base.copy_value(x);
    acc.set_int(1);
    for (int32_t i = 0; i <= et; ++i) {
        if (e.testbit(static_cast<uint32_t>(i))) acc.mulmod_columns(base, m, &scratch);
        // The square after the top bit changes nothing that is kept.
        if (i < et) base.sqrmod_columns(m, &scratch);
    }
    x.copy_value(acc);
    return 1;
}

}  // namespace

int longnumber::powmod_secret(const longnumber& e, const longnumber& m) {
    return power(*this, e, m, exponent_kind::secret);
}

int longnumber::powmod_public(const longnumber& e, const longnumber& m) {
    return power(*this, e, m, exponent_kind::open);
}

namespace {

// 2^(n-1) mod n == 1 on the Montgomery field: left to right, a square for
// every bit and a doubling (an addition) for every set bit.
template <size_t N>
int fermat_two(const longnumber& n) {
    lnum::MontField<N> F;
    if (!lnum::mont_init(F, n)) return -1;
    limb e[N], acc[N];
    if (!lnum::load_limbs(n, e, N)) return -1;
    e[0] -= 1;   // n is odd: n - 1 borrows nothing
    const int32_t et = lnum::bit_len(e, N) - 1;
    F.add(acc, F.one, F.one);   // 2, the top bit of n - 1
    for (int32_t i = et - 1; i >= 0; --i) {
        F.sqr(acc, acc);
        if ((e[i / 64] >> (i % 64)) & 1) F.add(acc, acc, acc);
    }
    return lnum::MontField<N>::equal(acc, F.one) ? 1 : 0;
}

}  // namespace

bool fermat_base_two(const longnumber& n) {
    const uint32_t nl = n.current_len();
    if (nl == 0 || !(n.digits[0] & 1) || (nl == 1 && n.digits[0] < 5)) return true;
    return lnum::by_field_size(nl, -1, [&](auto N) { return fermat_two<N()>(n); }) != 0;
}
