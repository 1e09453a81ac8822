// The byte mixers, bytmix and its keyed and allocating forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mixers.h"
#include "oneway_internal.h"
#include "oneway_test_util.h"

using namespace owtest;

namespace {

using SrcDst = int (*)(int, const unsigned char*, unsigned char*, int);

// Runs a mixer into a new block and records a failure unless it returns 1.
Bytes run(SrcDst m, const Bytes& in, int rounds) {
    Bytes out(in.size());
    EXPECT_EQ(1, m(static_cast<int>(in.size()), in.data(), out.data(), rounds));
    return out;
}

Bytes add(const Bytes& in, int rounds, std::uint32_t a, std::uint32_t b) {
    Bytes out(in.size());
    EXPECT_EQ(1, bytadd(static_cast<int>(in.size()), in.data(), out.data(), rounds, a, b));
    return out;
}

Bytes mult(const Bytes& in, int rounds, std::uint32_t a, std::uint32_t b) {
    Bytes out(in.size());
    EXPECT_EQ(1, bytmult(static_cast<int>(in.size()), in.data(), out.data(), rounds, a, b));
    return out;
}

Bytes mult_f(const Bytes& in, int rounds, std::uint32_t a, double f) {
    Bytes out(in.size());
    EXPECT_EQ(1, bytmult_f(static_cast<int>(in.size()), in.data(), out.data(), rounds, a, f));
    return out;
}

Bytes mix_rounds(const Bytes& in, int rounds) {
    // The fill of 0xEE makes sure that the zeros expected for zero rounds were really written by
    // bytmix_rounds.
    Bytes out(in.size(), 0xEE);
    EXPECT_EQ(1, bytmix_rounds(static_cast<int>(in.size()), in.data(), out.data(), rounds));
    return out;
}

// The order matters: MaskFormsAgreeOnPowersOfTwo pairs entry k with entry k of its own list of
// mask forms.
const SrcDst kFixedMixers[] = {bytadd_hop, bytadd_sum, bytmult_carry, bytperm};

}  // namespace

TEST(Reducer, FastModuloMatchesDivision) {
    std::mt19937 rng(7);
    // Besides ordinary values the list holds 1, powers of two with their neighbours, and the
    // largest 32-bit value, where a reduction by multiplication is most likely to be off by one.
    const std::uint32_t moduli[] = {1, 2, 3, 5, 7, 255, 256, 257, 1000, 65535, 65536, 65537, 1u << 31,
                                    0xFFFFFFFFu, 123456789u};
    for (std::uint32_t n : moduli) {
        qv_oneway::ModAny md(n);
        // The values around n test both sides of the first wrap. For the largest modulus n + 1
        // itself wraps to 0, which is still a valid input.
        for (std::uint32_t x : {0u, 1u, n - 1, n, n + 1, 0xFFFFFFFFu, 0x80000000u})
            ASSERT_EQ(x % n, md(x)) << x << " mod " << n;
        // The generator has a fixed seed, so a failing value comes up again on the next run.
        for (int i = 0; i < 20000; ++i) {
            std::uint32_t x = rng();
            ASSERT_EQ(x % n, md(x)) << x << " mod " << n;
        }
    }
}

// Lengths 0 and 1 give 0, and neither input nor output may be touched. The marks 9 in out and 5 in
// b would reveal a write.
TEST(Mixers, RefuseBlocksShorterThanTwo) {
    unsigned char b[2] = {5, 6}, out[2] = {9, 9};
    for (SrcDst m : kFixedMixers) {
        EXPECT_EQ(0, m(1, b, out, 1));
        EXPECT_EQ(0, m(0, b, out, 1));
    }
    EXPECT_EQ(0, bytadd(1, b, out, 1, 0, 2));
    EXPECT_EQ(0, bytmult(1, b, out, 1, 0, 2));
    EXPECT_EQ(0, bytmult_f(1, b, out, 1, 0, 1.5));
    EXPECT_EQ(0, bytrot(1, b, 1));
    EXPECT_EQ(9, out[0]);
    EXPECT_EQ(5, b[0]);
    // Unlike bytmix, which copies a single byte before returning 0, its two steps leave the output
    // as it was.
    EXPECT_EQ(0, bytmix_add(1, b, out));
    EXPECT_EQ(0, bytmix_mul(1, b, out));
    EXPECT_EQ(9, out[0]);
}

