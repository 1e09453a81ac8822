// Small helpers shared by the hash tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bytes_util.h"

namespace hashtest {

using qvtest::from_hex;
using qvtest::hex;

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
