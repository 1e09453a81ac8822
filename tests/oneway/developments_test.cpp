// The block, lane and path developments and their frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include "developments.h"
#include "memblo.h"
#include "mixers.h"
#include "oneway_test_util.h"

using namespace owtest;

namespace {

using Dev = bool (*)(unsigned char*, int, int);

Bytes dev(Dev d, Bytes b, int rounds) {
    EXPECT_TRUE(d(b.data(), static_cast<int>(b.size()), rounds));
    return b;
}

Bytes adds(Bytes b, int rounds, std::uint32_t a) {
    bytadd(static_cast<int>(b.size()), b.data(), b.data(), rounds, a, 2);
    return b;
}

Bytes mults(Bytes b, int rounds, std::uint32_t a) {
    bytmult(static_cast<int>(b.size()), b.data(), b.data(), rounds, a, 2);
    return b;
}

Bytes from_block(unsigned char* p, size_t n) {
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

}  // namespace

TEST(BlockDevelopments, ZeroRoundsIdentities) {
    const Bytes in = random_bytes(33, 1);
    for (Dev d : {develop_a, develop_b, develop_c, develop_d}) EXPECT_EQ(Bytes(33, 0), dev(d, in, 0));
    EXPECT_EQ(xored(chained(in, 17, 11), chained(in, 19, 7)), dev(develop_e, in, 0));
    EXPECT_EQ(xored(chained(in, 17, 11), chained(in, 19, 7)), dev(develop_e2, in, 0));
    for (int paths : {2, 5}) {
        Bytes expect(33, 0);
        for (int i = 0; i < paths; ++i) expect = xored(expect, chained(in, i + 3, i + 1));
        Bytes x = in, f5 = in;
        ASSERT_TRUE(develop_x(x.data(), 33, 0, paths));
        ASSERT_TRUE(develop_x_f5(f5.data(), 33, 0, paths));
        EXPECT_EQ(expect, x);
        EXPECT_EQ(expect, f5);
        for (int q : {0, 1, 2}) {
            Bytes o = in;
            ASSERT_TRUE(develop_o(o.data(), 33, 0, paths, q));
            EXPECT_EQ(expect, o);
        }
    }
}

TEST(BlockDevelopments, AllDevelopAndDiffer) {
    const Bytes in = random_bytes(48, 2);
    std::vector<Bytes> outs;
    for (Dev d : {develop_a, develop_b, develop_c, develop_d, develop_e, develop_e2}) outs.push_back(dev(d, in, 2));
    for (size_t i = 0; i < outs.size(); ++i)
        for (size_t j = i + 1; j < outs.size(); ++j) EXPECT_NE(outs[i], outs[j]) << i << " " << j;
}

TEST(BlockDevelopments, OneByteBlocksAreRefusedWithTheirText) {
    struct Case {
        Dev d;
        const char* text;
    } cases[] = {{develop_a, "error 2 in develop_a!"}, {develop_b, "error 2 in develop_b!"},
                 {develop_c, "error 2 in develop_c!"}, {develop_d, "error 2 in develop_a!"},
                 {develop_e, "error 2 in develop_e!"}, {develop_e2, "error 2 in develop_e!"}};
    for (const Case& c : cases) {
        MessageLog log;
        unsigned char b = 0x5A;
        EXPECT_FALSE(c.d(&b, 1, 2));
        EXPECT_EQ(0x5A, b);
        EXPECT_TRUE(log.has(c.text)) << log.text();
    }
    MessageLog log;
    unsigned char b = 0x5A;
    EXPECT_FALSE(develop_x(&b, 1, 2, 2));
    EXPECT_FALSE(develop_x_f5(&b, 1, 2, 2));
    EXPECT_TRUE(log.has("error 1 in develop_x!"));
    EXPECT_FALSE(develop_o(&b, 1, 2, 2, 0));
    EXPECT_TRUE(log.has("error 1 in develop_o!"));
    EXPECT_EQ(0x5A, b);
}

TEST(PathDevelopments, PathCountMustLieBetween2And128) {
    const Bytes in = random_bytes(16, 3);
    for (int p : {1, 129, 0, -1}) {
        MessageLog log;
        Bytes b = in;
        EXPECT_FALSE(develop_x(b.data(), 16, 1, p));
        EXPECT_FALSE(develop_x_f5(b.data(), 16, 1, p));
        EXPECT_FALSE(develop_o(b.data(), 16, 1, p, 0));
        EXPECT_EQ(in, b);
        EXPECT_TRUE(log.has("path parameter in develop_x\ndoes not make sense"));
    }
    for (int p : {2, 128}) {
        Bytes b = in;
        EXPECT_TRUE(develop_x(b.data(), 16, 1, p));
        EXPECT_TRUE(develop_o(b.data(), 16, 1, p, 2));
    }
}

TEST(PathDevelopments, OVariantIsTakenModulo256) {
    const Bytes in = random_bytes(40, 4);
    auto o = [&](int q) {
        Bytes b = in;
        EXPECT_TRUE(develop_o(b.data(), 40, 2, 3, q));
        return b;
    };
    EXPECT_EQ(o(0), o(256));
    EXPECT_EQ(o(1), o(257));
    EXPECT_EQ(o(2), o(3));
    EXPECT_NE(o(0), o(1));
    EXPECT_NE(o(0), o(2));
}

TEST(PathDevelopments, OWithTwoLanesIsTheXorOfItsLanes) {
    const Bytes in = random_bytes(30, 5);
    auto lane = [&](int i) {
        Bytes b = chained(in, i + 3, i + 1);
        bytadd(30, b.data(), b.data(), 2, static_cast<std::uint32_t>(i), 3);
        bytrot(30, b.data(), 2);
        return b;
    };
    Bytes b = in;
    ASSERT_TRUE(develop_o(b.data(), 30, 2, 2, 0));
    EXPECT_EQ(xored(lane(0), lane(1)), b);
}

TEST(KeyedBlockDevelopments, KeyExtensionAndReduction) {
    const Bytes buf = random_bytes(5, 6), key = {0x10, 0x20, 0x30};
    Bytes K = {0x10, 0x20, 0x30, 0x10 ^ 3, 0x20 ^ 4};
    Bytes b = buf;
    ASSERT_TRUE(k_develop_b(b.data(), 5, key.data(), 3, 2));
    EXPECT_EQ(dev(develop_b, xored(K, buf), 2), b);

    const Bytes long_key = random_bytes(5, 7);
    Bytes reduced(5);
    bytmix(5, long_key.data(), reduced.data());
    b = buf;
    ASSERT_TRUE(k_develop_c(b.data(), 5, long_key.data(), 5, 2));
    EXPECT_EQ(dev(develop_c, xored(reduced, buf), 2), b);
}

TEST(KeyedBlockDevelopments, FailureLeavesBufferUnchanged) {
    MessageLog log;
    unsigned char b[2] = {1, 2}, key[1] = {9};
    EXPECT_FALSE(k_develop_a(b, 1, key, 1, 1));
    EXPECT_FALSE(k_develop_d(b, 2, key, 0, 1));
    EXPECT_EQ(1, b[0]);
    EXPECT_EQ(2, b[1]);
    EXPECT_TRUE(log.has("error in k_develop_a"));
    EXPECT_TRUE(log.has("error in k_develop_d"));
}

TEST(KdevelopBF3, LayoutOfTheWorkBlock) {
    const Bytes buf = random_bytes(8, 8), key = random_bytes(3, 9), src = random_bytes(7, 10);
    // srclen 0, minlen 20: the keyed bytes (byte addition), then 8 .. 19.
    Bytes W(20);
    for (int i = 0; i < 8; ++i) W[i] = static_cast<unsigned char>(buf[i] + key[i % 3]);
    for (int i = 8; i < 20; ++i) W[i] = static_cast<unsigned char>(i);
    Bytes b = buf;
    ASSERT_TRUE(kdevelop_b_f3(8, b.data(), 0, nullptr, 2, 20, 3, key.data()));
    EXPECT_EQ(slice(dev(develop_b, W, 2), 0, 8), b);
    // srclen 7 without key: copy, source, padding 15 .. 19; result from W[3].
    Bytes W2 = buf;
    W2.insert(W2.end(), src.begin(), src.end());
    for (int i = 15; i < 20; ++i) W2.push_back(static_cast<unsigned char>(i));
    b = buf;
    ASSERT_TRUE(kdevelop_b_f3(8, b.data(), 7, src.data(), 2, 20, 0, key.data()));
    EXPECT_EQ(slice(dev(develop_b, W2, 2), 3, 8), b);
}

TEST(AllocatingFrames, RepeatShortSourcesAndCutLongOnes) {
    const Bytes src = random_bytes(8, 11);
    Bytes rep = {src[0], src[1], src[2], src[0], src[1], src[2], src[0], src[1]};
    struct Frame {
        unsigned char* (*make)(int, const unsigned char*, int);
        Bytes (*reference)(Bytes);
    };
    const Frame frames[] = {
        {[](int l, const unsigned char* s, int n) { return develop_b_malloc(l, s, 4, n); },
         [](Bytes b) { develop_b(b.data(), static_cast<int>(b.size()), 4); return b; }},
        {[](int l, const unsigned char* s, int n) { return develop_x_malloc(l, s, 4, 5, n); },
         [](Bytes b) { develop_x(b.data(), static_cast<int>(b.size()), 4, 5); return b; }},
        {[](int l, const unsigned char* s, int n) { return develop_o_malloc(l, s, 2, 5, n, 2); },
         [](Bytes b) { develop_o(b.data(), static_cast<int>(b.size()), 2, 5, 2); return b; }},
        {[](int l, const unsigned char* s, int n) { return develop_l_malloc(l, s, 3, n); },
         [](Bytes b) { develop_l(b.data(), static_cast<int>(b.size()), 3, nullptr); return b; }},
    };
    for (const Frame& f : frames) {
        EXPECT_EQ(f.reference(rep), from_block(f.make(3, src.data(), 8), 8));
        EXPECT_EQ(slice(f.reference(src), 0, 3), from_block(f.make(8, src.data(), 3), 3));
    }
    MessageLog log;
    unsigned char one = 1;
    EXPECT_EQ(nullptr, develop_l_malloc(1, &one, 2, 1));
    EXPECT_TRUE(log.has("error in develop_l_malloc"));
    EXPECT_EQ(nullptr, develop_o_malloc(1, &one, 2, 2, 1, 0));
    EXPECT_TRUE(log.has("error in bytmixmalloc"));
}

// Asked for no bytes, a frame still develops its source and hands back an
// empty block; it fails, with its message, only when the development does.
TEST(AllocatingFrames, NoBytesWantedGiveAnEmptyBlock) {
    struct Frame {
        const char* name;
        unsigned char* (*make)(int, const unsigned char*, int);
        const char* message;
    };
    const Frame frames[] = {
        {"bytmixmalloc", [](int l, const unsigned char* s, int n) { return bytmixmalloc(l, s, 6, n); },
         "error in bytmixmalloc"},
        {"bytmixmalloc1", [](int l, const unsigned char* s, int n) { return bytmixmalloc1(l, s, n); },
         "error in bytmixmalloc"},
        {"develop_b_malloc", [](int l, const unsigned char* s, int n) { return develop_b_malloc(l, s, 4, n); },
         "error in bytmixmalloc"},
        {"develop_x_malloc", [](int l, const unsigned char* s, int n) { return develop_x_malloc(l, s, 4, 5, n); },
         "error in bytmixmalloc"},
        {"develop_o_malloc", [](int l, const unsigned char* s, int n) { return develop_o_malloc(l, s, 2, 5, n, 2); },
         "error in bytmixmalloc"},
        {"develop_l_malloc", [](int l, const unsigned char* s, int n) { return develop_l_malloc(l, s, 3, n); },
         "error in develop_l_malloc"},
    };
    const Bytes src = random_bytes(7, 13);
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        {
            MessageLog log;
            unsigned char* p = f.make(7, src.data(), 0);
            EXPECT_NE(nullptr, p);
            std::free(p);
            EXPECT_TRUE(log.empty()) << log.text();
        }
        MessageLog log;
        EXPECT_EQ(nullptr, f.make(1, src.data(), 0));  // one byte cannot be developed
        EXPECT_TRUE(log.has(f.message)) << log.text();
    }
    // With no rounds the mixing cannot fail, whatever the length.
    unsigned char* p = bytmixmalloc(1, src.data(), 0, 0);
    EXPECT_NE(nullptr, p);
    std::free(p);
}

