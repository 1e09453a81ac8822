/*
 * Checks the file MAC built on JH against a second computation made from the developing functions
 * and the JH calls directly. The tests write small files into a fresh folder, run JHMAC or its
 * longnumber wrapper jhmac_file_hash on them, and compare hex text. The remaining tests cover keys
 * padded with zeros and the status and messages of refused calls, which RecordingUi collects while
 * it is in scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "developments.h"
#include "file_hash.h"
#include "hex_util.h"
#include "jh.h"
#include "longnumber.h"
#include "recording_ui.h"
#include "test_env.h"

using hashtest::pattern;
using hashtest::RecordingUi;
using hashtest::hex;

namespace {

std::string make_file(const std::string& path, const std::vector<unsigned char>& data) {
    qvtest::write_file(path, std::string(data.begin(), data.end()));
    return path;
}

// The MAC as its definition reads: outer := develop_l(key's significant
// bytes), inner := develop_l(outer), MAC := co-development of
// JH(inner || message) with outer.
std::string defined_mac(const std::vector<unsigned char>& key, const std::vector<unsigned char>& message,
                        int bits) {
    const int B = bits / 8;
    // Both developed keys are B bytes long, 32 for 256 bits and 64 for 512, and are heap blocks
    // that this function must free.
    unsigned char* outer = develop_l_malloc(int(key.size()), key.data(), 3, B);
    unsigned char* inner = develop_l_malloc(B, outer, 3, B);
    jh_state s;
    jh_init(s, bits);
    // jh_update takes its length in bits, hence the factor 8 here and for the message.
    jh_update(s, inner, uint64_t(8 * B));
    jh_update(s, message.data(), 8 * uint64_t(message.size()));
    unsigned char out[64];
    jh_final(s, out);
    // This changes out in place, so outer must stay allocated until it is done.
    EXPECT_TRUE(co_develop_ln2(out, B, outer, B, 3, 3, 1));
    std::free(outer);
    std::free(inner);
    return hex(out, std::size_t(B));
}

TEST(Jhmac, FollowsItsDefinition) {
    const std::string dir = qvtest::fresh_dir("jhmac");
    const auto data = pattern(9000, 41);
    const std::string path = make_file(dir + "/data", data);
    const std::string empty = make_file(dir + "/empty", {});
    const auto key_bytes = pattern(24, 5);
    for (int bits : {256, 512}) {
        longnumber key;
        key.set_bytes(key_bytes.data(), int32_t(key_bytes.size()));
        unsigned char out[64];
        ASSERT_EQ(0, JHMAC(key, uint32_t(bits), path.c_str(), out, 0, 4000));
        EXPECT_EQ(defined_mac(key_bytes, data, bits), hex(out, std::size_t(bits / 8)));
        // Skipping 100 of the 9000 bytes must give the MAC of the remaining 8900; the changed last
        // argument has no part in the expected value.
        ASSERT_EQ(0, JHMAC(key, uint32_t(bits), path.c_str(), out, 100, 65536));
        EXPECT_EQ(defined_mac(key_bytes, std::vector<unsigned char>(data.begin() + 100, data.end()), bits),
                  hex(out, std::size_t(bits / 8)));
        // An empty file with no skip succeeds, and its MAC covers the inner key alone.
        ASSERT_EQ(0, JHMAC(key, uint32_t(bits), empty.c_str(), out, 0, 4000));
        EXPECT_EQ(defined_mac(key_bytes, {}, bits), hex(out, std::size_t(bits / 8)));
    }
}

// Only the key's significant bytes enter, unlike the HMAC.
TEST(Jhmac, ZeroBytesAboveTheKeyValueChangeNothing) {
    const std::string dir = qvtest::fresh_dir("jhmacz");
    wxString path = wxString::FromUTF8(make_file(dir + "/data", pattern(3000, 2)));
    const auto key_bytes = pattern(16, 9);
    longnumber narrow_key, wide_key;
    narrow_key.set_bytes(key_bytes.data(), 16);
    wide_key.set_bytes(key_bytes.data(), 16);
    // Both keys hold the same 16 bytes; this resize is all that sets them apart.
    wide_key.resize(200, 0);
    longnumber a, b;
    ASSERT_TRUE(jhmac_file_hash(a, narrow_key, path, 512, true, 0));
    ASSERT_TRUE(jhmac_file_hash(b, wide_key, path, 512, true, 0));
    // 512 bits are 64 MAC bytes, and the number has room for one more.
    EXPECT_EQ(65u, a.capacity);
    EXPECT_EQ(0, std::memcmp(a.digits, b.digits, 64));
    // Digit i is MAC byte i.
    unsigned char out[64];
    const std::string narrow = path.utf8_string();
    ASSERT_EQ(0, JHMAC(narrow_key, 512, narrow.c_str(), out, 0, 4000));
    EXPECT_EQ(hex(out, 64), hex(a.digits, 64));
    // Another key, another MAC.
    longnumber other;
    other.set_int(7);
    ASSERT_TRUE(jhmac_file_hash(b, other, path, 512, false, 0));
    EXPECT_NE(hex(a.digits, 64), hex(b.digits, 64));
}

TEST(Jhmac, Failures) {
    const std::string dir = qvtest::fresh_dir("jhmacf");
    const std::string three = make_file(dir + "/three", {'a', 'b', 'c'});
    longnumber key;
    key.set_int(99);
    struct Case {
        std::string path;
        uint32_t bits;
        int32_t skip;
        int status;
        std::vector<std::string> shown;
    };
    // Status 1 means the file did not open, 2 any later refusal. Skipping 4 bytes of a 3-byte file
    // fails, a folder fails at reading rather than opening, and uint32_t(-8) wraps to 4294967288.
    const Case cases[] = {
        {dir + "/none", 512, 0, 1, {"could not open file"}},
        {three, 512, 4, 2, {"could not read enough bytes from file!"}},
        {three, 384, 0, 2, {"wrong rh-hashlength!"}},
        {three, uint32_t(-8), 0, 2, {"wrong rh-hashlength!"}},
        {dir, 512, 0, 2, {"could not read enough bytes from file!"}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps earlier messages out of the exact comparison.
        RecordingUi ui;
        unsigned char out[64];
        EXPECT_EQ(c.status, JHMAC(key, c.bits, c.path.c_str(), out, c.skip, 4000)) << c.path << " " << c.bits;
        EXPECT_EQ(c.shown, ui.texts()) << c.path << " " << c.bits;
    }
    RecordingUi ui;
    wxString path = wxString::FromUTF8(three);
    longnumber r;
    // A bit length of 0 is reported by the wrapper, yet JHMAC's own length message still follows,
    // then the closing one.
    EXPECT_FALSE(jhmac_file_hash(r, key, path, 0, true, 0));
    EXPECT_EQ((std::vector<std::string>{"Bullshit error! \n negative bitlength of JH Hash required ?!?",
                                        "wrong rh-hashlength!", " reading file to sign failed"}),
              ui.texts());
}

}  // namespace
