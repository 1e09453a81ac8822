// Scratch blocks lent to developments.
#include <gtest/gtest.h>

#include "memblo.h"
#include "oneway_test_util.h"

using namespace owtest;

TEST(Memblo, GetBlockWithinRange) {
    memblo mb;
    mb.assign(32, 4);
    ASSERT_EQ(1, mb.assigned);
    EXPECT_EQ(32, mb.size);
    EXPECT_EQ(4, mb.count);
    unsigned char* b0 = mb.get_block(0);
    unsigned char* b1 = mb.get_block(1);
    ASSERT_NE(nullptr, b0);
    ASSERT_NE(nullptr, b1);
    EXPECT_NE(b0, b1);
    std::memset(b0, 1, 32);
    std::memset(b1, 2, 32);  // full size usable (ASan checks the bounds)
    // With 4 blocks the valid indices are 0 to 3, so 4 is the first one refused.
    for (int bad : {4, -1, 100}) {
        MessageLog log;
        EXPECT_EQ(nullptr, mb.get_block(bad));
        EXPECT_TRUE(log.has("illegal request in memblo"));
    }
}

TEST(Memblo, EmptyAndZeroCountRecordsRefuse) {
    memblo empty;
    EXPECT_EQ(0, empty.assigned);
    MessageLog log;
    EXPECT_EQ(nullptr, empty.get_block(0));
    EXPECT_TRUE(log.has("illegal request in memblo"));
    memblo none;
    none.assign(16, 0);
    // A count of zero is a valid assignment: assigned is 1 although no index can be served.
    // Testing assigned alone does not show that a block is available.
    EXPECT_EQ(1, none.assigned);
    EXPECT_EQ(nullptr, none.get_block(0));
    memblo negative;
    negative.assign(16, -2);
    EXPECT_EQ(0, negative.assigned);
    EXPECT_TRUE(log.has("memblo assignement failed(1)"));
}

TEST(Memblo, ReassignKeepsCountAndRefusesFewerEntries) {
    memblo mb;
    mb.assign(8, 3);
    {
        MessageLog log;
        // Asking for 2 entries when 3 exist is refused.
        EXPECT_EQ(0, mb.reassign(0, 2));
        EXPECT_TRUE(log.has("memblo reassignement failed(1)"));
        EXPECT_EQ(1, mb.assigned);  // refused before anything was freed
        EXPECT_NE(nullptr, mb.get_block(2));
    }
    EXPECT_EQ(1, mb.reassign(0, 5));
    // Asking for 5 succeeds, yet the record keeps its 3 blocks of 8 bytes.
    EXPECT_EQ(3, mb.count);
    EXPECT_EQ(8, mb.size);
    for (int i = 0; i < 3; ++i) {
        // Blocks are fetched anew, since a successful reassign frees the old ones and earlier
        // pointers no longer hold.
        ASSERT_NE(nullptr, mb.get_block(i));
        std::memset(mb.get_block(i), 0, 8);
    }
}
