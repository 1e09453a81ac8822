// The program's own file hashes Mjifs_0_5, Zozud_3, Zozud_4 and Zozud_5:
// byte for byte against the independent model, the identities of their
// frame, their messages and Zozud_5's progress window.
#include "zozud_file_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "developments.h"
#include "name_hash_util.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

using Hash = bool (*)(longnumber&, const wxString&, uint32_t, bool, uint32_t);

struct Named {
    const char* name;
    Hash fn;
};

const Named hashes[] = {{"Mjifs_0_5", &mjifs_0_5_file_hash},
                        {"Zozud_3", &zozud_3_file_hash},
                        {"Zozud_4", &zozud_4_file_hash},
                        {"Zozud_5", &zozud_5_file_hash}};

std::vector<unsigned char> hash_bytes(const Named& h, const std::string& path, uint32_t n, uint32_t skip = 0) {
    longnumber r;
    EXPECT_TRUE(h.fn(r, wide(path), n, false, skip)) << h.name;
    EXPECT_EQ(r.len + 4, r.capacity) << h.name;
    return first_bytes(r, n);
}

}  // namespace

// Against the model: one short block, exactly n, n + 1, 2n, 3n (the middle
// block two rounds, the last three) and a short first block before full ones.
TEST(ZozudFileHash, MatchesTheModel) {
    const std::string dir = qvtest::fresh_dir("zmodel");
    const uint32_t n = 16;
    const std::vector<std::size_t> lengths = {1, 15, 16, 17, 32, 48, 75};
    const auto data = pattern(75, 8);
    const std::string src = put_file(dir + "/data", data);
    std::ostringstream script;
    script << model_prelude() << "d = open('" << src << "', 'rb').read()\n";
    std::vector<std::string> ours;
    for (const Named& h : hashes) {
        for (std::size_t L : lengths) {
            const std::string path = put_file(dir + "/f" + std::to_string(L),
                                              std::vector<unsigned char>(data.begin(), data.begin() + L));
            ours.push_back(std::string(h.name) + " " + std::to_string(L) + " " + hex(hash_bytes(h, path, n)));
            script << "print('" << h.name << " " << L << " ' + fm.zozud_hash('" << h.name << "', d[:" << L << "], "
                   << n << ").hex())\n";
        }
    }
    std::istringstream model(qvtest::run_python(script.str()));
    std::string line;
    for (const std::string& expected : ours) {
        ASSERT_TRUE(std::getline(model, line));
        EXPECT_EQ(line, expected);
    }
}

// n = 128, L = 300: three blocks, the first 44 bytes; checked at the length
// the program uses.
TEST(ZozudFileHash, ThreeBlocksAtTheProgramsLength) {
    const std::string dir = qvtest::fresh_dir("z128");
    const auto data = pattern(300, 4);
    const std::string path = put_file(dir + "/data", data);
    std::ostringstream script;
    script << model_prelude() << "d = open('" << path << "', 'rb').read()\n"
           << "for k in ['Mjifs_0_5', 'Zozud_3']: print(fm.zozud_hash(k, d, 128).hex())\n";
    std::istringstream model(qvtest::run_python(script.str()));
    std::string line;
    for (const Named& h : {hashes[0], hashes[1]}) {
        ASSERT_TRUE(std::getline(model, line));
        EXPECT_EQ(line, hex(hash_bytes(h, path, 128))) << h.name;
    }
}

// A file shorter than n and the file of n bytes that equals its padded block
// hash alike: the length enters only through the split and the padding.
TEST(ZozudFileHash, ShortFileEqualsItsPaddedBlock) {
    const std::string dir = qvtest::fresh_dir("zpad");
    const uint32_t n = 64;
    const auto data = pattern(21, 6);
    std::vector<unsigned char> padded(data);
    padded.resize(n);
    for (std::size_t c = data.size(); c < n; ++c) padded[c] = padded[c % data.size()] ^ static_cast<unsigned char>(c);
    const std::string a = put_file(dir + "/short", data);
    const std::string b = put_file(dir + "/padded", padded);
    for (const Named& h : hashes) EXPECT_EQ(hex(hash_bytes(h, a, n)), hex(hash_bytes(h, b, n))) << h.name;
}

// Zozud_4 and Zozud_5 keep the first half of the previous chaining value in
// the second half of the next: for two blocks, the result's upper half is the
// lower half of the developed first block.
TEST(ZozudFileHash, ChainingCarriesHalfThePreviousValue) {
    const std::string dir = qvtest::fresh_dir("zhalf");
    const uint32_t n = 64;
    const auto data = pattern(2 * n, 12);
    const std::string path = put_file(dir + "/data", data);
    std::vector<unsigned char> first(data.begin(), data.begin() + n);
    std::vector<unsigned char> e(first), x(first);
    ASSERT_TRUE(develop_e(e.data(), n, 2));
    ASSERT_TRUE(develop_x_f5(x.data(), n, 2, 5));
    const auto h4 = hash_bytes(hashes[2], path, n);
    const auto h5 = hash_bytes(hashes[3], path, n);
    EXPECT_EQ(hex(e.data(), n / 2), hex(h4.data() + n / 2, n / 2));
    EXPECT_EQ(hex(x.data(), n / 2), hex(h5.data() + n / 2, n / 2));
}