TEST(LaneDevelopments, DevelopLIsTwoLanesOfOneChainedCopy) {
    const Bytes in = random_bytes(50, 12);
    Bytes c = chained(in, 3, 1);
    Bytes b = in;
    ASSERT_TRUE(develop_l(b.data(), 50, 2, nullptr));
    EXPECT_EQ(xored(adds(c, 2, 1), mults(c, 2, 7)), b);
    b = in;
    ASSERT_TRUE(develop_l(b.data(), 50, 0));
    EXPECT_EQ(Bytes(50, 0), b);
}

TEST(LaneDevelopments, MembloGivesTheSameBytesWhateverItHeld) {
    const Bytes in = random_bytes(64, 13);
    Bytes plain = in;
    ASSERT_TRUE(develop_l(plain.data(), 64, 2));
    memblo mb;
    mb.assign(64, 4);
    ASSERT_EQ(1, mb.assigned);
    for (int k = 0; k < 4; ++k) std::memset(mb.get_block(k), 0xA5 + k, 64);
    Bytes lent = in;
    ASSERT_TRUE(develop_l(lent.data(), 64, 2, &mb));
    EXPECT_EQ(plain, lent);
}

// A memblo smaller than the block is not overrun: the lanes are allocated.
TEST(LaneDevelopments, SmallMembloIsNotOverrun) {
    const Bytes in = random_bytes(200, 14);
    Bytes plain = in;
    ASSERT_TRUE(develop_l(plain.data(), 200, 2));
    memblo mb;
    mb.assign(16, 2);
    Bytes lent = in;
    ASSERT_TRUE(develop_l(lent.data(), 200, 2, &mb));
    EXPECT_EQ(plain, lent);
}

