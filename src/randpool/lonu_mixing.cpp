#include "lonu_mixing.h"


#include <algorithm>
#include <cstring>

#include "developments.h"
#include "longnumber.h"
#include "messages.h"
#include "secure_buffer.h"

const char* const lonu_weak_warning = "Warning!!!\n Random Longnumber too short\n WEAK random numbers!";

namespace {

inline unsigned char ror8(unsigned char x, uint32_t k) {
    k &= 7u;
    if (k == 0) return x;
    return static_cast<unsigned char>((x >> k) | (x << (8u - k)));
}

// The rotation pass shared by both mixers: 2n steps of a data-steered walk.
void rotation_pass(unsigned char* p, uint32_t n, uint32_t j, uint32_t s, uint32_t u) {
    for (uint32_t k = 0; k < 2 * n; ++k) {
        unsigned char e = p[(j + k) % n];
        uint32_t q = e % n;
        unsigned char f = p[q];
        if ((f >> (k % 8)) & 1u) {
            p[q] = ror8(f, s);
            u += f;
        } else {
            p[q] = ror8(f, u);
            s += f;
        }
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
        auto w = W.write_bytes(longnumber::after_write::stale);
        for (uint32_t i = C + olen; i < n; ++i) {
            unsigned char a = xlen ? x.digits[i % xlen] : 0;
            unsigned char b = (use_other && olen) ? other->digits[i % olen] : 0;
            w[i] = static_cast<unsigned char>(a ^ b);
        }
    } else {
        if (!W.resize(n, 0)) return 0;
        ell = xlen;
        auto w = W.write_bytes(longnumber::after_write::stale);
        for (uint32_t i = C; i < n; ++i) w[i] = xlen ? x.digits[i % xlen] : 0;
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
    auto w = x.write_bytes(longnumber::after_write::stale);
    unsigned char* p = w.data();
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char a = p[i];
        uint32_t t = (static_cast<uint32_t>(p[(i + 1) % n]) * a) % n;
        uint32_t m = p[t] % n;
        if (m != i) a = static_cast<unsigned char>(a + ror8(p[m], i + m));
        p[i] = static_cast<unsigned char>(a + i + 63);
        if (i % 2 == 0) p[m] = static_cast<unsigned char>(~p[m]);
    }
    uint32_t j = 0, m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char c = p[j];
        m = c % n;
        unsigned char v = c;
        if (m != j) v = static_cast<unsigned char>(c + ror8(p[m], j + m));
        p[j] = static_cast<unsigned char>(v + i + 63);
        if (i % 2 == 1) p[m] = static_cast<unsigned char>(~p[m]);
        j = (j + i + m) % n;
    }
    rotation_pass(p, n, j, j, m + j);
    return 1;
}

int lonu_modmix_bytes(longnumber& x) {
    if (x.len < 2) return 0;
    const uint32_t n = x.capacity - 1;
    if (n == 0) return 1;
    auto w = x.write_bytes(longnumber::after_write::stale);
    unsigned char* p = w.data();
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char a = p[i];
        uint32_t t = ((p[a % n] % n) + i) % n;
        if (t & 4u) {
            a = static_cast<unsigned char>(~a);
            p[i] = a;
        }
        uint32_t xv = (static_cast<uint32_t>(p[t]) * a + i) % 257u;
        uint32_t v = xv + i;
        if (t & 1u) v = ~v;
        p[i] = static_cast<unsigned char>(v & 0xffu);
        p[t] = ror8(p[t], i);
    }
    qv::secure_buffer T(p, p + n);
    uint32_t j = n / 2, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        b = ((p[p[(j + i) % n] % n] % n) + i) % n;
        if (b & 4u) p[i] = static_cast<unsigned char>(~p[i]);
        uint32_t xv = (static_cast<uint32_t>(p[b]) * p[j] + i) % 257u;
        unsigned char v = static_cast<unsigned char>((i + xv + xv / 256u) % 256u);
        if (b & 1u) v = static_cast<unsigned char>(~v);
        T[j] = ror8(v, j);
        j = b;
    }
    std::memcpy(p, T.data(), n);
    rotation_pass(p, n, b, b, 2 * b);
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
