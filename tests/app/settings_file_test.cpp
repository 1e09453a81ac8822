// The settings file: the exact bytes the writer puts out, and a reader that
// takes the program's own files back and forgives what hands and other
// systems do to them.
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app_settings.h"
#include "captured_output.h"
#include "program_values.h"
#include "test_env.h"

using qv_cipher::settings_cipher_count;
using qv::settings_hash_count;

namespace {

// Cipher index 4 is written as F_cnt_lc and hash index 3 as Zozud_b, and the word "empty" stands
// for an empty text. The blanks around the values and the single line end after the last record
// count too, since the tests compare whole strings. The start-up test also feeds these bytes to
// the reader, so a change of format shows on both sides.
const std::string default_bytes =
    " docpath: empty \n\n cryptpath: empty \n\n pubkey: empty \n\n privkey: empty \n\n"
    " def_cip: F_cnt_lc \n\n def_hash: Zozud_b \n\n use_MC: 5 \n";

// The settings live in the program's globals, which the tests share within one process. Saving
// them before a test and applying them again afterwards keeps one test's values out of the next.
class SettingsFile : public testing::Test {
protected:
    // The copy has to be taken before the fresh values are applied; in the other order TearDown
    // would put back the fresh values instead of the earlier ones.
    void SetUp() override { saved_ = current_settings(); apply_settings(settings_values{}); }
    void TearDown() override { apply_settings(saved_); }
    settings_values saved_;
};

// Reading starts from fresh values, so a record that the text lacks shows up as a default here.
// Tests about kept values call parse_settings_text themselves on a struct they have filled.
settings_values parsed(const std::string& text) {
    settings_values v;
    parse_settings_text(text, v);
    return v;
}

TEST_F(SettingsFile, FreshValuesGiveTheDefaultBytes) {
    EXPECT_EQ(settings_file_text(settings_values{}), default_bytes);
}

TEST_F(SettingsFile, WriterPutsEveryRecordAsLabelledLines) {
    settings_values v;
    v.docpath = "/home/u/docs";
    v.cryptpath = "/home/u/crypt";
    v.pubkey = "k_17";
    v.privkey = "p_3";
    // Index 8 is the highest cipher the writer accepts, as 9 already gives the fallback in the
    // next test. Hash 0 and use_MC 10 likewise sit at the ends of their ranges.
    v.def_cip = 8;
    v.def_hash = 0;
    v.use_MC = 10;
    EXPECT_EQ(settings_file_text(v),
              " docpath: /home/u/docs \n\n cryptpath: /home/u/crypt \n\n pubkey: k_17 \n\n privkey: p_3 \n\n"
              " def_cip: chimera \n\n def_hash: sha512 \n\n use_MC: 10 \n");
}

TEST_F(SettingsFile, OutOfRangeIndexesAreWrittenAsTheirFallbacks) {
    settings_values v;
    // One index lies just past the top (8 is still chimera) and the other below zero, so both
    // sides of the range check are covered. The searched strings include the blank and the line
    // end, so a longer name with the same beginning would not match.
    v.def_cip = 9;
    v.def_hash = -7;
    const std::string text = settings_file_text(v);
    EXPECT_NE(text.find(" def_cip: F_cnt_lc \n"), std::string::npos);
    EXPECT_NE(text.find(" def_hash: Zozud_b \n"), std::string::npos);
}

TEST_F(SettingsFile, RoundTripsKeepEveryValue) {
    // Cipher, hash and thread numbers differ within a row, so a reader that mixed up two records
    // would be noticed.
    const struct {
        const char* what;
        wxString docpath;
        wxString pubkey;
        int cip;
        int hash;
        int mc;
    } cases[] = {
        {"plain words", "/srv/docs", "key_1", 0, 5, 0},
        {"empty texts", "", "", 4, 3, 5},
        {"a folder with blanks", "/home/u/My Documents", "id", 1, 2, 7},
        {"non-ASCII text", wxString::FromUTF8("/home/j\xc3\xbcrgen/\xe6\x96\x87\xe6\x9b\xb8"), "k\xc3\xa9", 7, 4, 3},
    };
    for (const auto& c : cases) {
        settings_values v;
        v.docpath = c.docpath;
        // With an empty docpath this becomes "/x", so the "empty texts" row tests emptiness for
        // docpath and the two keys but not for cryptpath.
        v.cryptpath = c.docpath + "/x";
        v.pubkey = c.pubkey;
        v.privkey = c.pubkey;
        v.def_cip = c.cip;
        v.def_hash = c.hash;
        v.use_MC = c.mc;
        // A new capture for each row keeps the messages of one case from being counted against the
        // next.
        qvtest::CapturedOutput out;
        const settings_values back = parsed(settings_file_text(v));
        EXPECT_EQ(back.docpath, v.docpath) << c.what;
        EXPECT_EQ(back.cryptpath, v.cryptpath) << c.what;
        EXPECT_EQ(back.pubkey, v.pubkey) << c.what;
        EXPECT_EQ(back.privkey, v.privkey) << c.what;
        EXPECT_EQ(back.def_cip, c.cip) << c.what;
        EXPECT_EQ(back.def_hash, c.hash) << c.what;
        EXPECT_EQ(back.use_MC, c.mc) << c.what;
        // An empty docpath is "docpath still empty"; nothing else is said.
        if (!c.docpath.empty()) {
            EXPECT_TRUE(out.empty()) << c.what << ": " << out.text();
        }
    }
}

TEST_F(SettingsFile, NonAsciiIsUtf8OnDisk) {
    settings_values v;
    v.docpath = wxString::FromUTF8("/d\xc3\xa9j\xc3\xa0");
    // The writer's result is a byte string, so this search compares the UTF-8 bytes themselves,
    // with no conversion that could hide a wrong encoding.
    EXPECT_NE(settings_file_text(v).find(" docpath: /d\xc3\xa9j\xc3\xa0 \n"), std::string::npos);
}

TEST_F(SettingsFile, ReaderForgivesWhatEditorsAndOtherSystemsDo) {
    // A row pairs raw file text with the values expected from it. The loop compares docpath,
    // privkey, cipher, hash and use_MC; cryptpath and pubkey appear in some texts but are not
    // compared.
    const struct {
        const char* what;
        std::string text;
        wxString docpath;
        wxString privkey;
        int cip;
        int hash;
        // The value expected after clamping to 0 through 10: 25 becomes 10, -3 becomes 0, and 0x8
        // is read as 8.
        int mc;
    } cases[] = {
        {"CR LF line ends",
         " docpath: /a \r\n\r\n cryptpath: /b \r\n\r\n pubkey: k \r\n\r\n privkey: p \r\n\r\n def_cip: aes \r\n\r\n"
         " def_hash: JH \r\n\r\n use_MC: 3 \r\n",
         "/a", "p", 0, 1, 3},
        {"CR line ends alone",
         " docpath: /a \r\r cryptpath: /b \r\r pubkey: k \r\r privkey: p \r\r def_cip: aes \r\r"
         " def_hash: JH \r\r use_MC: 3 \r",
         "/a", "p", 0, 1, 3},
        {"line ends of all three kinds", " docpath: /a \r privkey: p \r\n def_cip: aes \n def_hash: JH \r\r\n use_MC: 7",
         "/a", "p", 0, 1, 7},
        {"extra blanks and tabs",
         "docpath:\t/a   \n   cryptpath:    /b\n pubkey:k\n\n\n\n privkey:   p\t\n def_cip:  threefish \n"
         " def_hash:skein\n use_MC:    4   \n",
         "/a", "p", 1, 2, 4},
        {"records in another order",
         " use_MC: 1 \n def_hash: Zozud_d \n def_cip: Zozud_lc \n privkey: p \n pubkey: k \n cryptpath: /b \n"
         " docpath: /a \n",
         "/a", "p", 7, 5, 1},
        {"no line end at the end", " docpath: /a \n privkey: p \n def_cip: aes \n def_hash: JH \n use_MC: 6", "/a",
         "p", 0, 1, 6},
        {"use_MC in hexadecimal, as %i reads it", " docpath: /a \n privkey: p \n def_cip: aes \n def_hash: JH \n"
         " use_MC: 0x8 \n", "/a", "p", 0, 1, 8},
        {"use_MC above the range", " docpath: /a \n privkey: p \n def_cip: aes \n def_hash: JH \n use_MC: 25 \n",
         "/a", "p", 0, 1, 10},
        {"use_MC below the range", " docpath: /a \n privkey: p \n def_cip: aes \n def_hash: JH \n use_MC: -3 \n",
         "/a", "p", 0, 1, 0},
    };
    for (const auto& c : cases) {
        const settings_values v = parsed(c.text);
        EXPECT_EQ(v.docpath, c.docpath) << c.what;
        EXPECT_EQ(v.privkey, c.privkey) << c.what;
        EXPECT_EQ(v.def_cip, c.cip) << c.what;
        EXPECT_EQ(v.def_hash, c.hash) << c.what;
        EXPECT_EQ(v.use_MC, c.mc) << c.what;
    }
}

TEST_F(SettingsFile, MissingRecordsKeepTheirValuesAndAreTold) {
    settings_values v;
    v.cryptpath = "/kept";
    v.pubkey = "kept_key";
    // The starting values are picked to tell the outcomes apart: cipher 2 is not the fallback 4,
    // and 9 threads is neither the default 5 nor the 2 used when the record cannot be read.
    v.def_cip = 2;
    v.use_MC = 9;
    qvtest::CapturedOutput out;
    parse_settings_text(" docpath: /a \n def_hash: JH \n", v);
    EXPECT_EQ(v.docpath, "/a");
    EXPECT_EQ(v.cryptpath, "/kept");
    EXPECT_EQ(v.pubkey, "kept_key");
    EXPECT_EQ(v.def_cip, 2);
    EXPECT_EQ(v.def_hash, 1);
    // The thread setting is the exception to keeping values: without its record the earlier 9 is
    // replaced by 2.
    EXPECT_EQ(v.use_MC, 2) << "an unreadable thread setting falls back to 2";
    EXPECT_TRUE(out.has("cryptpath still empty!"));
    EXPECT_TRUE(out.has("default public key still empty!"));
    EXPECT_TRUE(out.has("default private key still empty!"));
    EXPECT_TRUE(out.has("default cipher still undetermined!"));
    EXPECT_TRUE(out.has("Could not read in \nmultithreading prefs\nwill use 2. "));
    // The docpath record was there and readable, so its message must stay away while the messages
    // for the missing records appear.
    EXPECT_FALSE(out.has("Could not read docpath parameter!"));
}

TEST_F(SettingsFile, SpecialValuesOfTheRecords) {
    const struct {
        const char* what;
        std::string text;
        const char* told;
        wxString docpath;
        int cip;
        int hash;
    } cases[] = {
        {"the word empty", " docpath: empty \n def_cip: aes \n def_hash: JH \n", "docpath still empty", "", 0, 1},
        {"a docpath record without a value", " docpath: \n\n cryptpath: /b \n def_cip: aes \n def_hash: JH \n",
         "docpath info missing", "", 0, 1},
        {"no docpath record", " def_cip: aes \n def_hash: JH \n", "Could not read docpath parameter!", "/old", 0, 1},
        {"an unknown cipher", " docpath: /a \n def_cip: F_cnt_1c \n def_hash: JH \n",
         "Warning, could not assign default cipher.", "/a", 4, 1},
        {"an unknown hash", " docpath: /a \n def_cip: aes \n def_hash: sha2 \n",
         "Warning, could not assign default hash.", "/a", 0, 1},
        {"flightx is not the file's token", " docpath: /a \n def_cip: flightx \n def_hash: Zozud_c \n",
         "Warning, could not assign default cipher.", "/a", 4, 4},
    };
    for (const auto& c : cases) {
        settings_values v;
        // A non-empty start value separates clearing from keeping: the word "empty" and a record
        // without a value both turn "/old" into an empty text, while a missing record leaves
        // "/old" in place.
        v.docpath = "/old";
        qvtest::CapturedOutput out;
        parse_settings_text(c.text, v);
        EXPECT_TRUE(out.has(c.told)) << c.what << ": " << out.text();
        EXPECT_EQ(v.docpath, c.docpath) << c.what;
        // Cipher names must match exactly. F_cnt_1c with the digit one is not F_cnt_lc with the
        // letter l, so it draws the warning and gives index 4, as flightx does.
        EXPECT_EQ(v.def_cip, c.cip) << c.what;
        EXPECT_EQ(v.def_hash, c.hash) << c.what;
    }
    // The cryptpath record after a docpath record without a value is read.
    EXPECT_EQ(parsed(" docpath: \n\n cryptpath: /b \n").cryptpath, "/b");
}

// A NUL in a record makes it unreadable: the setting keeps its value and
// the user is told, as for a missing record.
TEST_F(SettingsFile, RecordsWithANulAreRefused) {
    settings_values v;
    v.docpath = "/old";
    v.cryptpath = "/kept";
    qvtest::CapturedOutput out;
    const char text[] = " docpath: /a\0/etc \n\n cryptpath: /b\0 \n\n def_cip: aes \n def_hash: JH \n";
    // The length is passed explicitly because building the string from the bare pointer would stop
    // at the first NUL. sizeof counts the embedded NULs and also the closing one, which the minus
    // 1 drops.
    parse_settings_text(std::string(text, sizeof text - 1), v);
    // Cutting the record at the NUL would have given "/a", so the old value shows that the whole
    // record was refused.
    EXPECT_EQ(v.docpath, "/old");
    EXPECT_EQ(v.cryptpath, "/kept");
    // Reading goes on after a refused record: the aes line that follows the two bad ones still
    // takes effect.
    EXPECT_EQ(v.def_cip, 0);
    EXPECT_TRUE(out.has("Could not read docpath parameter!"));
    EXPECT_TRUE(out.has("cryptpath still empty!"));
}

// Whatever index is out of range, writing puts it to its fallback in the
// file and in the program's settings alike.
TEST_F(SettingsFile, WritingClampsOutOfRangeIndexesInMemoryToo) {
    using qv::settings_hash_count;
    using qv_cipher::settings_cipher_count;
    const std::string dir = qvtest::fresh_dir("settings");
    const wxString path = wxString::FromUTF8((dir + "/settings.txt").c_str());
    // The values cover both sides of the range; settings_hash_count is the first index past the
    // last valid hash.
    for (const int bad : {-7, -1, settings_hash_count, 99}) {
        def_hash = bad;
        // The cipher list has its own length, so the hash count could be a valid cipher index. The
        // boundary pass therefore uses the cipher's own count.
        def_cip = bad == settings_hash_count ? settings_cipher_count : bad;
        ASSERT_TRUE(write_settings_file(path));
        EXPECT_EQ(def_hash, fallback_hash_index) << bad;
        EXPECT_EQ(def_cip, fallback_cipher_index) << bad;
        // The file is read back as well, so a writer that corrected the globals but put a
        // different name on disk would fail.
        const settings_values back = parsed(qvtest::read_file(dir + "/settings.txt"));
        EXPECT_EQ(back.def_hash, def_hash) << bad;
        EXPECT_EQ(back.def_cip, def_cip) << bad;
    }
    // The last valid index guards the other side of the boundary: a range check that is off by one
    // would turn it into the fallback.
    def_hash = settings_hash_count - 1;
    ASSERT_TRUE(write_settings_file(path));
    EXPECT_EQ(def_hash, settings_hash_count - 1) << "an index in range stays";
}

TEST_F(SettingsFile, WrittenFileHasTheDefaultBytesAndIsPrivate) {
    const std::string dir = qvtest::fresh_dir("settings");
    const wxString path = wxString::FromUTF8((dir + "/settings.txt").c_str());
    // The writer takes its values from the globals, which SetUp has just set to fresh ones; that
    // is why the default bytes are expected.
    ASSERT_TRUE(write_settings_file(path));
    EXPECT_EQ(qvtest::read_file(dir + "/settings.txt"), default_bytes);
    EXPECT_EQ(def_cip, 4) << "the writer puts an unchosen cipher to its fallback";
    EXPECT_EQ(def_hash, 3);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/settings.txt").c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds. 0600
    // means read and write for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFile, FileRoundTripThroughTheGlobals) {
    const std::string dir = qvtest::fresh_dir("settings");
    const wxString path = wxString::FromUTF8((dir + "/settings.txt").c_str());
    docpath = wxString::FromUTF8("/home/\xc3\xa5sa/my docs");
    privkey = "p_9";
    def_cip = 6;
    def_hash = 2;
    use_MC = 0;
    ASSERT_TRUE(write_settings_file(path));
    // The globals still hold the values just written. Without this reset the checks below would
    // pass even if the reader did nothing.
    apply_settings(settings_values{});
    qvtest::CapturedOutput out;
    ASSERT_TRUE(read_settings_file(path));
    EXPECT_EQ(docpath, wxString::FromUTF8("/home/\xc3\xa5sa/my docs"));
    // This text was left fresh, so it went to the file as the word "empty" and has to come back as
    // an empty string, not as that word.
    EXPECT_EQ(cryptpath, "");
    EXPECT_EQ(privkey, "p_9");
    EXPECT_EQ(def_cip, 6);
    EXPECT_EQ(def_hash, 2);
    EXPECT_EQ(use_MC, 0);
}

TEST_F(SettingsFile, MissingOrUnreadableFilesAreToldNotFatal) {
    const std::string dir = qvtest::fresh_dir("settings");
    // A marker value that must survive each failed read below.
    docpath = "/kept";
    {
        qvtest::CapturedOutput out;
        EXPECT_FALSE(read_settings_file(wxString::FromUTF8((dir + "/absent.txt").c_str())));
        EXPECT_TRUE(out.has("Could not open the settings file"));
    }
    {
        // A folder where the file should be.
        qvtest::CapturedOutput out;
        EXPECT_FALSE(read_settings_file(wxString::FromUTF8(dir.c_str())));
        // Opening a folder for reading can succeed and fail only at the first read, so the check
        // asks just for the words common to either message.
        EXPECT_TRUE(out.has("settings file")) << out.text();
    }
    {
        // A file that is there but may not be read, found by the start-up:
        // told, the values kept. Root reads everything, so the reading runs
        // in a child that is an ordinary user.
        const std::string locked = dir + "/settings.txt";
        qvtest::write_file(locked, " docpath: /other \n");
        chmod(locked.c_str(), 0);
        // The folders on the way may be passed, so that the file is seen.
        chmod(qvtest::temp_root().c_str(), 0711);
        chmod(dir.c_str(), 0711);
        // fork copies text still waiting in the stdout buffer; flushing first keeps it from being
        // printed by both processes.
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to be changed first, because a process that has given up root may no
            // longer change it. Exit code 9 cannot be mistaken for a result, since the two bits
            // below add up to 3 at most.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
            const wxString saved = secrets_directory;
            // read_settings takes no path and finds settings.txt through this global, so it must
            // point at the folder with the locked file.
            secrets_directory = wxString::FromUTF8(dir.c_str());
            qvtest::CapturedOutput out;
            read_settings();
            secrets_directory = saved;
            int rc = 0;
            if (!out.has("Could not open the settings file")) rc |= 1;
            if (docpath != "/kept") rc |= 2;
            // Test failures recorded in the child would not reach the parent, so the result
            // travels in the exit code: 1, 2, or 3 for both. _exit ends the child without running
            // the exit handlers it inherited from the test program.
            _exit(rc);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the start-up's reading ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not told, 2: a value changed, 9: no ordinary user";
        chmod(locked.c_str(), 0600);
        chmod(dir.c_str(), 0700);
        chmod(qvtest::temp_root().c_str(), 0700);
    }
    // The child worked on its own copy of the globals, so this covers the two reads made directly
    // in this process.
    EXPECT_EQ(docpath, "/kept");
    {
        // A folder that cannot take the file.
        qvtest::CapturedOutput out;
        // The folders "no" and "such" do not exist, and the writer is expected to fail here
        // instead of making them.
        EXPECT_FALSE(write_settings_file(wxString::FromUTF8((dir + "/no/such/settings.txt").c_str())));
        EXPECT_TRUE(out.has("Could not write the settings file"));
    }
}

TEST_F(SettingsFile, StartUpReadsOnlyAnExistingFileSilentlyAndSettlesTheDefaults) {
    const wxString saved = secrets_directory;
    secrets_directory = wxString::FromUTF8(qvtest::fresh_dir("secrets").c_str());
    docpath = "/kept";
    {
        qvtest::CapturedOutput out;
        // Unlike read_settings_file, which reports a file that is absent, the start-up's reading
        // stays silent about it.
        read_settings();
        EXPECT_TRUE(out.empty()) << out.text();
        EXPECT_EQ(docpath, "/kept");
        // No file yet (a first run): the session takes the defaults its
        // logout will write, not "none chosen".
        EXPECT_EQ(def_cip, fallback_cipher_index);
        EXPECT_EQ(def_hash, fallback_hash_index);
        EXPECT_EQ(use_MC, 5);
    }
    // A file without the default cipher's and hash's records: the same.
    def_cip = -1;
    // The first part has already settled both indexes on their fallbacks. Without going back to
    // -1, the checks below would pass even if the second reading settled nothing.
    def_hash = -1;
    qvtest::write_file(std::string(settings_file_path().utf8_str()), " docpath: /d \n\n use_MC: 5 \n");
    read_settings();
    EXPECT_EQ(docpath, "/d");
    EXPECT_EQ(def_cip, fallback_cipher_index);
    EXPECT_EQ(def_hash, fallback_hash_index);
    qvtest::write_file(std::string(settings_file_path().utf8_str()), default_bytes);
    read_settings();
    // The default bytes carry the word "empty" for docpath, which clears the "/d" read before; a
    // missing record would have kept it.
    EXPECT_EQ(docpath, "");
    EXPECT_EQ(def_cip, 4);
    secrets_directory = saved;
}

}  // namespace