TEST(Mixers, ZeroRoundsCopy) {
    const Bytes in = random_bytes(37, 1);
    for (SrcDst m : kFixedMixers) {
        EXPECT_EQ(in, run(m, in, 0));
        // A negative count acts like zero: the block is copied and the call still succeeds.
        EXPECT_EQ(in, run(m, in, -3));
    }
    EXPECT_EQ(in, add(in, 0, 5, 2));
    EXPECT_EQ(in, mult(in, 0, 5, 2));
    EXPECT_EQ(in, mult_f(in, 0, 5, 1.5));
    Bytes r = in;
    EXPECT_EQ(1, bytrot(static_cast<int>(r.size()), r.data(), 0));
    EXPECT_EQ(in, r);
}

TEST(Mixers, TwoBytesRunAndChange) {
    const Bytes in = {0x12, 0x35};
    for (SrcDst m : kFixedMixers) EXPECT_NE(in, run(m, in, 3));
    EXPECT_NE(in, add(in, 1, 0, 2));
    EXPECT_NE(in, mult(in, 1, 0, 2));
}

// Every mixer keeps no state: a second call gives the same bytes, and in
// place equals out of place.
TEST(Mixers, DeterministicAndInPlace) {
    // The lengths mix powers of two with others, so both ways of reducing an index are covered.
    for (size_t n : {2u, 3u, 17u, 64u, 100u, 256u, 1000u}) {
        const Bytes in = random_bytes(n, static_cast<std::uint32_t>(n));
        for (SrcDst m : kFixedMixers) {
            Bytes first = run(m, in, 2);
            EXPECT_EQ(first, run(m, in, 2));
            Bytes inplace = in;
            // Source and destination are the same block. A mixer that still read its source after
            // starting to write would give different bytes here.
            ASSERT_EQ(1, m(static_cast<int>(n), inplace.data(), inplace.data(), 2));
            EXPECT_EQ(first, inplace);
            EXPECT_NE(in, first);
        }
        EXPECT_EQ(add(in, 2, 9, 2), add(in, 2, 9, 2));
        EXPECT_EQ(mult(in, 2, 9, 2), mult(in, 2, 9, 2));
    }
}

// Only the low byte of the pass factor counts; above 10 it means 3; 0 runs no walk.
TEST(Mixers, PassFactorRules) {
    const Bytes in = random_bytes(50, 3);
    struct Case {
        std::uint32_t b, same_as;
    } cases[] = {{11, 3}, {256 + 11, 3}, {256 + 2, 2}, {255, 3}, {256, 0}, {512 + 10, 10}};
    // 256 + 11 = 267 has the low byte 11, which is above 10 and so means 3. 256 + 2 gives 2, 255
    // gives 3, 256 gives 0, and 512 + 10 gives 10, the largest factor taken as it is.
    for (const Case& c : cases) {
        EXPECT_EQ(add(in, 2, 4, c.same_as), add(in, 2, 4, c.b)) << c.b;
        EXPECT_EQ(mult(in, 2, 4, c.same_as), mult(in, 2, 4, c.b)) << c.b;
    }
    EXPECT_NE(add(in, 2, 4, 2), add(in, 2, 4, 3));
    // Factor 0 still differs from factor 1, so the value must be passed on and not replaced by a
    // default.
    EXPECT_NE(add(in, 2, 4, 0), add(in, 2, 4, 1));
}

TEST(Mixers, RealFactorOutsideRangeMeansThree) {
    const Bytes in = random_bytes(41, 4);
    EXPECT_EQ(mult_f(in, 2, 3, 3.0), mult_f(in, 2, 3, 12.0));
    // A negative factor is out of range as well. 10.0 is still inside it, so the line below must
    // differ from 3.0.
    EXPECT_EQ(mult_f(in, 2, 3, 3.0), mult_f(in, 2, 3, -1.0));
    EXPECT_NE(mult_f(in, 2, 3, 3.0), mult_f(in, 2, 3, 10.0));
    // n = 5 with factor 1.5: 7 walk steps, like factor 1.4 (also 7) but not 1.6 (8).
    const Bytes five = random_bytes(5, 5);
    // The step count is the product with its fraction cut off: 5 * 1.5 = 7.5 becomes 7, the same
    // as 5 * 1.4, while 5 * 1.6 reaches 8.
    EXPECT_EQ(mult_f(five, 1, 3, 1.5), mult_f(five, 1, 3, 1.4));
    EXPECT_NE(mult_f(five, 1, 3, 1.5), mult_f(five, 1, 3, 1.6));
}

