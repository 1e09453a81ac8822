// The process runner, driven with small stand-in programs: how lines are
// collected and judged, how input reaches the child, that a passphrase never
// stands on the command line, and that a child that hangs is ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <cstring>
#include <cwchar>
#include <fstream>

#include <wx/strconv.h>

#include "gpg_home.h"
#include "gpg_locate.h"
#include "gpg_runner.h"
#include "file_names.h"
#include "files.h"
#include "messages.h"
#include "test_env.h"

namespace {

// Fixture for the runner tests. The prefix and the chosen path are globals which the runner reads
// on each run, so each test starts with GnuPG switched on and no program chosen, and leaves it
// switched off for the tests after it.
class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        gpg_prefix = "gpg ";
        gpg_chosen_path.clear();
    }
    void TearDown() override {
        gpg_prefix = "none ";
        gpg_chosen_path.clear();
    }
    // Makes the stand-in the program every command runs.
    void use_stub(const std::string& script) {
        gpg_chosen_path = wxString::FromUTF8(gpgtest::stub_program("gpg", script).c_str());
    }
};

// One script and the exact lines expected from each stream, in order; an empty list means that the
// stream must yield no line at all.
struct LinesCase {
    const char* script;
    std::vector<const char*> out, err;
};

TEST_F(RunnerTest, LinesOfBothStreamsAreCollectedWithoutEmptyLines) {
    // A carriage return ends a line just as a newline does, and empty lines are dropped. So
    // "a\n\n\r\nb\r\n" gives a and b, "x\ry\n" gives x and y, and a last line without an end still
    // counts. The doubled backslashes leave the escapes for the child's printf to expand.
    const LinesCase cases[] = {
        {"echo only-err >&2", {}, {"only-err"}},
        {"printf 'a\\n\\n\\r\\nb\\r\\n'", {"a", "b"}, {}},
        {"printf 'x\\ry\\n' >&2; echo out", {"out"}, {"x", "y"}},
        {"true", {}, {}},
        {"printf 'last line without end'", {"last line without end"}, {}},
    };
    for (const LinesCase& c : cases) {
        use_stub(c.script);
        wxArrayString out, err;
        EXPECT_TRUE(run_gpg(GpgCommand(), wxArrayString(), out, err).ok()) << c.script;
        // The sizes are asserted, not merely expected, because the loop below indexes the expected
        // list by the position in the collected one.
        ASSERT_EQ(out.size(), c.out.size()) << c.script;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.out[i]) << c.script;
        ASSERT_EQ(err.size(), c.err.size()) << c.script;
        for (std::size_t i = 0; i < err.size(); ++i) EXPECT_EQ(err[i], c.err[i]) << c.script;
    }
}

TEST_F(RunnerTest, InputLinesReachTheChildUnchanged) {
    use_stub("cat");
    wxArrayString input, out, err;
    // The entries are written one after the other with nothing put between them: "first " and
    // "second\n" make one line, so three entries come back from cat as two lines.
    input.Add("first ");
    input.Add("second\n");
    input.Add(wxString::FromUTF8("dritte Zeile \xc3\xa4\n"));
    ASSERT_TRUE(run_gpg(GpgCommand(), input, out, err).ok());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "first second");
    EXPECT_EQ(out[1], wxString::FromUTF8("dritte Zeile \xc3\xa4"));
}

TEST_F(RunnerTest, ProgramThatCannotStartIsNotStartedAndKeepsErrorLines) {
    gpg_chosen_path = "/nonexistent/gpg";
    // Copied into a string, since the pointer from getenv may no longer hold once setenv has
    // replaced the value. PATH then names a directory without a gpg, so a search there cannot find
    // an installed one in place of the missing program.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", qvtest::fresh_dir("emptybin").c_str(), 1);
    wxArrayString out, err;
    // Both lists hold a line beforehand to show how they differ: a run that fails to start empties
    // the output list but leaves earlier error lines in place.
    out.Add("old");
    err.Add("kept");
    const GpgRun run = run_gpg(GpgCommand(), wxArrayString(), out, err);
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.ok());
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0], "kept");

    gpg_prefix = "none";  // GnuPG switched off: nothing runs
    EXPECT_FALSE(run_gpg(GpgCommand(), wxArrayString(), out, err).started);
}

