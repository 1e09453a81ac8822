// The keyed lock of a long number: the bytes against the independent model,
// round trips for every short length, and locked values whose top bytes are
// zero, which must still unlock from their stored forms.
#include <gtest/gtest.h>

#include <sstream>

#include "lonu_lock.h"
#include "rp_test_util.h"

using namespace rptest;

namespace {

// Digits are stored lowest byte first, so setting a bit in k[n - 1] keeps the top byte from being
// zero and the key exactly n bytes long. n must be at least 1.
longnumber key_of(uint32_t n, uint32_t seed) {
    Bytes k = random_bytes(n, seed);
    k[n - 1] |= 1;
    return number(k, n + 3);
}

// A value of exactly `len` significant bytes.
longnumber value_of(uint32_t len, uint32_t seed) {
    // A len of 0 has no top byte to set and gives the number zero, with a capacity of 8.
    Bytes v = random_bytes(len, seed);
    if (len) v[len - 1] |= 0x10;
    return number(v, len ? len + 2 : 8);
}

// Works on copies, so the arguments stay as they are. Both copies are recounted before the
// comparison, so a length that still covers zero top bytes does not make equal values differ.
bool same_value(const longnumber& a, const longnumber& b) {
    longnumber x, y;
    x.copy_value(a);
    y.copy_value(b);
    x.setsize(1);
    y.setsize(1);
    return longnumber::compare(x, y) == 0;
}

}  // namespace

TEST(LonuLock, AgreesWithTheModelByteForByte) {
    struct Run {
        uint32_t len;
        const char* name;
    };
    const Run runs[] = {{0, "Zozud_l"},   {5, "Zozud_l"},    {14, "Zozud_l"},  {15, "Zozud_l"},
                        {22, "Zozud_o2"}, {31, "Mjifs_0_5"}, {18, "Zozud_lc"}, {40, "Zozud_4"},
                        {16, "Zozud_3"},  {20, "Akwcc_i9"}};
    std::ostringstream script;
    script << model_prelude();
    std::vector<std::string> mine;
    longnumber key = key_of(11, 77);
    for (const Run& r : runs) {
        longnumber x = value_of(r.len, r.len + 1);
        const uint32_t L = lonu_block_length(r.len);
        // The block is copied before lonu_encipher overwrites x. A 5-byte value has a capacity of
        // 7, so at most seven bytes may be read from it; the resize supplies the zeros up to L.
        Bytes block(x.digits, x.digits + std::min(L, x.capacity));
        block.resize(L, 0);
        uint32_t used = 0;
        ASSERT_EQ(1, lonu_encipher(x, key, r.name, &used)) << r.name;
        EXPECT_EQ(L, used);
        // x.digits is read anew here because enciphering can enlarge the number. All L bytes are
        // taken, including any zero ones at the top.
        mine.push_back(hex(x.digits, L));
        script << "print(m.feistel(" << py_bytes(block) << ", " << py_bytes(Bytes(key.digits, key.digits + key.len))
               << ", 5, 3, '" << r.name << "').hex())\n";
    }
    const auto lines = lines_of(qvtest::run_python(script.str()));
    // One script prints one line per run, in order. This check has to stop the test before the
    // loop indexes lines, which would run past the end if Python printed too little.
    ASSERT_EQ(mine.size(), lines.size());
    for (size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(lines[i], mine[i]) << runs[i].name << " " << runs[i].len;
}

TEST(LonuLock, RoundTripsEveryLengthUpTo40) {
    longnumber key = key_of(32, 5);
    for (uint32_t len = 0; len <= 40; ++len) {
        SCOPED_TRACE(len);
        const longnumber original = value_of(len, 1000 + len);
        // In memory, straight back.
        longnumber x = original;
        ASSERT_EQ(1, lonu_encipher(x, key, "Zozud_l"));
        // No length is passed, since x comes straight from lonu_encipher with no recount in
        // between.
        ASSERT_EQ(1, lonu_decipher(x, key, "Zozud_l"));
        EXPECT_TRUE(same_value(original, x));

        // Through the padded hex form.
        longnumber y = original;
        uint32_t L = 0;
        ASSERT_EQ(1, lonu_encipher(y, key, "Mjifs_0_5", &L));
        EXPECT_EQ(lonu_block_length(len), L);
        wxString text;
        ASSERT_TRUE(lonu_locked_to_hex(y, L, text));
        // Two hex digits for each byte of the block, zero top bytes included: a block of 14 gives
        // 28 characters.
        EXPECT_EQ(2 * L, text.length());
        longnumber z;
        uint32_t stored = 0;
        ASSERT_TRUE(lonu_locked_from_hex(z, text, &stored));
        EXPECT_EQ(L, stored);
        ASSERT_EQ(1, lonu_decipher(z, key, "Mjifs_0_5", stored));
        EXPECT_TRUE(same_value(original, z));
    }
}

TEST(LonuLock, LockedValuesWithZeroTopBytesStillUnlock) {
    longnumber key = key_of(20, 9);
    int checked = 0;
    // Works backwards: it picks a locked block with zero top bytes and deciphers it to find the
    // value that locks to it. Random values would rarely give such a block, about one in 256 for a
    // single zero byte.
    for (uint32_t L : {14u, 16u, 20u, 40u}) {
        for (uint32_t zeros : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "block " << L << ", zero top bytes " << zeros);
            // A locked block whose top bytes are zero, and the value it locks.
            Bytes locked = random_bytes(L, L * 10 + zeros);
            for (uint32_t i = 0; i < zeros; ++i) locked[L - 1 - i] = 0;
            longnumber p = number(locked, L);
            // L has to be passed, as the significant bytes of this block are fewer than its
            // length.
            ASSERT_EQ(1, lonu_decipher(p, key, "Zozud_l", L));
            p.setsize(1);
            if (lonu_block_length(p.len) != L) continue;  // that value locks in another block
            ++checked;
            const longnumber plain = p;

            longnumber x = plain;
            uint32_t used = 0;
            ASSERT_EQ(1, lonu_encipher(x, key, "Zozud_l", &used));
            ASSERT_EQ(L, used);
            ASSERT_EQ(hex(locked), hex(x.digits, L));

            // The stored form keeps the whole block; the plain hex form does not.
            wxString padded, plain_hex;
            ASSERT_TRUE(lonu_locked_to_hex(x, used, padded));
            // The hex text starts with the top byte, so three zero bytes appear as six leading 0
            // characters.
            EXPECT_TRUE(padded.StartsWith(wxString('0', 2 * zeros)));
            longnumber copy = x;
            copy.to_hex(plain_hex);
            EXPECT_LT(plain_hex.length(), padded.length());

            longnumber back;
            uint32_t stored = 0;
            ASSERT_TRUE(lonu_locked_from_hex(back, padded, &stored));
            ASSERT_EQ(1, lonu_decipher(back, key, "Zozud_l", stored));
            EXPECT_TRUE(same_value(plain, back));

            // Recounted in memory and told its stored length, it unlocks too.
            longnumber y = x;
            // The recount drops the zero top bytes from the length, so only the used passed below
            // still tells the block's real size.
            y.setsize(1);
            ASSERT_EQ(1, lonu_decipher(y, key, "Zozud_l", used));
            EXPECT_TRUE(same_value(plain, y));
        }
    }
    // Four block sizes times three zero counts make 12 cases. At least 8 must get past the skip
    // above, or the test would pass while checking little.
    EXPECT_GE(checked, 8);
}

