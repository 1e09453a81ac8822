// MAC files under the program's own lock of a number, as the domain list is
// guarded: "sha4" locked with "Zozud_l3" under a storage key.
#include <gtest/gtest.h>

#include "lonu_lock.h"
#include "mac_file.h"
#include "name_hash_util.h"
#include "program_state.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

bool program_lock(longnumber& value, const longnumber& key, const wxString& name) {
    return lonu_encipher(value, key, name) == 1;
}

longnumber session_key(uint32_t seed) {
    longnumber k(40);
    const auto v = pattern(32, seed);
    k.put_bytes(0, v.data(), static_cast<uint32_t>(v.size()));
    return k;
}

}  // namespace

TEST(MacFileLock, DomainListGuard) {
    LockInstalled lock(&program_lock);
    const std::string dir = qvtest::fresh_dir("domains");
    const std::string path = put_file(dir + "/ellipse_list.els", pattern(2500, 8));
    const longnumber key = session_key(1);
    ASSERT_TRUE(write_mac_file(key, wide(path), "sha4", "Zozud_l3"));
    const std::string written = qvtest::read_file(path + ".mac");
    EXPECT_EQ(0u, written.find("MAC: "));
    EXPECT_NE(std::string::npos, written.find(" \nh_algo: sha4 \nc_algo: Zozud_l3 \n"));

    // The MAC is the file's SHA-512 digest locked under the key: unlocking it
    // gives the digest back.
    longnumber mac, digest;
    ASSERT_TRUE(mac_of_file(mac, wide(path), key, "sha4", "Zozud_l3"));
    ASSERT_TRUE(get_lonu_hash(digest, wide(path), 512, "sha4", false, 0));
    EXPECT_NE(hex(first_bytes(digest, 64)), hex(first_bytes(mac, 64)));
    ASSERT_EQ(1, lonu_decipher(mac, key, "Zozud_l3", 64));
    EXPECT_EQ(hex(first_bytes(digest, 64)), hex(first_bytes(mac, 64)));

    EXPECT_TRUE(verify_mac_file(key, wide(path), "default", true));
    EXPECT_FALSE(verify_mac_file(session_key(2), wide(path), "default", true));
    std::string edited = written;
    edited.replace(edited.find("sha4"), 4, "sha2");
    qvtest::write_file(path + ".mac", edited);
    EXPECT_FALSE(verify_mac_file(key, wide(path), "default", true));
    qvtest::write_file(path + ".mac", written);
    std::string data = qvtest::read_file(path);
    data[0] ^= 0x80;
    qvtest::write_file(path, data);
    RecordingUi ui;
    EXPECT_FALSE(verify_mac_file(key, wide(path), "default", false));
    EXPECT_EQ(std::vector<std::string>{"Wrong MAC."}, ui.texts());
}

// The keyed forms of the program's own hashes are locked with their own names.
TEST(MacFileLock, KeyedOwnHashes) {
    LockInstalled lock(&program_lock);
    const std::string dir = qvtest::fresh_dir("keyedown");
    const std::string path = put_file(dir + "/data", pattern(700, 8));
    const longnumber a = session_key(1), b = session_key(2);
    for (const std::string name : {"Mjifs_0_5", "Zozud_3"}) {
        longnumber ra, rb, plain;
        ASSERT_TRUE(keyed_file_hash(ra, wide(path), a, 64, wide(name), false, 0)) << name;
        ASSERT_TRUE(keyed_file_hash(rb, wide(path), b, 64, wide(name), false, 0)) << name;
        ASSERT_TRUE(get_lonu_hash(plain, wide(path), 64, wide(name), false, 0));
        EXPECT_NE(hex(first_bytes(ra, 128)), hex(first_bytes(rb, 128))) << name;
        EXPECT_NE(hex(first_bytes(plain, 128)), hex(first_bytes(ra, 128))) << name;
    }
}

// The program installs its keyed lock in its start-up call: keyed hashes and
// MAC files then work without a test installing anything.
TEST(MacFileLock, ProgramLockIsInstalledAtStart) {
    ASSERT_FALSE(static_cast<bool>(current_number_lock()));
    qv::init_program_state();
    ASSERT_TRUE(static_cast<bool>(current_number_lock()));
    const longnumber key = session_key(3);
    longnumber a = session_key(4), b = session_key(4);
    ASSERT_TRUE(lock_number(a, key, "Zozud_l3"));
    ASSERT_EQ(1, lonu_encipher(b, key, "Zozud_l3"));
    EXPECT_EQ(hex(first_bytes(a, 64)), hex(first_bytes(b, 64)));
}
