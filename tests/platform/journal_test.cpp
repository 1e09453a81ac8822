// The journaled switch-over: all files or none, whatever step the process
// dies at, and what a restart makes of each record it finds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "files.h"
#include "killed_child.h"
#include "journal.h"
#include "secure_buffer.h"
#include "test_env.h"

namespace {

using qvtest::read_file;
using qvtest::write_file;

std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<folder>";
    return out;
}

const std::map<std::string, std::string> before = {{"a", "old a"}, {"b", "old b"}, {"gone", "to be removed"},
                                                   {"keep", "not in the change"}};
const std::map<std::string, std::string> after = {{"a", "new a"}, {"b", "new b, longer"}, {"c", "new file c"},
                                                  {"keep", "not in the change"}};

std::string fresh_folder() {
    const std::string d = qvtest::fresh_dir("journal");
    for (const auto& [name, bytes] : before) write_file(d + "/" + name, bytes);
    return d;
}

// Stages the change from `before` to `after` and commits it.
qv::journal_result change(const std::string& d) {
    qv::file_journal j(d, "test change");
    for (const char* name : {"a", "b", "c"}) {
        const std::string target = d + "/" + name;
        if (!qv::replace_file_atomically(qv::file_journal::staged_path(target), after.at(name)) || !j.stage(target))
            return qv::journal_result::rolled_back;
    }
    if (!j.stage_removal(d + "/gone")) return qv::journal_result::rolled_back;
    return j.commit();
}

using qvtest::run_killed;

TEST(Journal, CommitReplacesEveryFileAndLeavesNothingElse) {
    const std::string d = fresh_folder();
    EXPECT_EQ(change(d), qv::journal_result::committed);
    EXPECT_EQ(snapshot(d), after);
    EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::none);
}

TEST(Journal, KilledAtEveryStepARestartGivesAllOrNothing) {
    const std::string first = fresh_folder();
    const int steps = run_killed([&] { (void)change(first); }, 0);
    EXPECT_GE(steps, 10);
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE(at);
        const std::string d = fresh_folder();
        run_killed([&] { (void)change(d); }, at);
        // The recovery itself killed at each of its first steps, then run again.
        for (int again = 1; again <= 4; ++again)
            run_killed([&] { (void)qv::recover_journal(d); }, again);
        const qv::journal_recovery r = qv::recover_journal(d);
        EXPECT_NE(r.result, qv::journal_recovery::outcome::failed);
        if (r.result != qv::journal_recovery::outcome::none) {
            EXPECT_EQ(r.label, "test change");
        }
        (void)qv::remove_journal_leftovers(d);
        (void)qv::remove_atomic_file_temporaries(d);
        const auto now = snapshot(d);
        EXPECT_TRUE(now == before || now == after) << at;
        // Once the record is written the change is finished.
        if (r.result == qv::journal_recovery::outcome::rolled_forward) {
            EXPECT_EQ(now, after);
        }
        // A second recovery finds nothing to do.
        EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::none);
    }
}

TEST(Journal, ARecordWhoseStagedFileIsDamagedIsUndone) {
    const std::string d = fresh_folder();
    const int steps = run_killed([&] { (void)change(d); }, 0);
    // Killed at every step at which the record is there and a staged file
    // still waits: that file damaged, the change is undone whole.
    for (int at = 1; at <= steps; ++at) {
        const std::string e = fresh_folder();
        run_killed([&] { (void)change(e); }, at);
        if (!qv::file_exists(e + qv::journal_file_name)) continue;
        SCOPED_TRACE(at);
        bool damaged = false;
        for (const char* name : {"a", "b", "c"}) {
            const std::string staged = qv::file_journal::staged_path(e + "/" + name);
            if (!damaged && qv::file_exists(staged)) {
                write_file(staged, "cut");
                damaged = true;
            }
        }
        if (!damaged) continue;
        EXPECT_EQ(qv::recover_journal(e).result, qv::journal_recovery::outcome::rolled_back);
        (void)qv::remove_journal_leftovers(e);
        EXPECT_EQ(snapshot(e), before);
    }
}

