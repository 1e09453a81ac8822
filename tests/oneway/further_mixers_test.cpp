// Further mixers and the small helpers of the mixer family.
#include <gtest/gtest.h>

#include <cmath>

#include "further_mixers.h"
#include "mixers.h"
#include "oneway_test_util.h"

using namespace owtest;

// A whole-number real factor must give the same bytes as bytadd with that integer pass factor. The
// values tried run from 0 to 10, the range in which a factor is taken as given.
TEST(FurtherMixers, RealFactorAddEqualsIntegerPassFactor) {
    const Bytes in = random_bytes(45, 1);
    for (int f : {0, 1, 2, 3, 10}) {
        Bytes a(45), b(45);
        ASSERT_EQ(1, bytadd_f(45, in.data(), a.data(), 2, 7, f));
        ASSERT_EQ(1, bytadd(45, in.data(), b.data(), 2, 7, static_cast<std::uint32_t>(f)));
        EXPECT_EQ(b, a) << f;
    }
    Bytes a(45), b(45);
    // 12.0 is above 10, so it falls back to 3, as an out-of-range integer pass factor does in
    // bytadd.
    bytadd_f(45, in.data(), a.data(), 2, 7, 12.0);
    bytadd(45, in.data(), b.data(), 2, 7, 3);
    EXPECT_EQ(b, a);
    Bytes c(45);
    ASSERT_EQ(1, bytadd_f3(45, in.data(), c.data(), 2, 7, 1.0));
    bytadd_f(45, in.data(), a.data(), 2, 7, 1.0);
    // bytadd_f3 takes the same arguments as bytadd_f but is a different mix, so one cannot replace
    // the other without changing results.
    EXPECT_NE(a, c);
    // A single byte is refused with 0.
    EXPECT_EQ(0, bytadd_f3(1, in.data(), c.data(), 1, 0, 1.0));
}

// Two rounds must equal feeding the output of one round back in as input, so the round count
// carries no other effect into the bytes.
TEST(FurtherMixers, RoundFormsOfTheBytmixSteps) {
    const Bytes in = random_bytes(33, 2);
    Bytes once(33), twice(33), r(33);
    bytmix_add(33, in.data(), once.data());
    bytmix_add(33, once.data(), twice.data());
    ASSERT_EQ(1, bytmix_add_rounds(33, in.data(), r.data(), 2));
    EXPECT_EQ(twice, r);
    bytmix_mul(33, in.data(), once.data());
    ASSERT_EQ(1, bytmix_mul_rounds(33, in.data(), r.data(), 1));
    EXPECT_EQ(once, r);
    // Zero rounds copy the input here. This differs from bytmix_rounds, where zero rounds give a
    // block of zeros.
    ASSERT_EQ(1, bytmix_mul_rounds(33, in.data(), r.data(), 0));
    EXPECT_EQ(in, r);
}

// The reference appends the second block to the first, mixes all 10 + 7 = 17 bytes and keeps 10 of
// them from position 7 / 2 = 3, that is bytes 3 to 12. The joint forms must give the same without
// the caller building the joined block.
TEST(FurtherMixers, JointFormsCutFromHalfTheSource) {
    const Bytes a = random_bytes(10, 3), b = random_bytes(7, 4);
    Bytes joint = a;
    joint.insert(joint.end(), b.begin(), b.end());
    Bytes mixed(17), out(10);
    bytmix_add_rounds(17, joint.data(), mixed.data(), 2);
    ASSERT_EQ(1, co_bytmix_add_rounds(10, a.data(), out.data(), 7, b.data(), 2));
    EXPECT_EQ(slice(mixed, 3, 10), out);
    bytmix_mul_rounds(17, joint.data(), mixed.data(), 1);
    ASSERT_EQ(1, co_bytmix_mul_rounds(10, a.data(), out.data(), 7, b.data(), 1));
    EXPECT_EQ(slice(mixed, 3, 10), out);
    unsigned char one = 5, o = 9;
    // With one byte and no source the two forms answer differently: the add form returns 0, the
    // multiply form 1. Neither writes the output, which keeps its 9, so here a return of 1 does
    // not mean that out was filled.
    EXPECT_EQ(0, co_bytmix_add_rounds(1, &one, &o, 0, nullptr, 1));
    EXPECT_EQ(1, co_bytmix_mul_rounds(1, &one, &o, 0, nullptr, 1));
    EXPECT_EQ(9, o);
}

