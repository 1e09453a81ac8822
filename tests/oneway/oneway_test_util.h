// Helpers for the one-way function tests: byte strings, seeded random blocks,
// and the chaining that several identities are stated in.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bytes_util.h"
#include "captured_output.h"

namespace owtest {

using qvtest::Bytes;
using qvtest::hex;
using qvtest::random_bytes;

inline Bytes iota_bytes(size_t n, unsigned start = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(start + i);
    return b;
}


// Chaining with start c and step d, written out from its definition.
inline Bytes chained(Bytes b, unsigned c, unsigned d) {
    if (b.size() < 2) return b;
    b[0] = static_cast<unsigned char>(b[0] + c);
    for (size_t i = 1; i < b.size(); ++i) b[i] = static_cast<unsigned char>(b[i - 1] + d + b[i]);
    for (size_t i = b.size() - 1; i-- > 0;) b[i] = static_cast<unsigned char>(b[i + 1] + d + b[i]);
    return b;
}

inline Bytes xored(Bytes a, const Bytes& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
}

inline Bytes slice(const Bytes& b, size_t from, size_t n) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

using MessageLog = qvtest::CapturedOutput;

// One known answer: a call on fixed inputs and the bytes it gives. The bytes
// were recorded from this code after it had agreed with the independent model
// in model/; a change to any of them changes every stored key and hash made
// with that function.
struct KnownAnswer {
    const char* call;
    std::function<Bytes()> run;
    const char* expect;
};

// Known-answer calls: a mixer run from `in` into a fresh block of its size,
// or on a copy of `in` in place.
using In = const unsigned char*;
using Out = unsigned char*;
template <class Mix>
std::function<Bytes()> mixed_into(const Bytes& in, Mix mix) {
    return [=] {
        Bytes out(in.size());
        mix(in.data(), out.data());
        return out;
    };
}
template <class Mix>
std::function<Bytes()> mixed_in_place(const Bytes& in, Mix mix) {
    return [=] {
        Bytes b = in;
        mix(b.data());
        return b;
    };
}

inline void check_known_answers(const std::vector<KnownAnswer>& table) {
    for (const KnownAnswer& k : table) EXPECT_EQ(k.expect, hex(k.run())) << k.call;
}

}  // namespace owtest
