// The word mixer and the flight developments.
#include <gtest/gtest.h>

#include "flight.h"
#include "mixers.h"
#include "oneway_test_util.h"

using namespace owtest;

namespace {

Bytes kernel(const Bytes& in, std::uint32_t a, double f) {
    Bytes out(in.size());
    EXPECT_TRUE(flight_kernel(static_cast<std::uint32_t>(in.size()), in.data(), out.data(), a, f));
    return out;
}

Bytes wmix(const Bytes& in, int rounds, std::uint32_t a, double f) {
    Bytes out(in.size());
    EXPECT_EQ(1, wordmix(static_cast<int>(in.size()), in.data(), out.data(), rounds, a, f));
    return out;
}

Bytes lb(const Bytes& in, std::uint32_t a) {
    Bytes out(in.size());
    EXPECT_TRUE(longblock_kernel(static_cast<std::uint32_t>(in.size()), in.data(), out.data(), a));
    return out;
}

}  // namespace

TEST(Wordmix, ZeroRoundsOnlyFoldTheFirstWordIntoTheLast) {
    Bytes in = random_bytes(16, 1);
    Bytes expect = in;
    for (int i = 0; i < 4; ++i) expect[12 + i] ^= in[i];
    EXPECT_EQ(expect, wmix(in, 0, 5, 1.5));
    // 13 bytes pad to 16 (M = 12): only byte 12 of the last word lies inside.
    Bytes in13 = random_bytes(13, 2);
    Bytes expect13 = in13;
    expect13[12] ^= in13[0];
    EXPECT_EQ(expect13, wmix(in13, 0, 5, 1.5));
}

TEST(Wordmix, FactorRules) {
    const Bytes in = random_bytes(13, 3);
    EXPECT_EQ(wmix(in, 1, 2, 3.0), wmix(in, 1, 2, 12.0));
    EXPECT_EQ(wmix(in, 1, 2, 3.0), wmix(in, 1, 2, -0.5));
    // 13 × 0.1 = 1.3, halved to 0 steps: the same as factor 0.
    EXPECT_EQ(wmix(in, 1, 2, 0.0), wmix(in, 1, 2, 0.1));
    EXPECT_NE(wmix(in, 1, 2, 0.0), wmix(in, 1, 2, 1.5));
    // 13 × 1.5 = 19.5 -> 19 -> 9 steps, as for 1.45 (18.85 -> 18 -> 9).
    EXPECT_EQ(wmix(in, 1, 2, 1.5), wmix(in, 1, 2, 1.45));
    EXPECT_NE(wmix(in, 1, 2, 1.5), wmix(in, 1, 2, 1.7));
}

TEST(Wordmix, RoundsAccumulate) {
    const Bytes in = random_bytes(40, 4);
    EXPECT_NE(wmix(in, 1, 1, 1.5), wmix(in, 2, 1, 1.5));
    EXPECT_EQ(wmix(in, 2, 1, 1.5), wmix(in, 2, 1, 1.5));
}

// Padded lengths below 8 leave no word offsets: refused instead of dividing by zero.
TEST(Wordmix, TinyBlocksAreRefused) {
    Bytes b = random_bytes(8, 5), keep = b;
    for (int len : {0, 1, 2, 3, 4}) {
        EXPECT_EQ(0, wordmix(len, b.data(), b.data(), 1, 1, 1.5)) << len;
        EXPECT_EQ(0, flight_kernel_rounds(len, b.data(), b.data(), 1, 1, 1.5)) << len;
        EXPECT_FALSE(flight_kernel(static_cast<std::uint32_t>(len), b.data(), b.data(), 1, 1.5)) << len;
    }
    EXPECT_EQ(0, wordmix_checked(3, b.data(), b.data(), 1, 1, 1.5));
    EXPECT_EQ(keep, b);
    EXPECT_EQ(1, wordmix(5, b.data(), b.data(), 1, 1, 1.5));
}

TEST(FlightKernel, FactorRules) {
    const Bytes in = random_bytes(64, 6);
    EXPECT_EQ(kernel(in, 1, 3.0), kernel(in, 1, -1.0));
    EXPECT_EQ(kernel(in, 1, 3.0), kernel(in, 1, 11.0));
    EXPECT_NE(kernel(in, 1, 3.0), kernel(in, 1, 10.0));
    EXPECT_NE(kernel(in, 1, 0.0), kernel(in, 1, 1.5));
    // The walks are the last steps: factor 0 is the word passes alone, and the
    // kernel with rounds 1 is the kernel.
    Bytes r(64);
    ASSERT_EQ(1, flight_kernel_rounds(64, in.data(), r.data(), 1, 1, 1.5));
    EXPECT_EQ(kernel(in, 1, 1.5), r);
    ASSERT_EQ(1, flight_kernel_rounds(64, in.data(), r.data(), 0, 1, 1.5));
    EXPECT_EQ(in, r);
}

TEST(DevFlight, FixedDevelopsPaddedCopyAndXorsOnlyTheBlock) {
    Bytes buf = random_bytes(10, 7);
    Bytes six = slice(buf, 0, 6);
    Bytes padded = six;
    padded.resize(8, 0);
    Bytes k = kernel(padded, 1, 1.5);
    Bytes expect = xored(six, slice(k, 0, 6));
    ASSERT_TRUE(dev_flight_fixed(buf.data(), 6, 1));
    EXPECT_EQ(expect, slice(buf, 0, 6));
    EXPECT_EQ(slice(random_bytes(10, 7), 6, 4), slice(buf, 6, 4));  // untouched
}

