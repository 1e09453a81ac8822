// The MAC check takes its hash and cipher names from the program, never from
// the ".mac" file: a MAC file that names other algorithms is refused even
// when its MAC is right for those algorithms.
#include "mac_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "name_hash_util.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

longnumber make_key(uint32_t seed) {
    const auto v = pattern(24, seed);
    longnumber k(32);
    k.put_bytes(0, v.data(), static_cast<uint32_t>(v.size()));
    return k;
}

}  // namespace

TEST(MacFileNames, NamesInTheFileDoNotChooseTheCheck) {
    LockInstalled lock(&toy_lock);
    const longnumber key = make_key(5);
    const std::string dir = qvtest::fresh_dir("macnames");
    const std::string path = put_file(dir + "/ellipse_list.els", pattern(700, 3));
    EXPECT_STREQ("sha4", domain_list_mac_hash);
    EXPECT_STREQ("Zozud_l3", domain_list_mac_cipher);

    // Written with the program's names: accepted by the default check.
    ASSERT_TRUE(write_mac_file(key, wide(path), domain_list_mac_hash, domain_list_mac_cipher));
    EXPECT_TRUE(verify_mac_file(key, wide(path), "default", true));

    // A genuine MAC under other names (another hash, another lock, an unknown
    // hash that falls back to a default): the file would vouch for itself
    // if its names were followed. Each is refused with "Wrong MAC.".
    struct Names {
        const char* hash;
        const char* cipher;
    };
    for (const Names n : {Names{"Zozud_lc", "Zozud_l3"}, Names{"sha4", "Mjifs_0_5"}, Names{"no_such_hash", "Zozud_l3"}}) {
        ASSERT_TRUE(write_mac_file(key, wide(path), n.hash, n.cipher)) << n.hash;
        EXPECT_TRUE(verify_mac_file(key, wide(path), "default", true, n.hash, n.cipher)) << n.hash;
        RecordingUi ui;
        EXPECT_FALSE(verify_mac_file(key, wide(path), "default", false)) << n.hash << " " << n.cipher;
        const auto t = ui.texts();
        EXPECT_NE(t.end(), std::find(t.begin(), t.end(), std::string("Wrong MAC."))) << n.hash;
    }
}