TEST_F(RunnerTest, HostileArgumentsStaySingleWords) {
    use_stub("for a in \"$@\"; do echo \"[$a]\"; done");
    const wxString hostile[] = {"-o x", "a b; touch pwned", "$(touch pwned)", "`touch pwned`",
                                "'q\"", "--batch"};
    GpgCommand cmd;
    for (const wxString& h : hostile) cmd.add(h);
    wxArrayString out, err;
    ASSERT_TRUE(run_gpg(cmd, wxArrayString(), out, err).ok());
    ASSERT_EQ(out.size(), std::size(hostile));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "[" + hostile[i] + "]");
    // A relative name: had one of the touch commands been run in this working directory, the file
    // would be here. A file of that name left from elsewhere would fail the test too.
    EXPECT_FALSE(qv::file_exists("pwned"));
}

TEST_F(RunnerTest, PassphraseArrivesOnItsOwnPipeNotOnTheCommandLine) {
    // The first line shows the whole command line and the second what is read from descriptor 3.
    // Comparing the first in full proves both that the passphrase is absent from it and that the
    // loopback options come before the caller's own arguments.
    use_stub("echo \"args: $*\"; read p <&3; echo \"fd3: $p\"");
    GpgCommand cmd;
    cmd.args = {"--detach-sign"};
    wxArrayString out, err;
    GpgRun run = run_gpg_with_passphrase(cmd, wxArrayString(), out, err, "key",
                                         gpgtest::answer_with("s3cret word"));
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "args: --pinentry-mode loopback --passphrase-fd 3 --detach-sign");
    EXPECT_EQ(out[1], "fd3: s3cret word");
}

TEST_F(RunnerTest, CancelledPassphraseRequestStartsNothing) {
    const std::string marker = qvtest::fresh_dir("ran") + "/marker";
    use_stub("touch '" + marker + "'");
    wxArrayString out, err;
    GpgRun run = run_gpg_with_passphrase(GpgCommand(), wxArrayString(), out, err, "",
                                         [](const wxString&, qv::secure_string&) { return false; });
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(qv::file_exists(marker));
}

TEST_F(RunnerTest, ExitCodeIsReported) {
    use_stub("echo out; exit 3");
    wxArrayString out, err;
    // A program that ran and failed differs from one that never ran: started is true and the exit
    // code is kept, yet ok() is false for a code other than 0.
    GpgRun run = run_gpg(GpgCommand(), wxArrayString(), out, err);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_FALSE(run.ok());
}

TEST_F(RunnerTest, LargeOutputOnBothStreamsAndLargeInputDoNotDeadlock) {
    // Far more than a pipe holds, on both streams, while input is still
    // being written.
    use_stub("head -c 3000000 /dev/zero | tr '\\0' 'e' | fold -w 1000 >&2 & "
             "cat; wait");
    wxArrayString input, out, err;
    // 2000 lines of 999 characters and a newline make 2,000,000 bytes of input, which cat sends
    // back as 2000 lines. Meanwhile the background pipeline folds 3,000,000 bytes into 3000 lines
    // of errors. A runner that finished writing before it read would block for good.
    for (int i = 0; i < 2000; ++i) input.Add(wxString('i', 999) + "\n");
    GpgCommand cmd;
    // Turns a deadlock into a failed test instead of one that never ends.
    cmd.timeout_seconds = 60;
    GpgRun run = run_gpg(cmd, input, out, err);
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(out.size(), 2000u);
    EXPECT_EQ(err.size(), 3000u);
}

