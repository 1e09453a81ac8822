// Keyed hashing of a file by name: the routes of the standard names, the
// developed key and its capacity, the skip count, and the keyed block hashes
// byte for byte against the independent model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "developments.h"
#include "file_hash.h"
#include "name_hash_util.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

const std::vector<std::string> block_names = {"Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l",
                                              "Zozud_lx", "Zozud_lx3", "Zozud_lc", "Zozud_ld", "Zozud_lb",
                                              "Zozud_c",  "Zozud_d",   "Zozud_b"};

std::vector<std::string> all_names() {
    std::vector<std::string> v = {"skein", "Mjifs_0_5", "Zozud_3", "sha2", "sha4", "JH"};
    v.insert(v.end(), block_names.begin(), block_names.end());
    return v;
}

// A key of the given value bytes and capacity.
longnumber make_key(const std::vector<unsigned char>& value, uint32_t capacity) {
    longnumber k(capacity);
    k.put_bytes(0, value.data(), static_cast<uint32_t>(value.size()));
    return k;
}

bool keyed(longnumber& r, const std::string& path, const longnumber& key, uint32_t n, const std::string& name,
           bool show = false, int32_t skip = 0) {
    return keyed_file_hash(r, wide(path), key, n, wide(name), show, skip);
}

std::string py_bytes(const std::vector<unsigned char>& v) { return "bytes.fromhex('" + hex(v) + "')"; }

}  // namespace

// "skein" goes to the Skein MAC with the key's significant bytes before the
// file is opened, so an empty file has a MAC too.
TEST(KeyedFileHash, SkeinIsTheSkeinMacOfTheSignificantKeyBytes) {
    const std::string dir = qvtest::fresh_dir("kskein");
    const auto value = pattern(20, 4);
    const longnumber key = make_key(value, 90);
    for (std::size_t size : {0u, 1000u}) {
        wxString path = wide(put_file(dir + "/f" + std::to_string(size), pattern(size, 1)));
        longnumber r, direct;
        ASSERT_TRUE(keyed(r, path.utf8_string(), key, 64, "skein"));
        ASSERT_TRUE(skein_mac_file_hash(direct, path, 20, value.data(), false, 0));
        expect_same_number(direct, r, "skein");
    }
    // A failed Skein MAC is told whatever show says.
    RecordingUi ui;
    longnumber r;
    std::string dirs = dir;
    while (dirs.size() < 800) {
        dirs += "/" + std::string(150, 'd');
        mkdir(dirs.c_str(), 0700);
    }
    const std::string overlong = put_file(dirs + "/file", {1, 2, 3});
    EXPECT_FALSE(keyed(r, overlong, key, 64, "skein", false));
    EXPECT_EQ(std::vector<std::string>{"error in skein mac"}, ui.texts());
    EXPECT_EQ(5, ui.messages[0].seconds);
}

// Any other name: nothing to hash gives false and the empty-file value, the
// key left out.
TEST(KeyedFileHash, EmptyFileGivesTheDummyValue) {
    const std::string dir = qvtest::fresh_dir("kempty");
    const std::string empty = put_file(dir + "/empty", {});
    const longnumber key = make_key(pattern(16, 2), 16);
    for (const std::string& name : all_names()) {
        if (name == "skein") continue;
        longnumber r;
        EXPECT_FALSE(keyed(r, empty, key, 64, name)) << name;
        EXPECT_EQ(std::string(empty_file_text), std::string(r.digits, r.digits + r.len)) << name;
    }
}

