#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "secure_buffer.h"

namespace {

// Records every block a wiping allocator frees and whether it was all zeros.
std::size_t freed_blocks = 0;
std::size_t dirty_blocks = 0;
void record_freed(const void* p, std::size_t n) {
    ++freed_blocks;
    auto* b = static_cast<const std::uint8_t*>(p);
    if (std::any_of(b, b + n, [](std::uint8_t c) { return c != 0; })) ++dirty_blocks;
}

class FreedBytes : public ::testing::Test {
protected:
    void SetUp() override {
        freed_blocks = dirty_blocks = 0;
        qv::set_freed_block_observer(record_freed);
    }
    void TearDown() override { qv::set_freed_block_observer(nullptr); }
};

TEST_F(FreedBytes, GrowingAndDyingBufferLeavesOnlyZeros) {
    {
        qv::secure_buffer b;
        for (int i = 0; i < 5000; ++i) b.push_back(static_cast<std::uint8_t>(0xA5 ^ i));
        b.resize(10);
        b.shrink_to_fit();
    }
    EXPECT_GT(freed_blocks, 3u);  // every reallocation gave a block back
    EXPECT_EQ(dirty_blocks, 0u);
}

TEST_F(FreedBytes, SecureStringWipesHeapAndInlineText) {
    {
        qv::secure_string s(300, 'x');
        s += "passphrase";
    }
    EXPECT_GE(freed_blocks, 1u);
    EXPECT_EQ(dirty_blocks, 0u);

    qv::secure_string small("pw");
    small.wipe();
    EXPECT_TRUE(small.empty());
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
