// The file-hash wrappers given a bit length they cannot serve or a negative
// skip: they refuse (false) and leave the result number as it was, instead of
// copying more digest bytes than the digest holds or hashing bytes the caller
// meant to leave out.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "file_hash.h"
#include "name_hash_util.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

const std::vector<std::string> names = {"Mjifs_0_5", "Zozud_3", "sha2",    "sha4",    "JH",
                                        "Zozud_x2",  "Zozud_l", "Zozud_lc", "Zozud_b", "skein"};

// A result that already holds a value: a refusal must leave it alone.
longnumber marked() {
    longnumber r;
    r.set_int(77);
    return r;
}

bool holds_mark(const longnumber& r) { return r.current_len() == 1 && r.digits[0] == 77; }

}  // namespace

// SHA-2 and HMAC-SHA-2 serve 256 and the positive multiples of 8 up to 512
// (the first bit_length/8 bytes of SHA-512); every other bit length would
// copy bytes from beyond the 64-byte digest, or none at all.
TEST(FileHashRefusals, UnusableBitLengths) {
    const std::string dir = qvtest::fresh_dir("bits");
    wxString path = wide(put_file(dir + "/data", pattern(3000, 5)));
    longnumber key(16);
    key.set_int(4242);
    const struct {
        int32_t bits;
        bool usable;
    } cases[] = {{256, true}, {8, true},    {504, true},     {512, true},     {0, false},
                 {-8, false}, {-256, false}, {7, false},     {260, false},    {513, false},
                 {520, false}, {1024, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        RecordingUi ui;
        longnumber r = marked(), h = marked();
        EXPECT_EQ(c.usable, sha2_file_hash(r, path, c.bits, true, 0));
        EXPECT_EQ(c.usable, hmac_sha2_file_hash(h, path, key, c.bits, true, 0));
        if (c.usable) {
            EXPECT_LE(r.current_len(), static_cast<uint32_t>(c.bits / 8));
            EXPECT_FALSE(holds_mark(r));
        } else {
            EXPECT_TRUE(holds_mark(r));
            EXPECT_TRUE(h.is_zero());   // the HMAC wrapper clears its result first
        }
    }
}

// A negative skip is refused by every wrapper that counts the skip in the
// file, and by hashing by name with every name; the result keeps its value.
TEST(FileHashRefusals, NegativeSkips) {
    const std::string dir = qvtest::fresh_dir("skips");
    const std::string file = put_file(dir + "/data", pattern(500, 9));
    wxString path = wide(file);
    longnumber key(16);
    key.set_int(99);
    LockInstalled lock(&toy_lock);
    for (int32_t skip : {-1, -500, INT32_MIN}) {
        SCOPED_TRACE(skip);
        RecordingUi ui;
        longnumber r = marked();
        EXPECT_FALSE(sha2_file_hash(r, path, 512, false, skip));
        EXPECT_TRUE(holds_mark(r));
        EXPECT_FALSE(hmac_sha2_file_hash(r, path, key, 256, false, skip));
        for (const std::string& name : names) {
            longnumber plain = marked(), keyed = marked();
            EXPECT_FALSE(get_lonu_hash(plain, path, 64, wide(name), false, skip)) << name;
            EXPECT_TRUE(holds_mark(plain)) << name;
            EXPECT_FALSE(keyed_file_hash(keyed, path, key, 64, wide(name), false, skip)) << name;
            EXPECT_TRUE(holds_mark(keyed)) << name;
        }
    }
}