// "sha2" and "sha4" are HMAC-SHA-2 of the file's digest under the developed
// key K with K's whole capacity; "JH" the keyed JH under K. K is computed by
// the model: the key copied into an 8-byte number, its significant bytes
// developed one way.
TEST(KeyedFileHash, StandardNamesUseTheDevelopedKey) {
    const std::string dir = qvtest::fresh_dir("khmac");
    const auto data = pattern(3000, 7);
    const std::string path = put_file(dir + "/data", data);
    const auto value = pattern(20, 9);
    std::ostringstream script;
    script << model_prelude() << "import hashlib, hmac\nd = open('" << path << "', 'rb').read()\n";
    std::vector<std::string> ours;
    for (uint32_t capacity : {20u, 64u, 100u, 150u}) {
        const longnumber key = make_key(value, capacity);
        longnumber r2, r4;
        ASSERT_TRUE(keyed(r2, path, key, 64, "sha2"));
        ASSERT_TRUE(keyed(r4, path, key, 64, "sha4"));
        EXPECT_EQ(34u, r2.capacity);
        EXPECT_EQ(66u, r4.capacity);
        ours.push_back(hex(first_bytes(r2, 32)) + " " + hex(first_bytes(r4, 64)));
        script << "K = fm.developed_key(" << py_bytes(value) << ", " << capacity << ")\n"
               << "print(hmac.new(K, hashlib.sha256(d).digest(), hashlib.sha256).hexdigest() + ' ' + "
               << "hmac.new(K, hashlib.sha512(d).digest(), hashlib.sha512).hexdigest())\n";
    }
    std::istringstream model(qvtest::run_python(script.str()));
    std::string line;
    for (const std::string& expected : ours) {
        ASSERT_TRUE(std::getline(model, line));
        EXPECT_EQ(line, expected);
    }

    // JH: the keyed JH under the same developed key.
    const longnumber key = make_key(value, 100);
    longnumber K;
    K.copy_from(key, 0);
    ASSERT_TRUE(develop_ln2(K.digits, 20, 2, 3, 4, 1));
    wxString wpath = wide(path);
    longnumber r, direct;
    ASSERT_TRUE(keyed(r, path, key, 64, "JH"));
    ASSERT_TRUE(jhmac_file_hash(direct, K, wpath, 512, false, 0));
    expect_same_number(direct, r, "JH");
}

// "Mjifs_0_5" and "Zozud_3": the 128-byte file hash locked under K with the
// hash name as the cipher name. Without a lock there is no MAC.
TEST(KeyedFileHash, OwnHashesAreLockedUnderTheDevelopedKey) {
    const std::string dir = qvtest::fresh_dir("klock");
    const std::string path = put_file(dir + "/data", pattern(500, 3));
    const longnumber key = make_key(pattern(24, 5), 30);
    longnumber K;
    K.copy_from(key, 0);
    ASSERT_TRUE(develop_ln2(K.digits, 24, 2, 3, 4, 1));
    for (const std::string name : {"Mjifs_0_5", "Zozud_3"}) {
        longnumber expected;
        ASSERT_TRUE(name == "Mjifs_0_5" ? mjifs_0_5_file_hash(expected, wide(path), 128, false, 0)
                                         : zozud_3_file_hash(expected, wide(path), 128, false, 0));
        ASSERT_TRUE(toy_lock(expected, K, wide(name)));
        longnumber r;
        {
            LockInstalled lock(&toy_lock);
            ASSERT_TRUE(keyed(r, path, key, 64, name));
        }
        EXPECT_EQ(hex(first_bytes(expected, 128)), hex(first_bytes(r, 128))) << name;
        longnumber unlocked;
        LockInstalled no_lock(nullptr);
        EXPECT_FALSE(keyed(unlocked, path, key, 64, name)) << name;
    }
}

// The keyed block hashes against the model, for a key whose capacity is
// larger than its value (all of its bytes enter) and for one below 8 bytes
// (the developed key then has 8).
TEST(KeyedFileHash, BlockHashesMatchTheModel) {
    const std::string dir = qvtest::fresh_dir("kmodel");
    const uint32_t n = 24;
    const auto data = pattern(77, 31);
    const std::string src = put_file(dir + "/data", data);
    std::ostringstream script;
    script << model_prelude() << "d = open('" << src << "', 'rb').read()\n";
    std::vector<std::string> ours;
    struct KeyCase {
        std::vector<unsigned char> value;
        uint32_t capacity;
    };
    for (const KeyCase& kc : {KeyCase{pattern(5, 1), 12}, KeyCase{pattern(3, 2), 6}}) {
        const longnumber key = make_key(kc.value, kc.capacity);
        for (const std::string& name : block_names) {
            for (std::size_t L : {1u, 24u, 25u, 77u}) {
                const std::string path = put_file(dir + "/f" + std::to_string(L),
                                                  std::vector<unsigned char>(data.begin(), data.begin() + L));
                longnumber r;
                ASSERT_TRUE(keyed(r, path, key, n, name)) << name << " " << L;
                EXPECT_EQ(r.len + 4, r.capacity);
                ours.push_back(name + " " + std::to_string(L) + " " + hex(first_bytes(r, n)));
                script << "print('" << name << " " << L << " ' + fm.block_hash(d[:" << L << "], " << n << ", '"
                       << name << "', " << py_bytes(kc.value) << ", " << kc.capacity << ").hex())\n";
            }
        }
    }
    std::istringstream model(qvtest::run_python(script.str()));
    std::string line;
    for (const std::string& expected : ours) {
        ASSERT_TRUE(std::getline(model, line));
        EXPECT_EQ(line, expected);
    }
}

