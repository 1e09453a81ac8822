// Small helpers shared by the cipher tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ciphertest {

// Turns bytes into lower-case hex text and back, high half first.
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
    // Setting bit 0x20 folds upper case into lower, so A and a both give 10.
    auto val = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // An odd last digit is dropped: abc yields only ab.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(static_cast<unsigned char>(val(s[i]) * 16 + val(s[i + 1])));
    return v;
}

}  // namespace ciphertest
