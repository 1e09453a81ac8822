// The long-number record: sizes, capacities, copies, comparison, secrets; and
// the bit, byte-position and shift operations.
#include <cstring>

#include "bignum_test_util.h"

using bntest::hex;
using bntest::hexnum;
using bntest::Messages;
using bntest::peek_hex;

namespace {

// Builds a number from bytes given lowest first, so {0x12, 0x34} is 0x3412. The copy has no bounds
// check: b must not hold more bytes than capacity. It also goes round the size cache, so the flag
// is cleared and setsize(1) recounts before the number is handed out.
longnumber of_bytes(std::vector<unsigned char> b, uint32_t capacity) {
    longnumber x(capacity);
    std::memcpy(x.digits, b.data(), b.size());
    x.size_valid = 0;
    x.setsize(1);
    return x;
}

}  // namespace

TEST(LongnumberType, NewNumbersAreZeroWithCurrentSize) {
    longnumber a, b(40);
    EXPECT_EQ(a.capacity, 8u);
    EXPECT_EQ(b.capacity, 40u);
    // Zero is recorded as length 0 and top bit -1, because top bit 0 already belongs to the value
    // 1. That record counts as current from the start, so a new number needs no recount.
    for (longnumber* x : {&a, &b}) {
        EXPECT_EQ(x->len, 0u);
        EXPECT_EQ(x->top_bit, -1);
        EXPECT_EQ(x->size_valid, 1);
        EXPECT_EQ(x->has_sparse, 0);
        EXPECT_TRUE(x->is_zero());
    }
}

TEST(LongnumberType, SetIntGivesTheDocumentedBytes) {
    longnumber x(2);
    x.set_int(123456789);
    // The constructor asked for two bytes only, so set_int has to enlarge the buffer itself before
    // it stores four.
    ASSERT_GE(x.capacity, 6u);
    EXPECT_EQ(x.digits[0], 0x15);
    EXPECT_EQ(x.digits[1], 0xcd);
    EXPECT_EQ(x.digits[2], 0x5b);
    EXPECT_EQ(x.digits[3], 0x07);
    EXPECT_EQ(x.len, 4u);
    // The top byte 0x07 sits at index 3 and its highest set bit is 2, so the top bit is 3 * 8 + 2
    // = 26.
    EXPECT_EQ(x.top_bit, 26);
    longnumber big(100);
    big.set_int(5);
    EXPECT_EQ(big.capacity, 100u);  // the old capacity stays when large enough
}

TEST(LongnumberType, SetsizeOnlyRecountsWhenAsked) {
    longnumber x;
    x.set_int(300);
    // set_int leaves a current size, so setsize(0) finds nothing to do and returns 0. That 0 means
    // "not recounted" and must not be read as a length; only a real recount returns one.
    EXPECT_EQ(x.setsize(0), 0u);
    EXPECT_EQ(x.setsize(1), 2u);
    x.digits[5] = 1;  // a direct write without clearing the flag
    EXPECT_EQ(x.setsize(0), 0u);
    EXPECT_EQ(x.len, 2u);
    EXPECT_EQ(x.setsize(1), 6u);
    // Byte 5 holds 1, so the top bit is 5 * 8 + 0 = 40.
    EXPECT_EQ(x.top_bit, 40);
}

TEST(LongnumberType, WritersKeepTheSizeCacheHonest) {
    // A recounting writer leaves a current size behind; a stale one keeps the
    // recorded length until a reader recounts, as the mixers need.
    longnumber x = of_bytes({0x12, 0x34}, 10);
    {
        // The inner block ends the writer's life before the size is checked. Byte 5 with 0x80
        // gives length 6 and top bit 5 * 8 + 7 = 47.
        auto w = x.write_bytes();
        w[5] = 0x80;
    }
    EXPECT_EQ(x.size_valid, 1);
    EXPECT_EQ(x.len, 6u);
    EXPECT_EQ(x.top_bit, 47);

    // The temporary writer is gone at the end of this statement. Byte 5 is zero again, yet len
    // still says 6 until current_len recounts to 2; 0x34 in byte 1 then gives top bit 8 + 5 = 13.
    x.write_bytes(longnumber::after_write::stale)[5] = 0;
    EXPECT_EQ(x.size_valid, 0);
    EXPECT_EQ(x.len, 6u);
    EXPECT_EQ(x.current_len(), 2u);
    EXPECT_EQ(x.topbit(), 13);

    const unsigned char top[] = {0xff, 0x01};
    // The bytes land at positions 7 and 8, lowest first, so 0x01 becomes the top byte: length 9,
    // top bit 64. The bytes between the old value and position 7 have to read as zero.
    x.put_bytes(7, top, 2);
    EXPECT_EQ(x.size_valid, 1);
    EXPECT_EQ(x.len, 9u);
    EXPECT_EQ(x.top_bit, 64);
    EXPECT_EQ(peek_hex(x), "01ff00000000003412");
}

