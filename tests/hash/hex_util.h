// Small helpers shared by the hash tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hashtest {

inline std::string to_hex(const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string to_hex(const std::vector<unsigned char>& v) { return to_hex(v.data(), v.size()); }

inline std::vector<unsigned char> from_hex(const std::string& s) {
    std::vector<unsigned char> v;
    auto val = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<unsigned char>(val(s[i]) * 16 + val(s[i + 1])));
    return v;
}

// The byte string FF FE FD ... of the published Skein vectors.
inline std::vector<unsigned char> descending(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(0xff - i);
    return v;
}

// Deterministic filler bytes.
inline std::vector<unsigned char> pattern(std::size_t n, uint32_t seed) {
    std::vector<unsigned char> v(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[i] = static_cast<unsigned char>(x >> 11);
    }
    return v;
}

}  // namespace hashtest
