// Hashing a file by name: the name table, lengths and capacities, the skip
// count, the empty-file value, failures, and the block hashes byte for byte
// against the independent model.
#include "hash_by_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "file_hash.h"
#include "name_hash_util.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

const std::vector<std::string> block_names = {"Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l",
                                              "Zozud_lx", "Zozud_lx3", "Zozud_lc", "Zozud_ld", "Zozud_lb",
                                              "Zozud_c",  "Zozud_d",   "Zozud_b"};

std::vector<std::string> all_names() {
    std::vector<std::string> v = {"Mjifs_0_5", "Zozud_3", "sha2", "sha4", "JH"};
    v.insert(v.end(), block_names.begin(), block_names.end());
    return v;
}

bool hash_of(longnumber& r, const std::string& path, uint32_t n, const std::string& name, bool show = false,
             int32_t skip = 0) {
    return get_lonu_hash(r, wide(path), n, wide(name), show, skip);
}

std::vector<unsigned char> empty_value_bytes() {
    const std::string t = empty_file_text;
    return std::vector<unsigned char>(t.begin(), t.end());
}

}  // namespace

// The named hashes keep their own lengths whatever n is asked; the block
// hashes give n bytes with a capacity of the significant length plus 4.
TEST(GetLonuHash, LengthAndCapacityOfEveryName) {
    const std::string dir = qvtest::fresh_dir("names");
    const auto data = pattern(3000, 5);
    const std::string path = put_file(dir + "/data", data);
    wxString wpath = wide(path);

    struct Named {
        std::string name;
        uint32_t len;       // digest bytes
        uint32_t capacity;  // as the named routine leaves it (0: length + 4)
    };
    for (uint32_t n : {128u, 200u}) {
        for (const Named& c : {Named{"Mjifs_0_5", 128, 0}, Named{"Zozud_3", 128, 0}, Named{"sha2", 32, 33},
                               Named{"sha4", 64, 65}, Named{"JH", 64, 65}}) {
            longnumber r, direct;
            ASSERT_TRUE(hash_of(r, path, n, c.name)) << c.name;
            bool done = false;
            if (c.name == "Mjifs_0_5") done = mjifs_0_5_file_hash(direct, wpath, 128, false, 0);
            if (c.name == "Zozud_3") done = zozud_3_file_hash(direct, wpath, 128, false, 0);
            if (c.name == "sha2") done = sha2_file_hash(direct, wpath, 256, false, 0);
            if (c.name == "sha4") done = sha2_file_hash(direct, wpath, 512, false, 0);
            if (c.name == "JH") done = jh_file_hash(direct, wpath, 512, false, 0);
            ASSERT_TRUE(done) << c.name;
            expect_same_number(direct, r, c.name);
            const uint32_t sig = significant(buffer_of(r));
            EXPECT_LE(sig, c.len) << c.name;
            EXPECT_GE(sig, c.len - 2) << c.name;  // a digest rarely ends in two zero bytes
            EXPECT_EQ(c.capacity ? c.capacity : sig + 4, r.capacity) << c.name;
        }
        for (const std::string& name : block_names) {
            longnumber r;
            ASSERT_TRUE(hash_of(r, path, n, name)) << name;
            const uint32_t sig = significant(buffer_of(r));
            EXPECT_LE(sig, n) << name;
            EXPECT_GE(sig, n - 2) << name;
            EXPECT_EQ(sig, r.len) << name;
            EXPECT_EQ(sig + 4, r.capacity) << name;
        }
    }
}

