// Temporaries beside the user's files: recorded in the record folder before
// they are made, and a start after a kill removes what a record names and
// nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "files.h"
#include "test_env.h"

namespace {

std::map<std::string, std::string> contents(const std::string& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(d))
        out[e.path().filename().string()] = qvtest::read_file(e.path().string());
    return out;
}

int kill_at = 0, seen = 0;
void on_step(const char*, const std::string&) {
    if (++seen == kill_at) ::kill(::getpid(), SIGKILL);
}

// `op` in a child ended at step `at` (0: never); gives the steps seen.
int run_killed(const std::function<void()>& op, int at) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        kill_at = at;
        qv::set_file_step_observer(&on_step);
        op();
        (void)!::write(fds[1], &seen, sizeof seen);
        ::_exit(0);
    }
    ::close(fds[1]);
    int steps = 0;
    (void)!::read(fds[0], &steps, sizeof steps);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return steps;
}

struct Records : ::testing::Test {
    std::string records = qvtest::fresh_dir("records");
    std::string user = qvtest::fresh_dir("user");
    void SetUp() override { qv::set_output_record_folder(records); }
    void TearDown() override { qv::set_output_record_folder(""); }
    // The records in the record folder.
    std::size_t record_count() const {
        std::size_t n = 0;
        for (const auto& [name, bytes] : contents(records)) n += name.rfind(qv::output_record_prefix, 0) == 0;
        return n;
    }
    void write_output(const std::string& bytes) {
        qv::AtomicFile out(user + "/letter.txt", 0600, qv::ExistingFile::keep_as_old);
        ASSERT_TRUE(out.write(bytes));
        ASSERT_TRUE(out.commit());
    }
};

// While the output is written, a record names it; afterwards (committed or
// abandoned) no record is left. Outputs in the record folder itself or in
// the private temporary folder need none.
TEST_F(Records, AnOutputBesideAUsersFileIsRecordedWhileItIsWritten) {
    {
        qv::AtomicFile out(user + "/letter.txt");
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(contents(records).size(), 1u);
        EXPECT_EQ(record_count(), 1u);
        ASSERT_TRUE(out.write("the plaintext") && out.commit());
        EXPECT_TRUE(contents(records).empty());
    }
    {
        qv::AtomicFile out(user + "/dropped.txt");
        ASSERT_TRUE(out.write("half"));
        EXPECT_EQ(record_count(), 1u);
    }
    EXPECT_TRUE(contents(records).empty());
    EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{"letter.txt", "the plaintext"}}));
    for (const std::string& target : {records + "/program_file", qv::private_temp_path("made")}) {
        qv::AtomicFile out(target);
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(record_count(), 0u) << target;
        ASSERT_TRUE(out.write("x") && out.commit());
    }
    // Without a record folder, nothing is recorded.
    qv::set_output_record_folder("");
    qv::AtomicFile out(user + "/other.txt");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(record_count(), 0u);
}

// A record of a process that still runs (another instance of the program,
// writing its output now) is left alone, and so is its temporary.
TEST_F(Records, AnOutputOfARunningInstanceIsLeftAlone) {
    qv::AtomicFile out(user + "/letter.txt");
    ASSERT_TRUE(out.write("being written"));
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(record_count(), 1u);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{"letter.txt", "being written"}}));
}

