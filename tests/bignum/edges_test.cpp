// The bit-window helpers asked about windows that lie below a number's lowest
// set bit (or above its buffer), and a residue context used before it was set
// up: each gives its documented answer or refuses, and reads no byte outside
// the buffers.
#include <functional>

#include "bignum_test_util.h"
#include "longnumber_extra.h"

using namespace bntest;

namespace {

longnumber num(int32_t v) {
    longnumber x;
    x.set_int(v);
    return x;
}

}  // namespace

// X's bits from bit a down against Y's from bit b down; c is Y's lowest set
// bit, or -1 to have it found. A window that holds no set bit of its number
// ends the comparison at once: Y's first (0), then X's (-1).
TEST(LongnumberWindows, CompareAlignedBelowTheLowestSetBits) {
    const struct {
        int32_t x, a, y, b, c;
        int expect;
        const char* what;
    } cases[] = {
        {12, 3, 11, 3, -1, 1, "1100 against 1011"},
        {12, 1, 11, 3, -1, -1, "X's window lies below its lowest set bit"},
        {12, 3, 8, 2, -1, 0, "Y's window lies below its lowest set bit"},
        {12, 1, 8, 2, -1, 0, "both windows below: Y's is looked at first"},
        {2, 0, 1, 0, -1, -1, "X's bit 0 below its lowest set bit"},
        {1, 0, 2, 0, -1, 0, "Y's bit 0 below its lowest set bit"},
        {8, 3, 9, 3, -1, -1, "equal windows, Y has a set bit below"},
        {8, 3, 9, 3, 3, 0, "the given c hides Y's bit 0"},
        {13, 3, 12, 3, -1, 1, "equal windows, X has a set bit below"},
        {6, 2, 12, 3, -1, 0, "equal windows at different heights"},
        {1, 0, 1, 0, -1, 0, "one bit each"},
        {256, 70, 256, 8, -1, -1, "X's window starts above its buffer: zeros"},
        {65536, 15, 65536, 16, -1, -1, "one below the single set bit"},
    };
    for (const auto& c : cases) {
        longnumber x = num(c.x), y = num(c.y);
        EXPECT_EQ(c.expect, x.compare_aligned(c.a, y, c.b, c.c)) << c.what;
    }
}

// The highest set bit at or below a bit index, and the recount that starts
// there: a window below the lowest set bit holds none.
TEST(LongnumberWindows, TopBitAndRecountBelowTheLowestSetBit) {
    const struct {
        int32_t value;
        uint32_t below;
        int32_t top;    // topbit_below; setsize_below then gives len (top + 8) / 8
    } cases[] = {
        {0x10000, 15, -1}, {0x10000, 16, 16}, {0x10000, 23, 16}, {0x10000, 7, -1},
        {0x0100, 0, -1},   {0x0180, 7, 7},    {0x0180, 6, 7},    // the whole byte of bit b counts
        {0x4000, 8, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << std::dec << " below " << c.below);
        longnumber x = num(c.value);
        EXPECT_EQ(c.top, x.topbit_below(c.below));
        longnumber y = num(c.value);
        EXPECT_EQ(static_cast<uint32_t>((c.top + 8) / 8), y.setsize_below(c.below));
        EXPECT_EQ(c.top, y.top_bit);
        EXPECT_EQ(1, y.size_valid);
    }
    // A window past the buffer is refused, not read.
    Messages msgs;
    longnumber x(4);
    EXPECT_EQ(-1, x.topbit_below(32));
    EXPECT_TRUE(msgs.has("can't be serious!! \n index out of bounds"));
}

// A residue context that was never set up has no primes to reduce by: every
// operation refuses with its message and leaves its operands alone.
TEST(ResidueContext, EveryOperationRefusesBeforeSetup) {
    crt_context ready;
    ASSERT_EQ(1, ready.setup(num(65), num(61), num(53)));
    longnumber x = num(1234), e = num(17);
    const struct {
        const char* what;
        std::function<int(crt_context&)> run;
    } ops[] = {
        {"power", [&](crt_context& c) { return c.power(e); }},
        {"combine", [&](crt_context& c) { return c.combine(x); }},
        {"mul_residues", [&](crt_context& c) { return c.mul_residues(ready); }},
        {"sub_residues", [&](crt_context& c) { return c.sub_residues(ready); }},
        {"add_residues", [&](crt_context& c) { return c.add_residues(ready); }},
        {"set_residues", [&](crt_context& c) { return c.set_residues(x); }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.what);
        crt_context unset;
        Messages msgs;
        EXPECT_EQ(0, op.run(unset));
        EXPECT_TRUE(msgs.has("div by 0 rejected")) << msgs.text();
        EXPECT_TRUE(unset.res_p.is_zero());
        EXPECT_TRUE(unset.res_q.is_zero());
        EXPECT_EQ("04d2", peek_hex(x));
        EXPECT_EQ("0c", peek_hex(ready.res_p));
    }
    // A context whose primes were set by hand to 1 and 7 is as unusable.
    crt_context one;
    one.prime_p = num(1);
    one.prime_q = num(7);
    Messages msgs;
    EXPECT_EQ(0, one.power(e));
    EXPECT_TRUE(msgs.has("div by 0 rejected"));
}
