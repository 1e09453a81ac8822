// The journaled switch-over: all files or none, whatever step the process
// dies at and whichever file call fails, and what a restart makes of each
// record it finds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "failing_calls.h"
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

// Stages the change from `before` to `after` in `j`.
bool stage_change(const std::string& d, qv::file_journal& j) {
    for (const char* name : {"a", "b", "c"}) {
        const std::string target = d + "/" + name;
        if (!qv::replace_file_atomically(qv::file_journal::staged_path(target), after.at(name)) || !j.stage(target))
            return false;
    }
    return j.stage_removal(d + "/gone");
}

// Stages the change from `before` to `after` and commits it.
qv::journal_result change(const std::string& d) {
    qv::file_journal j(d, "test change");
    if (!stage_change(d, j)) return qv::journal_result::rolled_back;
    return j.commit();
}

using qvtest::run_killed;

TEST(Journal, CommitReplacesEveryFileAndLeavesNothingElse) {
    const std::string d = fresh_folder();
    EXPECT_EQ(change(d), qv::journal_result::committed);
    EXPECT_EQ(snapshot(d), after);
    EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::none);
}

// On an ordinary file system, and on one without hard links, where the
// earlier files are kept as whole copies.
TEST(Journal, KilledAtEveryStepARestartGivesAllOrNothing) {
    for (const auto& [what, plan] : std::vector<std::pair<std::string, std::vector<qvtest::call_failure>>>{
             {"ordinary", {}}, {"no hard links", {{"link", 0, EPERM}, {"linkat", 0, EPERM}}}}) {
        SCOPED_TRACE(what);
        const std::vector<qvtest::call_failure>& refused = plan;  // (a lambda may not take a structured binding)
        const auto on_file_system = [&](const std::function<void()>& op) {
            return [&, op] {
                qvtest::failing_calls fs(refused);
                op();
            };
        };
        const std::string first = fresh_folder();
        const int steps = run_killed(on_file_system([&] { (void)change(first); }), 0);
        EXPECT_GE(steps, 10);
        for (int at = 1; at <= steps; ++at) {
            SCOPED_TRACE(at);
            const std::string d = fresh_folder();
            run_killed(on_file_system([&] { (void)change(d); }), at);
            // The recovery itself killed at each of its first steps, then run again.
            for (int again = 1; again <= 4; ++again)
                run_killed(on_file_system([&] { (void)qv::recover_journal(d); }), again);
            qvtest::failing_calls fs(refused);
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
    // So too when the look for it fails: it may be there.
    write_file(d + "/a.recode", "new a");
    {
        qv::file_journal k(d, "refusals");
        ASSERT_TRUE(k.stage(d + "/a"));
        qvtest::failing_calls failing({{"stat", 1, EIO}});
        EXPECT_EQ(k.commit(), qv::journal_result::rolled_back);
        EXPECT_EQ(failing.unfired(), std::vector<std::string>());
    }
    EXPECT_EQ(read_file(d + qv::journal_file_name), "quorvane-journal 1\nlabel earlier\nremove 1 gone\nend\n");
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

// ---- every file call failing in turn ----

// The change's files (and the one beside them) as they stand now.
std::map<std::string, std::string> targets(const std::string& d) {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : snapshot(d))
        if (before.count(name) || after.count(name)) out[name] = bytes;
    return out;
}

const char* error_name(int error) {
    return error == EIO ? "EIO" : error == ENOSPC ? "ENOSPC" : error == EINVAL ? "EINVAL" : error ? "other" : "none";
}

// The errors a row fails a call with: any call with EIO, a write also with
// ENOSPC, and a folder's fsync also with EINVAL, as a file system that takes
// none answers it.
std::vector<int> errors_for(const std::string& counted) {
    const std::string name = qvtest::occurrence_of(counted, 0).name;
    std::vector<int> errors{EIO};
    if (name == "write" || name == "fwrite") errors.push_back(ENOSPC);
    if (name == "fsync folder") errors.push_back(EINVAL);
    return errors;
}

// Whether a call puts bytes on the disk or waits until they are there.
bool writes_or_syncs(const std::string& counted) {
    const std::string name = qvtest::occurrence_of(counted, 0).name;
    return name == "write" || name == "fwrite" || name == "fsync" || name == "fsync folder" || name == "fdatasync" ||
           name == "syncfs";
}

// The calls of a piece of work run with none failing (or only those of a
// plan that sets the scene), and where among them the removal of the intent
// record begins: each call before it is one the change needs on disk; from
// there on the change is settled whatever fails.
struct clean_run {
    std::vector<std::string> calls;
    std::size_t record_removal = SIZE_MAX;
};

const qvtest::failing_calls* counted_calls = nullptr;
std::size_t* record_removal_at = nullptr;

void mark_record_removal(const char* step, const std::string& path) {
    const std::string record = qv::journal_file_name;
    if (*record_removal_at == SIZE_MAX && std::string(step) == "remove" && path.size() >= record.size() &&
        path.compare(path.size() - record.size(), record.size(), record) == 0)
        *record_removal_at = counted_calls->calls().size();
}

clean_run watch_clean(const std::function<void()>& work, const std::vector<qvtest::call_failure>& plan = {}) {
    clean_run run;
    qvtest::failing_calls calls(plan);
    counted_calls = &calls;
    record_removal_at = &run.record_removal;
    qv::set_file_step_observer(&mark_record_removal);
    work();
    qv::set_file_step_observer(nullptr);
    run.calls = calls.calls();
    return run;
}

// What a start-up makes of the folder with no call failing: every file old
// or every file new, each under its own name, and no staged file, second
// name or temporary left; `expected`, when given, is the side it must end on.
qv::journal_recovery expect_settled(const std::string& d, const std::map<std::string, std::string>* expected) {
    const qv::journal_recovery r = qv::recover_journal(d);
    EXPECT_NE(r.result, qv::journal_recovery::outcome::failed);
    (void)qv::remove_journal_leftovers(d);
    (void)qv::remove_atomic_file_temporaries(d);
    const auto now = snapshot(d);
    EXPECT_TRUE(now == before || now == after);
    if (r.result == qv::journal_recovery::outcome::rolled_forward) {
        EXPECT_EQ(now, after);
    }
    if (r.result == qv::journal_recovery::outcome::rolled_back) {
        EXPECT_EQ(now, before);
    }
    if (expected) {
        EXPECT_EQ(now, *expected);
    }
    EXPECT_EQ(qv::recover_journal(d).result, qv::journal_recovery::outcome::none);
    return r;
}

// The change committed with the calls of `plan` failing. The result tells
// what the folder holds: "committed" only with every new file in place and
// on disk (`needed`: a failed call left it short of that), "rolled back"
// only with every file as it was, "pending" with the record kept; and
// whatever the commit left, a start-up settles it, nothing lost.
void expect_commit_told(const std::vector<qvtest::call_failure>& plan, bool needed) {
    const std::string d = fresh_folder();
    qv::journal_result result = qv::journal_result::pending;
    {
        qv::file_journal j(d, "test change");
        ASSERT_TRUE(stage_change(d, j));
        qvtest::failing_calls failing(plan);
        result = j.commit();
        const int left = errno;
        EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        // A commit that did not complete names the failed call's own cause,
        // whatever its cleanups did after it.
        if (result != qv::journal_result::committed) {
            EXPECT_EQ(j.error(), plan.front().error) << error_name(j.error());
            EXPECT_EQ(left, j.error());
        }
    }
    switch (result) {
        case qv::journal_result::committed:
            EXPECT_EQ(targets(d), after);
            EXPECT_FALSE(needed) << "a change that is not on disk reported done";
            break;
        case qv::journal_result::rolled_back: EXPECT_EQ(targets(d), before); break;
        case qv::journal_result::pending: EXPECT_TRUE(qv::file_exists(d + qv::journal_file_name)); break;
    }
    // A file system that takes no fsync of a folder fails nothing.
    if (plan.front().error == EINVAL) {
        EXPECT_EQ(result, qv::journal_result::committed);
        EXPECT_EQ(snapshot(d), after);
    }
    const qv::journal_recovery r = expect_settled(d, result == qv::journal_result::committed     ? &after
                                                     : result == qv::journal_result::rolled_back ? &before
                                                                                                 : nullptr);
    if (result == qv::journal_result::pending) {
        EXPECT_NE(r.result, qv::journal_recovery::outcome::none);
    }
    std::filesystem::remove_all(d);
}

// Each file call of a commit failing in turn; then each look at a name of
// the switch-over (after the intent record is in place: a look before it
// ends the commit there, and the rename is never reached) failing together
// with the switch-over's last rename, so that the commit undoes the change
// by what it learnt from that look.
TEST(Journal, EveryFailingCallOfACommitIsToldAndSettled) {
    const std::string first = fresh_folder();
    qv::file_journal staged(first, "test change");
    ASSERT_TRUE(stage_change(first, staged));
    const clean_run clean = watch_clean([&] { EXPECT_EQ(staged.commit(), qv::journal_result::committed); });
    ASSERT_LT(clean.record_removal, clean.calls.size());
    int rows = 0;
    std::string last_rename;
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        if (i < clean.record_removal && qvtest::occurrence_of(clean.calls[i], 0).name == "rename")
            last_rename = clean.calls[i];
        for (const int error : errors_for(clean.calls[i])) {
            SCOPED_TRACE(clean.calls[i] + " failing with " + error_name(error));
            ++rows;
            expect_commit_told({qvtest::occurrence_of(clean.calls[i], error)},
                               error != EINVAL && i < clean.record_removal && writes_or_syncs(clean.calls[i]));
        }
    }
    ASSERT_FALSE(last_rename.empty());
    // The intent record is put in place by the one renameat of the commit.
    const auto record_placed = std::find(clean.calls.begin(), clean.calls.end(), "renameat");
    ASSERT_NE(record_placed, clean.calls.end());
    for (auto it = record_placed; it != clean.calls.end(); ++it) {
        const std::string& call = *it;
        if (qvtest::occurrence_of(call, 0).name != "stat") continue;
        SCOPED_TRACE(call + " and " + last_rename + " failing with EIO");
        ++rows;
        expect_commit_told({qvtest::occurrence_of(call, EIO), qvtest::occurrence_of(last_rename, EIO)}, false);
    }
    std::printf("%d commits, each with a call failing\n", rows);
    EXPECT_GE(rows, 40);
}

// Two calls of one commit failing, each with its own errno: the commit
// tells the first one's, whichever comes second. The switch-over goes on
// past a failed rename to the next file, so two of its renames fail; and
// a rename of the undoing that follows fails after one of the switch-over.
TEST(Journal, OfTwoFailedCallsTheFirstOnesCauseIsTold) {
    const std::string first = fresh_folder();
    qv::file_journal staged(first, "test change");
    ASSERT_TRUE(stage_change(first, staged));
    const clean_run clean = watch_clean([&] { EXPECT_EQ(staged.commit(), qv::journal_result::committed); });
    // The switch-over's renames: after the record is put in place (its one
    // renameat) and before its removal.
    const auto record_placed = std::find(clean.calls.begin(), clean.calls.end(), "renameat");
    ASSERT_NE(record_placed, clean.calls.end());
    std::vector<std::string> switch_over;
    for (auto it = record_placed; it != clean.calls.begin() + static_cast<long>(clean.record_removal); ++it)
        if (qvtest::occurrence_of(*it, 0).name == "rename") switch_over.push_back(*it);
    ASSERT_GE(switch_over.size(), 2u);
    // The renames of the undoing after the first of them failed.
    const clean_run undone = watch_clean(
        [&] {
            const std::string d = fresh_folder();
            qv::file_journal j(d, "test change");
            ASSERT_TRUE(stage_change(d, j));
            EXPECT_EQ(j.commit(), qv::journal_result::rolled_back);
            std::filesystem::remove_all(d);
        },
        {qvtest::occurrence_of(switch_over[0], ENOSPC)});
    std::string undoing;
    for (auto it = std::find(undone.calls.begin(), undone.calls.end(), switch_over[0]); it != undone.calls.end(); ++it)
        if (*it != switch_over[0] && qvtest::occurrence_of(*it, 0).name == "rename") {
            undoing = *it;
            break;
        }
    ASSERT_FALSE(undoing.empty()) << "the undoing renames nothing";
    for (const auto& [one, two] : {std::make_pair(ENOSPC, EIO), std::make_pair(EIO, ENOSPC)}) {
        for (const std::string& second : {switch_over[1], undoing}) {
            SCOPED_TRACE(switch_over[0] + " failing with " + error_name(one) + ", then " + second + " with " +
                         error_name(two));
            // The first of the plan is the first to fail: its errno is the one told.
            expect_commit_told({qvtest::occurrence_of(switch_over[0], one), qvtest::occurrence_of(second, two)}, false);
        }
    }
}

// On a file system that takes no fsync of a folder (each one refused with
// EINVAL, made durable another way), each call of a commit failing in turn:
// the commit names that call's cause, never the refused fsync of a cleanup
// that ran after it.
TEST(Journal, WithoutFolderFsyncAFailedCommitNamesItsOwnCause) {
    const qvtest::call_failure no_folder_fsync{"fsync folder", 0, EINVAL};
    const std::string first = fresh_folder();
    qv::file_journal staged(first, "test change");
    ASSERT_TRUE(stage_change(first, staged));
    const clean_run clean =
        watch_clean([&] { EXPECT_EQ(staged.commit(), qv::journal_result::committed); }, {no_folder_fsync});
    int rows = 0;
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        // (A folder whose open fails is synced through a descriptor opened
        // as a path, whose fsync every system answers with EBADF, never
        // EINVAL: that row is the ordinary table's.)
        const std::string name = qvtest::occurrence_of(clean.calls[i], 0).name;
        if (name == "fsync folder" || name == "open") continue;
        for (const int error : errors_for(clean.calls[i])) {
            SCOPED_TRACE(clean.calls[i] + " failing with " + error_name(error) + ", no folder fsync");
            ++rows;
            expect_commit_told({qvtest::occurrence_of(clean.calls[i], error), no_folder_fsync},
                               i < clean.record_removal && writes_or_syncs(clean.calls[i]));
        }
    }
    EXPECT_GE(rows, 30);
}