TEST(LaneDevelopments, MembloWithoutBlocksFails) {
    memblo mb;
    mb.assign(64, 1);
    MessageLog log;
    Bytes b = random_bytes(8, 15), keep = b;
    EXPECT_FALSE(develop_l(b.data(), 8, 1, &mb));
    EXPECT_EQ(keep, b);
    EXPECT_TRUE(log.has("illegal request in memblo"));
    EXPECT_TRUE(log.has("error1 in develop_l!"));
}

TEST(LaneDevelopments, OneByteBlocksFailInTheAdditiveMixer) {
    using LaneDev = bool (*)(unsigned char*, int, int, int, int, int);
    for (LaneDev d : {LaneDev(develop_ls), LaneDev(develop_ln)}) {
        MessageLog log;
        unsigned char b = 7;
        EXPECT_FALSE(d(&b, 1, 1, 3, 1, 1));
        EXPECT_EQ(7, b);
        EXPECT_TRUE(log.has("error add in develop_l!"));
    }
    MessageLog log;
    unsigned char b = 7;
    EXPECT_FALSE(develop_l(&b, 1, 1, nullptr));
    EXPECT_TRUE(log.has("error add in develop_l!"));
}

TEST(LaneDevelopments, LaneCounts) {
    const Bytes in = random_bytes(70, 16);
    auto ls = [&](int lanes, int rounds = 2) {
        Bytes b = in;
        EXPECT_TRUE(develop_ls(b.data(), 70, rounds, lanes, 1, 1));
        return b;
    };
    auto ln = [&](int lanes) {
        Bytes b = in;
        EXPECT_TRUE(develop_ln(b.data(), 70, 2, lanes, 1, 1));
        return b;
    };
    EXPECT_EQ(ls(2), ls(3));
    EXPECT_EQ(ls(2), ln(1));
    EXPECT_EQ(ls(2), ln(2));
    EXPECT_NE(ls(2), ln(3));
    EXPECT_NE(ls(4), ls(2));

    // With rounds 0 the lanes are chained copies: lanes 5 XORs three, 6 six.
    Bytes a0 = chained(in, 1, 1), b0 = chained(a0, 1, 1);
    Bytes a1 = chained(in, 2, 2), b1 = chained(a1, 2, 2);
    Bytes a2 = chained(in, 3, 3), b2 = chained(a2, 3, 3);
    EXPECT_EQ(xored(xored(a0, b0), a1), ls(5, 0));
    EXPECT_EQ(xored(xored(xored(a0, b0), xored(a1, b1)), xored(a2, b2)), ls(6, 0));
}