// A restart that cannot finish or undo the change says so, and keeps the
// record and the second names of the earlier files for the next attempt.
TEST(Journal, ARecoveryThatFailsKeepsTheEarlierCopies) {
    struct Case {
        const char* what;
        const char* folder_in_the_way;  // made a folder, so that its step fails
    } cases[] = {
        {"rolled forward: a target is a folder", "b"},
        {"rolled back: a staged name is a folder", "c.recode"},
    };
    const int steps = run_killed([&] { (void)change(fresh_folder()); }, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Killed at the first step after which the record and the second
        // names are there and "b" is not yet replaced.
        std::string d;
        for (int at = 1; at <= steps && d.empty(); ++at) {
            const std::string e = fresh_folder();
            run_killed([&] { (void)change(e); }, at);
            if (qv::file_exists(e + qv::journal_file_name) && qv::file_exists(e + "/b.recode") &&
                qv::file_exists(e + "/a.recode_prev") && qv::file_exists(e + "/b.recode_prev"))
                d = e;
        }
        ASSERT_FALSE(d.empty());
        const std::string in_the_way = d + "/" + c.folder_in_the_way;
        std::filesystem::remove(in_the_way);
        std::filesystem::create_directories(in_the_way + "/inside");
        const auto kept = snapshot(d);
        EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::failed);
        EXPECT_TRUE(qv::file_exists(d + qv::journal_file_name));
        const auto now = snapshot(d);
        for (const char* previous : {"a.recode_prev", "b.recode_prev", "gone.recode_prev"}) {
            SCOPED_TRACE(previous);
            ASSERT_EQ(kept.count(previous), 1u);
            EXPECT_TRUE(now.count(previous) == 1 && now.at(previous) == kept.at(previous));
        }
    }
}

TEST(Journal, WhatIsRefused) {
    const std::string d = fresh_folder();
    qv::file_journal j(d, "refusals");
    // Not staged, outside the folder, a line break in the name.
    EXPECT_FALSE(j.stage(d + "/a"));
    write_file(d + "/../elsewhere.recode", "x");
    EXPECT_FALSE(j.stage(d + "/../elsewhere"));
    EXPECT_FALSE(j.stage_removal(d + "/sub/x"));
    EXPECT_FALSE(j.stage_removal(d + "/a\nb"));
    EXPECT_TRUE(j.empty());
    // A record already there: the new change is dropped, the record stays.
    write_file(d + qv::journal_file_name, "quorvane-journal 1\nlabel earlier\nremove 1 gone\nend\n");
    write_file(d + "/a.recode", "new a");
    ASSERT_TRUE(j.stage(d + "/a"));
    EXPECT_EQ(j.commit(), qv::journal_result::rolled_back);
    EXPECT_FALSE(qv::file_exists(d + "/a.recode"));
    EXPECT_EQ(read_file(d + "/a"), "old a");
    // A record that is not whole is left alone, and so is everything else.
    write_file(d + qv::journal_file_name, "quorvane-journal 1\nlabel cut\nreplace 1 5 abc a\n");
    write_file(d + "/a.recode", "new a");
    const auto kept = snapshot(d);
    EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::failed);
    EXPECT_EQ(qv::remove_journal_leftovers(d), 0);
    EXPECT_EQ(snapshot(d), kept);
}

// A full disk when the intent record is written: nothing was put in place,
// so the change is reported as not done and every file is as it was.
TEST(Journal, ARecordThatCannotBeWrittenUndoesTheChange) {
    const std::string d = fresh_folder();
    qv::file_journal j(d, "test change");
    for (const char* name : {"a", "b", "c"}) {
        const std::string target = d + "/" + name;
        ASSERT_TRUE(qv::replace_file_atomically(qv::file_journal::staged_path(target), after.at(name)));
        ASSERT_TRUE(j.stage(target));
    }
    ASSERT_TRUE(j.stage_removal(d + "/gone"));
    // The staged files are all there; the record is longer than the limit.
    // The write then fails instead of ending the process; the signal's and
    // the limit's settings are given back for the tests that follow.
    struct sigaction ignore {}, saved_action{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved_action), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    qv::journal_result result = qv::journal_result::pending;
    {
        const auto give_back = qv::on_exit([&] {
            (void)::setrlimit(RLIMIT_FSIZE, &saved);
            (void)::sigaction(SIGXFSZ, &saved_action, nullptr);
        });
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        result = j.commit();
    }
    EXPECT_EQ(result, qv::journal_result::rolled_back);
    EXPECT_EQ(snapshot(d), before);
    EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::none);
}

TEST(Journal, AFailedRenameIsUndoneInPlace) {
    const std::string d = fresh_folder();
    // A folder where "b" is: its rename fails after "a" is in place.
    std::filesystem::remove(d + "/b");
    std::filesystem::create_directories(d + "/b/inside");
    EXPECT_EQ(change(d), qv::journal_result::rolled_back);
    auto expected = before;
    expected["b"] = "<folder>";
    EXPECT_EQ(snapshot(d), expected);
}

}  // namespace
