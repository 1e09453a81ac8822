// MAC files: the layout byte for byte, writing and checking, and every way a
// check must fail: a changed file, another key, an edited name, a missing or
// unreadable ".mac" file.
#include "mac_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "failing_calls.h"
#include "files.h"
#include "name_hash_util.h"
#include "recording_ui.h"

using namespace hashtest;

namespace {

longnumber make_key(uint32_t seed, uint32_t capacity = 32) {
    const auto v = pattern(24, seed);
    longnumber k(capacity);
    k.put_bytes(0, v.data(), static_cast<uint32_t>(v.size()));
    return k;
}

bool has_text(const RecordingUi& ui, const std::string& text) {
    const auto t = ui.texts();
    return std::find(t.begin(), t.end(), text) != t.end();
}

// A guarded file and its MAC, written under the stand-in lock.
struct Guarded {
    std::string dir, path, mac;
    explicit Guarded(const std::string& stem, std::size_t size = 900) {
        dir = qvtest::fresh_dir(stem);
        path = put_file(dir + "/ellipse_list.els", pattern(size, 4));
        mac = path + ".mac";
    }
};

}  // namespace

// The layout: "MAC: ", the hex text, " \n", "h_algo: ", the hash name, " \n",
// "c_algo: ", the cipher name, " \n"; a MAC of 0x0A3F gives 43 bytes.
TEST(MacFile, GoldenLayout) {
    Guarded g("golden");
    const longnumber key = make_key(1);
    {
        LockInstalled lock([](longnumber& x, const longnumber&, const wxString&) { return x.set_int(0x0a3f) == 1; });
        ASSERT_TRUE(write_mac_file(key, wide(g.path), "sha4", "Zozud_l3"));
    }
    const std::string golden = "MAC: 0a3f \nh_algo: sha4 \nc_algo: Zozud_l3 \n";
    ASSERT_EQ(43u, golden.size());
    EXPECT_EQ(golden, qvtest::read_file(g.mac));
    {
        LockInstalled lock([](longnumber& x, const longnumber&, const wxString&) {
            x.clear();
            return true;
        });
        ASSERT_TRUE(write_mac_file(key, wide(g.path), "Zozud_o2", "Mjifs_0_5"));
    }
    EXPECT_EQ("MAC: 0 \nh_algo: Zozud_o2 \nc_algo: Mjifs_0_5 \n", qvtest::read_file(g.mac));
    // The written text holds the MAC as mac_of_file computes it.
    LockInstalled lock(&toy_lock);
    ASSERT_TRUE(write_mac_file(key, wide(g.path), "sha4", "Zozud_l3"));
    longnumber mac;
    ASSERT_TRUE(mac_of_file(mac, wide(g.path), key, "sha4", "Zozud_l3"));
    EXPECT_EQ(mac.len + 4, mac.capacity);
    wxString hex;
    mac.to_hex(hex, 0);
    EXPECT_EQ("MAC: " + hex.utf8_string() + " \nh_algo: sha4 \nc_algo: Zozud_l3 \n", qvtest::read_file(g.mac));
}

// A ".mac" file is accepted with the same key; a flipped byte of the file,
// another key, or an edited name line is refused with "Wrong MAC.".
TEST(MacFile, WrittenThenVerifiedAndRefusedAfterAnyChange) {
    LockInstalled lock(&toy_lock);
    const longnumber key = make_key(1);
    for (const std::string hash : {"sha4", "Zozud_lc", "Zozud_o2", "Mjifs_0_5"}) {
        Guarded g("verify");
        ASSERT_TRUE(write_mac_file(key, wide(g.path), wide(hash), "Zozud_l3")) << hash;
        const std::string written = qvtest::read_file(g.mac);
        {
            RecordingUi ui;
            EXPECT_TRUE(verify_mac_file(key, wide(g.path), wide(g.mac), false, wide(hash), "Zozud_l3")) << hash;
            EXPECT_TRUE(verify_mac_file(key, wide(g.path), "default", true, wide(hash), "Zozud_l3")) << hash;
            EXPECT_TRUE(ui.messages.empty()) << hash;
        }
        {
            RecordingUi ui;
            EXPECT_FALSE(verify_mac_file(make_key(2), wide(g.path), wide(g.mac), false, wide(hash), "Zozud_l3")) << hash;
            EXPECT_TRUE(has_text(ui, "Wrong MAC.")) << hash;
        }
        for (const auto& edit : {std::make_pair(std::string("h_algo: ") + hash, std::string("h_algo: sha2")),
                                 std::make_pair(std::string("c_algo: Zozud_l3"), std::string("c_algo: Zozud_lc"))}) {
            std::string changed = written;
            changed.replace(changed.find(edit.first), edit.first.size(), edit.second);
            qvtest::write_file(g.mac, changed);
            RecordingUi ui;
            EXPECT_FALSE(verify_mac_file(key, wide(g.path), wide(g.mac), false, wide(hash), "Zozud_l3")) << hash << edit.second;
            EXPECT_TRUE(has_text(ui, "Wrong MAC.")) << hash;
        }
        qvtest::write_file(g.mac, written);
        std::string data = qvtest::read_file(g.path);
        data[data.size() / 2] ^= 0x01;
        qvtest::write_file(g.path, data);
        RecordingUi ui;
        EXPECT_FALSE(verify_mac_file(key, wide(g.path), wide(g.mac), true, wide(hash), "Zozud_l3")) << hash;
        EXPECT_TRUE(ui.messages.empty());
    }
}

