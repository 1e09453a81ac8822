// Hexadecimal and decimal text, the bytes of a text, and the raw number file.
#include <cstring>
#include <sys/stat.h>

#include "bignum_test_util.h"
#include "test_env.h"

using bntest::hex;
using bntest::hexnum;
using bntest::Messages;
using bntest::peek_hex;

// Drives conversions of longnumber to and from text, native reals and a raw file, and compares the
// results with fixed values, with Python or with the number that went in. The cases go both ways
// where a reader and a writer exist, then probe the size limits and the refusals. A number is
// preset in many refusal cases, so the checks can tell a kept value from a cleared one. A Messages
// object gathers what the user would be told, and peek_hex shows the value, most significant byte
// first.
TEST(LongnumberHex, WritesTwoDigitsPerByteMostSignificantFirst) {
    struct Case {
        int32_t value;
        int lsb_first;
        const char* text;
    };
    for (Case c : {Case{10, 0, "0a"}, Case{256, 0, "0100"}, Case{0, 0, "0"}, Case{256, 1, "0001"},
                   Case{0x0abcdef1, 0, "0abcdef1"}}) {
        longnumber x(40);
        x.set_int(c.value);
        wxString out;
        ASSERT_TRUE(x.to_hex(out, c.lsb_first));
        EXPECT_EQ(out, c.text);
        // Zero is left out: it prints as a single digit, and the len + 4 rule is checked only for
        // values with bytes of their own, such as 256 with len 2 and capacity 6.
        if (c.value) {
            EXPECT_EQ(x.capacity, x.len + 4) << "the buffer is cut to len + 4";
        }
    }
}

// The limit lies between 16383 bytes, which give 32766 digits, and 16384 bytes, which would need
// 32768.
TEST(LongnumberHex, RefusesSixteenThousandBytes) {
    longnumber ok(16383);
    ok.digits[16382] = 1;
    // The digit was written straight into the buffer, so the stored length is stale; clearing
    // size_valid makes it be worked out again.
    ok.size_valid = 0;
    wxString out;
    ASSERT_TRUE(ok.to_hex(out, 0));
    EXPECT_EQ(out.length(), 32766u);

    Messages msgs;
    longnumber big(16384);
    big.digits[16383] = 1;
    big.size_valid = 0;
    // A refusal must not touch the caller's string, so it starts with text that would show a
    // change.
    wxString keep = "unchanged";
    EXPECT_FALSE(big.to_hex(keep, 0));
    EXPECT_TRUE(msgs.has("number too large\nfor wxString"));
    EXPECT_EQ(keep, "unchanged");
}

TEST(LongnumberHex, ReadsDigitsAndSkipsTheRest) {
    struct Case {
        const wchar_t* text;
        const char* value;
    };
    // Characters that are no hex digits are passed over wherever they stand: the x of 0x0A, the
    // blank inside "1 00", the accented letter. Leading zeros add no bytes, and an odd count of
    // digits leaves the top byte half filled, so abcde is read as 0a bc de.
    for (Case c : {Case{L"0a", "0a"}, Case{L"A", "0a"}, Case{L"0x0A", "0a"}, Case{L" a\n", "0a"},
                   Case{L"1 00", "0100"}, Case{L"000000ff", "ff"}, Case{L"00", "0"}, Case{L"\u00e9ff", "ff"},
                   Case{L"abcde", "0abcde"}}) {
        longnumber x;
        // An old value longer than most of the results, so that bytes left over from it would
        // show, above all where the text reads as zero.
        x.set_int(12345);
        ASSERT_TRUE(x.from_hex(wxString(c.text)));
        EXPECT_EQ(peek_hex(x), c.value);
        EXPECT_TRUE(bntest::size_consistent(x));
        // The byte form reads the text's UTF-8 bytes to the same value.
        longnumber y;
        y.set_int(12345);
        ASSERT_TRUE(y.from_hex_bytes(wxString(c.text).utf8_string()));
        EXPECT_EQ(peek_hex(y), c.value) << wxString(c.text);
        EXPECT_TRUE(bntest::size_consistent(y));
    }
}