TEST(FurtherMixers, ChainsWithAStart) {
    const Bytes in = random_bytes(12, 5), src = random_bytes(5, 6);
    Bytes b = in;
    ASSERT_EQ(1, bytchain_start(12, b.data(), 9, 4));
    EXPECT_EQ(chained(in, 9, 4), b);
    Bytes joint = in;
    joint.insert(joint.end(), src.begin(), src.end());
    b = in;
    ASSERT_EQ(1, co_bytchain(12, b.data(), 5, src.data(), 9, 4));
    // The chain runs over all 17 joined bytes but the result is cut from byte 0, not from half the
    // source as in the co_bytmix forms.
    EXPECT_EQ(slice(chained(joint, 9, 4), 0, 12), b);
    unsigned char one = 3;
    // These forms refuse one byte, whereas plain bytchain accepts it and leaves it unchanged.
    EXPECT_EQ(0, bytchain_start(1, &one, 1, 1));
    EXPECT_EQ(0, co_bytchain(1, &one, 0, nullptr, 1, 1));
}

TEST(FurtherMixers, WordMultiplyMixer) {
    const Bytes in = random_bytes(50, 7);
    Bytes a(50), b(50);
    // The same call is made twice to show that no state is kept between calls.
    ASSERT_EQ(1, wordmult_f(50, in.data(), a.data(), 2, 3, 1.5));
    ASSERT_EQ(1, wordmult_f(50, in.data(), b.data(), 2, 3, 1.5));
    EXPECT_EQ(a, b);
    EXPECT_NE(in, a);
    // 12.0 lies outside the accepted range and is treated as 3.0.
    ASSERT_EQ(1, wordmult_f(50, in.data(), b.data(), 2, 3, 12.0));
    ASSERT_EQ(1, wordmult_f(50, in.data(), a.data(), 2, 3, 3.0));
    EXPECT_EQ(a, b);
    // Blocks of up to four bytes are refused, so a caller needs at least five.
    for (int len : {0, 3, 4}) EXPECT_EQ(0, wordmult_f(len, in.data(), a.data(), 1, 1, 1.5)) << len;
}

TEST(Helpers, PowerOfTwoAndHexDigits) {
    // 1 is reported as not a power of two although it is 2 to the 0, and so are 0 and negative
    // lengths.
    const struct { int n, pow2; } p[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {64, 1}, {96, 0}, {1 << 30, 1}, {-4, 0}};
    for (const auto& c : p) EXPECT_EQ(c.pow2, is_pow2_len(c.n)) << c.n;
    // There are two different answers for a character that is no hex digit. Gaps between '0' and
    // 'f', such as ':' or 'G', give 255, while characters outside that span give -1, so a caller
    // has to test for both. The last entry, '0' + 256, shows a code being reduced to its low byte.
    const struct { int code, value; } h[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
                                             {'G', 255}, {':', 255}, {'`', 255}, {'g', -1}, {'z', -1}, {'/', -1},
                                             {' ', -1}, {'0' + 256, 0}};
    for (const auto& c : h) EXPECT_EQ(c.value, hex_digit_table_value(c.code)) << c.code;
}

TEST(Helpers, HistogramStatistics) {
    std::uint32_t counts[256];
    for (auto& c : counts) c = 10;
    // Both results start at -1, a value that no assertion expects, so one left unwritten would
    // show.
    float chi = -1, ent = -1;
    EXPECT_EQ(1, histogram_stats(counts, &chi, &ent));
    EXPECT_FLOAT_EQ(0.0f, chi);
    // 256 equally frequent values carry log2(256) = 8 bits each.
    EXPECT_FLOAT_EQ(8.0f, ent);
    for (auto& c : counts) c = 0;
    counts[7] = 256;
    histogram_stats(counts, &chi, &ent);
    // The 255 empty counts must add nothing to the entropy; taking the logarithm of zero would
    // spoil the sum.
    EXPECT_FLOAT_EQ(0.0f, ent);
    EXPECT_FLOAT_EQ(255.0f * 256.0f, chi);  // (256-1)^2 + 255 × 1, over E = 1
}