TEST(DevFlight, OneKEqualsFixedOn1024Bytes) {
    Bytes a = random_bytes(1024, 8), b = a;
    dev_flight_1k(a.data());
    ASSERT_TRUE(dev_flight_fixed(b.data(), 1024, 1));
    EXPECT_EQ(a, b);
}

TEST(DevFlight, FlightxAddsTheWordMixer) {
    const Bytes in = random_bytes(100, 9);
    Bytes x = in, f = in;
    ASSERT_TRUE(dev_flightx(x.data(), 100, 1, 1.5f));
    ASSERT_TRUE(dev_flight_fixed(f.data(), 100, 1));
    EXPECT_NE(x, f);
    Bytes k = kernel(in, 1, 1.5);
    Bytes w = wmix(k, 1, 1, 1.5);
    EXPECT_EQ(xored(in, w), x);
}

TEST(DevFlight, ShortBlocks) {
    MessageLog log;
    Bytes b = {0x11, 0x22, 0x33, 0x44, 0x55};
    const Bytes keep = b;
    EXPECT_FALSE(dev_flight(b.data(), 1, 1));
    EXPECT_FALSE(dev_flight(b.data(), 0, 1));
    EXPECT_FALSE(dev_flight_fixed(b.data(), 0, 1));
    EXPECT_FALSE(dev_longblock(b.data(), 1, 1));
    for (int len = 1; len <= 4; ++len) {
        EXPECT_FALSE(dev_flight_fixed(b.data(), len, 1)) << len;
        EXPECT_FALSE(dev_flightx(b.data(), len, 3, 1.5f)) << len;
    }
    EXPECT_EQ(keep, b);
    EXPECT_TRUE(log.empty()) << log.text();
    EXPECT_TRUE(dev_flight(b.data(), 2, 1));
    EXPECT_TRUE(dev_flight_fixed(b.data(), 5, 1));
    EXPECT_TRUE(dev_longblock(b.data(), 3, 1));
}

TEST(DevFlight, FlightCombinesBytePassAndBytmultF) {
    const Bytes in = random_bytes(77, 10);
    Bytes a = in;
    ASSERT_TRUE(dev_flight(a.data(), 77, 4));
    Bytes m(77);
    bytmult_f(77, in.data(), m.data(), 1, 5, 1.5);
    // The result is bytmult_f(a + 1) XOR the byte pass; different addends differ.
    Bytes b = in;
    ASSERT_TRUE(dev_flight(b.data(), 77, 5));
    EXPECT_NE(a, b);
    EXPECT_NE(m, a);
}

TEST(DevLongblock, SecondKernelUsesAddendPlusOneAsAWholeNumber) {
    const Bytes in = random_bytes(300, 11);
    Bytes b = in;
    ASSERT_TRUE(dev_longblock(b.data(), 300, 255));
    EXPECT_EQ(xored(lb(in, 255), lb(in, 256)), b);
    EXPECT_NE(xored(lb(in, 255), lb(in, 0)), b);
    Bytes three = random_bytes(3, 12);
    Bytes t = three;
    ASSERT_TRUE(dev_longblock(t.data(), 3, 7));
    EXPECT_EQ(xored(lb(three, 7), lb(three, 8)), t);
    EXPECT_FALSE(longblock_kernel(1, t.data(), t.data(), 1));
}

// Known answers for small fixed blocks (13 bytes: the word mixers pad them to
// 16); the tests above check the rules and identities, these the bytes.
TEST(Flight, KnownAnswers) {
    const Bytes in = iota_bytes(13, 1);
    check_known_answers({
        {"wordmix", mixed_into(in, [](In s, Out d) { wordmix(13, s, d, 2, 2, 1.5); }), "0aef88b3e22e05bcdcbe017e32"},
        {"wordmix_checked", mixed_into(in, [](In s, Out d) { wordmix_checked(13, s, d, 1, 2, 1.5); }),
         "abbbc9ccf884b19d924a353f29"},
        {"flight_kernel_rounds", mixed_into(in, [](In s, Out d) { flight_kernel_rounds(13, s, d, 2, 1, 1.5); }),
         "c3833e64d1c5d7e8cceb761699"},
        {"flight_kernel", mixed_into(in, [](In s, Out d) { flight_kernel(13, s, d, 1, 1.5); }),
         "3e58675cec179bba60b46c20aa"},
        {"longblock_kernel", mixed_into(in, [](In s, Out d) { longblock_kernel(13, s, d, 7); }),
         "8194df1055ed4507e0cc29c87a"},
        {"dev_flight", mixed_in_place(in, [](Out b) { dev_flight(b, 13, 4); }), "754179b993adfe41ca8f36c0d6"},
        {"dev_flight_fixed", mixed_in_place(in, [](Out b) { dev_flight_fixed(b, 13, 1); }),
         "ccbbfa507d43d4e08cfafa3515"},
        {"dev_flightx", mixed_in_place(in, [](Out b) { dev_flightx(b, 13, 1, 1.5f); }), "2c7da95460ad2b63b7b48d03d7"},
        {"dev_longblock", mixed_in_place(in, [](Out b) { dev_longblock(b, 13, 7); }), "19d1d813ddc578797abce26a98"},
    });
}
