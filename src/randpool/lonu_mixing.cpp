#include "lonu_mixing.h"


#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// instruction, whose time varies with its operands. The walks read and write
// at positions the bytes choose; on the short blocks that hold keys and
// nonces every such access touches every byte of the block (see `block`).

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

// Blocks up to this many bytes are read and written at secret positions by
// a pass over the whole block. Reaching one byte directly lets its position
// show in the time even inside one cache line (a load that meets a recent
// store to the same byte is forwarded or replayed, and which loads meet which
// stores follows the data). The keys, nonces and check values mixed here are
// 32 to a few hundred bytes, where a pass costs a few vector steps per
// access; the cost grows with the square of the length, so longer blocks
// (long typed text stirred into the pool, stretched keys of more than 512
// bytes) are reached directly, their positions still following the data.
constexpr uint32_t kScannedBlock = 512;

// The test probe's counts of this thread (lonu_block_reaches_counted).
thread_local lonu_block_reaches reaches_counted;

// The block being mixed, reached at positions that the bytes choose. A pass
// takes 16 bytes a step, comparing their positions with the one wanted (as
// bytes in a block of up to 256, else as 16-bit numbers); the last step
// overlaps the one before where the length is not a multiple of 16, which a
// read or a write tolerates (the same byte is taken or written twice).
class block {
public:
    block(unsigned char* p, uint32_t n) : p_(p), n_(n), scan_(n <= kScannedBlock) {}
    // The probe's counts are kept in the block and added once at its end:
    // one step of the thread's storage a block, not one a byte reached.
    ~block() {
        reaches_counted.scanned += scanned_;
        reaches_counted.direct += direct_;
    }
    block(const block&) = delete;
    block& operator=(const block&) = delete;

    unsigned char get(uint32_t at) const {
        if (!scan_) {
            ++direct_;
            return p_[at];
        }
        ++scanned_;
        at = opaque(at);
#if defined(__SSE2__)
        if (n_ >= 16) {
            const wanted w(at);
            __m128i acc = _mm_setzero_si128();
            for (uint32_t k = 0; k < n_; k += 16) {
                const uint32_t s = k + 16 <= n_ ? k : n_ - 16;
                acc = _mm_or_si128(acc, _mm_and_si128(load(s), lanes(s, w)));
            }
            // The byte wanted is in one lane, or two where the steps overlap.
            acc = _mm_or_si128(acc, _mm_srli_si128(acc, 8));
            acc = _mm_or_si128(acc, _mm_srli_si128(acc, 4));
            acc = _mm_or_si128(acc, _mm_srli_si128(acc, 2));
            acc = _mm_or_si128(acc, _mm_srli_si128(acc, 1));
            return static_cast<unsigned char>(_mm_cvtsi128_si32(acc));
        }
#endif
        unsigned char v = 0;
        for (uint32_t k = 0; k < n_; ++k) v |= static_cast<unsigned char>(p_[k] & one(k, at));
        return v;
    }
    void put(uint32_t at, unsigned char v) {
        if (!scan_) {
            ++direct_;
            p_[at] = v;
            return;
        }
        ++scanned_;
        at = opaque(at);
#if defined(__SSE2__)
        if (n_ >= 16) {
            const wanted w(at);
            const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
            for (uint32_t k = 0; k < n_; k += 16) {
                const uint32_t s = k + 16 <= n_ ? k : n_ - 16;
                const __m128i m = lanes(s, w);
                store(s, _mm_or_si128(_mm_andnot_si128(m, load(s)), _mm_and_si128(vv, m)));
            }
            return;
        }
#endif
        for (uint32_t k = 0; k < n_; ++k) {
            const unsigned char m = one(k, at);
            p_[k] = static_cast<unsigned char>((p_[k] & ~m) | (v & m));
        }
    }
    void invert(uint32_t at) {
        if (!scan_) {
            ++direct_;
            p_[at] = static_cast<unsigned char>(~p_[at]);
            return;
        }
        put(at, static_cast<unsigned char>(~get(at)));
    }

private:
    // 0xff when k is the position wanted, else 0.
    static unsigned char one(uint32_t k, uint32_t at) {
        return static_cast<unsigned char>(~nonzero_mask(k ^ at));
    }
#if defined(__SSE2__)
    struct wanted {
        explicit wanted(uint32_t at)
            : byte(_mm_set1_epi8(static_cast<char>(at))), wide(_mm_set1_epi16(static_cast<short>(at))) {}
        __m128i byte, wide;
    };
    // 0xff in the lane of the position wanted among bytes s .. s + 15.
    __m128i lanes(uint32_t s, const wanted& w) const {
        if (n_ <= 256) {
            const __m128i offsets = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            return _mm_cmpeq_epi8(_mm_add_epi8(offsets, _mm_set1_epi8(static_cast<char>(s))), w.byte);
        }
        const __m128i base = _mm_set1_epi16(static_cast<short>(s));
        const __m128i low = _mm_add_epi16(base, _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        const __m128i high = _mm_add_epi16(base, _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15));
        return _mm_packs_epi16(_mm_cmpeq_epi16(low, w.wide), _mm_cmpeq_epi16(high, w.wide));
    }
    __m128i load(uint32_t k) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + k)); }
    void store(uint32_t k, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ + k), v); }