TEST_F(RunnerTest, HangingProgramIsKilledWithWhatItStarted) {
    // The stand-in leaves a child that holds the output pipe open.
    const std::string pidfile = qvtest::fresh_dir("hang") + "/pid";
    // The shell waits on its background sleep, so neither ends by itself within the time-out. The
    // process id of the sleep goes to a file because the test has no other way to learn it.
    use_stub("echo started; sleep 300 & echo $! > '" + pidfile + "'; wait");
    GpgCommand cmd;
    cmd.timeout_seconds = 1;
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(run.ok());
    // Output that arrived before the time-out is kept.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "started");
    const pid_t sleeper = std::atoi(qvtest::read_file(pidfile).c_str());
    // An empty or unreadable file gives 0, and kill(0, 0) addresses the caller's own process group
    // and succeeds, so the loop below could never see the process as gone.
    ASSERT_GT(sleeper, 0);
    // Killed and reaped by its parent's end, or at least no longer running.
    bool gone = false;
    // Death and reaping take a moment after the kill, so this polls up to 200 times, 10 ms apart:
    // about two seconds.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string line;
        std::getline(stat, line);
        // Signal 0 sends nothing and only asks whether the process exists. A zombie still answers,
        // so the state letter after the bracketed command name in its stat line is read too; Z
        // counts as gone.
        gone = ::kill(sleeper, 0) != 0 || line.find(") Z") != std::string::npos;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

// Descriptors this process holds without close-on-exec stay out of the
// child; the passphrase pipe is its descriptor 3.
TEST_F(RunnerTest, ChildGetsOnlyItsStandardStreamsAndThePassphrasePipe) {
    const int held = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(held, 0);
    // F_DUPFD takes the lowest free number from 40 up and leaves close-on-exec unset on the copy,
    // so a plain exec would hand it to the child.
    const int leaky = ::fcntl(held, F_DUPFD, 40);     // above what a shell uses
    ::close(held);
    ASSERT_GE(leaky, 40);
    // The shell looks at its own descriptors through /proc/$$/fd. The number of the held one is
    // passed as the first argument, as it is known only at run time.
    use_stub("for n in 0 1 2 3 \"$1\"; do if [ -e /proc/$$/fd/$n ]; then echo \"$n open\"; "
             "else echo \"$n closed\"; fi; done");
    GpgCommand cmd;
    cmd.args = {std::to_string(leaky)};
    wxArrayString out, err;
    ASSERT_TRUE(run_gpg(cmd, wxArrayString(), out, err).ok());
    // The escape character 0 makes wxJoin put the lines together without escaping. Descriptor 3
    // must be closed here, since this run has no passphrase.
    EXPECT_EQ(std::string(wxJoin(out, '|', 0).utf8_str()),
              "0 open|1 open|2 open|3 closed|" + std::to_string(leaky) + " closed");

    // The loopback options stand first; the stand-in's own argument is last.
    use_stub("n=$(eval echo \\${$#}); for d in 3 $n; do if [ -e /proc/$$/fd/$d ]; then echo \"$d open\"; "
             "else echo \"$d closed\"; fi; done");
    // With the four loopback words ahead of it, the number is the fifth argument: $# is 5, and the
    // eval turns ${5} into its value. Now descriptor 3 is open while the held one stays closed.
    const GpgRun run =
        run_gpg_with_passphrase(cmd, wxArrayString(), out, err, "", gpgtest::answer_with("pw"));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(std::string(wxJoin(out, '|', 0).utf8_str()), "3 open|" + std::to_string(leaky) + " closed");
    ::close(leaky);
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    // Going through the directory opens a descriptor of its own, which is counted as well. Each
    // call includes it, so two counts can be compared, but one alone is not exact.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Every way a run can end gives back every descriptor it opened.
TEST_F(RunnerTest, EveryRunClosesAllItsPipes) {
    wxArrayString many;
    // 100 lines of 1001 bytes, about 100 kB, exceed the 64 KiB a Linux pipe holds by default. With
    // the "exit 0" row the child is thus gone while input is still unwritten.
    for (int i = 0; i < 100; ++i) many.Add(wxString('x', 1000) + "\n");
    const struct {
        const char* script;
        const wxArrayString* input;
        bool passphrase;
        int timeout;
    } cases[] = {
        {"echo out; echo err >&2", nullptr, false, 30},
        {"cat >/dev/null; echo read", &many, false, 30},
        {"exit 0", &many, false, 30},            // ends before reading its input
        {"read p <&3; echo $p", nullptr, true, 30},
        {"sleep 30", nullptr, false, 1},          // killed at its time-out
        {"sleep 30 & echo started", nullptr, false, 30},  // a leftover holds no pipe of ours
    };
    const wxArrayString none;
    for (const auto& c : cases) {
        use_stub(c.script);
        GpgCommand cmd;
        cmd.timeout_seconds = c.timeout;
        wxArrayString out, err;
        const std::size_t before = open_descriptors();
        if (c.passphrase)
            (void)run_gpg_with_passphrase(cmd, c.input ? *c.input : none, out, err, "",
                                          gpgtest::answer_with("pw"));
        else
            (void)run_gpg(cmd, c.input ? *c.input : none, out, err);
        EXPECT_EQ(open_descriptors(), before) << c.script;
    }
    // The last case is a run that starts nothing, which must leave the count unchanged as well.
    gpg_chosen_path = "/nonexistent/gpg";
    gpg_prefix = "none";
    wxArrayString out, err;
    const std::size_t before = open_descriptors();
    (void)run_gpg(GpgCommand(), wxArrayString(), out, err);
    EXPECT_EQ(open_descriptors(), before);
}

// A conversion that writes ASCII only: on anything else it fails, or, with
// `question_mark`, it writes a "?" in the character's place, as desktops'
// conversions do on a character their encoding lacks.
class AsciiOnly : public wxMBConv {
public:
    explicit AsciiOnly(bool question_mark = false) : question_mark_(question_mark) {}
    size_t ToWChar(wchar_t* dst, size_t dst_len, const char* src, size_t src_len) const override {
        // wxNO_LEN means that the source ends with a NUL. The added 1 has the terminator converted
        // and counted too, as wxMBConv asks; with an explicit length, only that many characters
        // are handled.
        if (src_len == wxNO_LEN) src_len = std::strlen(src) + 1;
        return copy(dst, dst_len, src, src_len);
    }
    size_t FromWChar(char* dst, size_t dst_len, const wchar_t* src, size_t src_len) const override {
        if (src_len == wxNO_LEN) src_len = std::wcslen(src) + 1;
        return copy(dst, dst_len, src, src_len);
    }
    // The caller owns the copy, which has to carry the flag on or it would fail where this one
    // writes a "?".
    wxMBConv* Clone() const override { return new AsciiOnly(question_mark_); }

private:
    // Serves both directions. A null destination asks only for the length needed, but the
    // characters are checked first, so the sizing call already fails on text that cannot be
    // converted. A buffer that is too short is a failure, not a cut.
    template <class To, class From>
    size_t copy(To* dst, size_t dst_len, const From* src, size_t src_len) const {
        // Where char is signed, byte 0xe9 is negative and becomes a huge unsigned long, so it is
        // still above 0x7f and is caught like a wide character.
        for (size_t i = 0; i < src_len; ++i)
            if (static_cast<unsigned long>(src[i]) > 0x7f && !question_mark_) return wxCONV_FAILED;
        if (dst == nullptr) return src_len;
        if (dst_len < src_len) return wxCONV_FAILED;
        for (size_t i = 0; i < src_len; ++i)
            dst[i] = static_cast<unsigned long>(src[i]) > 0x7f ? To('?') : static_cast<To>(src[i]);
        return src_len;
    }
    bool question_mark_;
};

// File names reach GnuPG as the file system's own bytes, made absolute, so
// that neither a name in another encoding nor a lone "-" changes meaning.
TEST(FileArgument, AbsoluteAndByteForByte) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // In the root directory the separator is already there; adding another would make the expected
    // names start with two slashes.
    const std::string here = std::string(cwd) == "/" ? "/" : std::string(cwd) + "/";
    EXPECT_EQ(gpg_file_argument("-"), here + "-");
    EXPECT_EQ(gpg_file_argument("sub/x.txt"), here + "sub/x.txt");
    EXPECT_EQ(gpg_file_argument("--output"), here + "--output");
    EXPECT_EQ(gpg_file_argument("/abs/x"), "/abs/x");
    // An empty name stays empty instead of turning into the current directory.
    EXPECT_EQ(gpg_file_argument(""), "");
    EXPECT_EQ(gpg_file_argument(wxString::FromUTF8("/t/caf\xc3\xa9")), "/t/caf\xc3\xa9");
}

// Under every file-name conversion: a name the conversion read from the file
// system goes back as those bytes; a name it cannot write (it fails, or puts
// a "?" in the character's place) goes as UTF-8, never empty and never as
// another file's name.
TEST(FileArgument, EveryConversionGivesTheNamesBytes) {
    AsciiOnly ascii_only, question_mark(true);
    // The byte e9 followed by a dot is not valid UTF-8, while the typed name below has the same
    // letter as c3 a9. The first two rows show that the program's conversion keeps the two apart
    // and returns each as its own bytes.
    const char latin1[] = "/t/caf\xe9.txt";
    const wxString typed = wxString::FromUTF8("/t/caf\xc3\xa9.txt");
    const struct {
        const char* what;
        wxMBConv* conversion;
        bool read_through_it;   // the text is what the conversion made of `latin1`
        std::string expected;
    } rows[] = {
        {"the program's, a Latin-1 name", &qv::file_name_conversion(), true, latin1},
        {"the program's, a typed name", &qv::file_name_conversion(), false, "/t/caf\xc3\xa9.txt"},
        {"one that fails on the character", &ascii_only, false, "/t/caf\xc3\xa9.txt"},
        {"one that writes a \"?\" for it", &question_mark, false, "/t/caf\xc3\xa9.txt"},
    };
    wxMBConv* const saved = wxConvFileName;
    for (const auto& r : rows) {
        wxConvFileName = r.conversion;
        // Rows marked as read through the conversion get the text it made of the Latin-1 bytes, as
        // a name from a directory listing would; the others get the typed text.
        const wxString name = r.read_through_it ? wxString(latin1, *wxConvFileName) : typed;
        ASSERT_FALSE(name.empty()) << r.what;
        EXPECT_EQ(gpg_file_argument(name), r.expected) << r.what;
        GpgCommand cmd;
        cmd.add_file(name);
        // Comparing the whole list shows that the file name is added as exactly one argument, with
        // nothing before or after it.
        EXPECT_EQ(cmd.args, std::vector<std::string>{r.expected}) << r.what;
    }
    // Two of the conversions live on this test's stack, so the global pointer must not be left on
    // them.
    wxConvFileName = saved;
}

TEST(LinesContain, EmptyListOrTokenIsFalse) {
    wxArrayString lines;
    EXPECT_FALSE(lines_contain("x", lines));
    lines.Add("abc");
    // A plain substring search finds an empty token in any line, so this result needs a case of
    // its own. The match is otherwise by substring and depends on case.
    EXPECT_FALSE(lines_contain("", lines));
    EXPECT_TRUE(lines_contain("bc", lines));
    EXPECT_FALSE(lines_contain("BC", lines));
}

TEST(DisableGnupg, SwitchesOffAndNamesThePrefixInForce) {
    gpg_prefix = "gpg ";
    gpg_path_tested = gpg_found = gpg2_found = true;
    qv::start_capturing_output();
    disable_gnupg();
    // The text names the prefix as it was before the call, "gpg ", although the prefix itself is
    // "none" afterwards, so the message has to be made before the change.
    const std::string said = qv::captured_output();
    qv::stop_capturing_output();
    EXPECT_NE(said.find("Invoking GnuPG failed\n disabling gpg "), std::string::npos);
    EXPECT_EQ(gpg_prefix, "none");
    EXPECT_FALSE(gpg_path_tested || gpg_found || gpg2_found);
}

}  // namespace