// A folder's files with their links (a second name is a link to its target
// until the switch-over), so that every row starts from one state.
struct folder_state {
    struct file {
        std::string name, bytes;
        ino_t ino;
    };
    std::vector<file> files;
};

folder_state save_state(const std::string& d) {
    folder_state s;
    for (const auto& e : std::filesystem::directory_iterator(d)) {
        struct stat st {};
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
        s.files.push_back({e.path().filename().string(), read_file(e.path().string()), st.st_ino});
    }
    return s;
}

std::string restore(const folder_state& s) {
    const std::string d = qvtest::fresh_dir("journal");
    for (std::size_t i = 0; i < s.files.size(); ++i) {
        std::size_t same = 0;
        while (same < i && s.files[same].ino != s.files[i].ino) ++same;
        const std::string path = d + "/" + s.files[i].name;
        if (same < i)
            EXPECT_EQ(::link((d + "/" + s.files[same].name).c_str(), path.c_str()), 0);
        else
            write_file(path, s.files[i].bytes);
    }
    return d;
}

// Cuts short the first staged file still waiting: the change can then only
// be undone. False when none waits.
bool cut_first_waiting(const std::string& d) {
    for (const char* name : {"a", "b", "c"}) {
        const std::string staged = qv::file_journal::staged_path(d + "/" + name);
        if (qv::file_exists(staged)) {
            write_file(staged, "cut");
            return true;
        }
    }
    return false;
}