// The mask entry points agree with the general forms on powers of two.
TEST(Mixers, MaskFormsAgreeOnPowersOfTwo) {
    // Listed in the same order as kFixedMixers, because the loop compares the entries by index.
    const SrcDst masks[] = {bytadd_hop_mask, bytadd_sum_mask, bytmult_carry_mask, bytperm_mask};
    for (size_t n : {2u, 4u, 64u, 256u, 4096u}) {
        const Bytes in = random_bytes(n, static_cast<std::uint32_t>(n) + 11);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(run(kFixedMixers[k], in, 2), run(masks[k], in, 2)) << n;
        Bytes r1 = in, r2 = in;
        bytrot(static_cast<int>(n), r1.data(), 3);
        bytrot_mask(static_cast<int>(n), r2.data(), 3);
        EXPECT_EQ(r1, r2);
    }
    // Elsewhere the mask form steers differently.
    const Bytes odd = random_bytes(100, 12);
    // x & (n - 1) equals x % n just for powers of two. With n = 100 the mask is 99, and 4 & 99 is
    // 0 where 4 % 100 is 4. A mask form is therefore no drop-in replacement at other lengths.
    EXPECT_NE(run(bytperm, odd, 1), run(bytperm_mask, odd, 1));
}

// Lanes mixed side by side give each lane the bytes of its own mixer run
// alone, for every mix of kinds in a group, groups of one to three, lengths on
// both reducers (and either side of 256, where a byte needs no reduction),
// pass factors and round counts.
TEST(MixLanes, SideBySideEqualsOneLaneAtATime) {
    // Bit j chooses the mixer of lane j: 1 for add, 0 for multiply. Seven bits are enough for the
    // largest count below.
    const std::uint32_t kinds[] = {0b0000000u, 0b1111111u, 0b0101010u, 0b1010101u, 0b0011001u, 0b1100110u};
    for (int n : {2, 3, 7, 64, 255, 256, 257, 300, 1024, 4160}) {
        // Counts above three cannot be done in one group, so they also test the step from one
        // group to the next.
        for (int count : {1, 2, 3, 4, 5, 7}) {
            for (std::uint32_t kind : kinds) {
                // Gives 1 to 3 rounds, varying with length and count: n = 2 and count = 1 give 1 +
                // 3 % 3 = 1.
                const int rounds = 1 + (n + count) % 3;
                // The pass factor is shared by all lanes of a call; it follows the kind of lane 0,
                // so both 2 and 3 are tried.
                const std::uint32_t b = (kind & 1u) ? 2 : 3;
                std::vector<Bytes> alone, together;
                std::vector<mixer_lane> lanes;
                for (int j = 0; j < count; ++j) {
                    const Bytes in = random_bytes(static_cast<size_t>(n), static_cast<std::uint32_t>(n * 100 + j));
                    const bool is_add = (kind >> j) & 1u;
                    const std::uint32_t a = static_cast<std::uint32_t>(j * 5 + 1);
                    alone.push_back(is_add ? add(in, rounds, a, b) : mult(in, rounds, a, b));
                    together.push_back(in);
                }
                // The lanes hold raw pointers into the blocks, so they are built once together has
                // all its entries. The start value j * 5 + 1 must match the one used for the run
                // alone.
                for (int j = 0; j < count; ++j) lanes.push_back({together[j].data(), static_cast<std::uint32_t>(j * 5 + 1), ((kind >> j) & 1u) != 0});
                ASSERT_EQ(1, mix_lanes(n, lanes.data(), count, rounds, b));
                for (int j = 0; j < count; ++j) EXPECT_EQ(alone[j], together[j]) << n << " " << count << " " << kind << " " << j;
            }
        }
    }
}