#endif

    unsigned char* p_;
    uint32_t n_;
    bool scan_;
    mutable uint64_t scanned_ = 0, direct_ = 0;  // the test probe's counts
};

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
    block B(p, n);
    for (uint32_t k = 0; k < 2 * n; ++k) {
        const unsigned char e = B.get(mod(j + k));
        const uint32_t q = mod(e);
        const unsigned char f = B.get(q);
        const uint32_t take = bit_mask(f, k % 8);
        const uint32_t by_s = ror8(f, s), by_u = ror8(f, u);
        B.put(q, static_cast<unsigned char>((by_s & take) | (by_u & ~take)));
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

lonu_block_reaches lonu_block_reaches_counted() { return reaches_counted; }
void lonu_block_reaches_reset() { reaches_counted = lonu_block_reaches(); }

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
    block B(p, n);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char a = p[i];
        const uint32_t t = mod(static_cast<uint32_t>(p[i + 1 == n ? 0 : i + 1]) * a);
        const uint32_t m = mod(B.get(t));
        // A byte other than the one at hand adds its rotation.
        const uint32_t other = nonzero_mask(m ^ i);
        const unsigned char sum = static_cast<unsigned char>(a + (ror8(B.get(m), i + m) & other));
        p[i] = static_cast<unsigned char>(sum + i + 63);
        if (i % 2 == 0) B.invert(m);
    }
    uint32_t j = 0, m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char c = B.get(j);
        m = mod(c);
        const uint32_t other = nonzero_mask(m ^ j);
        const unsigned char v = static_cast<unsigned char>(c + (ror8(B.get(m), j + m) & other));
        B.put(j, static_cast<unsigned char>(v + i + 63));
        if (i % 2 == 1) B.invert(m);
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
    block B(p, n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t t = mod(mod(B.get(mod(p[i]))) + i);
        // Bit 2 of t inverts the byte at hand (written back at once: t may
        // be i), bit 0 inverts the sum.
        const unsigned char a = static_cast<unsigned char>(p[i] ^ bit_mask(t, 2));
        p[i] = a;
        const unsigned char pt = B.get(t);
        const uint32_t xv = mod257(static_cast<uint32_t>(pt) * a + i);
        const uint32_t v = (xv + i) ^ bit_mask(t, 0);
        p[i] = static_cast<unsigned char>(v & 0xffu);
        // Read again: t may be i.
        B.put(t, ror8(B.get(t), i));
    }
    qv::secure_buffer T(p, p + n);
    block BT(T.data(), n);
    uint32_t j = n / 2, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        b = mod(mod(B.get(mod(B.get(mod(j + i))))) + i);
        p[i] = static_cast<unsigned char>(p[i] ^ bit_mask(b, 2));
        const uint32_t xv = mod257(static_cast<uint32_t>(B.get(b)) * B.get(j) + i);
        const uint32_t v = ((i + xv + (xv >> 8)) & 0xffu) ^ bit_mask(b, 0);
        BT.put(j, ror8(static_cast<unsigned char>(v), j));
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