TEST(LaneDevelopments, LnThirdLaneIsTheSeedChainedAgain) {
    const Bytes in = random_bytes(45, 17);
    Bytes a = chained(in, 5, 2), b = chained(a, 5, 2);
    Bytes n3 = chained(b, 8, 5);
    Bytes expect = xored(xored(adds(a, 2, 5), mults(b, 2, 11)), mults(n3, 2, 8));
    Bytes out = in;
    ASSERT_TRUE(develop_ln(out.data(), 45, 2, 3, 5, 2));
    EXPECT_EQ(expect, out);
}

TEST(JointFrames, SourceIsCutAt32000BytesInAll) {
    const Bytes buf = random_bytes(100, 18), src = random_bytes(32000, 19);
    Bytes a = buf, b = buf;
    ASSERT_TRUE(co_develop_l(a.data(), 100, src.data(), 32000, 1));
    ASSERT_TRUE(co_develop_l(b.data(), 100, src.data(), 31900, 1));
    EXPECT_EQ(a, b);
    Bytes joint = buf;
    joint.insert(joint.end(), src.begin(), src.begin() + 31900);
    ASSERT_TRUE(develop_l(joint.data(), 32000, 1));
    EXPECT_EQ(slice(joint, 0, 100), a);

    a = buf, b = buf;
    ASSERT_TRUE(co_develop_ln2(a.data(), 100, src.data(), 32000, 2, 3, 1));
    ASSERT_TRUE(co_develop_ln2(b.data(), 100, src.data(), 31900, 2, 3, 1));
    EXPECT_EQ(a, b);
    a = buf, b = buf;
    ASSERT_TRUE(co_develop_ls(a.data(), 100, src.data(), 50, 3, 3, 1));
    Bytes j2 = buf;
    j2.insert(j2.end(), src.begin(), src.begin() + 50);
    ASSERT_TRUE(develop_ls(j2.data(), 150, 3, 3, 1, 1));
    EXPECT_EQ(slice(j2, 0, 100), a);
}