TEST(LongnumberType, ResizeWarnsTruncatesAndRefusesZero) {
    Messages msgs;
    longnumber x = hexnum("0102030405");
    // Shrinking drops the high bytes and keeps the low ones. The second argument asks for the
    // warning; with 0, as for y below, the same truncation is silent.
    ASSERT_EQ(x.resize(3, 1), 1);
    EXPECT_TRUE(msgs.has("warning: longnum truncated"));
    EXPECT_EQ(peek_hex(x), "030405");
    EXPECT_EQ(x.len, 3u);
    EXPECT_EQ(x.capacity, 3u);

    longnumber y = hexnum("0102030405");
    // A fresh collector starts empty, so the warning raised for x cannot disturb this check.
    Messages quiet;
    y.resize(2, 0);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(peek_hex(y), "0405");

    Messages zero;
    longnumber z = hexnum("1234");
    uint32_t cap = z.capacity;
    // A length of 0 is refused with a return of 0, and is reported even though the second argument
    // is 0. Capacity and digits stay as they were; set_bytes with no bytes refuses in the same
    // way.
    EXPECT_EQ(z.resize(0, 0), 0);
    EXPECT_TRUE(zero.has("warning: longnum of length 0 \ndoes not make sense!"));
    EXPECT_EQ(z.capacity, cap);
    EXPECT_EQ(peek_hex(z), "1234");
    EXPECT_EQ(z.set_bytes(nullptr, 0), 0);
    EXPECT_EQ(peek_hex(z), "1234");
}

TEST(LongnumberType, GrowSetsCapacityFromLength) {
    longnumber x(100);
    x.set_int(0x030201);
    // The new capacity is counted from the length, not from the old capacity: 3 + 4 = 7, so a call
    // to grow can also shrink a roomy buffer of 100.
    ASSERT_EQ(x.grow(4), 1);
    EXPECT_EQ(x.capacity, 7u);
    EXPECT_EQ(peek_hex(x), "030201");
}

TEST(LongnumberType, CopyKeepsOrReplacesTheBufferByTheRule) {
    struct Case {
        uint32_t target_cap;
        uint32_t expect_cap;
    };
    // With a source capacity of 32, targets of 32, 36 and 40 keep their buffer, while 20 is too
    // small and 41 too large, so both end up at 32. The rows 40 and 41 pin the upper edge of the
    // rule.
    for (Case c : {Case{36, 36}, Case{41, 32}, Case{20, 32}, Case{32, 32}, Case{40, 40}}) {
        longnumber src(32);
        src.set_int(0x01020304);
        longnumber dst(c.target_cap);
        // Junk in every target byte makes leftovers visible: when the buffer is kept, the copy
        // must clear all bytes above the four it brings.
        std::memset(dst.digits, 0xab, dst.capacity);
        dst.size_valid = 0;
        ASSERT_EQ(dst.copy_value(src), 1);
        EXPECT_EQ(dst.capacity, c.expect_cap) << "target " << c.target_cap;
        EXPECT_EQ(peek_hex(dst), "01020304");
        for (uint32_t i = 4; i < dst.capacity; ++i) EXPECT_EQ(dst.digits[i], 0) << i;
        EXPECT_TRUE(bntest::size_consistent(dst));
    }
    longnumber fresh;
    longnumber c40(40);
    c40.set_int(7);
    fresh.copy_value(c40);
    EXPECT_EQ(fresh.capacity, 40u);
}