// One byte is refused, but zero rounds and zero lanes both count as success and leave the block as
// it was.
TEST(MixLanes, RefusalsAndNoRounds) {
    Bytes one = random_bytes(1, 1), two = random_bytes(2, 2);
    mixer_lane l1{one.data(), 0, true}, l2{two.data(), 0, false};
    EXPECT_EQ(0, mix_lanes(1, &l1, 1, 2, 2));
    const Bytes kept = two;
    EXPECT_EQ(1, mix_lanes(2, &l2, 1, 0, 2));
    EXPECT_EQ(kept, two);
    EXPECT_EQ(1, mix_lanes(2, &l2, 0, 2, 2));
    EXPECT_EQ(kept, two);
}

TEST(Chain, ForwardThenBackwardWithStep) {
    Bytes b = {1, 2, 3};
    bytchain(3, b.data(), 0x105);  // only the low byte 5 counts
    // forward: 1, 1+5+2=8, 8+5+3=16; backward: b1 = 16+5+8 = 29, b0 = 29+5+1 = 35
    EXPECT_EQ((Bytes{35, 29, 16}), b);
    Bytes one = {7};
    // A single byte has no neighbour to chain with: the call succeeds and the byte stays.
    EXPECT_EQ(1, bytchain(1, one.data(), 3));
    EXPECT_EQ(7, one[0]);
}

TEST(Bytmix, OneRoundEqualsBytmix) {
    for (size_t n : {2u, 3u, 16u, 20u, 64u, 333u}) {
        const Bytes in = random_bytes(n, 20 + static_cast<std::uint32_t>(n));
        Bytes a(n), b(n);
        ASSERT_EQ(1, bytmix(static_cast<int>(n), in.data(), a.data()));
        ASSERT_EQ(1, bytmix_rounds(static_cast<int>(n), in.data(), b.data(), 1));
        EXPECT_EQ(a, b);
        // A second round must have an effect, otherwise the equality above could hold for any
        // round count.
        EXPECT_NE(a, mix_rounds(in, 2));
    }
}

TEST(Bytmix, ZeroRoundsGiveZeros) {
    const Bytes in = random_bytes(24, 2);
    // Zero rounds are not a copy here, as they are for the plain mixers, but a block of zeros. The
    // call returns 1 nonetheless, so the return value gives no hint of it.
    EXPECT_EQ(Bytes(24, 0), mix_rounds(in, 0));
    EXPECT_EQ(Bytes(24, 0), mix_rounds(in, -1));
    // The block comes from malloc, so the caller has to release it with free.
    unsigned char* p = bytmixmalloc(5, in.data(), 0, 9);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(Bytes(9, 0), Bytes(p, p + 9));
    std::free(p);
}

TEST(Bytmix, ShortBlocks) {
    unsigned char src = 0x42, dst = 0;
    // The return value 0 goes with a written output, so a caller that ignores it would go on with
    // an unmixed byte.
    EXPECT_EQ(0, bytmix(1, &src, &dst));
    EXPECT_EQ(0x42, dst);  // the byte is copied all the same
    EXPECT_EQ(0, bytmix_rounds(1, &src, &dst, 1));
    MessageLog log;
    // The allocating form reports the same refusal as a null pointer and a log message, leaving
    // nothing to free.
    EXPECT_EQ(nullptr, bytmixmalloc(1, &src, 1, 1));
    EXPECT_TRUE(log.has("error in bytmixmalloc"));
}

// The two copies are the same data chained differently and mixed in opposite
// orders: swapping the mixers of one copy changes the result.
TEST(Bytmix, CopiesAreBuiltFromAddAndMul) {
    const Bytes in = random_bytes(32, 30);
    // Rebuilds bytmix by hand. Copy A is chained with 127 and 1, then goes through multiply and
    // add; copy B is chained with 63 and 7, then goes through add and multiply. The result is the
    // XOR of the two.
    Bytes A = chained(in, 127, 1), B = chained(in, 63, 7);
    Bytes t(32);
    bytmix_mul(32, A.data(), t.data());
    bytmix_add(32, t.data(), A.data());
    bytmix_add(32, B.data(), t.data());
    bytmix_mul(32, t.data(), B.data());
    Bytes out(32);
    bytmix(32, in.data(), out.data());
    EXPECT_EQ(xored(A, B), out);
    Bytes single(32);
    // bytmix_single with one round is the path of copy A alone, without the second copy and the
    // XOR.
    bytmix_single(32, in.data(), single.data(), 1);
    EXPECT_EQ(A, single);
}