// An empty block is developed together with its source like any other; only
// the development's own refusal of a short joint block fails.
TEST(JointFrames, EmptyBlockWithASourceIsDeveloped) {
    using Frame = bool (*)(unsigned char*, int, const unsigned char*, int);
    const std::pair<const char*, Frame> frames[] = {
        {"co_develop_l", [](unsigned char* b, int bl, const unsigned char* s, int sl) {
             return co_develop_l(b, bl, s, sl, 2);
         }},
        {"co_develop_ls", [](unsigned char* b, int bl, const unsigned char* s, int sl) {
             return co_develop_ls(b, bl, s, sl, 3, 3, 1);
         }},
    };
    const Bytes src = random_bytes(10, 23);
    unsigned char guard = 0x5A;  // the block of no bytes: nothing may be written to it
    for (const auto& [name, frame] : frames) {
        SCOPED_TRACE(name);
        {
            MessageLog log;
            EXPECT_TRUE(frame(&guard, 0, src.data(), 10));
            EXPECT_TRUE(log.empty()) << log.text();
        }
        MessageLog log;
        EXPECT_FALSE(frame(&guard, 0, src.data(), 1));  // a joint block of one byte
        EXPECT_TRUE(log.has("error add in develop_l!")) << log.text();
        EXPECT_FALSE(frame(&guard, -1, src.data(), 10));
        EXPECT_EQ(0x5A, guard);
    }
    EXPECT_EQ(random_bytes(10, 23), src);
}

