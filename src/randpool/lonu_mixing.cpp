#include "lonu_mixing.h"


#include <algorithm>
#include <cstring>

#include "developments.h"
#include "longnumber.h"
#include "messages.h"
#include "secure_buffer.h"

const char* const lonu_weak_warning = "Warning!!!\n Random Longnumber too short\n WEAK random numbers!";

namespace {

// The bytes these mixers work on are secrets (a nonce's source, a private
// key, the passphrase key): their time must not depend on them. So a branch
// on a secret byte is a masked selection, and a secret is reduced by a public
// length through a reciprocal kept for that length, never by the divide
// instruction, whose time varies with its operands. The positions the walks
// read and write stay steered by the data, as the mixing defines them; the
// blocks are short, a few cache lines at most.

// Hides a value from the optimiser, so that a mask made from it is not
// turned back into a branch.
inline uint32_t opaque(uint32_t v) {
    __asm__("" : "+r"(v));
    return v;
}

// All ones when bit b of v is set, else zero.
inline uint32_t bit_mask(uint32_t v, uint32_t b) { return 0u - (opaque(v >> b) & 1u); }

// All ones when v is not zero, else zero.
inline uint32_t nonzero_mask(uint32_t v) {
    v = opaque(v);
    return 0u - ((v | (0u - v)) >> 31);
}

// x mod d for every 32-bit x and a public d >= 1, by the 64-bit reciprocal
// ceil(2^64 / d): the remainder is the top word of (M * x mod 2^64) * d. Exact
// for all 32-bit x (the reciprocal has 32 bits more than x and d need).
class public_modulus {
public:
    explicit public_modulus(uint32_t d) : d_(d), m_(~uint64_t{0} / d + 1) {}
    uint32_t operator()(uint32_t x) const {
        const uint64_t low = m_ * x;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d_) >> 64);
    }

private:
    uint64_t d_;
    uint64_t m_;
};

const public_modulus mod257(257);

// Rotation right by k mod 8, with no test of k (a rotation by 0 shifts by 0
// both ways).
inline unsigned char ror8(unsigned char x, uint32_t k) {
    k &= 7u;
    return static_cast<unsigned char>((x >> k) | (x << ((8u - k) & 7u)));
}

// The rotation pass shared by both mixers: 2n steps of a data-steered walk.
// Bit k mod 8 of the byte reached picks which running sum rotates it and
// which one takes it in.
void rotation_pass(unsigned char* p, uint32_t n, uint32_t j, uint32_t s, uint32_t u, const public_modulus& mod) {
    for (uint32_t k = 0; k < 2 * n; ++k) {
        const unsigned char e = p[mod(j + k)];
        const uint32_t q = mod(e);
        const unsigned char f = p[q];
        const uint32_t take = bit_mask(f, k % 8);
        const uint32_t by_s = ror8(f, s), by_u = ror8(f, u);
        p[q] = static_cast<unsigned char>((by_s & take) | (by_u & ~take));
        u += f & take;
        s += f & ~take;
        j = q;
    }
}

// After a mix the top byte of the original length must not vanish: a number
// that came out shorter gets a nonzero byte there again.
void repair_top(longnumber& x, uint32_t len0) {
    x.setsize(1);
    if (x.len < len0) {
        x.write_bytes()[len0 - 1] = static_cast<unsigned char>((len0 * x.len) % 256u);
        if (x.len < len0) x.write_bytes()[len0 - 1] = 42;
    }
}