// The block hashes are distinct functions of their names and of n.
TEST(GetLonuHash, BlockHashesDifferByNameAndLength) {
    const std::string dir = qvtest::fresh_dir("distinct");
    const std::string path = put_file(dir + "/data", pattern(1000, 9));
    std::vector<std::string> seen;
    for (const std::string& name : block_names) {
        for (uint32_t n : {64u, 65u}) {
            longnumber r;
            ASSERT_TRUE(hash_of(r, path, n, name));
            seen.push_back(hex(first_bytes(r, 16)));
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.end(), std::adjacent_find(seen.begin(), seen.end()));
}

// "skein", "sha512", an empty name and names that differ only in letter case
// are hashed as "Zozud_lc", after the unknown-name message when show is set.
TEST(GetLonuHash, UnknownNamesHashAsZozudLc) {
    const std::string dir = qvtest::fresh_dir("unknown");
    const std::string path = put_file(dir + "/data", pattern(700, 2));
    longnumber reference;
    {
        RecordingUi ui;
        ASSERT_TRUE(hash_of(reference, path, 64, "Zozud_lc", true));
        for (const auto& m : ui.messages) EXPECT_NE("Error, unknown hash\ndefaulting to Zozud_lc", m.text);
    }
    for (const std::string name : {"skein", "sha512", "", "zozud_lc", "Zozud_LC", "SHA2"}) {
        RecordingUi ui;
        longnumber r;
        ASSERT_TRUE(hash_of(r, path, 64, name, true)) << name;
        expect_same_number(reference, r, name);
        const bool told = std::any_of(ui.messages.begin(), ui.messages.end(), [](const RecordingUi::Message& m) {
            return m.text == "Error, unknown hash\ndefaulting to Zozud_lc" && m.seconds == 3;
        });
        EXPECT_TRUE(told) << name;
    }
    RecordingUi quiet_ui;
    longnumber r;
    ASSERT_TRUE(hash_of(r, path, 64, "sha512", false));
    EXPECT_TRUE(quiet_ui.messages.empty());
}

// Leaving out the first s bytes gives the hash of the file without them.
TEST(GetLonuHash, SkipEqualsHashOfTheRest) {
    const std::string dir = qvtest::fresh_dir("skip");
    const auto data = pattern(700, 13);
    const std::string whole = put_file(dir + "/whole", data);
    for (int32_t s : {1, 37, 64}) {
        const std::string rest =
            put_file(dir + "/rest" + std::to_string(s), std::vector<unsigned char>(data.begin() + s, data.end()));
        for (const std::string& name : all_names()) {
            longnumber a, b;
            ASSERT_TRUE(hash_of(a, whole, 64, name, false, s)) << name;
            ASSERT_TRUE(hash_of(b, rest, 64, name, false, 0)) << name;
            expect_same_number(b, a, name + " skip " + std::to_string(s));
        }
    }
}

// Nothing to hash: false and the empty-file value, for every name; no digest
// of empty input is computed.
TEST(GetLonuHash, EmptyFileGivesTheDummyValue) {
    const std::string dir = qvtest::fresh_dir("empty");
    const std::string empty = put_file(dir + "/empty", {});
    const std::string five = put_file(dir + "/five", {1, 2, 3, 4, 5});
    const auto dummy = empty_value_bytes();
    ASSERT_EQ(107u, dummy.size());
    ASSERT_EQ(0x45, dummy[0]);
    struct Case {
        std::string path;
        int32_t skip;
    };
    for (const Case& c : {Case{empty, 0}, Case{five, 5}, Case{five, 9}}) {
        for (const std::string& name : all_names()) {
            RecordingUi ui;
            longnumber r;
            r.set_int(77);
            EXPECT_FALSE(hash_of(r, c.path, 64, name, true, c.skip)) << name;
            EXPECT_EQ(107u, r.capacity);
            EXPECT_EQ(hex(dummy), hex(buffer_of(r))) << name;
            ASSERT_EQ(1u, ui.messages.size()) << name;
            EXPECT_EQ("Warning:\nCannot determine hash of empty (or near empty) file\nreturning dummy!",
                      ui.messages[0].text);
            EXPECT_EQ(10, ui.messages[0].seconds);
        }
    }
}

TEST(GetLonuHash, MissingFileLeavesTheResult) {
    const std::string dir = qvtest::fresh_dir("missing");
    for (const std::string& name : {std::string("Zozud_lc"), std::string("sha2")}) {
        for (bool show : {true, false}) {
            RecordingUi ui;
            longnumber r;
            r.set_int(1234);
            EXPECT_FALSE(hash_of(r, dir + "/nothing", 64, name, show));
            EXPECT_EQ(1234u, r.low_word());
            if (show) {
                ASSERT_EQ(1u, ui.messages.size());
                EXPECT_EQ("file to hash does not exist!\nDo Nothing.", ui.messages[0].text);
                EXPECT_EQ(3, ui.messages[0].seconds);
            } else {
                EXPECT_TRUE(ui.messages.empty());
            }
        }
        // A folder is not a file to hash.
        longnumber r;
        EXPECT_FALSE(hash_of(r, dir, 64, name));
    }
}

// A file that ends before its length said (here a kernel file that reports
// 4096 bytes and holds a few) is not hashed as if it were shorter: false,
// the result untouched.
TEST(GetLonuHash, ShortReadFails) {
    const std::string path = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || st.st_size != 4096 || qvtest::read_file(path).size() >= 4096)
        GTEST_SKIP() << "no short-reading kernel file here";
    for (const std::string& name : {std::string("Zozud_lc"), std::string("Zozud_b"), std::string("Mjifs_0_5"),
                                    std::string("Zozud_3")}) {
        RecordingUi ui;
        longnumber r;
        r.set_int(99);
        EXPECT_FALSE(hash_of(r, path, 64, name, true)) << name;
        EXPECT_EQ(99u, r.low_word()) << name;
        EXPECT_FALSE(ui.messages.empty()) << name;
    }
    for (uint32_t n : {5000u, 64u}) {  // one short block, and several
        RecordingUi ui;
        longnumber r;
        EXPECT_FALSE(hash_of(r, path, n, "Zozud_lx", true));
        const auto t = ui.texts();
        EXPECT_NE(t.end(), std::find(t.begin(), t.end(), "Error reading File 8-O")) << n;
    }
    for (auto* fn : {&mjifs_0_5_file_hash, &zozud_3_file_hash, &zozud_4_file_hash, &zozud_5_file_hash}) {
        longnumber r;
        r.set_int(5);
        EXPECT_FALSE(fn(r, wide(path), 64, false, 0));
        EXPECT_EQ(5u, r.low_word());
    }
}