TEST(LongnumberHex, RefusesTextsWithoutDigits) {
    for (const char* text : {"xyz", ""}) {
        Messages msgs;
        longnumber x;
        // 77 is 4d in hex, the value that both refused readings must leave in place.
        x.set_int(77);
        EXPECT_FALSE(x.from_hex(text));
        EXPECT_TRUE(msgs.has(*text ? "no hex in string" : "empty string"));
        EXPECT_EQ(peek_hex(x), "4d");
        // A second collector, so that the message found below comes from the byte form and not
        // from the from_hex call above.
        Messages bytes_msgs;
        EXPECT_FALSE(x.from_hex_bytes(text));
        EXPECT_TRUE(bytes_msgs.has(*text ? "no hex in string" : "empty string"));
        EXPECT_EQ(peek_hex(x), "4d");
    }
}

TEST(LongnumberHex, RoundTripKeepsValueAndDropsSparse) {
    const char* values[] = {"0", "01", "ff00", "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
                            "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377"};
    for (const char* v : values) {
        longnumber x = hexnum(v);
        std::string text = hex(x);
        EXPECT_EQ(text, v);
        longnumber y = hexnum("ffff");
        // The target starts out marked sparse with another value; reading new text must drop that
        // mark, since it described the old number.
        y.make_sparse();
        ASSERT_TRUE(y.from_hex(wxString::FromAscii(text.c_str())));
        EXPECT_EQ(longnumber::compare(x, y), 0);
        EXPECT_EQ(y.has_sparse, 0);
    }
}

TEST(LongnumberStringBytes, TakesUtf8BytesLeastSignificantFirst) {
    longnumber x;
    ASSERT_EQ(x.from_string_bytes("abc"), 1);
    EXPECT_EQ(x.capacity, 3u);
    EXPECT_EQ(x.digits[0], 0x61);
    EXPECT_EQ(x.digits[2], 0x63);
    ASSERT_EQ(x.from_string_bytes(wxString(L"\u00e9")), 1);
    // The letter is c3 a9 in UTF-8. The first byte becomes the least significant one, so the value
    // reads a9c3.
    EXPECT_EQ(peek_hex(x), "a9c3");
    // Empty text reports failure and also clears the number, unlike the hex readers, which keep
    // the old value.
    EXPECT_EQ(x.from_string_bytes(""), 0);
    EXPECT_TRUE(x.is_zero());
}

TEST(LongnumberStringBytes, UnconvertibleTextFailsAndKeepsTheValue) {
    longnumber x;
    x.set_int(0x4242);
    wxString bad = "ab";
    bad += wxUniChar(0x110000);  // beyond Unicode: no UTF-8 form
    // Refused before the toolkit is asked for a UTF-8 form, whose assertion
    // would be a window in the program.
    static bool asserted;
    asserted = false;
    wxAssertHandler_t old = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { asserted = true; });
    EXPECT_EQ(x.from_string_bytes(bad), 0);
    // A lone surrogate is inside the Unicode range but has no UTF-8 form either, so it takes the
    // same refusal.
    wxString surrogate = "ab";
    surrogate += wxUniChar(0xD800);
    EXPECT_EQ(x.from_string_bytes(surrogate), 0);
    EXPECT_FALSE(asserted);
    EXPECT_EQ(peek_hex(x), "4242");
    // One byte a character: such a character is '?', as any outside the code page.
    longnumber y;
    ASSERT_EQ(y.from_string_chars(bad), 1);
    wxSetAssertHandler(old);
    EXPECT_FALSE(asserted);
    // The bytes are 61, 62 and 3f in text order, and the last character is the most significant.
    EXPECT_EQ(peek_hex(y), "3f6261");
}

TEST(LongnumberStringBytes, CharsTakeTheEightBitCodePage) {
    longnumber x;
    ASSERT_EQ(x.from_string_chars(wxString(L"a\u00e9\u20ac\u4e00")), 1);
    // Stops the test here if the buffer is shorter, since the lines below index it up to
    // digits[3].
    ASSERT_EQ(x.capacity, 4u);
    EXPECT_EQ(x.digits[0], 'a');
    EXPECT_EQ(x.digits[1], 0xe9);
    EXPECT_EQ(x.digits[2], 0x80);  // the euro sign of Windows-1252
    EXPECT_EQ(x.digits[3], '?');
}

