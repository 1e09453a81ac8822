// The process runner, driven with small stand-in programs: how lines are
// collected and judged, how input reaches the child, that a passphrase never
// stands on the command line, and that a child that hangs is ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "gpg_home.h"
#include "gpg_locate.h"
#include "gpg_runner.h"
#include "files.h"
#include "messages.h"
#include "test_env.h"

namespace {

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

struct TokenCase {
    const char* script;
    const char* token;
    bool found;
    std::size_t out_lines, err_lines;
};

TEST_F(RunnerTest, TokenIsSoughtInBothStreamsAndEmptyLinesAreDropped) {
    const TokenCase cases[] = {
        {"echo only-err >&2", "only-err", true, 0, 1},
        {"printf 'a\\n\\n\\r\\nb\\r\\n'", "b", true, 2, 0},
        {"printf 'x\\n'", "", true, 1, 0},         // an empty token: found at the first line
        {"true", "", false, 0, 0},                 // ... and not without one
        {"true", "no error", true, 0, 0},          // nothing printed: no error
        {"echo warning >&2", "no error", false, 0, 1},
        {"echo 'no error here'", "no error", true, 1, 0},
        {"printf 'last line without end'", "without end", true, 1, 0},
    };
    for (const TokenCase& c : cases) {
        use_stub(c.script);
        GpgCommand cmd;
        wxArrayString out, err;
        EXPECT_EQ(run_gpg_command(cmd, wxArrayString(), out, err, c.token), c.found) << c.script;
        EXPECT_EQ(out.size(), c.out_lines) << c.script;
        EXPECT_EQ(err.size(), c.err_lines) << c.script;
    }
}

TEST_F(RunnerTest, InputLinesReachTheChildUnchanged) {
    use_stub("cat");
    GpgCommand cmd;
    wxArrayString input, out, err;
    input.Add("first ");
    input.Add("second\n");
    input.Add(wxString::FromUTF8("dritte Zeile \xc3\xa4\n"));
    ASSERT_TRUE(run_gpg_command(cmd, input, out, err, "first"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "first second");
    EXPECT_EQ(out[1], wxString::FromUTF8("dritte Zeile \xc3\xa4"));
}

TEST_F(RunnerTest, ProgramThatCannotStartGivesFalseAndKeepsErrorLines) {
    gpg_chosen_path = "/nonexistent/gpg";
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", qvtest::fresh_dir("emptybin").c_str(), 1);
    wxArrayString out, err;
    out.Add("old");
    err.Add("kept");
    EXPECT_FALSE(run_gpg_command(GpgCommand(), wxArrayString(), out, err, "no error"));
    ::setenv("PATH", saved_path.c_str(), 1);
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
    for (const wxString& h : hostile) cmd.args.push_back(h);
    wxArrayString out, err;
    ASSERT_TRUE(run_gpg(cmd, wxArrayString(), out, err).ok());
    ASSERT_EQ(out.size(), std::size(hostile));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "[" + hostile[i] + "]");
    EXPECT_FALSE(qv::file_exists("pwned"));
}

TEST_F(RunnerTest, PassphraseArrivesOnItsOwnPipeNotOnTheCommandLine) {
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
    for (int i = 0; i < 2000; ++i) input.Add(wxString('i', 999) + "\n");
    GpgCommand cmd;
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
    use_stub("echo started; sleep 300 & echo $! > '" + pidfile + "'; wait");
    GpgCommand cmd;
    cmd.timeout_seconds = 1;
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(run.ok());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "started");
    const pid_t sleeper = std::atoi(qvtest::read_file(pidfile).c_str());
    ASSERT_GT(sleeper, 0);
    // Killed and reaped by its parent's end, or at least no longer running.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string line;
        std::getline(stat, line);
        gone = ::kill(sleeper, 0) != 0 || line.find(") Z") != std::string::npos;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST(LinesContain, EmptyListOrTokenIsFalse) {
    wxArrayString lines;
    EXPECT_FALSE(lines_contain("x", lines));
    lines.Add("abc");
    EXPECT_FALSE(lines_contain("", lines));
    EXPECT_TRUE(lines_contain("bc", lines));
    EXPECT_FALSE(lines_contain("BC", lines));
}

TEST(DisableGnupg, SwitchesOffAndNamesThePrefixInForce) {
    gpg_prefix = "gpg ";
    gpg_path_tested = gpg_found = gpg2_found = true;
    qv::start_capturing_output();
    disable_gnupg();
    const std::string said = qv::captured_output();
    qv::stop_capturing_output();
    EXPECT_NE(said.find("Invoking GnuPG failed\n disabling gpg "), std::string::npos);
    EXPECT_EQ(gpg_prefix, "none");
    EXPECT_FALSE(gpg_path_tested || gpg_found || gpg2_found);
}

}  // namespace

namespace {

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

TEST(ProbeVersion, FirstLineOfTheChosenProgramOrNotPresent) {
    gpg_chosen_path = wxString::FromUTF8(
        gpgtest::stub_program("gpg", "echo 'gpg (Stub) 9.9'; echo 'Copyright (C) nobody'").c_str());
    wxString version;
    EXPECT_TRUE(probe_gpg_version(version));
    EXPECT_EQ(version, "gpg (Stub) 9.9");
    gpg_chosen_path = wxString::FromUTF8(gpgtest::stub_program("gpg", "echo 'no notice'").c_str());
    EXPECT_FALSE(probe_gpg_version(version));
    EXPECT_EQ(version, "not present");
    gpg_chosen_path.clear();
}

}  // namespace
