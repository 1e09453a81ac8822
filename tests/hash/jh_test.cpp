#include "jh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hex_util.h"
#include "jh_model.h"

using hashtest::pattern;
using hashtest::hex;

namespace {

std::string jh_hex(int32_t bits, const std::vector<unsigned char>& m) {
    unsigned char out[65];
    out[bits / 8] = 0xAA;
    jh_hash(bits, m.data(), m.size(), out);
    EXPECT_EQ(0xAA, out[bits / 8]) << "wrote past the digest";
    return hex(out, bits / 8);
}

// The published digests of the empty message (round-3 JH).
TEST(JH, PublishedEmptyMessageDigests) {
    EXPECT_EQ("46e64619c18bb0a92a5e87185a47eef83ca747b8fcc8e1412921357e326df434", jh_hex(256, {}));
    EXPECT_EQ("90ecf2f76f9d2c8017d979ad5ab96b87d58fc8fc4b83060f3f900774faa2c8fabe69c5f4ff1ec2b61d6b316941cedee1"
              "17fb04b1f4c5bc1b919ae841c50eec4f",
              jh_hex(512, {}));
    EXPECT_EQ(jh_hex(512, {}), hex(jhmodel::hash(512, nullptr, 0)));
}

// The initial values are F8 of the digest size in the first two bytes.
TEST(JH, InitialValuesAreCompressedDigestSize) {
    for (int32_t bits : {256, 512}) {
        uint64_t h[16] = {};
        h[0] = uint64_t(bits >> 8) | uint64_t(bits & 0xff) << 8;
        const unsigned char zero[64] = {};
        jh_compress(h, zero);
        jh_state s;
        jh_init(s, bits);
        EXPECT_EQ(0, std::memcmp(h, s.chaining, sizeof h)) << bits;
        EXPECT_EQ(bits, s.hash_bit_length);
        EXPECT_EQ(0u, s.message_bits);
        EXPECT_EQ(0u, s.buffered_bits);
    }
}

// Every length around the 64-byte block boundaries against the plain model,
// streamed in uneven pieces.
TEST(JH, MatchesModelAroundBlockBoundaries) {
    for (int32_t bits : {256, 512}) {
        for (std::size_t k = 0; k <= 3; ++k) {
            for (std::size_t n : {64 * k, 64 * k + 1, 64 * k + 63, 64 * k + 55, 64 * k + 56}) {
                const auto m = pattern(n, uint32_t(n));
                const std::string expect = hex(jhmodel::hash(bits, m.data(), 8 * n));
                EXPECT_EQ(expect, jh_hex(bits, m)) << bits << " bits, n=" << n;
                for (std::size_t piece : {1, 5, 63, 64, 65, 4000}) {
                    jh_state s;
                    jh_init(s, bits);
                    for (std::size_t i = 0; i < n; i += piece)
                        jh_update(s, m.data() + i, 8 * std::min(piece, n - i));
                    jh_update(s, m.data(), 0);
                    unsigned char out[64];
                    jh_final(s, out);
                    EXPECT_EQ(expect, hex(out, bits / 8)) << bits << " bits, n=" << n << " pieces " << piece;
                }
            }
        }
    }
}

// A last call with a bit count that is not a multiple of 8 hashes exactly
// those bits; stray bits behind them in the last byte do not count.
TEST(JH, TrailingBitsOfAPartialByte) {
    for (uint64_t bitlen : {1u, 7u, 9u, 511u, 513u, 8 * 64 + 3u, 8 * 100 + 5u}) {
        auto m = pattern((bitlen + 7) / 8, uint32_t(bitlen));
        const std::string expect = hex(jhmodel::hash(512, m.data(), bitlen));
        m.back() |= static_cast<unsigned char>(0xff >> (bitlen % 8));
        jh_state s;
        jh_init(s, 512);
        const uint64_t whole = (bitlen / 8) / 3;  // bytes in the first call
        jh_update(s, m.data(), whole * 8);
        jh_update(s, m.data() + whole, bitlen - whole * 8);
        unsigned char out[64];
        jh_final(s, out);
        EXPECT_EQ(expect, hex(out, 64)) << bitlen;
    }
}

// An update of no bits changes nothing and reads nothing.
TEST(JH, EmptyUpdateChangesNothing) {
    const auto m = pattern(100, 1);
    jh_state s;
    jh_init(s, 512);
    jh_update(s, m.data(), 8 * 70);
    jh_state before;
    std::memcpy(&before, &s, sizeof s);
    jh_update(s, nullptr, 0);
    EXPECT_EQ(0, std::memcmp(&before, &s, sizeof s));
}

// A long message (many blocks) in 4000-byte updates, the way files are fed.
TEST(JH, LongMessageInFileChunks) {
    const auto m = pattern(3 * 4000 + 777, 99);
    jh_state s;
    jh_init(s, 512);
    for (std::size_t i = 0; i < m.size(); i += 4000)
        jh_update(s, m.data() + i, 8 * std::min<std::size_t>(4000, m.size() - i));
    unsigned char out[64];
    jh_final(s, out);
    EXPECT_EQ(hex(jhmodel::hash(512, m.data(), 8 * m.size())), hex(out, 64));
}

// Every form of the rounds this processor runs gives the portable form's
// digest, on random lengths up to 1000 bytes and on a few MiB.
TEST(JH, EveryFormMatchesThePortableForm) {
    const std::vector<jh_form>& forms = jh_forms();
    ASSERT_FALSE(forms.empty());
    EXPECT_STREQ("portable", forms.front().name);
    uint32_t x = 2166136261u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    std::vector<std::size_t> lengths = {0, 1, 63, 64, 65, 1000, (3u << 20) + 17};
    for (int i = 0; i < 40; ++i) lengths.push_back(next() % 1001);
    for (std::size_t n : lengths) {
        const auto m = pattern(n, next());
        for (int32_t bits : {256, 512}) {
            unsigned char expect[64], got[64];
            jh_hash_in_form(forms.front(), bits, m.data(), n, expect);
            for (const jh_form& form : forms) {
                if (!form.usable) continue;
                jh_hash_in_form(form, bits, m.data(), n, got);
                EXPECT_EQ(hex(expect, bits / 8), hex(got, bits / 8)) << form.name << ", " << bits << " bits, n=" << n;
            }
            jh_hash(bits, m.data(), n, got);
            EXPECT_EQ(hex(expect, bits / 8), hex(got, bits / 8)) << "chosen form, " << bits << " bits, n=" << n;
        }
    }
}
}  // namespace