TEST(LongnumberBits, BitText) {
    longnumber x;
    x.set_int(5);
    wxString out;
    ASSERT_TRUE(x.to_bits(out));
    // Bits come most significant first with a blank after each byte, and only the top byte loses
    // its leading zeros: 0x1ff is 1, then 11111111.
    EXPECT_EQ(out, "101 ");
    x.set_int(0x1ff);
    ASSERT_TRUE(x.to_bits(out));
    EXPECT_EQ(out, "1 11111111 ");
}

// ---------------------------------------------------------------------------
// decimal

TEST(LongnumberDecimal, WritesAndReads) {
    longnumber x;
    x.set_int(907);
    wxString out;
    ASSERT_TRUE(x.to_dec(out));
    EXPECT_EQ(out, "907");
    EXPECT_EQ(x.capacity, x.len + 4);
    longnumber z;
    ASSERT_TRUE(z.to_dec(out));
    EXPECT_EQ(out, "0");

    longnumber y;
    ASSERT_TRUE(y.from_dec("907"));
    // 907 is 3 * 256 + 139, and 139 is 8b.
    EXPECT_EQ(peek_hex(y), "038b");
    ASSERT_TRUE(y.from_dec(" 12\n"));  // surrounding blanks are trimmed
    EXPECT_EQ(peek_hex(y), "0c");
}

TEST(LongnumberDecimal, RefusesTextsWithOtherCharacters) {
    struct Case {
        const char* text;
        const char* position;
    };
    // Positions count from 0, so the x of 12x45 is at 2. Blanks are trimmed only at the ends; one
    // between digits is refused like any other character.
    for (Case c : {Case{"12x45", "at position 2"}, Case{"123x", "at position 3"}, Case{"1 2", "at position 1"}}) {
        Messages msgs;
        longnumber x;
        x.set_int(99);
        EXPECT_FALSE(x.from_dec(c.text)) << c.text;
        EXPECT_TRUE(msgs.has(std::string("non_number encountered\n ") + c.position)) << msgs.text();
        // A refused decimal text leaves zero, not the 99 set before, which differs from the hex
        // readers.
        EXPECT_TRUE(x.is_zero());
    }
    Messages msgs;
    longnumber x;
    EXPECT_FALSE(x.from_dec(""));
    EXPECT_TRUE(msgs.has("empty string"));
}

TEST(LongnumberDecimal, AgreesWithPythonOnLongValues) {
    // Python's own integers supply the expected text. The values gather around 10^19, the largest
    // power of ten that fits 64 bits, and around powers of two where a number gains a bit or a
    // byte. The fixed seed repeats the same random values, and hex is padded to whole bytes.
    std::string out = qvtest::run_python(R"(
import random
random.seed(11)
vals = [0, 1, 9, 10, 255, 256, 10**19 - 1, 10**19, 10**19 + 1, 2**64 - 1, 2**64, 10**38]
vals += [2**k - 1 for k in (8, 63, 64, 65, 127, 128, 255, 256, 1000, 4096)]
vals += [random.getrandbits(random.randint(1, 2000)) for _ in range(40)]
for v in vals:
    h = format(v, 'x')
    if len(h) % 2: h = '0' + h
    print(h, v)
)");
    int n = 0;
    for (const std::string& line : bntest::split(out, '\n')) {
        auto f = bntest::split(line, ' ');
        ASSERT_EQ(f.size(), 2u);
        // The padding turns zero into 00, which is mapped back to the plain 0.
        longnumber x = hexnum(f[0] == "00" ? "0" : f[0]);
        wxString dec;
        ASSERT_TRUE(x.to_dec(dec));
        EXPECT_EQ(std::string(dec.mb_str()), f[1]);
        longnumber y;
        ASSERT_TRUE(y.from_dec(wxString::FromAscii(f[1].c_str())));
        EXPECT_EQ(longnumber::compare(x, y), 0) << f[1];
        ++n;
    }
    // The script prints 62 lines; without this check, empty output would skip the loop and pass.
    EXPECT_GT(n, 50);
}