namespace {

// PATH belongs to the whole process, so it is saved as a copy and put back after each test; later
// tests start programs through it.
class FindInPath : public testing::Test {
protected:
    void SetUp() override { saved_ = std::getenv("PATH") ? std::getenv("PATH") : ""; }
    void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
    std::string saved_;
};

TEST_F(FindInPath, FirstDirectoryHoldingTheProgramWins) {
    const std::string a = qvtest::fresh_dir("bin_a"), b = qvtest::fresh_dir("bin_b");
    const std::string in_a = gpgtest::stub_program("tool.bin", "true");
    const std::string dir_a = in_a.substr(0, in_a.rfind('/'));
    const std::string in_b = gpgtest::stub_program("tool.bin", "true");
    const std::string dir_b = in_b.substr(0, in_b.rfind('/'));
    const struct {
        std::string path;
        const char* name;
        const char* ext;
        std::string found;
    } cases[] = {
        {a + "::" + dir_b + ":" + dir_a, "tool", "bin", in_b},
        {dir_a + ":" + dir_b, "tool", "bin", in_a},
        {dir_a, "tool.bin", "", in_a},
        {dir_a, "tool", "", ""},
        {a + ":" + b, "tool", "bin", ""},
    };
    for (const auto& c : cases) {
        ::setenv("PATH", c.path.c_str(), 1);
        // Filled beforehand to show that a failed search leaves the caller's string alone.
        wxString found = "unchanged";
        EXPECT_EQ(find_in_path(c.name, c.ext, found), !c.found.empty()) << c.path;
        EXPECT_EQ(found, c.found.empty() ? wxString("unchanged") : wxString::FromUTF8(c.found.c_str()));
    }
}

TEST_F(FindInPath, EmptySearchPathIsReported) {
    ::setenv("PATH", "", 1);
    qv::start_capturing_output();
    wxString found;
    EXPECT_FALSE(find_in_path("gpg", "", found));
    EXPECT_NE(qv::captured_output().find("error empty answer on path command...?"), std::string::npos);
    qv::stop_capturing_output();
}

// Judged by the exit status, not by a word of the notice, which GnuPG prints
// in the user's language.
TEST(ProbeVersion, FirstLineOfTheChosenProgramOrNotPresent) {
    const struct {
        const char* script;
        bool found;
        const char* version;
    } cases[] = {
        {"echo 'gpg (Stub) 9.9'; echo 'Urheberrecht (C) niemand'", true, "gpg (Stub) 9.9"},
        {"echo 'gpg (Stub) 9.9'; echo 'Copyright (C) nobody'; exit 2", false, "not present"},
        {"echo 'Copyright (C) nobody' >&2", false, "not present"},  // nothing on its output
    };
    for (const auto& c : cases) {
        gpg_chosen_path = wxString::FromUTF8(gpgtest::stub_program("gpg", c.script).c_str());
        wxString version;
        EXPECT_EQ(probe_gpg_version(version), c.found) << c.script;
        EXPECT_EQ(version, c.version) << c.script;
    }
    // These tests have no fixture to reset the chosen program, so it is cleared by hand.
    gpg_chosen_path.clear();
}

}  // namespace