TEST(Kbytmixx, PadsUpToMinlenAndCutsAtHalfTheData) {
    const Bytes buf = random_bytes(16, 40), key = random_bytes(5, 41), data = random_bytes(7, 42);
    // len 16, datalen 0, minlen 20: the keyed bytes, then 16, 17, 18, 19.
    Bytes W(20);
    // The key is added modulo 256 here, not XORed as in kbytmixx_xor. Positions 16 to 19 hold
    // their own index as padding and get no key.
    for (int i = 0; i < 16; ++i) W[i] = static_cast<unsigned char>(buf[i] + key[i % 5]);
    for (int i = 16; i < 20; ++i) W[i] = static_cast<unsigned char>(i);
    // Without data the cut starts at 0, so the four padding bytes take part in the mixing and are
    // then dropped.
    Bytes expect = slice(mix_rounds(W, 2), 0, 16);
    Bytes out(16);
    ASSERT_EQ(1, kbytmixx(16, buf.data(), out.data(), 0, nullptr, 2, 20, 5, key.data()));
    EXPECT_EQ(expect, out);

    // len 16, datalen 7: 23 bytes, result from position 3; no key: plain copy.
    Bytes W2 = buf;
    W2.insert(W2.end(), data.begin(), data.end());
    // 16 + 7 = 23 is already above minlen 20, so nothing is padded. The result is bytes 3 to 18.
    // The key pointer is set but its length is 0, and the bytes go in unchanged.
    ASSERT_EQ(1, kbytmixx(16, buf.data(), out.data(), 7, data.data(), 1, 20, 0, key.data()));
    EXPECT_EQ(slice(mix_rounds(W2, 1), 3, 16), out);
}

TEST(Kbytmixx, XorFormExtendsShortKeys) {
    const Bytes key = {0xA0, 0xB1, 0xC2};
    const Bytes data = random_bytes(8, 50);
    // The key has 3 bytes and the block 8. From position 3 on, byte i is i ^ key[i % 3], so the
    // repeats are not identical: byte 3 is 3 ^ 0xA0 = 0xA3.
    Bytes K = {0xA0, 0xB1, 0xC2, static_cast<unsigned char>(3 ^ 0xA0), static_cast<unsigned char>(4 ^ 0xB1),
               static_cast<unsigned char>(5 ^ 0xC2), static_cast<unsigned char>(6 ^ 0xA0),
               static_cast<unsigned char>(7 ^ 0xB1)};
    Bytes expect(8), out(8);
    Bytes w = xored(K, data);
    bytmix(8, w.data(), expect.data());
    ASSERT_EQ(1, kbytmixx_xor(8, data.data(), out.data(), 3, key.data()));
    EXPECT_EQ(expect, out);

    // A key as long as the block is reduced by one bytmix first.
    const Bytes long_key = random_bytes(12, 51);
    Bytes reduced(12);
    bytmix(12, long_key.data(), reduced.data());
    // All 12 key bytes are mixed before the first 8 are taken, so the ones cut off still influence
    // the result.
    Bytes w2 = xored(slice(reduced, 0, 8), data);
    bytmix(8, w2.data(), expect.data());
    ASSERT_EQ(1, kbytmixx_xor(8, data.data(), out.data(), 12, long_key.data()));
    EXPECT_EQ(expect, out);
}

