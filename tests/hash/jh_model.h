// A plain model of JH for the tests: 4-bit elements, the S-boxes as tables,
// the permutation layer as array moves, round constants generated round by
// round from the first one. Slow and obvious, unlike the bit-sliced code.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace jhmodel {

const unsigned char sbox[2][16] = {{9, 0, 4, 11, 13, 12, 3, 15, 1, 10, 2, 6, 7, 5, 8, 14},
                                   {3, 12, 6, 13, 5, 7, 1, 9, 15, 2, 0, 4, 11, 10, 14, 8}};
// The first round constant: the fraction of sqrt(2) - 1, 256 bits.
const char first_constant[] = "6a09e667f3bcc908b2fb1366ea957d3e3adec17512775099da2f590b0667322a";

// The MDS layer: B ^= 2A, A ^= 2B in GF(16) modulo x^4 + x + 1.
inline void mds(unsigned char& a, unsigned char& b) {
    b ^= ((a << 1) ^ (a >> 3) ^ ((a >> 2) & 2)) & 0xf;
    a ^= ((b << 1) ^ (b >> 3) ^ ((b >> 2) & 2)) & 0xf;
}

// Round function on n 4-bit elements; `select` gives each element's S-box.
inline void round(unsigned char* a, int n, const unsigned char* select) {
    std::vector<unsigned char> t(n), u(n);
    for (int i = 0; i < n; ++i) t[i] = sbox[select[i]][a[i]];
    for (int i = 0; i < n; i += 2) mds(t[i], t[i + 1]);
    for (int i = 0; i < n; i += 4) std::swap(t[i + 2], t[i + 3]);
    for (int i = 0; i < n / 2; ++i) {
        u[i] = t[2 * i];
        u[i + n / 2] = t[2 * i + 1];
    }
    for (int i = n / 2; i < n; i += 2) std::swap(u[i], u[i + 1]);
    std::memcpy(a, u.data(), n);
}

inline int bit(const unsigned char* h, int i) { return (h[i >> 3] >> (7 - (i & 7))) & 1; }

inline void e8(unsigned char h[128]) {
    unsigned char c[64];
    for (int i = 0; i < 64; ++i) {
        char x = first_constant[i];
        c[i] = static_cast<unsigned char>(x <= '9' ? x - '0' : x - 'a' + 10);
    }
    unsigned char a[256];
    for (int i = 0; i < 128; ++i) {
        a[2 * i] = static_cast<unsigned char>(bit(h, i) << 3 | bit(h, i + 256) << 2 | bit(h, i + 512) << 1 |
                                              bit(h, i + 768));
        const int j = i + 128;
        a[2 * i + 1] = static_cast<unsigned char>(bit(h, j) << 3 | bit(h, j + 256) << 2 |
                                                  bit(h, j + 512) << 1 | bit(h, j + 768));
    }
    for (int r = 0; r < 42; ++r) {
        unsigned char select[256];
        for (int i = 0; i < 256; ++i) select[i] = (c[i >> 2] >> (3 - (i & 3))) & 1;
        round(a, 256, select);
        const unsigned char zero[64] = {};
        round(c, 64, zero);
    }
    std::memset(h, 0, 128);
    for (int i = 0; i < 128; ++i) {
        for (int half = 0; half < 2; ++half) {
            const unsigned char e = a[2 * i + half];
            const int j = i + 128 * half;
            for (int q = 0; q < 4; ++q)
                if ((e >> (3 - q)) & 1) h[(j + 256 * q) >> 3] |= static_cast<unsigned char>(1 << (7 - (j & 7)));
        }
    }
}

inline void f8(unsigned char h[128], const unsigned char m[64]) {
    for (int i = 0; i < 64; ++i) h[i] ^= m[i];
    e8(h);
    for (int i = 0; i < 64; ++i) h[64 + i] ^= m[i];
}

// JH-`bits` of the first `bit_length` bits of `m` (bits taken from the most
// significant end of each byte).
inline std::vector<unsigned char> hash(int bits, const unsigned char* m, uint64_t bit_length) {
    unsigned char h[128] = {};
    h[0] = static_cast<unsigned char>(bits >> 8);
    h[1] = static_cast<unsigned char>(bits);
    unsigned char block[64] = {};
    f8(h, block);
    // Padded message: 1 bit, zeros to 384 mod 512 bits (at least 384), 128-bit length.
    std::vector<unsigned char> p((bit_length + 7) / 8);
    if (!p.empty()) std::memcpy(p.data(), m, p.size());
    if (bit_length % 8) p.back() &= static_cast<unsigned char>(0xff00 >> (bit_length % 8));
    const uint64_t zeros = 383 + ((512 - (bit_length % 512)) % 512);
    const uint64_t total = bit_length + 1 + zeros + 128;
    p.resize(total / 8, 0);
    p[bit_length / 8] |= static_cast<unsigned char>(0x80 >> (bit_length % 8));
    for (int i = 0; i < 8; ++i) p[p.size() - 1 - i] = static_cast<unsigned char>(bit_length >> (8 * i));
    for (std::size_t off = 0; off < p.size(); off += 64) f8(h, p.data() + off);
    return std::vector<unsigned char>(h + 128 - bits / 8, h + 128);
}

}  // namespace jhmodel
