// Text splitting, key id suggestions and reversed hex byte reading.
#include <gtest/gtest.h>

#include <cstdio>

#include "oneway_test_util.h"
#include "test_env.h"
#include "text_utils.h"

using namespace owtest;

TEST(SplitAtChar, NoEmptyPieces) {
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {{"pub:u::1:AB12::", {"pub", "u", "1", "AB12"}},
                 {"", {}},
                 {":::", {}},
                 {"plain", {"plain"}},
                 {":a", {"a"}},
                 {"a b:c", {"a b", "c"}}};
    for (const auto& c : cases) {
        wxArrayString pieces;
        // This entry must be gone afterwards, even when the text yields no pieces.
        pieces.Add("stale");
        EXPECT_EQ(static_cast<int>(c.pieces.size()), split_at_char(c.text, pieces, ':')) << c.text;
        // Stops the test on a wrong count, since the loop indexes pieces by the expected size.
        ASSERT_EQ(c.pieces.size(), pieces.GetCount()) << c.text;
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(c.pieces[i], pieces[i].ToStdString());
    }
}

// A word gives its first two characters, and a one-letter word takes the blank after it: F adds "F
// " in "JoF Ke", while "J Smith" ends at "J " with nothing from Smith. A tab does not separate
// words.
TEST(SuggestKeyId, Examples) {
    const struct {
        const char* name;
        const char* id;
    } cases[] = {{"John Doe", "JoDo"},   {"Al Smith", "AlSm"}, {"  Ann   Lee  ", "AnLe"},
                 {"John F Kennedy", "JoF Ke"}, {"J Smith", "J "}, {"Alexander", "Al"},
                 {"Q", "Q"},             {"", ""},             {"Ann\tB Cee", "AnCe"}};
    for (const auto& c : cases) {
        wxString id = "old";
        EXPECT_EQ(1, suggest_key_id(c.name, id));
        EXPECT_EQ(std::string(c.id), id.ToStdString()) << "'" << c.name << "'";
    }
}

namespace {

struct HexCase {
    std::string text;
    int n;
    Bytes expect;  // the first `count` bytes of the buffer
    std::string rest;  // what the stream holds afterwards
};

}  // namespace

// Bytes are stored last read first, and the reversal covers only those read: "0a1b2c" with n = 2
// gives 1b 0a and leaves "2c". Blanks and line ends between pairs are skipped. A lone digit or a
// pair that is not hex ends the reading and is itself used up, so "zz12" leaves "12".
TEST(ReadHexBytesRev, Examples) {
    const HexCase cases[] = {
        {"0a1B ff", 8, {0xff, 0x1b, 0x0a}, ""},
        {"0a1b2c", 2, {0x1b, 0x0a}, "2c"},
        {"0a1 2b", 8, {0x0a}, " 2b"},
        {"", 8, {}, ""},
        {"zz12", 8, {}, "12"},
        {"\n 12\r\n34 \n", 8, {0x34, 0x12}, ""},
        {"0a0b", 0, {}, "0a0b"},
        {"0a0b", -3, {}, "0a0b"},
    };
    const std::string dir = qvtest::fresh_dir("hex");
    int k = 0;
    for (const HexCase& c : cases) {
        const std::string path = dir + "/case" + std::to_string(k++);
        qvtest::write_file(path, c.text);
        FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(nullptr, f);
        // Ten bytes against a largest n of 8, so a write past the limit shows as a lost 0xEE.
        Bytes buf(10, 0xEE);
        const int count = read_hex_bytes_rev(f, buf.data(), c.n);
        EXPECT_EQ(static_cast<int>(c.expect.size()), count) << c.text;
        // A negative count would become a huge size_t, and the check above does not stop the test.
        EXPECT_EQ(c.expect, slice(buf, 0, static_cast<size_t>(count < 0 ? 0 : count))) << c.text;
        for (size_t i = c.expect.size(); i < buf.size(); ++i) EXPECT_EQ(0xEE, buf[i]) << c.text;
        std::string rest;
        int ch;
        while ((ch = std::fgetc(f)) != EOF) rest += static_cast<char>(ch);
        EXPECT_EQ(c.rest, rest) << c.text;
        std::fclose(f);
    }
}