// A block of no bytes: the key is reduced to an empty block and mixed with no
// rounds, which cannot fail; with rounds, or through bytmix, the empty block
// is refused. A one-byte key cannot be reduced at all.
TEST(Kbytmixx, XorFormOverNoBytes) {
    const Bytes key = random_bytes(3, 52);
    // The key is at least as long as the empty block, so it is reduced in each case. That works
    // for 3 key bytes but not for 1, because bytmix refuses a single byte. After that the round
    // count decides: 0 and -2 succeed, 1 does not, and the plain form behaves like one round.
    const struct {
        int keylen, rounds;
        bool plain;
        int expect;
    } cases[] = {
        {3, 0, false, 1}, {3, -2, false, 1}, {3, 1, false, 0}, {3, 0, true, 0}, {1, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keylen " << c.keylen << " rounds " << c.rounds << " plain " << c.plain);
        unsigned char data = 0x11, out = 0x5A;
        MessageLog log;
        const int r = c.plain ? kbytmixx_xor(0, &data, &out, c.keylen, key.data())
                              : kbytmixx_xor_rounds(0, &data, &out, c.keylen, key.data(), c.rounds);
        EXPECT_EQ(c.expect, r);
        // The warning must appear exactly when the call fails, so a success over no bytes stays
        // quiet.
        EXPECT_EQ(c.expect == 0, log.has("warning, something wrong in kbytmixx")) << log.text();
        EXPECT_EQ(0x5A, out);
    }
}

TEST(Bytmixmalloc, RepeatsShortSourcesAndCutsLongOnes) {
    const Bytes src = random_bytes(12, 60);
    Bytes rep(12);
    // Five source bytes are repeated to fill the 12 requested, before the three rounds are run.
    for (int i = 0; i < 12; ++i) rep[i] = src[i % 5];
    unsigned char* p = bytmixmalloc(5, src.data(), 3, 12);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(mix_rounds(rep, 3), Bytes(p, p + 12));
    std::free(p);
    p = bytmixmalloc(12, src.data(), 3, 5);
    ASSERT_NE(nullptr, p);
    // The full source of 12 bytes is mixed first and then cut to 5. Cutting first would lose the
    // influence of the last 7 bytes.
    EXPECT_EQ(slice(mix_rounds(src, 3), 0, 5), Bytes(p, p + 5));
    std::free(p);
    // This form takes no round count and runs one round.
    p = bytmixmalloc1(12, src.data(), 5);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(slice(mix_rounds(src, 1), 0, 5), Bytes(p, p + 5));
    std::free(p);
}

TEST(Bytmix65, FixedLengthForms) {
    byte_record65 in, out1, out2;
    // The cast keeps the low byte: at i = 64 the value 449 becomes 193.
    for (int i = 0; i < 65; ++i) in.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(1, bytmix_add65(in, out1));
    bytmix_add(65, in.bytes, out2.bytes);
    EXPECT_EQ(0, std::memcmp(out1.bytes, out2.bytes, 65));
    EXPECT_EQ(1, bytmix65(in, out1));
    // bytmix65 equals two rounds of bytmix_single, not bytmix, in spite of the similar name.
    bytmix_single(65, in.bytes, out2.bytes, 2);
    EXPECT_EQ(0, std::memcmp(out1.bytes, out2.bytes, 65));
}

// Known answers for small fixed blocks (13 bytes, so the mask forms steer
// differently from the general ones): the other tests here check identities
// between the mixers, these pin the bytes themselves.
TEST(Mixers, KnownAnswers) {
    const Bytes in = iota_bytes(13, 1), key = iota_bytes(5, 0xA0), data = iota_bytes(7, 0x50);
    // Takes over a block returned by the allocating forms: copies it into a Bytes and frees it, so
    // the entries below do not leak.
    auto block = [](unsigned char* p, int len) {
        Bytes b(p, p + len);
        std::free(p);
        return b;
    };
    // Some entries can be checked against each other. bytmixmalloc1 runs one round over all 13
    // bytes and cuts to 9, so its answer is the start of the bytmix answer.
    check_known_answers({
        {"bytrot", mixed_in_place(in, [](Out b) { bytrot(13, b, 2); }), "4010810428060e0209a00b30d0"},
        {"bytrot_mask", mixed_in_place(in, [](Out b) { bytrot_mask(13, b, 2); }), "02020304a0060708900a0b0ca1"},
        {"bytadd", mixed_into(in, [](In s, Out d) { bytadd(13, s, d, 2, 5, 2); }), "f21bc0c649cfce76573cea06b1"},
        {"bytmult", mixed_into(in, [](In s, Out d) { bytmult(13, s, d, 2, 5, 2); }), "409e94f24db6a7bab33d61430b"},
        {"bytmult_f", mixed_into(in, [](In s, Out d) { bytmult_f(13, s, d, 2, 5, 1.5); }),
         "b207162979649e999ecaa04a8c"},
        {"bytadd_hop", mixed_into(in, [](In s, Out d) { bytadd_hop(13, s, d, 2); }), "9d9059db32162736d78ffc5683"},
        {"bytadd_sum", mixed_into(in, [](In s, Out d) { bytadd_sum(13, s, d, 2); }), "1c384ec570e33821263e62532d"},
        {"bytmult_carry", mixed_into(in, [](In s, Out d) { bytmult_carry(13, s, d, 2); }),
         "f3da6ccd7a992d9874eb02a515"},
        {"bytperm", mixed_into(in, [](In s, Out d) { bytperm(13, s, d, 2); }), "2bbb2686a88d7436a679fd6848"},
        {"bytadd_hop_mask", mixed_into(in, [](In s, Out d) { bytadd_hop_mask(13, s, d, 2); }),
         "a0bef2f5918c6d5334c9b48028"},
        {"bytadd_sum_mask", mixed_into(in, [](In s, Out d) { bytadd_sum_mask(13, s, d, 2); }),
         "1620b5b9bebe27b5945dba2e4d"},
        {"bytmult_carry_mask", mixed_into(in, [](In s, Out d) { bytmult_carry_mask(13, s, d, 2); }),
         "e8641f2fd55fa570fc26f17490"},
        {"bytperm_mask", mixed_into(in, [](In s, Out d) { bytperm_mask(13, s, d, 2); }), "586cbbebbbde0280586b2d902a"},
        {"bytmix_add", mixed_into(in, [](In s, Out d) { bytmix_add(13, s, d); }), "662922ec969a5e13f129dc8f8d"},
        {"bytmix_mul", mixed_into(in, [](In s, Out d) { bytmix_mul(13, s, d); }), "1e5dc57b5c22e31b8729192bc4"},
        {"bytmix", mixed_into(in, [](In s, Out d) { bytmix(13, s, d); }), "f168cc1c68a95d6f045d3bd5f2"},
        {"bytmix_rounds", mixed_into(in, [](In s, Out d) { bytmix_rounds(13, s, d, 2); }),
         "749c3dd2a5e7a46336379623ce"},
        {"bytmix_single", mixed_into(in, [](In s, Out d) { bytmix_single(13, s, d, 2); }),
         "7885f0aeeeffce8ee7f62e79fa"},
        {"kbytmixx", mixed_into(in, [&](In s, Out d) { kbytmixx(13, s, d, 7, data.data(), 1, 24, 5, key.data()); }),
         "f561d555278869fe99b44db349"},
        {"kbytmixx_xor", mixed_into(in, [&](In s, Out d) { kbytmixx_xor(13, s, d, 5, key.data()); }),
         "263c73f58cc5c32c7a3bda0147"},
        {"kbytmixx_xor_rounds", mixed_into(in, [&](In s, Out d) { kbytmixx_xor_rounds(13, s, d, 5, key.data(), 2); }),
         "78ec5d1601b1817fd9e74b768a"},
        {"bytmixmalloc", [&] { return block(bytmixmalloc(5, key.data(), 2, 9), 9); }, "d4b115b8a43362f91f"},
        {"bytmixmalloc1", [&] { return block(bytmixmalloc1(13, in.data(), 9), 9); }, "f168cc1c68a95d6f04"},
        {"bytmix_mul65",
         [] {
             // The 65-byte form works on records, not on pointer and length, so the common helpers
             // do not fit and the entry builds its own input.
             byte_record65 r, out;
             for (int i = 0; i < 65; ++i) r.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
             bytmix_mul65(r, out);
             return Bytes(out.bytes, out.bytes + 65);
         },
         "6850e4a1e25dfa8edbd86eb3affbf4033cead046901c1dea467d86b1d78ffdaaa838e069619991e6eb2204fce224ea9974c398a55dbff"
         "d1202ba1ef254db2a812c"},
    });
}