// One block under "Zozud_c", "Zozud_d" or "Zozud_b": the padded block after
// the key co-development alone.
TEST(KeyedFileHash, OneBlockOfTheChainResultHashes) {
    const std::string dir = qvtest::fresh_dir("kone");
    const uint32_t n = 64;
    const auto data = pattern(40, 3);
    const std::string path = put_file(dir + "/data", data);
    const longnumber key = make_key(pattern(10, 8), 16);
    std::vector<unsigned char> block(data);
    block.resize(n);
    for (std::size_t c = data.size(); c < n; ++c) block[c] = block[c % data.size()] ^ static_cast<unsigned char>(c);
    ASSERT_TRUE(co_develop_ln2(block.data(), n, key.digits, 16, 2, 3, 1));
    for (const std::string name : {"Zozud_c", "Zozud_d", "Zozud_b"}) {
        longnumber r;
        ASSERT_TRUE(keyed(r, path, key, n, name));
        EXPECT_EQ(hex(block), hex(first_bytes(r, n))) << name;
    }
    longnumber lc;
    ASSERT_TRUE(keyed(lc, path, key, n, "Zozud_lc"));
    EXPECT_NE(hex(block), hex(first_bytes(lc, n)));
}

// Keys of equal value and different capacity: different block-hash MACs;
// the same HMAC while both capacities fit the HMAC block.
TEST(KeyedFileHash, KeyCapacityCounts) {
    const std::string dir = qvtest::fresh_dir("kcap");
    const std::string path = put_file(dir + "/data", pattern(300, 6));
    const auto value = pattern(12, 4);
    const longnumber a = make_key(value, 16), b = make_key(value, 24);
    for (const std::string& name : block_names) {
        longnumber ra, rb;
        ASSERT_TRUE(keyed(ra, path, a, 64, name));
        ASSERT_TRUE(keyed(rb, path, b, 64, name));
        EXPECT_NE(hex(first_bytes(ra, 64)), hex(first_bytes(rb, 64))) << name;
    }
    longnumber ra, rb;
    ASSERT_TRUE(keyed(ra, path, a, 64, "sha2"));
    ASSERT_TRUE(keyed(rb, path, b, 64, "sha2"));
    expect_same_number(ra, rb, "sha2");
}

// A different key gives a different MAC under every name; the key is only
// read.
TEST(KeyedFileHash, KeyMattersAndIsUnchanged) {
    const std::string dir = qvtest::fresh_dir("kkey");
    const std::string path = put_file(dir + "/data", pattern(300, 6));
    const longnumber a = make_key(pattern(12, 4), 16), b = make_key(pattern(12, 5), 16);
    const auto a_before = buffer_of(a);
    LockInstalled lock(&toy_lock);
    for (const std::string& name : all_names()) {
        longnumber ra, rb;
        ASSERT_TRUE(keyed(ra, path, a, 64, name)) << name;
        ASSERT_TRUE(keyed(rb, path, b, 64, name)) << name;
        EXPECT_NE(hex(buffer_of(ra)), hex(buffer_of(rb))) << name;
    }
    EXPECT_EQ(hex(a_before), hex(buffer_of(a)));
}

TEST(KeyedFileHash, SkipEqualsKeyedHashOfTheRest) {
    const std::string dir = qvtest::fresh_dir("kskip");
    const auto data = pattern(400, 17);
    const std::string whole = put_file(dir + "/whole", data);
    const int32_t s = 33;
    const std::string rest = put_file(dir + "/rest", std::vector<unsigned char>(data.begin() + s, data.end()));
    const longnumber key = make_key(pattern(20, 3), 32);
    LockInstalled lock(&toy_lock);
    for (const std::string& name : all_names()) {
        longnumber a, b;
        ASSERT_TRUE(keyed(a, whole, key, 64, name, false, s)) << name;
        ASSERT_TRUE(keyed(b, rest, key, 64, name, false, 0)) << name;
        expect_same_number(b, a, name);
    }
}

// The keyed progress reaches 100 at the last chaining step.
TEST(KeyedFileHash, ProgressReachesTheEnd) {
    const std::string dir = qvtest::fresh_dir("kprog");
    const std::string path = put_file(dir + "/data", pattern(64 * 5, 6));
    const longnumber key = make_key(pattern(8, 3), 8);
    RecordingUi ui;
    longnumber r;
    ASSERT_TRUE(keyed(r, path, key, 64, "Zozud_l", true));
    EXPECT_EQ((std::vector<int>{25, 50, 75, 100}), ui.progress_values);
}