TEST(JointFrames, Ln2FrameEdges) {
    const Bytes buf = random_bytes(40, 20), src = random_bytes(10, 21);
    Bytes a = buf, b = buf;
    ASSERT_TRUE(co_develop_ln2(a.data(), 40, src.data(), 0, 2, 3, 1));
    ASSERT_TRUE(develop_ln2(b.data(), 40, 2, 3, 1, 1));
    EXPECT_EQ(b, a);
    MessageLog log;
    a = buf;
    EXPECT_FALSE(co_develop_ln2(a.data(), 0, src.data(), 10, 2, 3, 1));
    EXPECT_FALSE(co_develop_ln2(a.data(), 40, src.data(), -1, 2, 3, 1));
    EXPECT_EQ(buf, a);
    EXPECT_TRUE(log.empty());
    // A block of 32000 bytes or more is developed alone.
    const Bytes big = random_bytes(32000, 22);
    Bytes c = big, d = big;
    ASSERT_TRUE(co_develop_ln2(c.data(), 32000, src.data(), 10, 1, 2, 1));
    ASSERT_TRUE(develop_ln2(d.data(), 32000, 1, 2, 1, 1));
    EXPECT_EQ(d, c);
}

TEST(Ln2, LanesCarryTheChainingsOfTheLanesBefore) {
    const Bytes in = random_bytes(60, 23);
    Bytes l0 = chained(in, 1, 1), l1 = chained(l0, 2, 2);
    Bytes out = in;
    ASSERT_TRUE(develop_ln2(out.data(), 60, 2, 2, 1, 1));
    EXPECT_EQ(xored(mults(l0, 2, 7), adds(l1, 2, 1)), out);
    out = in;
    ASSERT_TRUE(develop_ln2(out.data(), 60, 2, 1, 1, 1));
    EXPECT_EQ(mults(l0, 2, 7), out);
    // With rounds 0 the result is the XOR of the chained lanes.
    Bytes l2 = chained(l1, 3, 3);
    out = in;
    ASSERT_TRUE(develop_ln2(out.data(), 60, 0, 3, 1, 1));
    EXPECT_EQ(xored(xored(l0, l1), l2), out);
}

TEST(Ln2, RefusesZeroLanesAndOneByteBlocks) {
    Bytes b = random_bytes(20, 24), keep = b;
    {
        MessageLog log;
        EXPECT_FALSE(develop_ln2(b.data(), 20, 2, 0, 1, 1));
        EXPECT_FALSE(develop_ln2_mt(b.data(), 20, 2, 0, 1, 1));
        EXPECT_EQ(keep, b);
        EXPECT_TRUE(log.has("allocation error  (0) in developln2"));
    }
    MessageLog log;
    EXPECT_FALSE(develop_ln2(b.data(), 1, 2, 3, 1, 1));
    EXPECT_FALSE(develop_ln2_mt(b.data(), 1, 2, 3, 1, 1));
    EXPECT_EQ(keep, b);
    EXPECT_TRUE(log.has("bytadd error in develop_ln2"));
}