TEST(Helpers, NumericSteps) {
    long double f = 0;
    factorial_ld(&f, 0);
    EXPECT_EQ(1.0L, f);
    factorial_ld(&f, 10);
    EXPECT_EQ(3628800.0L, f);
    EXPECT_DOUBLE_EQ(1.0, logistic_step(4.0, 0.5));
    // The step is r * x * (1 - x): 4 * 0.2 * 0.8 = 0.64.
    EXPECT_DOUBLE_EQ(0.64, logistic_step(4.0, 0.2));
    EXPECT_DOUBLE_EQ(3.0, default_walk_factor());
}

TEST(Helpers, BitArrays) {
    unsigned char bits[2] = {0, 0};
    // Bit 9 is bit 1 of byte 1, hence the value 2: bits are numbered from the low end of each
    // byte.
    bit_flip(bits, 9);
    EXPECT_EQ(2, bits[1]);
    EXPECT_EQ(1, bit_test(bits, 9));
    // bit_assign returns the whole byte after the change, not the bit.
    EXPECT_EQ(0x02 | 0x80, bit_assign(bits, 15, 1));
    EXPECT_EQ(0x80, bit_assign(bits, 9, 0));
    // The index wraps at the 16 bits of the array: 31 becomes 15, which is set. The result says
    // whether that bit equals the last argument, so asking for 0 below gives 0.
    EXPECT_EQ(1, bit_test_mod(bits, 2, 15 + 16, 1));
    EXPECT_EQ(0, bit_test_mod(bits, 2, 15, 0));
    // Bits 0..4 = 1,1,0,0,1: bit 1 equals bit 0, bit 3 equals bit 2; bit 0 equals bit 4.
    unsigned char b[1] = {0x13};
    // The expected byte, 0x18, requires comparing with the values from before any flip. Bit 2 is 0
    // and the old bit 1 is 1, so bit 2 stays, although it would equal bit 1 once that has been
    // flipped.
    bit_equal_neighbour_flip(b, 4);
    EXPECT_EQ(0x13 ^ 0x02 ^ 0x08 ^ 0x01, b[0]);
}

// Known answers for small fixed blocks; the tests above relate these mixers
// to the plain ones, these pin their own bytes.
TEST(FurtherMixers, KnownAnswers) {
    // 13 is no power of two and is long enough for wordmult_f. With 7 source bytes the co_bytmix
    // forms cut from position 3 of 20 joined bytes.
    const Bytes in = iota_bytes(13, 1), src = iota_bytes(7, 0x50);
    check_known_answers({
        {"bytadd_f", mixed_into(in, [](In s, Out d) { bytadd_f(13, s, d, 2, 7, 1.5); }), "5301b040331e70dc5836dd19b3"},
        {"bytadd_f3", mixed_into(in, [](In s, Out d) { bytadd_f3(13, s, d, 2, 7, 1.5); }),
         "3dae1fed99158147fe73d67d4a"},
        {"bytmix_add_rounds", mixed_into(in, [](In s, Out d) { bytmix_add_rounds(13, s, d, 2); }),
         "58848fed615aca611d43e47517"},
        {"bytmix_mul_rounds", mixed_into(in, [](In s, Out d) { bytmix_mul_rounds(13, s, d, 2); }),
         "237a6487a2506d8725d3273cd7"},
        {"co_bytmix_add_rounds", mixed_into(in, [&](In s, Out d) { co_bytmix_add_rounds(13, s, d, 7, src.data(), 2); }),
         "3c138db24199d8a38f002cafa6"},
        {"co_bytmix_mul_rounds", mixed_into(in, [&](In s, Out d) { co_bytmix_mul_rounds(13, s, d, 7, src.data(), 2); }),
         "afaf7e86c94f09994ff917a6cc"},
        {"bytchain_start", mixed_in_place(in, [](Out b) { bytchain_start(13, b, 9, 4); }),
         "a49682674418e2a154fa921b94"},
        {"co_bytchain", mixed_in_place(in, [&](Out b) { co_bytchain(13, b, 7, src.data(), 9, 4); }),
         "342612f7d4a87231e48a22ab24"},
        {"wordmult_f", mixed_into(in, [](In s, Out d) { wordmult_f(13, s, d, 2, 3, 1.5); }),
         "4e855d2fb3414f9e03f5fa9c19"},
    });
}