// The limit is set in bytes: the largest number of 13607 bytes would need 32769 digits.
TEST(LongnumberDecimal, LengthLimit) {
    longnumber ok(13606);
    ok.digits[13605] = 1;
    ok.size_valid = 0;
    wxString out;
    EXPECT_TRUE(ok.to_dec(out));
    Messages msgs;
    longnumber big(13607);
    big.digits[13606] = 1;
    big.size_valid = 0;
    EXPECT_FALSE(big.to_dec(out));
    EXPECT_TRUE(msgs.has("number too large\nfor wxString"));
}

TEST(LongnumberDecimal, ReadsNoLongerTextThanItWrites) {
    // Reading takes time quadratic in the digits: text from outside is held
    // to what to_dec can write, and the longest such text reads back.
    longnumber top(13606);
    top.digits[13605] = 0xff;
    top.size_valid = 0;
    wxString out;
    ASSERT_TRUE(top.to_dec(out));
    longnumber back;
    ASSERT_TRUE(back.from_dec(out));
    EXPECT_EQ(longnumber::compare(top, back), 0);

    // At the cap both ways: 256^13606 - 1 (13606 bytes of ff) goes out and
    // back; one more is 13607 bytes, which to_dec refuses, and so its text
    // (still 32767 digits) is refused on the way in.
    longnumber full(13606);
    std::memset(full.digits, 0xff, 13606);
    full.size_valid = 0;
    ASSERT_TRUE(full.to_dec(out));
    ASSERT_EQ(out.length(), longnumber::max_dec_digits);
    ASSERT_TRUE(back.from_dec(out));
    EXPECT_EQ(longnumber::compare(full, back), 0);
    std::string next(out.mb_str());
    // Adds one as on paper: from the right, nines turn to 0 until a smaller digit can be raised,
    // as 1299 becomes 1300.
    for (size_t i = next.size(); i-- > 0;) {   // the decimal text plus one
        if (next[i] != '9') {
            ++next[i];
            break;
        }
        next[i] = '0';
    }
    ASSERT_EQ(next.size(), longnumber::max_dec_digits);
    // Index 13606 is the 13607th byte, so the buffer must be longer than the 13606 used above.
    longnumber over(13608);
    over.digits[13606] = 1;   // 256^13606
    over.size_valid = 0;
    Messages msgs;
    EXPECT_FALSE(over.to_dec(out));
    EXPECT_TRUE(msgs.has("number too large\nfor wxString")) << msgs.text();
    longnumber x;
    // This text has no more digits than the longest accepted one, so counting digits cannot refuse
    // it; the size of the value has to.
    EXPECT_FALSE(x.from_dec(wxString::FromAscii(next.c_str())));
    EXPECT_TRUE(msgs.has("too many digits for a number")) << msgs.text();
    EXPECT_TRUE(x.is_zero());
    // 256^13606 begins with the digit 3, so as many nines are already too large a value; the
    // second text is over the digit cap as well.
    EXPECT_FALSE(x.from_dec(wxString('9', longnumber::max_dec_digits)));
    EXPECT_FALSE(x.from_dec(wxString('9', longnumber::max_dec_digits + 1)));
    EXPECT_TRUE(x.is_zero());
    // Blanks around the digits do not count.
    EXPECT_TRUE(x.from_dec(" " + wxString('1', longnumber::max_dec_digits) + "\n"));
}

// ---------------------------------------------------------------------------
// the raw number file

TEST(LongnumberFile, WritesValueAndFourZeroBytes) {
    std::string dir = qvtest::fresh_dir("lonufil");
    longnumber x;
    x.set_int(258);
    ASSERT_TRUE(x.save_lonufil(wxString::FromUTF8(dir + "/a.bin")));
    // The length is given because the zero bytes would otherwise end the literal early. 258 is 02
    // 01, least significant first.
    EXPECT_EQ(qvtest::read_file(dir + "/a.bin"), std::string("\x02\x01\0\0\0\0", 6));
    EXPECT_EQ(x.capacity, 6u);
    longnumber z;
    ASSERT_TRUE(z.save_lonufil(wxString::FromUTF8(dir + "/z.bin")));
    // Zero has no value bytes, so only the four closing zeros are written.
    EXPECT_EQ(qvtest::read_file(dir + "/z.bin"), std::string(4, '\0'));
    struct stat st;
    ASSERT_EQ(stat((dir + "/a.bin").c_str(), &st), 0);
    // Only the owner may read or write the saved number.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    longnumber back(100);
    ASSERT_TRUE(back.load_lonufil(wxString::FromUTF8(dir + "/a.bin")));
    EXPECT_EQ(peek_hex(back), "0102");
    // Loading sizes the buffer to the file, 6 bytes here, whatever room the number had before.
    EXPECT_EQ(back.capacity, 6u);
    ASSERT_TRUE(back.load_lonufil(wxString::FromUTF8(dir + "/z.bin")));
    EXPECT_TRUE(back.is_zero());
    EXPECT_EQ(back.capacity, 4u);
}