// Known answers for a small fixed block: the tests above check how the
// developments are built from the mixers, these pin the bytes they give.
TEST(Developments, KnownAnswers) {
    const Bytes in = iota_bytes(13, 1), key = iota_bytes(5, 0xA0), src = iota_bytes(7, 0x50);
    check_known_answers({
        {"develop_a", mixed_in_place(in, [](Out b) { develop_a(b, 13, 1); }), "dd804b87266d01ca7eaaa9975b"},
        {"develop_b", mixed_in_place(in, [](Out b) { develop_b(b, 13, 1); }), "d7bdf333f6fe535dcb2bb0d4db"},
        {"develop_c", mixed_in_place(in, [](Out b) { develop_c(b, 13, 1); }), "13d413f05f4f200804a6cb1578"},
        {"develop_d", mixed_in_place(in, [](Out b) { develop_d(b, 13, 1); }), "630b0443935e5050d70aad5de1"},
        {"develop_e", mixed_in_place(in, [](Out b) { develop_e(b, 13, 1); }), "2a606e326602ead3d3e52f9017"},
        {"develop_e2", mixed_in_place(in, [](Out b) { develop_e2(b, 13, 1); }), "664cc9073a1bb917263751a0ca"},
        {"develop_x", mixed_in_place(in, [](Out b) { develop_x(b, 13, 1, 3); }), "98b2ed742c032846ce7794566f"},
        {"develop_x_f5", mixed_in_place(in, [](Out b) { develop_x_f5(b, 13, 1, 3); }), "270b10675f235f46d82e83e85a"},
        {"develop_o q0", mixed_in_place(in, [](Out b) { develop_o(b, 13, 1, 3, 0); }), "3e954090739cb016f924be5d5c"},
        {"develop_o q1", mixed_in_place(in, [](Out b) { develop_o(b, 13, 1, 3, 1); }), "76d29ba1539d07d224b7b62cff"},
        {"develop_o q2", mixed_in_place(in, [](Out b) { develop_o(b, 13, 1, 3, 2); }), "d6cdc1ca30b600f2e65f57f62d"},
        {"k_develop_a", mixed_in_place(in, [&](Out b) { k_develop_a(b, 13, key.data(), 5, 1); }),
         "690f8df63d078c1638a6eec6d3"},
        {"k_develop_b", mixed_in_place(in, [&](Out b) { k_develop_b(b, 13, key.data(), 5, 1); }),
         "143cf579bcba1d87d80e110cd8"},
        {"k_develop_c", mixed_in_place(in, [&](Out b) { k_develop_c(b, 13, key.data(), 5, 1); }),
         "321fd0c175efd1e0d70479fab7"},
        {"k_develop_d", mixed_in_place(in, [&](Out b) { k_develop_d(b, 13, key.data(), 5, 1); }),
         "be42d78a5ad3b7527680031668"},
        {"kdevelop_b_f3", mixed_in_place(in, [&](Out b) { kdevelop_b_f3(13, b, 7, src.data(), 1, 24, 5, key.data()); }),
         "8c9b8dc1bcfd48b870a951c08b"},
        {"develop_l", mixed_in_place(in, [](Out b) { develop_l(b, 13, 1); }), "14621693545c7b377cd2efa7ed"},
        {"develop_ls", mixed_in_place(in, [](Out b) { develop_ls(b, 13, 1, 3, 1, 2); }), "54601ca556f00ad9b0cf64e62b"},
        {"develop_ln", mixed_in_place(in, [](Out b) { develop_ln(b, 13, 1, 3, 1, 2); }), "cea51856bf19469dd7571b1053"},
        {"develop_l_mt", mixed_in_place(in, [](Out b) { develop_l_mt(b, 13, 1, 4, 1, 2); }),
         "eac2edcabc2c3686ab4cf24f1d"},
        {"develop_ln2", mixed_in_place(in, [](Out b) { develop_ln2(b, 13, 1, 3, 1, 2); }),
         "44211abe06e99c616194cea747"},
        {"develop_ln2_mt", mixed_in_place(in, [](Out b) { develop_ln2_mt(b, 13, 1, 3, 1, 2); }),
         "44211abe06e99c616194cea747"},
        {"co_develop_l", mixed_in_place(in, [&](Out b) { co_develop_l(b, 13, src.data(), 7, 1); }),
         "40b441fd3dba06eb7b7e3b02e9"},
        {"co_develop_ls", mixed_in_place(in, [&](Out b) { co_develop_ls(b, 13, src.data(), 7, 1, 3, 1); }),
         "aa4e777f062951f21e5d0b8d3f"},
        {"co_develop_ls2", mixed_in_place(in, [&](Out b) { co_develop_ls2(b, 13, src.data(), 7, 1, 3, 1); }),
         "aa4e777f062951f21e5d0b8d3f"},
        {"co_develop_ln2", mixed_in_place(in, [&](Out b) { co_develop_ln2(b, 13, src.data(), 7, 1, 3, 1); }),
         "84698b0cef2a88218865460a15"},
        {"develop_b_malloc", [&] { return from_block(develop_b_malloc(5, key.data(), 1, 9), 9); },
         "130ee37880ce513e64"},
        {"develop_x_malloc", [&] { return from_block(develop_x_malloc(5, key.data(), 1, 3, 9), 9); },
         "922fc2b2c72b6f89c4"},
        {"develop_o_malloc", [&] { return from_block(develop_o_malloc(5, key.data(), 1, 3, 9, 2), 9); },
         "9d2fcba0ef417d494f"},
        {"develop_l_malloc", [&] { return from_block(develop_l_malloc(5, key.data(), 1, 9), 9); },
         "56563a125afafc787c"},
    });
}
