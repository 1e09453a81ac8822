// The ".ecsg" signature file: its exact bytes, what its reader accepts and
// refuses, and that a failed write leaves no part of a signature behind.
#include "ops_test_util.h"
#include "signature_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

longnumber from_hex(const std::string& hex) {
    longnumber n;
    if (!hex.empty()) {
        EXPECT_TRUE(n.from_hex(wxString(hex)));
    }
    n.setsize(1);
    return n;
}

std::string hex_of(const longnumber& n) {
    longnumber c(n);
    wxString t;
    EXPECT_TRUE(c.to_hex(t, 0));
    return t.ToStdString();
}

std::string folder() { return qvtest::fresh_dir("ecsg"); }

// The example of two-byte values: 43 bytes, the leading zero of 034d kept.
TEST(SignatureFile, GoldenBytes) {
    const std::string doc = folder() + "/report.pdf";
    ASSERT_EQ(write_signature_file(doc, "p256r1", from_hex("1a2b"), from_hex("034d"), "JH"),
              signature_write_result::written);
    const std::string bytes = qvtest::read_file(doc + ".ecsg");
    EXPECT_EQ(bytes, std::string("Domnam: p256r1\n r: 1a2b\n s: 034d \nHash: JH "));
    EXPECT_EQ(bytes.size(), 43u);
    struct stat st {};
    ASSERT_EQ(stat((doc + ".ecsg").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);   // public, like the document beside it
}

TEST(SignatureFile, NamesAndRewriting) {
    EXPECT_EQ(signature_path_for("/a/b.txt.ecsg"), "/a/b.txt.ecsg.ecsg");
    const std::string dir = folder();
    const std::string doc = dir + "/d";
    longnumber zero;
    ASSERT_EQ(write_signature_file(doc, "p256r1", from_hex("aabbccddeeff0011"), from_hex("0102030405060708"), "sha2"),
              signature_write_result::written);
    // A shorter signature replaces the whole file.
    ASSERT_EQ(write_signature_file(doc, "p", from_hex("05"), zero, "JH"), signature_write_result::written);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), "Domnam: p\n r: 05\n s: 0 \nHash: JH ");
    // No temporary file stays beside it.
    EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"d.ecsg"}));
    // Keeping the earlier signature when asked to.
    ASSERT_EQ(write_signature_file(doc, "q", from_hex("06"), zero, "JH", qv::ExistingFile::keep_as_old),
              signature_write_result::written);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg_old"), "Domnam: p\n r: 05\n s: 0 \nHash: JH ");
}

// A folder at the signature's name: the write fails and the folder stays
// as it was, not moved aside to an "_old" name.
TEST(SignatureFile, AFolderAtTheSignaturesNameIsNeverMoved) {
    const std::string dir = folder();
    const std::string doc = dir + "/d";
    ASSERT_EQ(::mkdir((doc + ".ecsg").c_str(), 0700), 0);
    qvtest::write_file(doc + ".ecsg/inside", "the user's");
    longnumber zero;
    EXPECT_EQ(write_signature_file(doc, "q", from_hex("06"), zero, "JH", qv::ExistingFile::keep_as_old),
              signature_write_result::write_failed);
    EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"d.ecsg"}));
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg/inside"), "the user's");
}