TEST(LongnumberFile, ReplacesAnExistingFileWhole) {
    std::string dir = qvtest::fresh_dir("lonufil");
    std::string path = dir + "/r.bin";
    // The old content is far longer than the 6 new bytes, so a tail left behind would show.
    qvtest::write_file(path, std::string(500, 'x'));
    longnumber x;
    x.set_int(0x0a0b);
    ASSERT_TRUE(x.save_lonufil(wxString::FromUTF8(path)));
    EXPECT_EQ(qvtest::read_file(path), std::string("\x0b\x0a\0\0\0\0", 6));
}

TEST(LongnumberFile, LoadFailures) {
    std::string dir = qvtest::fresh_dir("lonufil");
    {
        // One byte over the limit; the 60000 bytes in the next block are still accepted. The
        // refused load keeps the old value.
        qvtest::write_file(dir + "/long.bin", std::string(60001, '\x01'));
        Messages msgs;
        longnumber x;
        x.set_int(5);
        EXPECT_FALSE(x.load_lonufil(wxString::FromUTF8(dir + "/long.bin")));
        EXPECT_TRUE(msgs.has("Error loading Longnumber from File\n number too long(>60 kbyte)!"));
        EXPECT_EQ(peek_hex(x), "05");
    }
    {
        qvtest::write_file(dir + "/max.bin", std::string(60000, '\x01'));
        longnumber x;
        EXPECT_TRUE(x.load_lonufil(wxString::FromUTF8(dir + "/max.bin")));
        EXPECT_EQ(x.len, 60000u);
    }
    {
        Messages msgs;
        longnumber x;
        x.set_int(5);
        EXPECT_FALSE(x.load_lonufil(wxString::FromUTF8(dir + "/missing.bin")));
        EXPECT_TRUE(msgs.has("lonufil \n not opened for reading error\n for: " + dir + "/missing.bin"));
    }
    {
        // An empty file is a failure, not the old value reported as read.
        qvtest::write_file(dir + "/empty.bin", "");
        longnumber x;
        x.set_int(5);
        EXPECT_FALSE(x.load_lonufil(wxString::FromUTF8(dir + "/empty.bin")));
        EXPECT_EQ(peek_hex(x), "05");
    }
    {
        Messages msgs;
        longnumber x;
        // Saving creates no missing folders; it fails and tells the user.
        EXPECT_FALSE(x.save_lonufil(wxString::FromUTF8(dir + "/no/such/dir/x.bin")));
        EXPECT_TRUE(msgs.has("lonufil \n not opened for writing error\n for: "));
    }
}

TEST(LongnumberDecimal, RealNumbersAndReversal) {
    longnumber x = hexnum("0102");
    long double r = 0;
    ASSERT_EQ(x.to_real(&r), 1);
    EXPECT_EQ(r, 258.0L);
    Messages msgs;
    EXPECT_EQ(x.to_double(), 258.0);
    EXPECT_TRUE(msgs.has("longnumber converted"));
    // 10^20 is above 2^64, so the value must spread over more than eight bytes.
    long double v = 1e20L;
    ASSERT_EQ(x.set_real(&v), 1);
    wxString dec;
    x.to_dec(dec);
    EXPECT_EQ(dec, "100000000000000000000");
    long double neg = -1;
    EXPECT_EQ(x.set_real(&neg), 0);
    // The fraction is cut off, not rounded: 300.7 gives 300, which is 012c.
    long double small = 300.7L;
    x.set_real(&small);
    EXPECT_EQ(peek_hex(x), "012c");
    wxString t = "abc";
    reverse_string(t);
    EXPECT_EQ(t, "cba");
    wxString one = "a";
    reverse_string(one);
    EXPECT_EQ(one, "a");
}