// Lengths outside 2 .. 16000 are refused for the block hashes.
TEST(GetLonuHash, BlockLengthLimits) {
    const std::string dir = qvtest::fresh_dir("limits");
    const std::string path = put_file(dir + "/data", pattern(100, 1));
    longnumber r;
    EXPECT_FALSE(hash_of(r, path, 0, "Zozud_lc"));
    EXPECT_FALSE(hash_of(r, path, 1, "Zozud_lc"));
    EXPECT_TRUE(hash_of(r, path, 2, "Zozud_lc"));
    EXPECT_FALSE(hash_of(r, path, 16001, "Zozud_lc"));
    EXPECT_TRUE(hash_of(r, path, 1, "sha2"));  // the named hashes ignore n
}

// The messages and the progress window of a block hash with show set.
TEST(GetLonuHash, SmallFileWarningAndProgress) {
    const std::string dir = qvtest::fresh_dir("show");
    const std::string exact = put_file(dir + "/exact", pattern(64, 3));
    {
        RecordingUi ui;
        longnumber r;
        ASSERT_TRUE(hash_of(r, exact, 64, "Zozud_l", true));
        EXPECT_EQ(std::vector<std::string>{"warning!!\n File is very small!!\npadding necessary"}, ui.texts());
        EXPECT_EQ(std::vector<std::string>{"Hashing Progress|Hashing time may be the bottleneck :-)"},
                  ui.progress_titles);
        EXPECT_TRUE(ui.progress_values.empty());
        EXPECT_EQ(0, ui.progress_open);
    }
    {
        const std::string big = put_file(dir + "/big", pattern(64 * 250, 3));
        RecordingUi ui;
        longnumber r;
        ASSERT_TRUE(hash_of(r, big, 64, "Zozud_l", true));
        EXPECT_TRUE(ui.texts().empty());
        ASSERT_FALSE(ui.progress_values.empty());
        EXPECT_LE(ui.progress_values.size(), 100u);
        EXPECT_TRUE(std::is_sorted(ui.progress_values.begin(), ui.progress_values.end()));
        EXPECT_EQ(ui.progress_values.end(),
                  std::adjacent_find(ui.progress_values.begin(), ui.progress_values.end()));
        EXPECT_EQ(99, ui.progress_values.back());  // 249 * 100 / 250
    }
}