// The filled block: W holds the number (and the other number) and is widened
// to n bytes with repeats of the sources. `develop` picks the final step.
int32_t widen_and_hash(longnumber& x, int32_t rounds, longnumber* other, uint32_t out_len,
                       uint32_t min_len, uint8_t warn, bool develop) {
    const uint32_t C = x.capacity;
    const uint32_t M = std::max(out_len, min_len);
    if (develop && other) other->setsize(1);
    uint32_t n = other ? std::max(M, C + other->len) : std::max(M, C);
    x.setsize(1);
    if (other) other->setsize(1);
    if (n < 2 || out_len == 0) return 0;

    longnumber W;
    if (!W.copy_value(x)) return 0;
    const uint32_t f = W.capacity;
    const uint32_t xlen = x.len;
    uint32_t ell = W.len;  // the length develop_o works on
    if (other) {
        const uint32_t olen = other->len;
        // W := x's copy followed by other's whole buffer at byte f.
        if (!W.resize(f + other->capacity, 0)) return 0;
        W.put_bytes(f, other->digits, other->capacity);
        ell = W.len;
        if (!W.resize(n, 1)) return 0;
        W.setsize(0);
        if (W.len < ell) ell = W.len;  // the resize cut into the filled part
        const bool use_other = !develop || olen != 0;
        const public_modulus by_xlen(xlen ? xlen : 1), by_olen(olen ? olen : 1);
        auto w = W.write_bytes(longnumber::after_write::stale);
        for (uint32_t i = C + olen; i < n; ++i) {
            unsigned char a = xlen ? x.digits[by_xlen(i)] : 0;
            unsigned char b = (use_other && olen) ? other->digits[by_olen(i)] : 0;
            w[i] = static_cast<unsigned char>(a ^ b);
        }
    } else {
        if (!W.resize(n, 0)) return 0;
        ell = xlen;
        const public_modulus by_xlen(xlen ? xlen : 1);
        auto w = W.write_bytes(longnumber::after_write::stale);
        for (uint32_t i = C; i < n; ++i) w[i] = xlen ? x.digits[by_xlen(i)] : 0;
    }
    if (warn == 1 && n <= 24) show_news(qv::tr(lonu_weak_warning));

    int32_t r;
    if (develop) {
        r = ell >= 2 ? (develop_o(W.digits, static_cast<int>(ell), rounds, 2, 0) ? 1 : 0) : 0;
    } else {
        r = lonu_mix_oneway(W, rounds, 0);
    }
    if (!x.resize(out_len, 0)) return 0;
    std::memcpy(x.write_bytes(longnumber::after_write::stale).data(), W.digits + (n - out_len) / 2, out_len);
    return r;
}

}  // namespace

int lonu_smear_bytes(longnumber& x, uint8_t a, uint8_t b, uint8_t mode) {
    auto w = x.write_bytes(longnumber::after_write::stale);
    unsigned char* p = w.data();
    const int64_t C = x.capacity;
    if (C >= 1) p[0] = static_cast<unsigned char>(p[0] + a);
    for (int64_t i = 1; i <= C - 2; ++i) p[i] = static_cast<unsigned char>(p[i] + p[i - 1] + b);
    if (mode == 2) {
        if (x.len >= 1 && x.len <= x.capacity)
            p[x.len - 1] = static_cast<unsigned char>(p[x.len - 1] + a);
        for (int64_t i = C - 3; i >= 0; --i) p[i] = static_cast<unsigned char>(p[i] + p[i + 1] + b);
    }
    return 1;
}

int lonu_rotmix_bytes(longnumber& x) {
    if (x.len < 2) return 0;
    const uint32_t n = x.capacity - 1;
    if (n == 0) return 1;
    const public_modulus mod(n);
    auto w = x.write_bytes(longnumber::after_write::stale);
    unsigned char* p = w.data();
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char a = p[i];
        const uint32_t t = mod(static_cast<uint32_t>(p[i + 1 == n ? 0 : i + 1]) * a);
        const uint32_t m = mod(p[t]);
        // A byte other than the one at hand adds its rotation.
        const uint32_t other = nonzero_mask(m ^ i);
        const unsigned char sum = static_cast<unsigned char>(a + (ror8(p[m], i + m) & other));
        p[i] = static_cast<unsigned char>(sum + i + 63);
        if (i % 2 == 0) p[m] = static_cast<unsigned char>(~p[m]);
    }
    uint32_t j = 0, m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char c = p[j];
        m = mod(c);
        const uint32_t other = nonzero_mask(m ^ j);
        const unsigned char v = static_cast<unsigned char>(c + (ror8(p[m], j + m) & other));
        p[j] = static_cast<unsigned char>(v + i + 63);
        if (i % 2 == 1) p[m] = static_cast<unsigned char>(~p[m]);
        j = mod(j + i + m);
    }
    rotation_pass(p, n, j, j, m + j, mod);
    return 1;
}