// The states a killed commit leaves with its record there, each as left (the
// recovery finishes the change), with its first read of a file failing, and
// with a waiting staged file cut short (either way it undoes the change);
// each later file call of the recovery failing in turn. The recovery says
// "failed" and keeps the record when it could not settle the change,
// reports a change settled only when it is settled and on disk, and a later
// recovery settles it. The removal of leftovers, with a record there, leaves
// every file even when its look at the record fails.
TEST(Journal, EveryFailingCallOfARecoveryIsToldAndALaterOneSettles) {
    using outcome = qv::journal_recovery::outcome;
    enum class scene { as_left, unread, cut };
    const int steps = run_killed([&] { (void)change(fresh_folder()); }, 0);
    int states = 0, rows = 0;
    for (int at = 1; at <= steps; ++at) {
        const std::string killed = fresh_folder();
        run_killed([&] { (void)change(killed); }, at);
        for (const scene sc : {scene::as_left, scene::unread, scene::cut}) {
            if (!qv::file_exists(killed + qv::journal_file_name) || (sc == scene::cut && !cut_first_waiting(killed)))
                continue;
            SCOPED_TRACE("killed at step " + std::to_string(at) + (sc == scene::cut      ? ", a staged file cut short"
                                                                   : sc == scene::unread ? ", a read failing"
                                                                                         : ""));
            ++states;
            const folder_state state = save_state(killed);
            std::vector<qvtest::call_failure> base;
            // The first read after the record's: a look into a file the change needs.
            if (sc == scene::unread) base.push_back({"fopen", 2, EIO});
            const std::string first = restore(state);
            qv::journal_recovery settled;
            const clean_run clean = watch_clean([&] { settled = qv::recover_journal(first); }, base);
            EXPECT_EQ(settled.result, sc == scene::as_left ? outcome::rolled_forward : outcome::rolled_back);
            std::filesystem::remove_all(first);
            // The calls after the scene is set.
            const std::size_t from =
                base.empty() ? 0 : std::find(clean.calls.begin(), clean.calls.end(), "fopen#2") - clean.calls.begin() + 1;
            for (std::size_t i = from; i < clean.calls.size(); ++i) {
                for (const int error : errors_for(clean.calls[i])) {
                    SCOPED_TRACE(clean.calls[i] + " failing with " + error_name(error));
                    ++rows;
                    const std::string d = restore(state);
                    qv::journal_recovery r;
                    {
                        std::vector<qvtest::call_failure> plan = base;
                        plan.push_back(qvtest::occurrence_of(clean.calls[i], error));
                        qvtest::failing_calls failing(plan);
                        EXPECT_NO_THROW(r = qv::recover_journal(d));
                        EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
                        EXPECT_EQ(failing.failed(), static_cast<int>(plan.size()));
                    }
                    const bool needed = error != EINVAL && i < clean.record_removal && writes_or_syncs(clean.calls[i]);
                    const auto now = targets(d);
                    switch (r.result) {
                        case outcome::none: ADD_FAILURE() << "the record was not seen"; break;
                        case outcome::rolled_forward:
                            EXPECT_EQ(now, after);
                            EXPECT_FALSE(needed) << "a change that is not on disk reported finished";
                            break;
                        case outcome::rolled_back:
                            EXPECT_EQ(now, before);
                            EXPECT_FALSE(needed) << "a change that is not on disk reported undone";
                            break;
                        case outcome::failed:
                            // The record is kept, or the change was settled and only
                            // the record's own removal failed.
                            EXPECT_TRUE(qv::file_exists(d + qv::journal_file_name) || now == before || now == after);
                            break;
                    }
                    if (error == EINVAL) {
                        EXPECT_EQ(r.result, settled.result);
                    }
                    (void)expect_settled(d, r.result == outcome::rolled_forward ? &after
                                            : r.result == outcome::rolled_back  ? &before
                                                                                : nullptr);
                    std::filesystem::remove_all(d);
                }
            }
            if (sc == scene::unread) continue;
            // The leftovers' removal, as a start-up might call it with the record there.
            const std::string left = restore(state);
            const clean_run leftovers = watch_clean([&] { EXPECT_EQ(qv::remove_journal_leftovers(left), 0); });
            std::filesystem::remove_all(left);
            for (const std::string& call : leftovers.calls) {
                SCOPED_TRACE("leftovers: " + call + " failing");
                ++rows;
                const std::string d = restore(state);
                const auto kept = snapshot(d);
                {
                    qvtest::failing_calls failing({qvtest::occurrence_of(call, EIO)});
                    (void)qv::remove_journal_leftovers(d);
                    EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
                }
                EXPECT_EQ(snapshot(d), kept);
                std::filesystem::remove_all(d);
            }
        }
        std::filesystem::remove_all(killed);
    }
    std::printf("%d killed states, %d recoveries with a call failing\n", states, rows);
    EXPECT_GE(states, 10);
    EXPECT_GE(rows, 300);
}

}  // namespace
