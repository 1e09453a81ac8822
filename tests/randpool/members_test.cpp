// The member call forms give exactly what the pool's functions give.
#include <gtest/gtest.h>

#include "longnumber.h"
#include "lonu_lock.h"
#include "lonu_mixing.h"

namespace {

longnumber from_hex(const char* hex) {
    longnumber x;
    x.from_hex(hex);
    return x;
}

// Capacity is compared as well, because two numbers can hold the same value in buffers of
// different size.
bool same(longnumber& a, longnumber& b) {
    return a.capacity == b.capacity && longnumber::compare(a, b) == 0;
}

TEST(LongnumberMembers, MixingForwards) {
    const char* hex = "0123456789abcdeffedcba98765432100f1e2d3c4b5a6978";
    // a and b start equal and go through the same steps, one by member calls and one by functions.
    // Each step works on the result of the one before, so they must agree after every step.
    longnumber a = from_hex(hex), b = from_hex(hex);
    EXPECT_EQ(a.mix(2, 0), lonu_mix(b, 2, 0));
    EXPECT_TRUE(same(a, b));
    EXPECT_EQ(a.mix_oneway(1, 0), lonu_mix_oneway(b, 1, 0));
    EXPECT_TRUE(same(a, b));
    EXPECT_EQ(a.develop(0), lonu_develop(b, 0));
    EXPECT_TRUE(same(a, b));
    longnumber x = from_hex(hex);
    EXPECT_FALSE(same(a, x)) << "mixing must change the value";
}

TEST(LongnumberMembers, LockRoundTripsThroughTheMemberForms) {
    const longnumber key = from_hex("a5a5a5a5000102030405060708090a0b0c0d0e0f");
    // 23 bytes, seven of them leading zeros, before the 16 bytes of original: the padding must not
    // change the value that comes back.
    longnumber v = from_hex("00000000000000ffeeddccbbaa99887766554433221100");
    longnumber original = from_hex("ffeeddccbbaa99887766554433221100");
    uint32_t block_len = 0;
    ASSERT_EQ(v.encipher(key, "Zozud_lc", &block_len), 1);
    EXPECT_GT(block_len, 0u);
    EXPECT_NE(longnumber::compare(v, original), 0);
    ASSERT_EQ(v.decipher(key, "Zozud_lc", block_len), 1);
    EXPECT_EQ(longnumber::compare(v, original), 0);
}

}  // namespace