int lonu_modmix_bytes(longnumber& x) {
    if (x.len < 2) return 0;
    const uint32_t n = x.capacity - 1;
    if (n == 0) return 1;
    const public_modulus mod(n);
    auto w = x.write_bytes(longnumber::after_write::stale);
    unsigned char* p = w.data();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t t = mod(mod(p[mod(p[i])]) + i);
        // Bit 2 of t inverts the byte at hand (written back at once: t may
        // be i), bit 0 inverts the sum.
        const unsigned char a = static_cast<unsigned char>(p[i] ^ bit_mask(t, 2));
        p[i] = a;
        const uint32_t xv = mod257(static_cast<uint32_t>(p[t]) * a + i);
        const uint32_t v = (xv + i) ^ bit_mask(t, 0);
        p[i] = static_cast<unsigned char>(v & 0xffu);
        p[t] = ror8(p[t], i);
    }
    qv::secure_buffer T(p, p + n);
    uint32_t j = n / 2, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        b = mod(mod(p[mod(p[mod(j + i)])]) + i);
        p[i] = static_cast<unsigned char>(p[i] ^ bit_mask(b, 2));
        const uint32_t xv = mod257(static_cast<uint32_t>(p[b]) * p[j] + i);
        const uint32_t v = ((i + xv + (xv >> 8)) & 0xffu) ^ bit_mask(b, 0);
        T[j] = ror8(static_cast<unsigned char>(v), j);
        j = b;
    }
    std::memcpy(p, T.data(), n);
    rotation_pass(p, n, b, b, 2 * b, mod);
    return 1;
}

uint8_t lonu_develop(longnumber& x, uint8_t warn) {
    x.setsize(1);
    const uint32_t n = x.len;
    if (n < 2 || n > 32000) {
        show_timed_message(qv::tr("irregular lonu-size, aborting"), 8);
        return 0;
    }
    if (warn == 1 && n < 25) show_timed_message(qv::tr(lonu_weak_warning), 5);
    auto w = x.write_bytes();
    if (!develop_ln2_mt(w.data(), static_cast<int>(n), 2, 3, 1, 1)) {
        show_timed_message(qv::tr("error in develop_ln2!!!, aborting"), 3);
        return 0;
    }
    if (w[n - 1] == 0) {
        uint32_t i = 0;
        while (i < n - 1 && w[i] == 0) ++i;
        if (i < n - 1) {
            w[n - 1] = w[i];
        } else {
            show_timed_message(qv::tr("Intruder Alert!! \nZero as random number encountered!"), 2);
            w[n - 1] = 253;
        }
    }
    return 1;
}

uint8_t lonu_mix(longnumber& x, int32_t rounds, uint8_t warn) {
    x.setsize(1);
    const uint32_t len0 = x.len;
    if (len0 < 2) return 0;
    if (warn == 1 && len0 < 25) show_news(qv::tr(lonu_weak_warning));
    uint8_t result = 1;
    for (int32_t r = 0; r < rounds; ++r) {
        // The mixers read the recorded length, which stays len0 meanwhile.
        if (!lonu_smear_bytes(x, 127, 1, 2)) result = 0;
        if (!lonu_modmix_bytes(x)) result = 0;
        if (!lonu_rotmix_bytes(x)) result = 0;
    }
    repair_top(x, len0);
    return result;
}

uint8_t lonu_mix_oneway(longnumber& x, int32_t rounds, uint8_t warn) {
    x.setsize(1);
    const uint32_t len0 = x.len;
    if (len0 <= 1) return 0;
    if (warn == 1 && len0 < 25) show_news(qv::tr(lonu_weak_warning));
    longnumber Q;
    if (!Q.copy_value(x)) return 0;
    uint8_t result = 1;
    for (int32_t r = 0; r < rounds; ++r) {
        if (!lonu_smear_bytes(x, 127, 1, 2)) result = 0;
        if (!lonu_modmix_bytes(x)) result = 0;
        if (!lonu_rotmix_bytes(x)) result = 0;
    }
    for (int32_t r = 0; r < rounds; ++r) {
        if (!lonu_smear_bytes(Q, 63, 7, 2)) result = 0;
        if (!lonu_rotmix_bytes(Q)) result = 0;
        if (!lonu_modmix_bytes(Q)) result = 0;
    }
    for (uint32_t i = 0; i < x.capacity && i < Q.capacity; ++i) x.digits[i] ^= Q.digits[i];
    repair_top(x, len0);
    return result;
}

int32_t lonu_hash_mix(longnumber& x, int32_t rounds, longnumber* other, uint32_t out_len,
                      uint32_t min_len, uint8_t warn) {
    return widen_and_hash(x, rounds, other, out_len, min_len, warn, false);
}

int32_t lonu_hash_develop_o(longnumber& x, int32_t rounds, longnumber* other, uint32_t out_len,
                            uint32_t min_len, uint8_t warn) {
    return widen_and_hash(x, rounds, other, out_len, min_len, warn, true);
}
