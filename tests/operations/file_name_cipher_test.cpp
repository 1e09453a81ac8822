#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bytes_util.h"
#include "file_name_cipher.h"
#include "files.h"
#include "longnumber.h"
#include "lonu_lock.h"
#include "ops_test_util.h"
#include "path_text.h"
#include "program_values.h"

using opstest::Captured;
using opstest::list_dir;

namespace {

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

longnumber key_of(const char* words) {
    longnumber k;
    k.from_string_bytes(W(words));
    return k;
}

// The name encipher_file_name would give a file whose name (with the dot of a
// missing extension already added) is `raw`: made directly, for names no real
// file could be asked to carry.
std::string forged_name(const std::string& raw, const longnumber& key) {
    longnumber v;
    if (raw.empty()) {
        v.set_zero();
    } else {
        v.set_bytes(reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int32_t>(raw.size()));
    }
    uint32_t block = 0;
    EXPECT_EQ(1, lonu_encipher(v, key, "Mjifs_0_5", &block));
    wxString hex;
    lonu_locked_to_hex(v, block, hex);
    return U(hex);
}

class FileNameCipher : public testing::Test {
protected:
    void SetUp() override { dir_ = qvtest::fresh_dir("names"); }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
    longnumber key_ = key_of("a key for hiding names");
};

TEST_F(FileNameCipher, NamesComeBackUnderTheSameKey) {
    const std::vector<std::string> names = {
        "report.pdf", "README", "archive.tar.gz", ".bashrc", "trailing.", "a b  c.txt",
        "Grüße – ñandú.txt", "日本語のファイル.md", "x", "a-long-name-of-forty-nine-characters-in-all.data",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string content = "content of " + name;
        qvtest::write_file(at(name), content);
        wxString hidden;
        Captured out;
        ASSERT_EQ(1, encipher_file_name(W(at(name)), key_, &hidden));
        const std::string hidden_path = U(hidden);
        ASSERT_EQ(0u, hidden_path.rfind(dir_ + "/", 0));
        const std::string hidden_name = hidden_path.substr(dir_.size() + 1);
        EXPECT_TRUE(opstest::is_lower_hex(hidden_name)) << hidden_name;
        EXPECT_GE(hidden_name.size(), 28u);  // a whole block of at least 14 bytes
        EXPECT_EQ(std::set<std::string>{hidden_name}, list_dir(dir_));

        ASSERT_EQ(1, decipher_file_name(hidden, key_));
        EXPECT_EQ(std::set<std::string>{name}, list_dir(dir_));
        EXPECT_EQ(content, qvtest::read_file(at(name)));
        EXPECT_TRUE(out.has(name)) << "the deciphered name is shown";
        ::unlink(at(name).c_str());
    }
}

TEST_F(FileNameCipher, HiddenNameDependsOnKeyAndAnExtensionOnItIsIgnored) {
    qvtest::write_file(at("report.pdf"), "r");
    wxString first;
    ASSERT_EQ(1, encipher_file_name(W(at("report.pdf")), key_, &first));
    ASSERT_EQ(1, decipher_file_name(first, key_));
    wxString second;
    const longnumber other = key_of("another key");
    ASSERT_EQ(1, encipher_file_name(W(at("report.pdf")), other, &second));
    EXPECT_NE(first, second);
    // The same name under the same key gives the same hidden name.
    ASSERT_EQ(1, decipher_file_name(second, other));
    wxString again;
    ASSERT_EQ(1, encipher_file_name(W(at("report.pdf")), key_, &again));
    EXPECT_EQ(first, again);
    // An extension added to the hidden name is dropped when deciphering.
    ASSERT_EQ(0, ::rename(U(again).c_str(), (U(again) + ".bin").c_str()));
    ASSERT_EQ(1, decipher_file_name(again + ".bin", key_));
    EXPECT_EQ(std::set<std::string>{"report.pdf"}, list_dir(dir_));
}

TEST_F(FileNameCipher, WrongKeyNeverRestoresTheName) {
    qvtest::write_file(at("report.pdf"), "r");
    wxString hidden;
    ASSERT_EQ(1, encipher_file_name(W(at("report.pdf")), key_, &hidden));
    for (const char* wrong : {"a key for hiding namez", "other", "12345678"}) {
        SCOPED_TRACE(wrong);
        const int r = decipher_file_name(hidden, key_of(wrong));
        EXPECT_FALSE(qv::file_exists(at("report.pdf")));
        if (r == 0) {
            EXPECT_TRUE(qv::file_exists(U(hidden)));
        }
    }
}

TEST_F(FileNameCipher, HostileDeciphredNamesAreRefused) {
    // Names that decipher to paths, separators, control characters, nothing
    // or invalid UTF-8. None may move the file, anywhere.
    const std::string outside = qvtest::fresh_dir("outside");
    const std::vector<std::string> raws = {
        "../x.", "../../etc/passwd.", "a/b.", "/abs.", "a\\b.", "\\.", "x\ny.txt", "tab\there.", "del\x7f.",
        "..", "...", ".", "", "\xff\xfe.txt", "\xc3.txt", "\x01.",
        // No dot: the encipher adds one to every name.
        "9", "|", "-rf", "a-long-name-without-any-dot-in-it",
        // Bytes above the name's end that are not zero.
        std::string("ab.txt\0x", 8), std::string("report.pdf\0\0\0\x01", 14),
        // The second set of control characters.
        "a\xc2\x85" "b.txt",
    };
    for (const std::string& raw : raws) {
        SCOPED_TRACE(testing::PrintToString(raw));
        const std::string hidden = forged_name(raw, key_);
        qvtest::write_file(at(hidden), "payload");
        Captured out;
        EXPECT_EQ(0, decipher_file_name(W(at(hidden)), key_));
        EXPECT_EQ(std::set<std::string>{hidden}, list_dir(dir_));
        EXPECT_EQ("payload", qvtest::read_file(at(hidden)));
        EXPECT_TRUE(out.has("not a plain file name"));
        ::unlink(at(hidden).c_str());
    }
    EXPECT_TRUE(list_dir(outside).empty());
    EXPECT_FALSE(qv::file_exists(qvtest::temp_root() + "/x"));
}

// A hidden name that is not wholly hexadecimal, or whose length is not one
// the encipher writes, is refused even under the right key; the file stays.
TEST_F(FileNameCipher, OnlyWholeHexBlocksAreDeciphered) {
    qvtest::write_file(at("report.pdf"), "r");
    wxString hidden;
    ASSERT_EQ(1, encipher_file_name(W(at("report.pdf")), key_, &hidden));
    const std::string h = U(hidden).substr(dir_.size() + 1);
    ASSERT_EQ(28u, h.size());
    ASSERT_EQ(0, ::rename(at(h).c_str(), at("keep").c_str()));
    const std::vector<std::string> damaged = {
        h.substr(0, 10) + "-" + h.substr(10), h.substr(0, 10) + "g" + h.substr(11), h.substr(0, 14) + " " + h.substr(14),
        "00" + h, "0000" + h, h.substr(2), h.substr(0, 26), h + "00",
    };
    for (const std::string& name : damaged) {
        SCOPED_TRACE(name);
        EXPECT_EQ("", deciphered_file_name(name, key_));
        ASSERT_EQ(0, ::rename(at("keep").c_str(), at(name).c_str()));
        Captured out;
        EXPECT_EQ(0, decipher_file_name(W(at(name)), key_));
        EXPECT_EQ(std::set<std::string>{name}, list_dir(dir_));
        ASSERT_EQ(0, ::rename(at(name).c_str(), at("keep").c_str()));
    }
    EXPECT_EQ("report.pdf", deciphered_file_name(h, key_));
    // Upper-case digits are the same number.
    std::string upper = h;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ("report.pdf", deciphered_file_name(upper, key_));
}

// Wrong keys, counted: the format has no check value, so the test measures
// how often a wrong key passes for the right one, for a short name (the
// 14-byte block with zero bytes above the name) and for names that fill
// their block. The count is bounded so the test stays short.
TEST_F(FileNameCipher, WrongKeysAreRefusedAtTheMeasuredRate) {
    const std::vector<std::string> raws = {"x.", "report.pdf", "thirteen.txt.", "fourteen.bytes", "a-name-of-33-bytes-for-the-test.x"};
    constexpr int keys_per_name = 8000;
    int accepted = 0, tried = 0;
    for (const std::string& raw : raws) {
        const std::string hidden = forged_name(raw, key_);
        for (int k = 0; k < keys_per_name; ++k, ++tried) {
            longnumber wrong;
            wrong.set_int(1000003 + 7919 * k);
            if (!deciphered_file_name(hidden, wrong).empty()) ++accepted;
        }
        EXPECT_FALSE(deciphered_file_name(hidden, key_).empty()) << raw;
    }
    std::printf("wrong keys accepted: %d of %d\n", accepted, tried);
    EXPECT_EQ(0, accepted);
}

TEST_F(FileNameCipher, ExistingFilesAreNeverReplaced) {
    qvtest::write_file(at("report.pdf"), "first");
    wxString hidden;
    ASSERT_EQ(1, encipher_file_name(W(at("report.pdf")), key_, &hidden));

    // Enciphering onto a hidden name that is taken.
    qvtest::write_file(at("report.pdf"), "second");
    {
        Captured out;
        EXPECT_EQ(0, encipher_file_name(W(at("report.pdf")), key_, nullptr));
        EXPECT_TRUE(out.has("exists already"));
    }
    EXPECT_EQ("first", qvtest::read_file(U(hidden)));
    EXPECT_EQ("second", qvtest::read_file(at("report.pdf")));

    // Deciphering onto a name that is taken.
    {
        Captured out;
        EXPECT_EQ(0, decipher_file_name(hidden, key_));
        EXPECT_TRUE(out.has("exists already"));
    }
    EXPECT_EQ("first", qvtest::read_file(U(hidden)));
    EXPECT_EQ("second", qvtest::read_file(at("report.pdf")));
}

// The format holds a name as UTF-8 text (a wrong key is told by bytes that
// are not): a name that is not UTF-8 is left as it is, never renamed to a
// name that no key turns back into it.
TEST_F(FileNameCipher, NameThatIsNotUtf8KeepsItsName) {
    for (const std::string name : {"caf\xe9.txt", "x\xf4\x80\x83\xa9y.txt", "cut\xc3.txt"}) {
        SCOPED_TRACE(qvtest::hex(reinterpret_cast<const unsigned char*>(name.data()), name.size()));
        qvtest::write_file(at(name), "kept");
        Captured out;
        EXPECT_EQ(0, encipher_file_name(qv::path_text(at(name)), key_, nullptr));
        EXPECT_TRUE(out.has("file name not changed:\n the name could not be enciphered")) << out.text();
        EXPECT_EQ(std::set<std::string>{name}, list_dir(dir_));
        ::unlink(at(name).c_str());
    }
}

TEST_F(FileNameCipher, FailuresAreReported) {
    Captured out;
    EXPECT_EQ(0, encipher_file_name(W(at("missing.txt")), key_, nullptr));
    EXPECT_EQ(0, decipher_file_name(W(at("zzz-qqq-www")), key_));
    EXPECT_TRUE(out.has("not an enciphered name"));
    EXPECT_EQ(0, encipher_file_name(W(dir_ + "/"), key_, nullptr));
    // A zero key locks nothing.
    qvtest::write_file(at("report.pdf"), "r");
    longnumber zero;
    EXPECT_EQ(0, encipher_file_name(W(at("report.pdf")), zero, nullptr));
    EXPECT_EQ(std::set<std::string>{"report.pdf"}, list_dir(dir_));
}

TEST_F(FileNameCipher, RelativePathsStayInTheWorkingFolder) {
    char old[4096];
    ASSERT_NE(nullptr, ::getcwd(old, sizeof old));
    ASSERT_EQ(0, ::chdir(dir_.c_str()));
    qvtest::write_file("notes.txt", "n");
    wxString hidden;
    const int enc = encipher_file_name("notes.txt", key_, &hidden);
    const std::set<std::string> between = list_dir(".");
    const int dec = decipher_file_name(hidden, key_);
    ASSERT_EQ(0, ::chdir(old));
    EXPECT_EQ(1, enc);
    EXPECT_TRUE(opstest::is_lower_hex(U(hidden))) << U(hidden);
    EXPECT_EQ(std::set<std::string>{U(hidden)}, between);
    EXPECT_EQ(1, dec);
    EXPECT_EQ(std::set<std::string>{"notes.txt"}, list_dir(dir_));
}

class SelfTest : public testing::Test {
protected:
    void SetUp() override {
        old_ = secrets_directory;
        dir_ = qvtest::fresh_dir("secrets");
        secrets_directory = W(dir_);
    }
    void TearDown() override { secrets_directory = old_; }
    std::string dir_;
    wxString old_;
};

TEST_F(SelfTest, WithoutItsFileItFails) {
    Captured out;
    EXPECT_EQ(0, file_name_cipher_selftest());
    EXPECT_TRUE(out.has("File not found cannot test"));
}

TEST_F(SelfTest, PassesAndLeavesTheFileAsItWas) {
    qvtest::write_file(dir_ + "/DiesIstMeinFilenameTest.txt", "test file");
    EXPECT_EQ(1, file_name_cipher_selftest());
    EXPECT_EQ(std::set<std::string>{"DiesIstMeinFilenameTest.txt"}, list_dir(dir_));
    EXPECT_EQ("test file", qvtest::read_file(dir_ + "/DiesIstMeinFilenameTest.txt"));
}

TEST_F(SelfTest, FailsWhenTheHiddenNameIsTaken) {
    qvtest::write_file(dir_ + "/DiesIstMeinFilenameTest.txt", "test file");
    ASSERT_EQ(1, file_name_cipher_selftest());
    // Find the hidden name by running the round trip's first half by hand.
    longnumber key;
    key.set_int(27182818);
    wxString hidden;
    ASSERT_EQ(1, encipher_file_name(W(dir_ + "/DiesIstMeinFilenameTest.txt"), key, &hidden));
    qvtest::write_file(dir_ + "/DiesIstMeinFilenameTest.txt", "another");
    EXPECT_EQ(0, file_name_cipher_selftest());
    EXPECT_EQ("test file", qvtest::read_file(U(hidden)));
    EXPECT_EQ("another", qvtest::read_file(dir_ + "/DiesIstMeinFilenameTest.txt"));
}

}  // namespace
