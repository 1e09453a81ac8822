// Keyed developments leave no key bytes behind in freed memory: every scratch
// and key block they use comes from the wiping allocator and goes back zeroed.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "developments.h"
#include "freed_blocks.h"
#include "keyed.h"
#include "memblo.h"
#include "mixers.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes pattern(int n, int seed) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<unsigned char>(seed + 37 * i);
    return b;
}

TEST(FreedBlocks, KeyedDevelopmentsLeaveOnlyZeros) {
    const Bytes short_key = pattern(7, 3), long_key = pattern(90, 11), data = pattern(40, 5);
    struct Case {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"k_develop_a, key repeated",
         [&] {
             Bytes b = pattern(64, 1);
             return k_develop_a(b.data(), 64, short_key.data(), 7, 2);
         }},
        {"k_develop_d, key mixed down",
         [&] {
             Bytes b = pattern(64, 1);
             return k_develop_d(b.data(), 64, long_key.data(), 90, 2);
         }},
        {"kbytmixx_xor, key repeated",
         [&] {
             Bytes o(40);
             return kbytmixx_xor(40, data.data(), o.data(), 7, short_key.data()) == 1;
         }},
        {"kbytmixx_xor_rounds, key mixed down",
         [&] {
             Bytes o(40);
             return kbytmixx_xor_rounds(40, data.data(), o.data(), 90, long_key.data(), 3) == 1;
         }},
        {"kbytmixx",
         [&] {
             Bytes b = pattern(32, 2), o(32);
             return kbytmixx(32, b.data(), o.data(), 40, data.data(), 2, 80, 7, short_key.data()) == 1;
         }},
        {"k_develop_f4 over a memblo",
         [&] {
             memblo blocks;
             blocks.assign(200, 2);
             Bytes b = pattern(48, 4);
             return k_develop_f4(48, b.data(), 7, short_key.data(), 40, data.data(), 2, 6, &blocks);
         }},
        {"co_develop_ln2 on workers",
         [&] {
             Bytes b = pattern(48, 6);
             return co_develop_ln2(b.data(), 48, long_key.data(), 90, 2, 4, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::FreedBlocks watch;
        ASSERT_TRUE(c.run());
        EXPECT_GT(watch.freed(), 0u);   // the blocks went through the wiping allocator
        EXPECT_EQ(watch.dirty(), 0u);
    }
}

// The lent blocks themselves: every one is given back wiped, also when the
// record is reassigned.
TEST(FreedBlocks, MembloBlocksGoBackWiped) {
    qvtest::FreedBlocks watch;
    {
        memblo blocks;
        blocks.assign(64, 3);
        for (int i = 0; i < 3; ++i) {
            Bytes p = pattern(64, i);
            std::copy(p.begin(), p.end(), blocks.get_block(i));
        }
        ASSERT_EQ(blocks.reassign(0, 4), 1);
        EXPECT_EQ(watch.freed(), 3u);
        std::fill(blocks.get_block(0), blocks.get_block(0) + 64, 0xAB);
    }
    EXPECT_EQ(watch.freed(), 6u);
    EXPECT_EQ(watch.dirty(), 0u);
}

}  // namespace
