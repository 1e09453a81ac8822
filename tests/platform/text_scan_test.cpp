// The formatted input that the stored headers and key files are read with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text_scan.h"

namespace {

TEST(TextScan, LabelsMatchExactlyAndLeaveThePositionOnAMiss) {
    const std::string text = " \r\n\t\v\falgo: aes";
    qv::text_scan in(text);
    EXPECT_FALSE(in.label("algo:")) << "a label takes no white space before it";
    EXPECT_EQ(in.position(), 0u);
    // The miss on algx: still consumes the six white-space bytes and moves the position from 0 to
    // 6. The plain label on the next line skips nothing itself, so it matches only because of
    // that.
    EXPECT_FALSE(in.spaced_label("algx:"));
    EXPECT_TRUE(in.label("algo:")) << "the miss left the position after the white space";
    std::string w = "kept";
    EXPECT_TRUE(in.word(400, w));
    EXPECT_EQ(w, "aes");
    EXPECT_FALSE(in.word(400, w));
    EXPECT_EQ(w, "aes") << "no word left: the value stays";
    EXPECT_TRUE(in.at_end());
}

TEST(TextScan, AWordStopsAtItsWidthAndTheRestIsTheNextWord) {
    const std::string text = "abcdefg\xc3\xa4 h";
    qv::text_scan in(text);
    std::string a, b, c;
    EXPECT_TRUE(in.word(3, a));
    // The first read ended at its width, not at a space, so this one resumes at d and takes six
    // bytes: four letters and the two bytes of one UTF-8 character.
    EXPECT_TRUE(in.word(400, b));
    EXPECT_TRUE(in.word(400, c));
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "defg\xc3\xa4") << "bytes, not characters";
    EXPECT_EQ(c, "h");
    EXPECT_TRUE(in.at_end());
}

// C's "%i" over a table of texts: the value, or a refusal that leaves the
// number unread.
TEST(TextScan, IntegersReadAsPercentI) {
    struct row {
        const char* text;
        bool read;
        std::int32_t value;
        std::size_t position;   // after the number, or after the white space on a refusal
    };
    // A leading 0 selects octal, so 050 is 5 * 8 = 40, while 08 ends after its 0 because 8 is no
    // octal digit. 0x without a hex digit also reads as the 0 alone. Values outside 32 bits are
    // refused, not clamped, and a lone sign is not consumed.
    const row rows[] = {
        {" 40 x", true, 40, 3},           {"0x28", true, 40, 4},
        {"0X1f", true, 31, 4},            {"050", true, 40, 3},
        {"08", true, 0, 1},               {"0x", true, 0, 1},
        {"0xg", true, 0, 1},              {"-12", true, -12, 3},
        {"+7", true, 7, 2},               {"2147483647", true, 2147483647, 10},
        {"-2147483648", true, INT32_MIN, 11}, {"2147483648", false, 0, 0},
        {"-2147483649", false, 0, 0},     {"99999999999", false, 0, 0},
        {"  -", false, 0, 2},             {"abc", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const row& r : rows) {
        const std::string text = r.text;
        qv::text_scan in(text);
        // 1234 is no value in the table, so a refusal that wrote to v would show.
        std::int32_t v = 1234;
        EXPECT_EQ(in.integer(v), r.read) << r.text;
        EXPECT_EQ(v, r.read ? r.value : 1234) << r.text;
        EXPECT_EQ(in.position(), r.position) << r.text;
    }
}

}  // namespace