// What the verifier could not read back is refused, and nothing is written.
TEST(SignatureFile, RefusesWhatNoReaderCouldTakeBack) {
    const std::string dir = folder();
    const std::string doc = dir + "/d";
    const longnumber small = from_hex("1234");
    const longnumber at_width = from_hex(std::string(800, 'a'));
    const longnumber over_width = from_hex(std::string(802, 'b'));
    struct Case {
        std::string domain;
        const longnumber* r;
        const longnumber* s;
        std::string hash;
        bool written;
    } cases[] = {
        {std::string(50, 'd'), &at_width, &at_width, std::string(50, 'h'), true},
        {std::string(51, 'd'), &small, &small, "JH", false},
        {"", &small, &small, "JH", false},
        {"two words", &small, &small, "JH", false},
        {"tab\tname", &small, &small, "JH", false},
        {"p256r1", &over_width, &small, "JH", false},
        {"p256r1", &small, &over_width, "JH", false},
        {"p256r1", &small, &small, std::string(51, 'h'), false},
        {"p256r1", &small, &small, "", false},
        // '!' is the first character past the blank: a name may hold it.
        {"bang!name", &at_width, &small, "JH!", true},
        {"!", &at_width, &small, "JH", true},
        // Control characters are refused, the last below the blank and DEL too.
        {std::string("ctl\x01name"), &small, &small, "JH", false},
        {std::string("unit\x1fsep"), &small, &small, "JH", false},
        {"p256r1", &small, &small, std::string("del\x7f"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain + " / " + c.hash);
        const signature_write_result got = write_signature_file(doc, c.domain, *c.r, *c.s, c.hash);
        EXPECT_EQ(got, c.written ? signature_write_result::written : signature_write_result::unreadable_fields);
        EXPECT_EQ(qv::file_exists(doc + ".ecsg"), c.written);
        if (c.written) {
            signature_fields f;
            ASSERT_EQ(read_signature_file(doc + ".ecsg", f), signature_read_result::read);
            EXPECT_EQ(f.domain_name, c.domain);
            EXPECT_EQ(hex_of(f.r), std::string(800, 'a'));
            EXPECT_EQ(f.hash_name, c.hash);
            ::unlink((doc + ".ecsg").c_str());
        }
    }
}

// The reader's tolerance and its limits, field by field.
TEST(SignatureFile, ReaderTable) {
    const std::string dir = folder();
    const std::string d51(51, 'x');
    struct Case {
        std::string text;
        signature_read_result result;
        std::string domain, r, s, hash;   // "-" for "not read"
    } cases[] = {
        {"Domnam: p256r1\n r: 1a2b\n s: 034d \nHash: JH ", signature_read_result::read, "p256r1", "1a2b", "034d", "JH"},
        {"Domnam: p256r1\r\n r: 1a2b\r\n s: 034d \r\nHash: JH \r\n", signature_read_result::read, "p256r1", "1a2b",
         "034d", "JH"},
        {"Domnam:p256r1 r:1a2b\n\n\n s:   034d Hash:\tsha4", signature_read_result::read, "p256r1", "1a2b", "034d",
         "sha4"},
        {"Domnam: p256r1\n r: 1a2b\n s: 034d \n", signature_read_result::read, "p256r1", "1a2b", "034d", "-"},
        {"Domnam: p256r1\n r: 1a2b\n s: 034d \nHash: " + std::string(60, 'h'), signature_read_result::read, "p256r1",
         "1a2b", "034d", std::string(50, 'h')},
        {"", signature_read_result::domain_unreadable, "-", "-", "-", "-"},
        {" Domnam: p256r1\n r: 1a2b\n s: 034d \nHash: JH ", signature_read_result::domain_unreadable, "-", "-", "-",
         "-"},
        {"domnam: p256r1\n r: 1a2b\n s: 034d \nHash: JH ", signature_read_result::domain_unreadable, "-", "-", "-",
         "-"},
        {"Domnam: " + d51 + "\n r: 1a2b\n s: 034d \nHash: JH ", signature_read_result::r_unreadable,
         std::string(50, 'x'), "-", "-", "-"},
        {"Domnam: p256r1\n s: 034d\n r: 1a2b \nHash: JH ", signature_read_result::r_unreadable, "p256r1", "-", "-",
         "-"},
        {"Domnam: p256r1\n r: " + std::string(801, 'c') + "\n s: 034d \nHash: JH ", signature_read_result::s_unreadable,
         "p256r1", std::string(800, 'c'), "-", "-"},
        {"Domnam: p256r1\n r: 1a2b\n", signature_read_result::s_unreadable, "p256r1", "1a2b", "-", "-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir + "/case" + std::to_string(n++) + ".ecsg";
        qvtest::write_file(path, c.text);
        signature_fields f;
        EXPECT_EQ(read_signature_file(path, f), c.result);
        if (c.domain != "-") {
            EXPECT_EQ(f.domain_name, c.domain);
        }
        if (c.r != "-") {
            EXPECT_EQ(hex_of(f.r), c.r);
        }
        if (c.s != "-") {
            EXPECT_EQ(hex_of(f.s), c.s);
        }
        EXPECT_EQ(f.hash_read, c.hash != "-");
        if (c.hash != "-") {
            EXPECT_EQ(f.hash_name, c.hash);
        }
    }
    signature_fields f;
    EXPECT_EQ(read_signature_file(dir + "/absent.ecsg", f), signature_read_result::cannot_open);
}

// A time stamp opens with the same four lines and goes on with its own text;
// its checker reads them with wider domain and narrower number fields.
TEST(SignatureFile, TimeStampWidths) {
    const std::string path = folder() + "/t.ects";
    const std::string d80(80, 'z');
    qvtest::write_file(path, "Domnam: " + d80 + "\n r: 1a2b\n s: 034d \nHash: JH \n further text");
    signature_fields f;
    EXPECT_EQ(read_signature_file(path, f, time_stamp_widths), signature_read_result::read);
    EXPECT_EQ(f.domain_name, d80);
    EXPECT_EQ(read_signature_file(path, f), signature_read_result::r_unreadable);
}

// A signature file that cannot be written leaves nothing behind: not when a
// folder stands in its place, not when the disk takes no more bytes.
TEST(SignatureFile, FailedWriteLeavesNoPart) {
    const std::string dir = folder();
    const std::string doc = dir + "/blocked";
    ASSERT_EQ(mkdir((doc + ".ecsg").c_str(), 0700), 0);
    EXPECT_EQ(write_signature_file(doc, "p256r1", from_hex("1a2b"), from_hex("034d"), "JH"),
              signature_write_result::write_failed);
    EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"blocked.ecsg"}));
    EXPECT_EQ(opstest::list_dir(doc + ".ecsg"), std::set<std::string>{});

    // The size limit is set in a child, so the test process keeps its own.
    const std::string full = dir + "/full";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{10, 10};
        setrlimit(RLIMIT_FSIZE, &lim);
        const signature_write_result got =
            write_signature_file(full, "p256r1", from_hex("1a2b"), from_hex("034d"), "JH");
        _exit(got == signature_write_result::write_failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"blocked.ecsg"}));
}

}  // namespace
