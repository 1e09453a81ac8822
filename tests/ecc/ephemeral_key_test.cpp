// Precomputed per-signature values.
#include "ecc_test_util.h"
#include "ephemeral_key.h"
#include "jacobian.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <set>

using namespace ecctest;

namespace {

// The two empty states differ in the name: a new record has "", while reset() writes "empty".
// reset() also wipes k and k_inv but keeps r and busy, so a caller can't take a leftover r as a
// sign that the record is usable.
TEST(EphemeralKey, FreshAndResetRecordsAreEmpty) {
    ephemeral_key e;
    EXPECT_EQ(e.ready, 0);
    EXPECT_EQ(e.empty, 1);
    EXPECT_EQ(e.busy, 0);
    EXPECT_EQ(e.name, "");
    ell_domain D;
    ASSERT_EQ(e.precompute(D, 0), 1);
    std::string r = hex(e.r);
    // Both flags are raised first so that the reset has something to act on: first must fall back
    // to 0, busy must survive.
    e.busy = 1;
    e.first = 1;
    e.reset();
    EXPECT_EQ(e.ready, 0);
    EXPECT_EQ(e.empty, 1);
    EXPECT_EQ(e.first, 0);
    EXPECT_EQ(e.busy, 1);
    EXPECT_EQ(e.name, "empty");
    EXPECT_TRUE(e.k.is_zero());
    EXPECT_TRUE(e.k_inv.is_zero());
    EXPECT_EQ(hex(e.r), r);
}

class EphemeralOnBuiltin : public ::testing::TestWithParam<std::string> {};

// For both doubling modes, with and without threading, the Python model recomputes the record from
// k: k lies in [1, q - 1], k * k_inv is 1 mod q, and r is the x coordinate of k*G as it stands,
// with no reduction mod q.
TEST_P(EphemeralOnBuiltin, ValuesAreConsistent) {
    doubling_mode saved = get_doubling_mode();
    ell_domain D = builtin(GetParam());
    for (doubling_mode mode : {doubling_mode::on_caller, doubling_mode::worker}) {
        set_doubling_mode(mode);
        for (uint8_t threaded : {0, 1}) {
            ephemeral_key e;
            ASSERT_EQ(e.precompute(D, threaded), 1);
            EXPECT_EQ(e.ready, 1);
            EXPECT_EQ(e.empty, 0);
            EXPECT_EQ(e.busy, 0);
            EXPECT_EQ(e.name, D.name);
            EXPECT_TRUE(e.k.is_locked());
            EXPECT_TRUE(e.k_inv.is_locked());
            auto lines = python_lines("c = curve('" + GetParam() + "')\nk = int('" + hex(e.k) +
                                      "', 16)\nki = int('" + hex(e.k_inv) +
                                      "', 16)\nprint(int(1 <= k < c.q)); print(k * ki % c.q)\n"
                                      "print(hx(c.mul(k, c.G)[0]))\n");
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[0], "1");
            EXPECT_EQ(lines[1], "1");
            EXPECT_EQ(hex(e.r), lines[2]);
        }
    }
    // The mode outlives the test, so the saved one is put back for whatever runs next.
    set_doubling_mode(saved);
}

INSTANTIATE_TEST_SUITE_P(All, EphemeralOnBuiltin, ::testing::ValuesIn(builtin_names()));

// With a small q every value of [1, q - 1] turns up, the largest included:
// no bit of k is fixed.
TEST(EphemeralKey, KCoversOneToQMinusOne) {
    // Only q is replaced; the curve and G stay those of the default domain. The check below
    // therefore concerns k and k_inv mod 11 and leaves r alone.
    ell_domain D;
    D.q = num("0b");   // 11
    std::set<std::string> seen;
    for (int i = 0; i < 400; ++i) {
        ephemeral_key e;
        ASSERT_EQ(e.precompute(D, 1), 1);
        seen.insert(hex(e.k));
        longnumber check(e.k);
        check.mulmod_columns(e.k_inv, D.q);
        EXPECT_EQ(hex(check), "01");
    }
    // The ten values are 01 to 0a. With even draws, the chance that 400 rounds miss one of them is
    // negligible.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_TRUE(seen.count("0a"));
    EXPECT_FALSE(seen.count("0b"));
}

// Draws at or above q are thrown away, not folded into range.
TEST(EphemeralKey, DrawsAtOrAboveQAreRedrawn) {
    // Against q = 11 the source offers 15, then 11, then 7. The first two must be refused, which
    // leaves k = 7; folding 15 into range would have given 4.
    std::vector<unsigned char> bytes = {0x0f, 0x0b, 0x07};
    size_t at = 0;
    longnumber::set_random_source([&](unsigned char* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = bytes[at++ % bytes.size()];
        return true;
    });
    ell_domain D;
    D.q = num("0b");
    ephemeral_key e;
    ASSERT_EQ(e.precompute(D, 0), 1);
    // The lambda refers to the locals bytes and at, so it must not stay installed once the test
    // returns.
    longnumber::set_random_source(nullptr);
    EXPECT_EQ(hex(e.k), "07");
    EXPECT_EQ(hex(e.k_inv), "08");   // 7 * 8 = 56 = 1 mod 11
}

// With q = 1 the range [1, q - 1] is empty, so precompute must give up with 0 instead of drawing
// forever, and leave the record marked empty.
TEST(EphemeralKey, ADomainWithoutRoomForKIsRefused) {
    ell_domain D;
    D.q = num("01");
    ephemeral_key e;
    qv::start_capturing_output();
    testing::internal::CaptureStdout();
    EXPECT_EQ(e.precompute(D, 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    qv::stop_capturing_output();
    EXPECT_NE(out.find("alert, strange ephemeral key, aborting!"), std::string::npos);
    EXPECT_EQ(e.ready, 0);
    EXPECT_EQ(e.empty, 1);
}

}  // namespace
