// Byte strings for tests: seeded random blocks and hexadecimal text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<unsigned char>;

inline Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

// A seeded byte text of length n (xorshift): the plaintexts of the cipher
// tests and their golden files, so it must never change.
inline std::string pattern(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 11);
    }
    return s;
}

namespace detail {
inline void append_hex(std::string& s, unsigned char byte) {
    static const char* d = "0123456789abcdef";
    s += d[byte >> 4];
    s += d[byte & 15];
}
}  // namespace detail

// Lower-case hex of the bytes in the order given.
inline std::string hex(const unsigned char* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) detail::append_hex(s, p[i]);
    return s;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// Lower-case hex of the bytes from the last to the first: the text of a
// number stored least significant byte first.
inline std::string hex_reversed(const unsigned char* p, std::size_t n) {
    std::string s;
    for (std::size_t i = n; i-- > 0;) detail::append_hex(s, p[i]);
    return s;
}

// The bytes of a hex text, two digits a byte (either case); an odd last
// digit is ignored.
inline Bytes from_hex(const std::string& s) {
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<unsigned char>(value(s[i]) * 16 + value(s[i + 1])));
    return b;
}

}  // namespace qvtest