// The 800-character guard of the digest wrappers reaches the names routed to
// them: the path is refused, never cut.
TEST(GetLonuHash, OverlongPathIsRefusedForTheDigests) {
    std::string dir = qvtest::fresh_dir("long");
    while (dir.size() < 700) {
        dir += "/" + std::string(std::min<std::size_t>(200, 700 - dir.size()), 'd');
        mkdir(dir.c_str(), 0700);
    }
    const std::string p800 = dir + "/" + std::string(800 - dir.size() - 1, 'f');
    put_file(p800, {'a', 'b', 'c'});
    const std::string p801 = p800 + "g";
    put_file(p801, {'x', 'y', 'z'});
    RecordingUi ui;
    longnumber r;
    EXPECT_FALSE(hash_of(r, p801, 64, "sha2", true));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(std::string::npos, ui.messages.back().text.find("refused"));
    EXPECT_EQ(std::string::npos, ui.messages.back().text.find("truncating"));
}

// The block hashes byte for byte against the independent model, at the block
// boundaries: one short block, exactly n, n + 1 (the first block is one byte
// padded), a multiple of n (pad count 0), and several blocks with a short
// first one.
TEST(GetLonuHash, BlockHashesMatchTheModel) {
    const std::string dir = qvtest::fresh_dir("model");
    const uint32_t n = 24;
    const std::vector<std::size_t> lengths = {1, 23, 24, 25, 72, 77};
    const auto data = pattern(77, 21);
    const std::string src = put_file(dir + "/data", data);

    std::ostringstream script;
    script << model_prelude() << "d = open('" << src << "', 'rb').read()\n";
    std::vector<std::string> ours;
    for (const std::string& name : block_names) {
        for (std::size_t L : lengths) {
            const std::string path = put_file(dir + "/f" + std::to_string(L),
                                              std::vector<unsigned char>(data.begin(), data.begin() + L));
            longnumber r;
            ASSERT_TRUE(hash_of(r, path, n, name)) << name << " " << L;
            ours.push_back(name + " " + std::to_string(L) + " " + hex(first_bytes(r, n)));
            script << "print('" << name << " " << L << " ' + fm.block_hash(d[:" << L << "], " << n << ", '"
                   << name << "').hex())\n";
        }
    }
    std::istringstream model(qvtest::run_python(script.str()));
    std::string line;
    for (const std::string& expected : ours) {
        ASSERT_TRUE(std::getline(model, line));
        EXPECT_EQ(line, expected);
    }
}

// The same at the lengths the program asks for: MACs (512, and 256 for
// "Zozud_o2"), signatures (256) and the priming of the random pool (2011),
// each over three blocks with a short first one; the keyed form at 512.
TEST(GetLonuHash, BlockHashesMatchTheModelAtTheProgramsLengths) {
    const std::string dir = qvtest::fresh_dir("model_long");
    struct Case {
        std::string name;
        uint32_t n;
    };
    const std::vector<Case> cases = {{"Zozud_lc", 512}, {"Zozud_b", 512}, {"sha512", 512},
                                     {"Zozud_o2", 256}, {"Zozud_ld", 256}, {"Zozud_lb", 2011}};
    std::ostringstream script;
    script << model_prelude();
    std::vector<std::string> ours;
    longnumber key(70);
    {
        auto w = key.write_bytes();
        for (uint32_t i = 0; i < 48; ++i) w[i] = static_cast<unsigned char>(0xA5 ^ (i * 11));
    }
    for (const Case& c : cases) {
        const auto data = pattern(2 * c.n + 99, c.n);
        const std::string path = put_file(dir + "/" + c.name, data);
        longnumber r;
        ASSERT_TRUE(hash_of(r, path, c.n, c.name)) << c.name;
        ours.push_back(hex(first_bytes(r, c.n)));
        script << "d = open('" << path << "', 'rb').read()\n"
               << "print(fm.block_hash(d, " << c.n << ", '" << c.name << "').hex())\n";
        if (c.n == 512) {
            longnumber k;
            ASSERT_TRUE(keyed_file_hash(k, wide(path), key, c.n, wide(c.name), false, 0));
            ours.push_back(hex(first_bytes(k, c.n)));
            script << "print(fm.block_hash(d, 512, '" << c.name << "', bytes.fromhex('"
                   << hex(first_bytes(key, 48)) << "'), 70).hex())\n";
        }
    }
    std::istringstream model(qvtest::run_python(script.str()));
    std::string line;
    for (const std::string& expected : ours) {
        ASSERT_TRUE(std::getline(model, line));
        EXPECT_EQ(line, expected);
    }
}