// An output that keeps an earlier file of its name, killed at every step and
// the recovery run (itself killed once at each of its steps first): the
// folder holds the earlier file alone, or the new file and the earlier one
// under "_old", and nothing else; no record is left.
TEST_F(Records, KilledAtEveryStepTheFolderHoldsBeforeOrAfter) {
    const std::map<std::string, std::string> before = {{"letter.txt", "the earlier letter"}};
    const std::map<std::string, std::string> after = {{"letter.txt", "the new letter"},
                                                      {"letter.txt_old", "the earlier letter"}};
    const auto reset = [&] {
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
        qvtest::write_file(user + "/letter.txt", "the earlier letter");
    };
    reset();
    const int steps = run_killed([&] { write_output("the new letter"); }, 0);
    EXPECT_EQ(contents(user), after);
    EXPECT_GE(steps, 4);
    for (int at = 1; at <= steps; ++at) {
        for (int recovery_killed_at = 0; recovery_killed_at <= 3; ++recovery_killed_at) {
            SCOPED_TRACE("killed at step " + std::to_string(at) + ", the recovery at " +
                         std::to_string(recovery_killed_at));
            reset();
            run_killed([&] { write_output("the new letter"); }, at);
            if (recovery_killed_at) run_killed([&] { (void)qv::remove_recorded_outputs(records); }, recovery_killed_at);
            (void)qv::remove_recorded_outputs(records);
            const auto now = contents(user);
            EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
            EXPECT_TRUE(contents(records).empty());
        }
    }
}

// Records that name what the program did not make, or name it in a way it
// never does, remove nothing: a file not named as a temporary, a temporary
// in another folder than its target, a record cut short, a record of a
// finished output whose earlier file was kept.
TEST_F(Records, ARecordNeverRemovesWhatTheProgramDidNotMake) {
    const auto hex = [](const std::string& s) {
        std::string out;
        char b[3];
        for (unsigned char c : s) {
            std::snprintf(b, sizeof b, "%02x", c);
            out += b;
        }
        return out;
    };
    const std::string other = qvtest::fresh_dir("other");
    const std::map<std::string, std::string> files = {
        {"notes.txt", "the user's notes"},
        {".notes.txt.tmpabcdefghij", "named like a temporary, in another folder than the record says"},
        {"letter.txt", "a finished output"},
        {"letter.txt_old", "the earlier letter it displaced"},
        {".cut.tmp0123456789", "named in a record cut short"},
    };
    for (const auto& [name, bytes] : files) qvtest::write_file(user + "/" + name, bytes);
    const std::string head = "quorvane-output 1\n";
    const std::map<std::string, std::string> planted = {
        {"a", head + "temp " + hex(user + "/notes.txt") + "\ntarget " + hex(user + "/x") + "\n"},
        {"b", head + "temp " + hex(user + "/.notes.txt.tmpabcdefghij") + "\ntarget " + hex(other + "/notes.txt") + "\n"},
        {"c", head + "temp " + hex(user + "/.letter.txt.tmpzzzzzzzzzz") + "\ntarget " + hex(user + "/letter.txt") +
                  "\nold " + hex(user + "/letter.txt_old") + "\n"},
        {"d", head + "temp " + hex(user + "/.cut.tmp0123456789")},
        {"e", "not a record\ntemp " + hex(user + "/.cut.tmp0123456789") + "\ntarget " + hex(user + "/cut") + "\n"},
    };
    for (const auto& [name, bytes] : planted) qvtest::write_file(records + "/" + qv::output_record_prefix + name, bytes);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(contents(user), files);
    EXPECT_TRUE(contents(records).empty());

    // The folder of a temporary is not there at this start (a disk not
    // mounted): its record stays until it is, and then does its work.
    const std::string away = qvtest::fresh_dir("away");
    const auto write_away = [&] {
        qv::AtomicFile out(away + "/letter.txt");
        ASSERT_TRUE(out.write("plaintext"));
        ASSERT_TRUE(out.commit());
    };
    ASSERT_EQ(run_killed(write_away, 0), 3);  // record, commit, dropping the record
    std::remove((away + "/letter.txt").c_str());
    run_killed(write_away, 2);
    ASSERT_EQ(contents(away).size(), 1u);
    const std::string held = away + ".unmounted";
    ASSERT_EQ(::rename(away.c_str(), held.c_str()), 0);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(record_count(), 1u);
    ASSERT_EQ(::rename(held.c_str(), away.c_str()), 0);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 1);
    EXPECT_TRUE(contents(records).empty());
    EXPECT_TRUE(contents(away).empty());
}

}  // namespace