TEST(ZozudFileHash, SkipEqualsHashOfTheRest) {
    const std::string dir = qvtest::fresh_dir("zskip");
    const auto data = pattern(500, 2);
    const std::string whole = put_file(dir + "/whole", data);
    for (uint32_t s : {1u, 100u, 436u}) {
        const std::string rest =
            put_file(dir + "/rest" + std::to_string(s), std::vector<unsigned char>(data.begin() + s, data.end()));
        for (const Named& h : hashes)
            EXPECT_EQ(hex(hash_bytes(h, rest, 64)), hex(hash_bytes(h, whole, 64, s))) << h.name << s;
    }
}

// Nothing behind the skip count: the dummy value (107 bytes, least
// significant byte 'E') and false. A skip beyond the end: false, the result
// untouched, "error!\nplainfile too short." whatever show says.
TEST(ZozudFileHash, EmptyRangeAndSkipBeyondTheEnd) {
    const std::string dir = qvtest::fresh_dir("zempty");
    const std::string five = put_file(dir + "/five", {1, 2, 3, 4, 5});
    for (const Named& h : hashes) {
        {
            RecordingUi ui;
            longnumber r;
            EXPECT_FALSE(h.fn(r, wide(five), 64, true, 5));
            EXPECT_EQ(107u, r.len);
            EXPECT_EQ(0x45, r.digits[0]);
            EXPECT_EQ(std::string(empty_file_text), std::string(r.digits, r.digits + r.len));
            ASSERT_EQ(1u, ui.messages.size());
            EXPECT_EQ(10, ui.messages[0].seconds);
        }
        for (bool show : {true, false}) {
            RecordingUi ui;
            longnumber r;
            r.set_int(3);
            EXPECT_FALSE(h.fn(r, wide(five), 64, show, 6));
            EXPECT_EQ(3u, r.low_word());
            EXPECT_EQ(std::vector<std::string>{"error!\nplainfile too short."}, ui.texts()) << h.name;
        }
        RecordingUi ui;
        longnumber r;
        EXPECT_FALSE(h.fn(r, wide(dir + "/none"), 64, false, 0));
        const bool always = std::string(h.name) == "Zozud_5";
        EXPECT_EQ(always ? std::vector<std::string>{"plainfile \n not opened error"} : std::vector<std::string>{},
                  ui.texts())
            << h.name;
    }
}

// The too-small notice: Mjifs_0_5 as a box with show, Zozud_3 and Zozud_4 as
// a timed window (3 s) with show, Zozud_5 as a box always.
TEST(ZozudFileHash, TooSmallNotice) {
    const std::string dir = qvtest::fresh_dir("znotice");
    const std::string path = put_file(dir + "/exact", pattern(64, 1));
    const std::string notice = "warning!!\n File is too small!!\npadding necessary";
    const int expected_seconds[] = {-1, 3, 3, -1};
    for (int i = 0; i < 4; ++i) {
        for (bool show : {true, false}) {
            RecordingUi ui;
            longnumber r;
            ASSERT_TRUE(hashes[i].fn(r, wide(path), 64, show, 0));
            const bool shown = show || i == 3;
            ASSERT_EQ(shown ? 1u : 0u, ui.messages.size()) << hashes[i].name << show;
            if (shown) {
                EXPECT_EQ(notice, ui.messages[0].text);
                EXPECT_EQ(expected_seconds[i], ui.messages[0].seconds);
            }
        }
    }
}

// Zozud_5's progress window: created with show (a single block too), updated
// before each further block is read, reaching 100 before the last one.
TEST(ZozudFileHash, Zozud5Progress) {
    const std::string dir = qvtest::fresh_dir("zprog");
    struct Case {
        std::size_t length;
        std::vector<int> values;
    };
    for (const Case& c : {Case{64, {}}, Case{128, {100}}, Case{150, {50, 100}}, Case{64 * 301, {}}}) {
        const std::string path = put_file(dir + "/f" + std::to_string(c.length), pattern(c.length, 2));
        RecordingUi ui;
        longnumber r;
        ASSERT_TRUE(zozud_5_file_hash(r, wide(path), 64, true, 0));
        EXPECT_EQ(std::vector<std::string>{"Hashing Progress|Hashing time is the bottleneck :-)"}, ui.progress_titles);
        EXPECT_EQ(0, ui.progress_open);
        if (c.length == 64 * 301) {
            EXPECT_EQ(100u, ui.progress_values.size());
            EXPECT_EQ(100, ui.progress_values.back());
        } else {
            EXPECT_EQ(c.values, ui.progress_values);
        }
        RecordingUi quiet;
        ASSERT_TRUE(zozud_5_file_hash(r, wide(path), 64, false, 0));
        EXPECT_TRUE(quiet.progress_titles.empty());
    }
}

// Block lengths below 2 cannot be developed.
TEST(ZozudFileHash, LengthBelowTwoIsRefused) {
    const std::string dir = qvtest::fresh_dir("zlen");
    const std::string path = put_file(dir + "/data", pattern(10, 1));
    for (const Named& h : hashes) {
        longnumber r;
        EXPECT_FALSE(h.fn(r, wide(path), 1, false, 0));
        EXPECT_FALSE(h.fn(r, wide(path), 0, false, 0));
        EXPECT_TRUE(h.fn(r, wide(path), 2, false, 0));
    }
}
