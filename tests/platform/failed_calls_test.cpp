// What the program's writers make of a file call that fails: every call of
// a write, its commit or abandon, and of the start-up recovery, failing in
// turn with the errors a disk gives, on file systems that lack a feature.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "failing_calls.h"
#include "files.h"
#include "killed_child.h"
#include "test_env.h"

namespace {

using folder_state = std::map<std::string, std::string>;

folder_state contents(const std::string& d) {
    folder_state out;
    for (const auto& e : std::filesystem::directory_iterator(d))
        out[e.path().filename().string()] = qvtest::read_file(e.path().string());
    return out;
}

// The folder with every temporary under one name: the letters of a
// temporary's name differ from one write to the next.
folder_state shape(const folder_state& state) {
    folder_state out;
    for (const auto& [name, bytes] : state) out[qv::is_temporary_name(name) ? "(temporary)" : name] = bytes;
    return out;
}

// The errors a call of a write is walked with: every call fails with EIO;
// a call that writes also runs out of room; a folder's fsync is also
// refused outright, as file systems without one refuse it.
std::vector<int> errors_for(const std::string& call) {
    const std::string name = call.substr(0, call.find('#'));
    if (name == "write" || name == "fwrite") return {EIO, ENOSPC};
    if (name == "fsync folder") return {EIO, EINVAL};
    return {EIO};
}

// Whether a call failing with `error` leaves a change that cannot be
// counted on: its bytes or its name may not be on the disk.
bool loses_durability(const std::string& call, int error) {
    const std::string name = call.substr(0, call.find('#'));
    return name == "write" || name == "fsync" || (name == "fsync folder" && error != EINVAL);
}

// The tool itself: the n-th call of a name fails, of this thread only, and
// a folder's fsync is told from a file's.
TEST(FailingCalls, TheChosenOccurrenceOfACallFailsAndNoOtherThreadIsCounted) {
    const std::string dir = qvtest::fresh_dir("calls");
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = ::open((dir + "/f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(folder, 0);
    ASSERT_GE(file, 0);
    {
        qvtest::failing_calls calls({{"fsync", 2, EIO}, {"fsync folder", 0, EINVAL}});
        EXPECT_EQ(::fsync(file), 0);
        errno = 0;
        EXPECT_EQ(::fsync(file), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(::fsync(file), 0);
        EXPECT_EQ(::fsync(folder), -1);
        EXPECT_EQ(errno, EINVAL);
        std::thread([&] { EXPECT_EQ(::fsync(folder), 0); }).join();
        EXPECT_EQ(calls.calls(), (std::vector<std::string>{"fsync", "fsync#2", "fsync#3", "fsync folder"}));
        EXPECT_EQ(calls.failed(), 2);
    }
    EXPECT_EQ(::fsync(folder), 0);
    ::close(file);
    ::close(folder);
    const qvtest::call_failure f = qvtest::occurrence_of("fsync folder#3", EIO);
    EXPECT_EQ(f.name, "fsync folder");
    EXPECT_EQ(f.nth, 3);
}

struct FailedCalls : ::testing::Test {
    std::string records = qvtest::fresh_dir("records");
    std::string user = qvtest::fresh_dir("user");
    std::string result = qvtest::fresh_dir("result") + "/ok";
    std::string target = user + "/letter.txt";
    void SetUp() override { qv::set_output_record_folder(records); }
    void TearDown() override {
        qv::set_output_record_folder("");
        qv::set_file_step_observer(nullptr);
    }
    void reset(const folder_state& state) {
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
        for (const auto& [name, bytes] : state) qvtest::write_file(user + "/" + name, bytes);
    }
    // What a later start does: the program's temporaries in the record
    // folder and the outputs its records name.
    void next_start() {
        (void)qv::remove_atomic_file_temporaries(records);
        (void)qv::remove_recorded_outputs(records);
    }
};

struct write_case {
    const char* what;
    folder_state before, after;
    qv::ExistingFile existing;
    bool abandoned;
};

const std::vector<write_case>& write_cases() {
    static const std::vector<write_case> cases = {
        {"a new file", {}, {{"letter.txt", "the new letter"}}, qv::ExistingFile::replace, false},
        {"over an earlier file",
         {{"letter.txt", "the earlier letter"}},
         {{"letter.txt", "the new letter"}},
         qv::ExistingFile::replace,
         false},
        {"beside an earlier file kept as old",
         {{"letter.txt", "the earlier letter"}},
         {{"letter.txt", "the new letter"}, {"letter.txt_old", "the earlier letter"}},
         qv::ExistingFile::keep_as_old,
         false},
        {"as a new file kept beside",
         {},
         {{"letter.txt", "the new letter"}},
         qv::ExistingFile::keep_as_old,
         false},
        {"begun and abandoned",
         {{"letter.txt", "the earlier letter"}},
         {{"letter.txt", "the earlier letter"}},
         qv::ExistingFile::keep_as_old,
         true},
    };
    return cases;
}

// Where in the calls the record of the output goes: the output is whole and
// durable before that.
std::size_t record_dropped_at;
std::string record_prefix;
const qvtest::failing_calls* watched;

bool write_letter(const std::string& target, const write_case& c) {
    qv::AtomicFile out(target, 0600, c.existing);
    bool ok = out.ok() && out.write("the new letter");
    if (c.abandoned) {
        out.abandon();
        return false;
    }
    ok = out.commit() && ok;
    EXPECT_TRUE(!ok || c.existing == qv::ExistingFile::replace || c.before.empty() ||
                out.kept_old() == target + "_old")
        << "kept as " << out.kept_old();
    return ok;
}

// Every call of a write, its commit or its abandon, failing in turn: the
// writer says it succeeded only when the new file is whole and durable,
// and after the next start the folder holds the files as they were before
// or after, nothing else: nothing lost, no temporary with the plaintext,
// no record.
TEST_F(FailedCalls, EveryCallOfAWriteFailingInTurnTellsTheTruthAndLosesNothing) {
    record_prefix = records + "/" + qv::output_record_prefix;
    int runs = 0;
    for (const write_case& c : write_cases()) {
        SCOPED_TRACE(c.what);
        // The calls of the write, made here once with none failing.
        reset(c.before);
        std::vector<std::string> calls;
        {
            qvtest::failing_calls none;
            watched = &none;
            record_dropped_at = SIZE_MAX;
            qv::set_file_step_observer([](const char* step, const std::string& path) {
                if (std::string(step) == "remove" && path.rfind(record_prefix, 0) == 0)
                    record_dropped_at = std::min(record_dropped_at, watched->calls().size());
            });
            EXPECT_EQ(write_letter(target, c), !c.abandoned);
            calls = none.calls();
            qv::set_file_step_observer(nullptr);
        }
        const std::size_t durable_from = record_dropped_at;
        ASSERT_EQ(contents(user), c.after);
        ASSERT_GT(calls.size(), 10u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            for (int error : errors_for(calls[i])) {
                SCOPED_TRACE(calls[i] + " failing with " + std::to_string(error));
                reset(c.before);
                std::remove(result.c_str());
                // In a process of its own, so that the next start finds its
                // writer gone.
                qvtest::run_in_killed_child(
                    [&] {
                        bool ok;
                        int failed;
                        {
                            qvtest::failing_calls failing({qvtest::occurrence_of(calls[i], error)});
                            ok = write_letter(target, c);
                            failed = failing.failed();
                        }
                        EXPECT_EQ(failed, 1);
                        if (!c.abandoned && i < durable_from && loses_durability(calls[i], error)) {
                            EXPECT_FALSE(ok) << "a write that is not on disk was reported done";
                        }
                        if (!c.abandoned && calls[i].rfind("fsync folder", 0) == 0 && error == EINVAL) {
                            EXPECT_TRUE(ok) << "a folder without fsync failed the write";
                        }
                        qvtest::write_file(result, ok ? "ok" : "failed");
                    },
                    0);
                const bool ok = qvtest::read_file(result) == "ok";
                const folder_state written = contents(user);
                if (ok) {
                    EXPECT_EQ(written, c.after);
                }
                next_start();
                const folder_state now = contents(user);
                EXPECT_TRUE(now == c.before || now == c.after) << ::testing::PrintToString(now);
                if (ok) {
                    EXPECT_EQ(now, c.after);
                }
                EXPECT_TRUE(contents(records).empty()) << ::testing::PrintToString(contents(records));
                ++runs;
            }
        }
    }
    std::printf("%d writes, each with one call failing\n", runs);
}

// File systems that lack a feature the writer uses first: each gets the next
// best way, never a failed write. Every write case succeeds and leaves no
// record; killed at any step, the next start (on the same file system)
// leaves the folder as it was before or after.
TEST_F(FailedCalls, AFileSystemWithoutAFeatureGetsTheNextBestWay) {
    using plan = std::vector<qvtest::call_failure>;
    const plan no_folder_fsync = {{"fsync folder", 0, EINVAL}};
    const plan no_nameless_files = {{"openat O_TMPFILE", 0, EOPNOTSUPP}};
    const plan no_hard_links = {{"linkat", 0, EPERM}, {"link", 0, EPERM}};
    const plan no_unreplacing_rename = {{"renameat2", 0, EINVAL}};
    plan bare = no_nameless_files;
    for (const plan* p : {&no_hard_links, &no_unreplacing_rename, &no_folder_fsync})
        bare.insert(bare.end(), p->begin(), p->end());
    const std::map<std::string, plan> file_systems = {
        {"no fsync of a folder", no_folder_fsync},
        {"no nameless files", no_nameless_files},
        {"no hard links", no_hard_links},
        {"no rename that never replaces", no_unreplacing_rename},
        {"no hard links and no fsync of a folder", [&] {
             plan both = no_hard_links;
             both.insert(both.end(), no_folder_fsync.begin(), no_folder_fsync.end());
             return both;
         }()},
        {"none of these", bare},
    };
    int kills = 0;
    for (const auto& [what, plan_of] : file_systems) {
        const plan& refused = plan_of;  // (a lambda may not take a structured binding)
        for (const write_case& c : write_cases()) {
            SCOPED_TRACE(what + ": " + c.what);
            reset(c.before);
            {
                qvtest::failing_calls fs(refused);
                EXPECT_EQ(write_letter(target, c), !c.abandoned);
                EXPECT_EQ(contents(user), c.after);
                EXPECT_EQ(contents(records), folder_state()) << "a record stays";
            }
            const int steps = qvtest::run_killed(
                [&] {
                    reset(c.before);
                    qvtest::failing_calls fs(refused);
                    (void)write_letter(target, c);
                },
                0);
            for (int at = 1; at <= steps; ++at, ++kills) {
                SCOPED_TRACE("killed at step " + std::to_string(at));
                reset(c.before);
                qvtest::run_killed(
                    [&] {
                        qvtest::failing_calls fs(refused);
                        (void)write_letter(target, c);
                    },
                    at);
                qvtest::failing_calls fs(refused);
                next_start();
                const folder_state now = contents(user);
                EXPECT_TRUE(now == c.before || now == c.after) << ::testing::PrintToString(now);
                EXPECT_EQ(contents(records), folder_state());
            }
        }
    }
    std::printf("%d writes killed on file systems without a feature\n", kills);
}

// The start-up recovery, from every state a killed write leaves (on an
// ordinary file system and on one without hard links, where the earlier
// file is moved aside), with each of its calls failing in turn: it never
// throws, a record goes only once what it stands for is done (no temporary
// left, the earlier file under its own name), and the start after it
// leaves the folder as it was before or after the write.
TEST_F(FailedCalls, EveryCallOfTheRecoveryFailingInTurnKeepsTheRecordUntilItsWorkIsDone) {
    const write_case& c = write_cases()[2];  // beside an earlier file kept as old
    const std::vector<std::pair<std::string, std::vector<qvtest::call_failure>>> file_systems = {
        {"ordinary", {}}, {"no hard links", {{"linkat", 0, EPERM}, {"link", 0, EPERM}}}};
    int runs = 0;
    for (const auto& [what, plan_of] : file_systems) {
        const std::vector<qvtest::call_failure>& refused = plan_of;  // (a lambda may not take a structured binding)
        reset(c.before);
        const auto write_killed_at = [&](int at) {
            return qvtest::run_killed(
                [&] {
                    qvtest::failing_calls fs(refused);
                    (void)write_letter(target, c);
                },
                at);
        };
        const int steps = write_killed_at(0);
        for (int at = 1; at <= steps; ++at) {
            SCOPED_TRACE(what + ", the write killed at step " + std::to_string(at));
            reset(c.before);
            write_killed_at(at);
            if (contents(records).empty()) continue;
            const folder_state left = shape(contents(user));
            std::vector<std::string> calls;
            {
                qvtest::failing_calls none(refused);
                (void)qv::remove_recorded_outputs(records);
                calls = none.calls();
            }
            for (const std::string& call : calls) {
                for (int error : errors_for(call)) {
                    SCOPED_TRACE(call + " failing with " + std::to_string(error));
                    reset(c.before);
                    write_killed_at(at);
                    ASSERT_EQ(shape(contents(user)), left);
                    {
                        std::vector<qvtest::call_failure> failing = refused;
                        failing.push_back(qvtest::occurrence_of(call, error));
                        qvtest::failing_calls fs(failing);
                        EXPECT_NO_THROW((void)qv::remove_recorded_outputs(records));
                    }
                    const folder_state now = contents(user);
                    if (contents(records).empty()) {
                        EXPECT_TRUE(now == c.before || now == c.after)
                            << "the record went before its work was done: " << ::testing::PrintToString(now);
                    }
                    {
                        qvtest::failing_calls fs(refused);
                        (void)qv::remove_recorded_outputs(records);
                    }
                    const folder_state then = contents(user);
                    EXPECT_TRUE(then == c.before || then == c.after) << ::testing::PrintToString(then);
                    EXPECT_TRUE(contents(records).empty());
                    ++runs;
                }
            }
        }
    }
    std::printf("%d recoveries, each with one call failing\n", runs);
}

}  // namespace