TEST(LongnumberType, CopyWithSparseOnlyWhenAsked) {
    longnumber p = hexnum("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
    ASSERT_EQ(p.make_sparse(), 1);
    longnumber a, b;
    a.copy_from(p, 0);
    b.copy_from(p, 1);
    EXPECT_EQ(a.has_sparse, 0);
    ASSERT_EQ(b.has_sparse, 1);
    EXPECT_EQ(std::memcmp(b.sparse_plus, p.sparse_plus, 2 * p.sparse_plus[0] + 1), 0);
    // Equal contents at different addresses show that the table is duplicated, not shared, so
    // either number can be changed or released without touching the other.
    EXPECT_NE(b.sparse_plus, p.sparse_plus);
    longnumber all;
    all.copy_all(p);
    EXPECT_EQ(all.capacity, p.capacity);
    EXPECT_EQ(all.has_sparse, 1);
}

TEST(LongnumberType, CompareEqualsConcatFillSwap) {
    longnumber a, b;
    a.set_int(256);
    b.set_int(255);
    EXPECT_EQ(longnumber::compare(a, b), 1);
    EXPECT_EQ(longnumber::compare(b, a), -1);
    // Capacity plays no part in the order or in equality: 99 in 8 bytes equals 99 in 40.
    longnumber c(8), d(40);
    c.set_int(99);
    d.set_int(99);
    EXPECT_EQ(longnumber::compare(c, d), 0);
    EXPECT_TRUE(longnumber::equals(c, d));

    longnumber one, other;
    one.set_int(1);
    // concat joins whole buffers, not just the used bytes, so the capacity is fixed at 8 first.
    // The upper number then starts at byte 8, and the zeros between the two ones are kept.
    one.resize(8, 0);
    other.set_int(1);
    ASSERT_EQ(one.concat(other), 1);
    EXPECT_EQ(one.capacity, 16u);
    EXPECT_EQ(peek_hex(one), "010000000000000001");

    longnumber f;
    f.fill(13);
    // fill leaves the size marked stale, so len and top_bit mean nothing until a recount.
    EXPECT_EQ(f.size_valid, 0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(f.digits[i], 0x0d);

    longnumber s = hexnum("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
    s.make_sparse();
    longnumber t;
    t.set_int(5);
    // The sparse form has to travel with its digits; if it stayed behind, s would hold 5 together
    // with the sparse form of another value.
    s.swap(t);
    EXPECT_EQ(s.has_sparse, 0);
    EXPECT_EQ(t.has_sparse, 1);
    EXPECT_EQ(peek_hex(s), "05");
}

TEST(LongnumberSecrets, LockedNumbersStayLockedAfterGrowing) {
    longnumber key;
    key.lock_in_memory();
    EXPECT_TRUE(key.is_locked());
    key.set_int(77);
    // Growing to 5000 bytes needs a new buffer, and the lock has to be carried over to it along
    // with the value.
    key.resize(5000, 0);
    EXPECT_TRUE(key.is_locked());
    EXPECT_EQ(peek_hex(key), "4d");
    // A swap hands the locked number a new buffer, which it locks as well.
    longnumber plain(16);
    plain.set_int(9);
    key.swap(plain);
    EXPECT_TRUE(key.is_locked());
    EXPECT_EQ(peek_hex(key), "09");
    EXPECT_EQ(peek_hex(plain), "4d");
    // The copy constructor passes the lock on, so a duplicate of a locked number is locked without
    // a further call.
    longnumber copy(key);
    EXPECT_TRUE(copy.is_locked());
    EXPECT_EQ(peek_hex(copy), "09");
    key.unlock_from_memory();
    EXPECT_FALSE(key.is_locked());
    EXPECT_EQ(peek_hex(key), "09");
}

TEST(LongnumberSecrets, ShrinkingLeavesNoCopyBehindInTheNumber) {
    // The old buffer is released wiped; what we can see is that the number
    // moved to an exact-size buffer holding only the kept bytes.
    longnumber x = hexnum("aabbccddeeff");
    x.resize(2, 0);
    EXPECT_EQ(x.capacity, 2u);
    EXPECT_EQ(peek_hex(x), "eeff");
}

// ---------------------------------------------------------------------------
// bits and byte positions

TEST(LongnumberBits, SetbitAndTestbit) {
    Messages msgs;
    longnumber x(4);
    // Four bytes hold bits 0 to 31, so 32 is the first position outside. The write is reported and
    // dropped; the number does not grow to make room.
    x.setbit(32, 1);
    EXPECT_TRUE(msgs.has("out of bounds in setbit"));
    EXPECT_TRUE(x.is_zero());
    x.set_int(0x80);
    x.setsize();
    x.setbit(2, 1);
    EXPECT_EQ(x.size_valid, 1);  // below the top bit the size stays current
    EXPECT_TRUE(x.testbit(2));
    EXPECT_TRUE(bntest::size_consistent(x));
    // Bit 20 lies above the current top bit 7. setbit only marks the size stale here, so a caller
    // that needs len or top_bit must recount.
    x.setbit(20, 1);
    EXPECT_EQ(x.size_valid, 0);
}

TEST(LongnumberBits, TestbitReadsBytesWhenTheCacheIsStale) {
    longnumber x(8);
    x.digits[1] = 0x04;  // written directly; the cache still says zero
    x.size_valid = 0;
    // Bit 10 is bit 2 of byte 1. The recorded top bit is still -1, so a shortcut through it that
    // ignored size_valid would answer false.
    EXPECT_TRUE(x.testbit(10));
    EXPECT_FALSE(x.testbit(9));
}

TEST(LongnumberBits, LowbitAndThreeModFour) {
    longnumber x;
    // Zero has no lowest set bit. The result is the largest 32-bit value and must be tested for
    // before it is used as a position.
    EXPECT_EQ(x.lowbit(), 0xffffffffu);
    x.set_int(256);
    EXPECT_EQ(x.lowbit(), 8u);
    x.set_int(7);
    EXPECT_TRUE(x.is_3_mod_4());
    x.set_int(5);
    EXPECT_FALSE(x.is_3_mod_4());
}

TEST(LongnumberBits, CompareAligned) {
    longnumber x, y;
    x.set_int(12);
    y.set_int(11);
    // 12 is 1100 and 11 is 1011. Both have top bit 3, so passing 3 for each lines them up, and bit
    // 2 decides.
    EXPECT_EQ(x.compare_aligned(3, y, 3, -1), 1);
    EXPECT_EQ(y.compare_aligned(3, x, 3, -1), -1);
    longnumber z;
    z.set_int(12);
    EXPECT_EQ(x.compare_aligned(3, z, 3, -1), 0);
}

TEST(LongnumberBits, IncrementCarriesAndReportsOverflow) {
    longnumber x = of_bytes({0xff, 0x00}, 2);
    ASSERT_EQ(x.incrpos(0), 1);
    x.setsize();
    EXPECT_EQ(peek_hex(x), "0100");
    EXPECT_EQ(x.len, 2u);

    Messages msgs;
    // All three bytes are 0xff and the buffer is full, so the carry has nowhere to go. The call
    // returns 0 and the number has wrapped to zero, not kept its old value.
    longnumber full = of_bytes({0xff, 0xff, 0xff}, 3);
    EXPECT_EQ(full.incrpos(0), 0);
    EXPECT_TRUE(msgs.has("increment ERROR"));
    EXPECT_TRUE(full.is_zero());
}

TEST(LongnumberBits, IncrementOfZeroKeepsTheCacheHonest) {
    for (int use_increment = 0; use_increment < 2; ++use_increment) {
        longnumber x;  // zero with a current size: len 0
        ASSERT_EQ(x.len, 0u);
        ASSERT_EQ(use_increment ? x.increment() : x.incrpos(0), 1);
        // Checked before setsize, to see the state the increment itself leaves. A length of 0
        // still marked current over a value of 1 would be wrong.
        EXPECT_TRUE(bntest::size_consistent(x));
        x.setsize();
        EXPECT_EQ(x.len, 1u);
        EXPECT_EQ(x.top_bit, 0);
    }
}

TEST(LongnumberBits, DecrementAndWordSteps) {
    Messages msgs;
    longnumber z(3);
    // Taking one from zero returns 0 but still changes the number: the borrow runs through the
    // whole buffer and leaves every byte at 0xff.
    EXPECT_EQ(z.decrement(), 0);
    EXPECT_TRUE(msgs.has("decrementERROR"));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(z.digits[i], 0xff);

    // 0xffffffff + 1 carries out of the four-byte word into byte 4, so the length grows from 4 to
    // 5.
    longnumber a = of_bytes({0xff, 0xff, 0xff, 0xff}, 8);
    ASSERT_EQ(a.addword_at(0, 1), 1);
    a.setsize();
    EXPECT_EQ(peek_hex(a), "0100000000");

    // The value is 0x100000001. Taking 2 borrows from byte 4 and empties it, leaving 0xffffffff
    // and a length that drops from 5 to 4.
    longnumber b = of_bytes({0x01, 0, 0, 0, 0x01}, 8);
    ASSERT_EQ(b.subword_at(0, 2), 1);
    b.setsize();
    EXPECT_EQ(peek_hex(b), "ffffffff");
    EXPECT_TRUE(bntest::size_consistent(b));
}

TEST(LongnumberBits, AddwordAtTheTopByteRecountsTheTopBit) {
    longnumber x = of_bytes({0x00, 0x01}, 8);  // 256, top bit 8
    ASSERT_EQ(x.addword_at(0, 0x0100), 1);   // 512: top bit 9, same length
    EXPECT_TRUE(bntest::size_consistent(x));
}

// ---------------------------------------------------------------------------
// shifts

TEST(LongnumberShifts, OneBitShiftsKeepTheSize) {
    longnumber x;
    x.set_int(128);
    // shl1 returns the new top bit: 128 has top bit 7, 256 has 8. The carry opens a second byte,
    // which shr1 gives up again.
    EXPECT_EQ(x.shl1(), 8);
    EXPECT_EQ(x.len, 2u);
    EXPECT_EQ(peek_hex(x), "0100");
    x.shr1();
    EXPECT_EQ(x.top_bit, 7);
    EXPECT_EQ(x.len, 1u);
    EXPECT_EQ(peek_hex(x), "80");
    longnumber one;
    one.set_int(1);
    // Shifting 1 right leaves zero, so the cache must fall back to length 0 and top bit -1.
    one.shr1();
    EXPECT_EQ(one.len, 0u);
    EXPECT_EQ(one.top_bit, -1);
    EXPECT_TRUE(bntest::size_consistent(one));
}

TEST(LongnumberShifts, ShiftTable) {
    struct Case {
        uint32_t value;
        int32_t shift;  // bits, signed
        const char* expect;
    };
    // Positive shifts go left, negative ones right, and bits pushed out at the bottom are lost:
    // 1000 >> 9 = 1 and 300 >> 4 = 18, which is 0x12.
    const Case cases[] = {{1000, -9, "01"}, {1, 9, "0200"}, {300, -4, "12"}, {1, 0, "01"},
                          {0x12345678, 8, "1234567800"}, {0x12345678, -31, "0"},
                          {0x80000001, 3, "0400000008"}, {0x80000001, -1, "40000000"}};
    for (const Case& c : cases) {
        longnumber x;
        // set_int takes a signed value, so 0x80000001 goes in as a negative one. The expected
        // results show that its 32 bits are stored unchanged, with no sign kept.
        x.set_int(static_cast<int32_t>(c.value));
        x.shift_bits(c.shift);
        EXPECT_EQ(peek_hex(x), c.expect) << c.value << " by " << c.shift;
        EXPECT_TRUE(bntest::size_consistent(x));
    }
}

TEST(LongnumberShifts, ShiftBytes) {
    longnumber x;
    x.set_int(0x01020304);
    // Five bytes are more than the four in use, so everything is shifted out and the result is
    // zero, still with return 1. A shift by 0 returns 0 and changes nothing.
    EXPECT_EQ(x.shift_bytes(-5), 1);
    EXPECT_TRUE(x.is_zero());
    longnumber y;
    y.set_int(0x0102);
    EXPECT_EQ(y.shift_bytes(0), 0);
    EXPECT_EQ(peek_hex(y), "0102");
    EXPECT_EQ(y.shift_bytes(3), 1);
    EXPECT_EQ(peek_hex(y), "0102000000");
    EXPECT_EQ(y.shift_bytes(-4), 1);
    EXPECT_EQ(peek_hex(y), "01");
}

TEST(LongnumberShifts, SplitSigned) {
    struct Case {
        int32_t value;
        int32_t plus, minus;
    };
    // Long runs of ones become a difference: 239 is 11101111 and turns into 256 - 17. The value 11
    // is left whole. The last row has plus 0, which means no fixed split is expected and only the
    // general rules are checked.
    for (Case c : {Case{7, 8, 1}, Case{11, 11, 0}, Case{239, 256, 17}, Case{1, 1, 0}, Case{0x7fff, 0x8000, 1},
                   Case{0x5b5b, 0, 0}}) {
        longnumber x, plus, minus;
        x.set_int(c.value);
        ASSERT_EQ(x.split_signed(plus, minus), 0);
        // plus - minus == value, no common bits
        uint64_t p = 0, m = 0;
        // Rebuilds the value from the top byte down. The test i-- > 0 lets the unsigned index stop
        // after byte 0 without wrapping, and these small values fit easily in 64 bits.
        for (uint32_t i = plus.current_len(); i-- > 0;) p = p * 256 + plus.digits[i];
        for (uint32_t i = minus.current_len(); i-- > 0;) m = m * 256 + minus.digits[i];
        EXPECT_EQ(static_cast<int64_t>(p) - static_cast<int64_t>(m), c.value);
        EXPECT_EQ(p & m, 0u);
        if (c.plus) {
            EXPECT_EQ(p, static_cast<uint64_t>(c.plus)) << c.value;
            EXPECT_EQ(m, static_cast<uint64_t>(c.minus)) << c.value;
        }
    }
    longnumber zero, plus, minus;
    // Zero cannot be split and is reported as -1, where success is 0.
    EXPECT_EQ(zero.split_signed(plus, minus), -1);
}

TEST(LongnumberShifts, OvernumAndTopBits) {
    Messages msgs;
    longnumber x, y, out;
    x.set_int(1000);
    y.set_int(5);
    // The top bits of 1000 and 5 are 9 and 2, and their difference is the 7 returned. The output
    // is 1000 >> 3 = 125 = 0x7d: x without its low three bits, as many as y has.
    EXPECT_EQ(overnum(x, y, out), 7);
    EXPECT_EQ(peek_hex(out), "7d");
    // When x is shorter than y the call returns -1 with a message, and clears the output so that
    // the 0x7d from before does not linger.
    EXPECT_EQ(overnum(y, x, out), -1);
    EXPECT_TRUE(msgs.has("wrong use of overnum"));
    EXPECT_TRUE(out.is_zero());

    longnumber big = hexnum("0123456789abcdef");
    // The top bit is 56, so the leading 16 bits are the value shifted right by 41, which gives
    // 0x91a2.
    EXPECT_EQ(big.top16(), 0x91a2u);
    uint32_t w = 0;
    // The return value is the shift that was applied: w holds bits 56 down to 26, so w times 2^26
    // is the number with its low bits cut off.
    EXPECT_EQ(big.top31_exp(&w), 56 - 30);
    EXPECT_EQ(w, 0x48d159e2u);
    EXPECT_EQ(big.low_word(), 0x89abcdefu);
    longnumber seven;
    seven.set_int(7);
    EXPECT_EQ(seven.ones_below_top(), 2u);
}

TEST(LongnumberBits, RarelyUsedHelpers) {
    longnumber x = hexnum("0123456789abcdef");
    longnumber y = hexnum("0123456789abcdef");
    // Twelve is one whole byte plus four bits, so the bitwise and the general routine must agree
    // on both parts. The left shift by 13 does the same with five bits.
    y.shr_bitwise(12);
    longnumber z = hexnum("0123456789abcdef");
    z.shr_bits(12);
    EXPECT_EQ(peek_hex(y), peek_hex(z));
    longnumber s = hexnum("0123456789abcdef"), t = hexnum("0123456789abcdef");
    s.shl_bitwise(13);
    t.shl_bits(13);
    EXPECT_EQ(peek_hex(s), peek_hex(t));
    longnumber h = hexnum("0123456789abcdef");
    h.shr1_recount();
    EXPECT_EQ(peek_hex(h), "91a2b3c4d5e6f7");
    EXPECT_EQ(h.len, 7u);

    int32_t out = 0x12340000;
    // For a long number only the low half of out is replaced: 0x1234 stays on top and 0x91a2 goes
    // below it. The short number further down returns shift 0 and overwrites out completely,
    // leaving 0x1234.
    EXPECT_EQ(x.top16_exp(&out), 56 - 15);
    EXPECT_EQ(out, 0x123491a2);
    longnumber small;
    small.set_int(0x1234);
    EXPECT_EQ(small.top16_exp(&out), 0);
    EXPECT_EQ(out, 0x1234);
    EXPECT_EQ(small.top16(), 0x1234u);
    uint32_t w = 0;
    longnumber high;
    high.set_int(static_cast<int32_t>(0x80000003u));
    // The top bit is 31, one more than 31 bits can hold, so the shift is 31 - 30 = 1 and the
    // lowest bit is dropped.
    EXPECT_EQ(high.top31_exp(&w), 1);
    EXPECT_EQ(w, 0x40000001u);

    longnumber a, b;
    a.set_int(0x55);
    b.set_int(0x54);
    // 0x54, 0x55 and 0x56 share top bit 6, so 1, -1 and 0 give their order. The separate result -2
    // means that not every negative return stands for "less".
    EXPECT_EQ(restcompare(a, b, 7), 1);
    EXPECT_EQ(restcompare(b, a, 7), -1);
    longnumber one;
    one.set_int(1);
    EXPECT_EQ(restcompare(one, a, 7), -2);  // x's top bit below y's is refused
    longnumber c;
    c.set_int(0x56);
    EXPECT_EQ(restcompare(a, c, 7), -1);
    EXPECT_EQ(restcompare(a, a, 7), 0);

    longnumber p(6), q(4);
    p.set_int(0x01020304);
    q.set_int(0x01020504);
    // 0x03 and 0x05 differ in byte 1. The unused zero bytes 4 and 5 count as equal, which brings
    // the total to 5.
    EXPECT_EQ(longnumber::count_equal_bytes(p, q), 5u);  // all six bytes but byte 1
    longnumber e1, e2(40);
    e1.set_int(9);
    e2.set_int(9);
    EXPECT_TRUE(longnumber::equals(e1, e2));
}

TEST(LongnumberType, PartialRecounts) {
    longnumber x(16);
    x.digits[2] = 0x10;
    x.digits[9] = 0x01;
    x.size_valid = 0;
    // The search starts at the last byte of the given length, here byte 2, and gives 2 * 8 + 4 =
    // 20. Byte 9, with bit 72, is not looked at.
    EXPECT_EQ(x.topbit_from_len(3), 20);
    EXPECT_EQ(x.topbit_below(40), 20);
    EXPECT_EQ(x.topbit_below(79), 72);
    // The bound is taken on trust: length 3 is recorded although byte 9 is not zero. That is why
    // the flag is cleared again before the full count below.
    EXPECT_EQ(x.setsize_below(40), 3u);  // the caller knows nothing lies above
    EXPECT_EQ(x.top_bit, 20);
    x.size_valid = 0;
    EXPECT_EQ(x.count_topbit(), 72);
    EXPECT_EQ(x.len, 10u);
    EXPECT_EQ(x.topbit(), 72);
    Messages msgs;
    // A length of 17 exceeds the 16-byte buffer, so nothing is read and -1 comes back, the same
    // value that stands for the top bit of zero.
    EXPECT_EQ(x.topbit_from_len(17), -1);
    EXPECT_TRUE(msgs.has("can't be serious!! \n index out of bounds"));
}

TEST(LongnumberShifts, OneBitShiftsAgreeWithGeneralShiftsForAllLengths) {
    // A fixed seed gives the same digits on every run, so a failure can be repeated. The
    // multiplication wraps modulo 2^64, and the top byte is used because the low bits of such a
    // generator repeat quickly.
    uint64_t state = 12345;
    auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
    for (uint32_t n = 1; n <= 40; ++n) {
        for (int rep = 0; rep < 3; ++rep) {
            longnumber a(n), b(n);
            for (uint32_t i = 0; i < n; ++i) a.digits[i] = static_cast<unsigned char>(next() >> 56);
            // With 0x80 set, the left shift carries out of byte n - 1 and the number must grow
            // past its n bytes. With 0x01 the top byte is merely nonzero, and may become empty
            // when shifted right.
            a.digits[n - 1] |= rep == 0 ? 0x80 : 0x01;  // top bit at either end of the byte
            a.size_valid = 0;
            a.setsize(1);
            b.copy_value(a);
            // c and d must be taken before a is shifted, so that both directions start from the
            // same value.
            longnumber c(a), d(a);
            a.shl1();
            b.shl_bits(1);
            EXPECT_EQ(peek_hex(a), peek_hex(b)) << n;
            EXPECT_TRUE(bntest::size_consistent(a));
            c.shr1();
            d.shr_bits(1);
            EXPECT_EQ(peek_hex(c), peek_hex(d)) << n;
            EXPECT_TRUE(bntest::size_consistent(c));
        }
    }
}
