#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "freed_blocks.h"
#include "secure_buffer.h"

namespace {

TEST(FreedBytes, GrowingAndDyingBufferLeavesOnlyZeros) {
    qvtest::FreedBlocks watch;
    {
        qv::secure_buffer b;
        for (int i = 0; i < 5000; ++i) b.push_back(static_cast<std::uint8_t>(0xA5 ^ i));
        b.resize(10);
        b.shrink_to_fit();
    }
    EXPECT_GT(watch.freed(), 3u);  // every reallocation gave a block back
    EXPECT_EQ(watch.dirty(), 0u);
}

TEST(FreedBytes, SecureStringWipesHeapAndInlineText) {
    qvtest::FreedBlocks watch;
    {
        qv::secure_string s(300, 'x');
        s += "passphrase";
    }
    EXPECT_GE(watch.freed(), 1u);
    EXPECT_EQ(watch.dirty(), 0u);

    qv::secure_string small("pw");
    small.wipe();
    EXPECT_TRUE(small.empty());
}

TEST(FreedBytes, AdoptedMallocBlockKeepsItsBytesAndGoesWiped) {
    qvtest::FreedBlocks watch;
    auto* m = static_cast<std::uint8_t*>(std::malloc(40));
    for (int i = 0; i < 40; ++i) m[i] = static_cast<std::uint8_t>(i + 1);
    {
        qv::secure_buffer b = qv::adopt_malloced(m, 40);
        ASSERT_EQ(b.size(), 40u);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(b[39], 40);
        EXPECT_EQ(watch.freed(), 1u);   // the malloc'd original, wiped
    }
    EXPECT_EQ(watch.freed(), 2u);
    EXPECT_EQ(watch.dirty(), 0u);
    // A failed allocation upstream adopts as an empty buffer.
    EXPECT_TRUE(qv::adopt_malloced(nullptr, 40).empty());
    EXPECT_EQ(watch.freed(), 2u);
}

TEST(ScopeExit, RunsOnEveryExitUnlessDismissed) {
    int runs = 0;
    auto fail_path = [&](bool fail) {
        auto g = qv::on_exit([&] { ++runs; });
        if (fail) return false;
        g.dismiss();
        return true;
    };
    EXPECT_FALSE(fail_path(true));
    EXPECT_TRUE(fail_path(false));
    EXPECT_EQ(runs, 1);
}

TEST(WipeOnExit, ZerosABorrowedBuffer) {
    std::vector<char> borrowed(64, 'k');
    { qv::wipe_on_exit w(borrowed); }
    EXPECT_TRUE(std::all_of(borrowed.begin(), borrowed.end(), [](char c) { return c == 0; }));
}

}  // namespace