// MAC length: 256 bytes for "Zozud_o2", 512 for the other block hashes and
// unknown names, the digest's own length for "sha4".
TEST(MacFile, HashLengthByName) {
    Guarded g("lengths", 3000);
    LockInstalled lock([](longnumber&, const longnumber&, const wxString&) { return true; });
    const longnumber key = make_key(1);
    struct Case {
        std::string name;
        uint32_t len;
    };
    for (const Case& c : {Case{"Zozud_o2", 256}, Case{"Zozud_lc", 512}, Case{"no_such_hash", 512}, Case{"sha4", 64}}) {
        longnumber mac;
        ASSERT_TRUE(mac_of_file(mac, wide(g.path), key, wide(c.name), "Zozud_l3"));
        EXPECT_LE(mac.len, c.len) << c.name;
        EXPECT_GE(mac.len, c.len - 2) << c.name;
        EXPECT_EQ(mac.len + 4, mac.capacity);
    }
}

// Blanks, tabs and line breaks before the labels, carriage returns, and
// upper-case digits are read; characters that are not hexadecimal digits
// inside the MAC token are skipped.
TEST(MacFile, LenientReading) {
    Guarded g("lenient");
    LockInstalled lock(&toy_lock);
    const longnumber key = make_key(3);
    ASSERT_TRUE(write_mac_file(key, wide(g.path), "sha4", "Zozud_l3"));
    const std::string written = qvtest::read_file(g.mac);
    const std::size_t a = written.find("MAC: ") + 5, b = written.find(" \n");
    const std::string hex = written.substr(a, b - a);
    std::string upper = hex;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    std::string dashed = hex;
    dashed.insert(4, "-");
    for (const std::string& text :
         {"\n\t MAC:  " + upper + "\r\n  h_algo:\tsha4\r\n\n c_algo: Zozud_l3\r\n",
          "MAC: " + dashed + " \nh_algo: sha4 \nc_algo: Zozud_l3 \ntrailing words are not read\n",
          "MAC: " + hex + " h_algo: sha4 c_algo: Zozud_l3"}) {
        qvtest::write_file(g.mac, text);
        EXPECT_TRUE(verify_mac_file(key, wide(g.path), wide(g.mac), false)) << text;
    }
}

// What cannot be read is told (unless quiet) and refused.
TEST(MacFile, UnreadableMacFiles) {
    Guarded g("unreadable");
    LockInstalled lock(&toy_lock);
    const longnumber key = make_key(3);
    struct Case {
        std::string text;
        std::string message;
    };
    for (const Case& c : {Case{"", "Could not read docpath parameter!"},
                          Case{"MAC 12ab \nh_algo: sha4 \nc_algo: Zozud_l3 \n", "Could not read docpath parameter!"},
                          Case{"MAC: 12ab \nhash: sha4 \nc_algo: Zozud_l3 \n", "Could not read hash name!"},
                          Case{"MAC: 12ab \nh_algo: sha4 \n", "Could not read cipher name!"},
                          Case{"MAC: zz \nh_algo: sha4 \nc_algo: Zozud_l3 \n", "Wrong MAC."}}) {
        qvtest::write_file(g.mac, c.text);
        for (bool quiet : {false, true}) {
            RecordingUi ui;
            EXPECT_FALSE(verify_mac_file(key, wide(g.path), wide(g.mac), quiet)) << c.text;
            EXPECT_EQ(!quiet, has_text(ui, c.message)) << c.text;
        }
    }
    std::remove(g.mac.c_str());
    for (bool quiet : {false, true}) {
        RecordingUi ui;
        EXPECT_FALSE(verify_mac_file(key, wide(g.path), "default", quiet));
        EXPECT_EQ(quiet ? std::vector<std::string>{}
                        : std::vector<std::string>{"Mac-File not found.\nchecking for master_key authorization..."},
                  ui.texts());
    }
}

