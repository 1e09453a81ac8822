// How deciphered files are named from the cipher's name, and the small copy
// routines that cut a header off a file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "file_ciphers.h"

using namespace ciphertest;

namespace {

class Naming : public CipherTest {
protected:
    ShownUi ui;
    // A stream cipher of `plain` stored under `cipher_name` in a fresh folder.
    std::string stream_cipher(const char* name, int M, const std::string& plain, const std::string& cipher_name) {
        const std::string dir = qvtest::fresh_dir("naming");
        qvtest::write_file(dir + "/src", plain);
        EXPECT_TRUE(encipher_stream_file(dir + "/src", test_key, test_keylen, 3, M, 2, name, false));
        std::rename((dir + "/src" + qv_cipher::find_algorithm(name)->marker).c_str(), (dir + "/" + cipher_name).c_str());
        ::remove((dir + "/src").c_str());
        return dir;
    }
};

TEST_F(Naming, SingleThreadDecipherCutsTheMarker) {
    struct Case {
        const char* name;
        int M;
        const char* cipher;
        const char* plain;
        bool warned;
    } cases[] = {
        {"flight", 480, "letter.txt_fl", "letter.txt", false},
        {"F_cnt_1c", 480, "a_1c", "a", false},
        {"threefish", 128, "report.pdf.ciph", "report.pdf", false},
        {"D_jeu_8d", 480, "x_ciph", "x", false},
        {"flightx", 480, "notes.abc", "notes.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        ui.messages.clear();
        const std::string dir = stream_cipher(c.name, c.M, "some text", c.cipher);
        ASSERT_TRUE(decipher_stream_file(0, dir + "/" + c.cipher, test_key, test_keylen, 3, c.M, 2, c.name, false));
        EXPECT_EQ("some text", qvtest::read_file(dir + "/" + c.plain));
        EXPECT_EQ(c.warned, ui.shown("no reasonable file extension found"));
    }
}

// Threefish and chimera accept their own marker and the container endings only.
TEST_F(Naming, ThreefishAndChimeraRefuseOtherEndings) {
    const std::string dir = stream_cipher("threefish", 128, "t", "f.abc");
    EXPECT_FALSE(decipher_threefish_file(0, dir + "/f.abc", test_key, test_keylen, 0, 128, 2, "threefish", false));
    EXPECT_TRUE(ui.shown("unknown filename marker! \n aborting (2)"));
    EXPECT_EQ(std::vector<std::string>{"f.abc"}, dir_entries(dir));
    std::rename((dir + "/f.abc").c_str(), (dir + "/f_tf").c_str());
    EXPECT_TRUE(decipher_threefish_file(0, dir + "/f_tf", test_key, test_keylen, 0, 128, 2, "threefish", false));
    EXPECT_EQ("t", qvtest::read_file(dir + "/f"));
}

// use_MC decides the engine; the worker engine names its output from the
// endings it knows, and an unknown ending gets a name that replaces nothing.
TEST_F(Naming, ExtensionDispatch) {
    {
        UseMc mc(10);
        const std::string dir = stream_cipher("F_cnt_1c", 480, "cnt", "k.dat_1b.ciph");
        ASSERT_TRUE(decipher_by_extension(0, dir + "/k.dat_1b.ciph", test_key, test_keylen, 3, 480, 2, "F_cnt_1c",
                                          false));
        EXPECT_EQ("cnt", qvtest::read_file(dir + "/k.dat_1b"));
    }
    {
        UseMc mc(10);
        const std::string dir = stream_cipher("F_cnt_1d", 480, "odd", "m.bin");
        ASSERT_TRUE(decipher_by_extension(0, dir + "/m.bin", test_key, test_keylen, 3, 480, 2, "F_cnt_1d", false));
        EXPECT_TRUE(ui.shown("weird cipher extension!\n"));
        EXPECT_EQ("odd", qvtest::read_file(dir + "/m.bin."));
        // A second time the fallback name is taken: refused, nothing replaced.
        EXPECT_FALSE(decipher_by_extension(0, dir + "/m.bin", test_key, test_keylen, 3, 480, 2, "F_cnt_1d", false));
        EXPECT_EQ("odd", qvtest::read_file(dir + "/m.bin."));
    }
    {
        // Low use_MC: the single-thread engine, which warns and cuts three.
        UseMc mc(1);
        const std::string dir = stream_cipher("F_cnt_1d", 480, "low", "m.bin");
        ASSERT_TRUE(decipher_by_extension(0, dir + "/m.bin", test_key, test_keylen, 3, 480, 2, "F_cnt_1d", false));
        EXPECT_EQ("low", qvtest::read_file(dir + "/m."));
    }
}

// The marker unlock cuts two characters for "Zozud_l" and three otherwise;
// a cipher under the wrong name fails at the size header and writes nothing.
TEST_F(Naming, MarkerUnlockCutsTheMarker) {
    const std::string dir = qvtest::fresh_dir("unlock");
    qvtest::write_file(dir + "/k", "key store");
    ASSERT_TRUE(encipher_file(dir + "/k", test_key, test_keylen, 4, 2, 65, 1, "Mjifs_0_5", false));
    EXPECT_FALSE(legacy_decipher_file(dir + "/k_c3", test_key, test_keylen, 4, 2, 512, 1, "Zozud_l", false));
    EXPECT_TRUE(ui.shown("Could not decipher file"));
    ::remove((dir + "/k").c_str());
    EXPECT_EQ(std::vector<std::string>{"k_c3"}, dir_entries(dir));
    ASSERT_TRUE(legacy_decipher_file(dir + "/k_c3", test_key, test_keylen, 4, 2, 65, 1, "Mjifs_0_5", false));
    EXPECT_EQ("key store", qvtest::read_file(dir + "/k"));
    ASSERT_TRUE(encipher_file(dir + "/k", test_key, test_keylen, 4, 2, 512, 1, "Zozud_l", false));
    ::remove((dir + "/k").c_str());
    ASSERT_TRUE(legacy_decipher_file(dir + "/k_l", test_key, test_keylen, 4, 2, 512, 1, "Zozud_l", false));
    EXPECT_EQ("key store", qvtest::read_file(dir + "/k"));
}

TEST_F(Naming, ReadTruncate) {
    const std::string dir = qvtest::fresh_dir("trunc");
    const std::string data = pattern(3000000, 4);
    qvtest::write_file(dir + "/s", data);
    qvtest::write_file(dir + "/t", "old target");
    struct Case {
        std::uint32_t offset;
        std::string expect;
    } cases[] = {{0, data}, {17, data.substr(17)}, {3000000, ""}, {4000000, ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(read_truncate(dir + "/s", dir + "/t", c.offset));
        EXPECT_TRUE(qvtest::read_file(dir + "/t") == c.expect) << c.offset;
    }
    EXPECT_FALSE(read_truncate(dir + "/missing", dir + "/u", 0));
    EXPECT_TRUE(ui.shown("Error\ncould not open file to read_truncate!\nDo Nothing."));
    EXPECT_FALSE(qv::file_exists(dir + "/u"));
    EXPECT_TRUE(qvtest::read_file(dir + "/s") == data);

    // The source as its own target, however it is named: refused, the
    // source whole.
    ASSERT_EQ(0, ::link((dir + "/s").c_str(), (dir + "/hard").c_str()));
    ASSERT_EQ(0, ::symlink("s", (dir + "/soft").c_str()));
    for (const std::string& same : {dir + "/s", dir + "/./s", dir + "/hard", dir + "/soft"}) {
        SCOPED_TRACE(same);
        ui.messages.clear();
        EXPECT_FALSE(read_truncate(dir + "/s", same, 17));
        EXPECT_TRUE(ui.shown("source and target are the same file"));
        EXPECT_TRUE(qvtest::read_file(dir + "/s") == data);
    }
}

// truncate_file drops the head in place; a failed write leaves the file as
// it was, and no temporary file stays.
TEST_F(Naming, TruncateFileInPlaceOrNotAtAll) {
    const std::string dir = qvtest::fresh_dir("truncinplace");
    const std::string data = pattern(3 << 20, 4);
    qvtest::write_file(dir + "/f", data);
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved, r;
        getrlimit(RLIMIT_FSIZE, &saved);
        r = saved;
        r.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &r);
        EXPECT_FALSE(truncate_file(dir + "/f", 10));
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    EXPECT_TRUE(qvtest::read_file(dir + "/f") == data);
    EXPECT_EQ(std::vector<std::string>{"f"}, dir_entries(dir));
    ASSERT_TRUE(truncate_file(dir + "/f", 10));
    EXPECT_TRUE(qvtest::read_file(dir + "/f") == data.substr(10));
    EXPECT_EQ(std::vector<std::string>{"f"}, dir_entries(dir));
}

}  // namespace