TEST(LonuLock, OldStoredValuesReadTheSame) {
    // A value stored as plain hex (its top byte not zero) unlocks the same
    // with and without its stored length.
    longnumber key = key_of(16, 3);
    for (uint32_t len : {3u, 14u, 15u, 27u, 32u}) {
        longnumber x = value_of(len, len);
        ASSERT_EQ(1, lonu_encipher(x, key, "Zozud_l3"));
        x.setsize(1);
        // A shorter count means that the locked top byte came out zero. Plain hex would lose that
        // byte, so the case does not belong here.
        if (x.len != lonu_block_length(len)) continue;
        wxString text;
        longnumber c = x;
        c.to_hex(text);
        longnumber a, b;
        uint32_t stored = 0;
        ASSERT_TRUE(lonu_locked_from_hex(a, text, &stored));
        b.from_hex(text);
        lonu_decipher(a, key, "Zozud_l3", stored);
        lonu_decipher(b, key, "Zozud_l3");
        EXPECT_TRUE(same_value(a, b)) << len;
    }
}

TEST(LonuLock, ShortAndOddNumbersGetTheirBlock) {
    longnumber key = key_of(8, 4);
    longnumber s = value_of(3, 1);
    uint32_t L = 0;
    ASSERT_EQ(1, lonu_encipher(s, key, "Zozud_l", &L));
    EXPECT_EQ(14u, L);
    EXPECT_EQ(15u, s.capacity);

    longnumber odd = value_of(15, 2);
    // value_of leaves a capacity of 17 for 15 bytes. Cutting it to 15 leaves no room for the block
    // of 16, so enciphering has to enlarge the number.
    odd.resize(15, 0);
    ASSERT_EQ(1, lonu_encipher(odd, key, "Zozud_l", &L));
    EXPECT_EQ(16u, L);
    EXPECT_EQ(16u, odd.capacity);
}

TEST(LonuLock, KeyAndNameMatterAndBadNamesAreRefused) {
    Messages log;
    const longnumber v = value_of(24, 6);
    longnumber k1 = key_of(16, 1), k2 = key_of(16, 2);
    longnumber a = v, b = v, c = v;
    lonu_encipher(a, k1, "Zozud_l");
    lonu_encipher(b, k2, "Zozud_l");
    lonu_encipher(c, k1, "Zozud_lc");
    EXPECT_FALSE(same_value(a, b));
    EXPECT_FALSE(same_value(a, c));
    // Checked before the bad names below, which log errors on purpose.
    EXPECT_FALSE(log.has("ERROR"));

    for (const char* bad : {"no_such_cipher", "threefish"}) {
        longnumber x = v;
        EXPECT_EQ(0, lonu_encipher(x, k1, bad)) << bad;
        EXPECT_TRUE(same_value(v, x));
    }
    // One message for each refused name, and none from the valid calls above.
    EXPECT_EQ(2u, log.count("roundfun ERROR!"));

    longnumber zero_key(8);
    longnumber x = v;
    EXPECT_EQ(0, lonu_encipher(x, zero_key, "Zozud_l"));
    EXPECT_TRUE(same_value(v, x));

    // With 0 as the fourth argument the call succeeds and changes nothing. Whole buffers are
    // compared, so a change in capacity would show too.
    longnumber y = v;
    EXPECT_EQ(1, lonu_feistel(y, k1, 5, 0, "Zozud_l"));
    EXPECT_EQ(hex(buffer_of(v)), hex(buffer_of(y)));
}