// Nothing is MAC'd without a file, with an empty one, or without a lock.
TEST(MacFile, NoMacWithoutFileContentsOrLock) {
    const longnumber key = make_key(1);
    Guarded g("nomac");
    const std::string empty = put_file(g.dir + "/empty", {});
    {
        LockInstalled lock(&toy_lock);
        RecordingUi ui;
        EXPECT_FALSE(write_mac_file(key, wide(empty), "sha4", "Zozud_l3"));
        EXPECT_FALSE(qv::file_exists(empty + ".mac"));
        EXPECT_TRUE(has_text(ui, "Could not calculate hash!\n Aborting."));
        EXPECT_TRUE(has_text(ui, "Error \nCould not make MAC\nAborting"));
        qvtest::write_file(empty + ".mac", "MAC: 0 \nh_algo: sha4 \nc_algo: Zozud_l3 \n");
        EXPECT_FALSE(verify_mac_file(key, wide(empty), "default", true));

        RecordingUi ui2;
        EXPECT_FALSE(write_mac_file(key, wide(g.dir + "/absent"), "sha4", "Zozud_l3"));
        EXPECT_TRUE(has_text(ui2, "file to be MAC'd does not exist!\n Aborting."));
    }
    LockInstalled no_lock(nullptr);
    RecordingUi ui;
    longnumber mac;
    EXPECT_FALSE(mac_of_file(mac, wide(g.path), key, "sha4", "Zozud_l3"));
    EXPECT_TRUE(has_text(ui, "Could not lock hash for MAC\n Aborting."));
    EXPECT_FALSE(write_mac_file(key, wide(g.path), "sha4", "Zozud_l3"));
    EXPECT_FALSE(qv::file_exists(g.mac));
}

// A ".mac" file that cannot be written is a failure, and an earlier one is
// left whole.
TEST(MacFile, WriteFailuresAreReported) {
    LockInstalled lock(&toy_lock);
    const longnumber key = make_key(1);
    {
        // With ".mac" appended, the name exceeds the system's limit of 255:
        // refused with that reason, before the MAC is computed.
        const std::string dir = qvtest::fresh_dir("longname");
        const std::string path = put_file(dir + "/" + std::string(252, 'n'), pattern(100, 1));
        RecordingUi ui;
        EXPECT_FALSE(write_mac_file(key, wide(path), "sha4", "Zozud_l3"));
        EXPECT_EQ(std::vector<std::string>{"Error: the file could not be written:\n" + path +
                                           ".mac\nthe name is too long for the file system"},
                  ui.texts());
    }
    {
        // A folder in the way of the ".mac" file.
        Guarded g("folder");
        mkdir(g.mac.c_str(), 0700);
        RecordingUi ui;
        EXPECT_FALSE(write_mac_file(key, wide(g.path), "sha4", "Zozud_l3"));
        EXPECT_FALSE(ui.messages.empty());
    }
    {
        Guarded g("replace");
        ASSERT_TRUE(write_mac_file(key, wide(g.path), "sha4", "Zozud_l3"));
        const std::string before = qvtest::read_file(g.mac);
        ASSERT_TRUE(write_mac_file(make_key(9), wide(g.path), "sha4", "Zozud_l3"));
        EXPECT_NE(before, qvtest::read_file(g.mac));
        EXPECT_TRUE(verify_mac_file(make_key(9), wide(g.path), "default", true));
    }
}

// A ".mac" file whose open fails is told once, with the open's cause, and
// nothing more is tried on it: no second "write error", and the caller
// gets the same cause in errno.
TEST(MacFile, AnOpenThatFailsIsToldOnceWithItsCause) {
    LockInstalled lock(&toy_lock);
    const longnumber key = make_key(1);
    for (const int error : {EMFILE, EIO, ENOSPC}) {
        SCOPED_TRACE(error);
        Guarded g("unopened");
        RecordingUi ui;
        bool written = true;
        int left = 0;
        {
            // The temporary beside the ".mac" file is the one file opened
            // through its folder.
            qvtest::failing_calls fs({{"openat", 0, error}});
            written = write_mac_file(key, wide(g.path), "sha4", "Zozud_l3");
            left = errno;
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(left, error);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{qv::with_cause("MAC File\nnot opened error", error).utf8_string()});
        EXPECT_FALSE(qv::file_exists(g.mac));
    }
}
