// What the program's writers make of a file call that fails: every call of
// a write, its commit or abandon, and of the start-up recovery, failing in
// turn with the errors a disk gives, on file systems that lack a feature.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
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

// A folder's files by name and size, to show one whose files are large.
std::string names_and_sizes(const folder_state& state) {
    std::string out;
    for (const auto& [name, bytes] : state) out += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return out;
}

// How many descriptors this process has open.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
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

// A plan that names a call no wrapper counts would fail nothing: it is
// refused at once, by name. A planned failure that never happens is told,
// by name, so that a walk's row can hold it.
TEST(FailingCalls, APlanForAnUnknownCallIsRefusedAndOneThatNeverFiresIsTold) {
    try {
        qvtest::failing_calls unknown({{"fsync", 1, EIO}, {"rename_noreplace", 0, EINVAL}});
        ADD_FAILURE() << "a plan naming an unknown call was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("\"rename_noreplace\""), std::string::npos) << e.what();
    }
    const std::string dir = qvtest::fresh_dir("unfired");
    qvtest::failing_calls calls({{"mkdir", 1, EIO}, {"mkdir", 3, EIO}, {"unlink", 0, EROFS}, {"linkat", 0, EPERM}});
    EXPECT_EQ(::mkdir((dir + "/a").c_str(), 0700), -1);
    EXPECT_EQ(::mkdir((dir + "/a").c_str(), 0700), 0);
    EXPECT_EQ(calls.unfired(), (std::vector<std::string>{"mkdir#3", "unlink (every one)", "linkat (every one)"}));
    EXPECT_EQ(::unlink((dir + "/a").c_str()), -1);
    EXPECT_EQ(calls.failed("mkdir"), 1);
    EXPECT_EQ(calls.failed("unlink"), 1);
    EXPECT_EQ(calls.failed("linkat"), 0);
    EXPECT_EQ(calls.unfired(), (std::vector<std::string>{"mkdir#3", "linkat (every one)"}));
}

// The wrappers of the calls a listing, a folder's making, a mode's change and
// the drop folder's sync make: each fails with the planned errno when its
// name is planned, and is the library's call otherwise.
TEST(FailingCalls, EachWrapperFailsAsPlannedAndOtherwiseIsTheLibrarysCall) {
    const std::string dir = qvtest::fresh_dir("wrappers");
    const std::string file = dir + "/f";
    qvtest::write_file(file, "bytes");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buf[PATH_MAX];
    struct statx sx;
    const iovec part = {buf, 1};
    // Each call, true when it succeeded.
    const std::vector<std::pair<std::string, std::function<bool()>>> calls = {
        {"pwrite", [&] { return ::pwrite(fd, "b", 1, 0) == 1; }},
        {"writev", [&] { return ::writev(fd, &part, 1) == 1; }},
        {"ftruncate", [&] { return ::ftruncate(fd, 5) == 0; }},
        {"fchmod", [&] { return ::fchmod(fd, 0600) == 0; }},
        {"chmod", [&] { return ::chmod(file.c_str(), 0600) == 0; }},
        {"fcntl", [&] {
             // The argument reaches the library: the copy is at 100 or above.
             const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 100);
             if (copy >= 0) ::close(copy);
             return copy >= 100;
         }},
        {"statx", [&] { return ::statx(AT_FDCWD, file.c_str(), 0, STATX_SIZE, &sx) == 0 && sx.stx_size == 5; }},
        {"readlink", [&] { return ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf) > 0; }},
        {"realpath", [&] {
             char* real = ::realpath(file.c_str(), nullptr);
             std::free(real);
             return real != nullptr;
         }},
        {"symlink", [&] { return ::symlink(file.c_str(), (dir + "/s").c_str()) == 0 && ::unlink((dir + "/s").c_str()) == 0; }},
        {"mkdir", [&] { return ::mkdir((dir + "/d").c_str(), 0700) == 0 && ::rmdir((dir + "/d").c_str()) == 0; }},
        {"mkdtemp", [&] {
             std::string pattern = dir + "/t-XXXXXX";
             return ::mkdtemp(pattern.data()) != nullptr && ::rmdir(pattern.c_str()) == 0;
         }},
        {"fdopendir", [&] {
             const int listed = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             DIR* d = ::fdopendir(listed);
             if (d) ::closedir(d);
             else ::close(listed);
             return d != nullptr;
         }},
        {"readdir", [&] {
             DIR* d = ::opendir(dir.c_str());
             const bool read = d && ::readdir(d) != nullptr;
             if (d) ::closedir(d);
             return read;
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        {
            qvtest::failing_calls none;
            EXPECT_TRUE(call());
            const std::vector<std::string> counted = none.calls();
            EXPECT_NE(std::find(counted.begin(), counted.end(), name), counted.end()) << "not counted";
        }
        qvtest::failing_calls failing({{name, 0, EDQUOT}});
        errno = 0;
        EXPECT_FALSE(call());
        EXPECT_EQ(errno, EDQUOT);
        EXPECT_EQ(failing.unfired(), std::vector<std::string>());
    }
    // sync() cannot fail: planned, it is counted and skipped.
    {
        qvtest::failing_calls failing({{"sync", 1, EIO}});
        ::sync();
        EXPECT_EQ(failing.calls(), std::vector<std::string>{"sync"});
        EXPECT_EQ(failing.failed("sync"), 1);
    }
    ::close(fd);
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

// The folder as a write left it, but for a temporary's name that is a
// second name of the target: a commit whose temporary's name could not be
// removed once the new file had the target's name leaves it, and its record
// has the next start remove it.
folder_state left_by_write(const std::string& d, const std::string& target_name) {
    struct stat target;
    const bool there = ::lstat((d + "/" + target_name).c_str(), &target) == 0;
    folder_state out;
    for (const auto& [name, bytes] : contents(d)) {
        struct stat st;
        if (there && qv::is_temporary_name(name) && ::lstat((d + "/" + name).c_str(), &st) == 0 &&
            st.st_ino == target.st_ino && st.st_dev == target.st_dev)
            continue;
        out[name] = bytes;
    }
    return out;
}

// Every call of a write, its commit or its abandon, failing in turn, on an
// ordinary file system and on one without the rename that never replaces
// (where a new file is given the target's name as a second name, and then
// the temporary's name goes): the writer says it succeeded exactly when the
// new file is whole and durable (a write said to have failed has its new
// file in place only where a change may not be on disk), and after the next
// start the folder holds the files as they were before or after, nothing
// else: nothing lost, no temporary with the plaintext, no record. Each file
// system is a test of its own, so that the entries of the test program
// share them.
const std::vector<std::pair<std::string, std::vector<qvtest::call_failure>>> write_file_systems = {
    {"ordinary", {}}, {"no rename that never replaces", {{"renameat2", 0, EINVAL}}}};
struct FailedCallsOfAWrite : FailedCalls, ::testing::WithParamInterface<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(FileSystems, FailedCallsOfAWrite, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return std::string(p.param == 0 ? "Ordinary" : "NoRenameThatNeverReplaces");
                         });
TEST_P(FailedCallsOfAWrite, EveryCallFailingInTurnTellsTheTruthAndLosesNothing) {
    record_prefix = records + "/" + qv::output_record_prefix;
    int runs = 0;
    {
        const auto& [fs_name, plan_of] = write_file_systems.at(GetParam());
        const std::vector<qvtest::call_failure>& refused = plan_of;  // (a lambda may not take a structured binding)
        for (const write_case& c : write_cases()) {
            SCOPED_TRACE(fs_name + ": " + c.what);
            // The calls of the write, made here once with none failing.
            reset(c.before);
            std::vector<std::string> calls;
            {
                qvtest::failing_calls none(refused);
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
                            std::vector<std::string> unfired;
                            {
                                std::vector<qvtest::call_failure> plan = refused;
                                plan.push_back(qvtest::occurrence_of(calls[i], error));
                                qvtest::failing_calls failing(plan);
                                ok = write_letter(target, c);
                                failed = failing.failed();
                                unfired = failing.unfired();
                            }
                            EXPECT_EQ(std::count(unfired.begin(), unfired.end(), calls[i]), 0)
                                << "the planned failure never happened";
                            if (refused.empty()) {
                                EXPECT_EQ(failed, 1);
                            }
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
                    const folder_state written = left_by_write(user, "letter.txt");
                    if (ok) {
                        EXPECT_EQ(written, c.after);
                    } else if (!c.abandoned && !loses_durability(calls[i], error)) {
                        const auto letter = written.find("letter.txt");
                        EXPECT_FALSE(letter != written.end() && letter->second == "the new letter")
                            << "a write reported failed with its new file in place: "
                            << ::testing::PrintToString(written);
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
    }
    std::printf("%d writes, each with one call failing\n", runs);
}

// File systems that lack a feature the writer uses first: each gets the next
// best way, never a failed write. Every write case succeeds and leaves no
// record; killed at any step, the next start (on the same file system)
// leaves the folder as it was before or after. Each missing feature is
// refused at least once over a row's cases, or the row tests nothing.
TEST_F(FailedCalls, AFileSystemWithoutAFeatureGetsTheNextBestWay) {
    using plan = std::vector<qvtest::call_failure>;
    struct feature {
        std::string what;
        plan refused;
    };
    const feature no_folder_fsync = {"fsync of a folder", {{"fsync folder", 0, EINVAL}}};
    const feature no_nameless_files = {"nameless files", {{"openat O_TMPFILE", 0, EOPNOTSUPP}}};
    // File systems refuse a hard link with each of these errors.
    const auto no_hard_links = [](int error, const char* name) {
        return feature{std::string("hard links (") + name + ")", {{"linkat", 0, error}, {"link", 0, error}}};
    };
    const feature no_unreplacing_rename = {"a rename that never replaces", {{"renameat2", 0, EINVAL}}};
    const std::vector<std::pair<std::string, std::vector<feature>>> file_systems = {
        {"no fsync of a folder", {no_folder_fsync}},
        {"no nameless files", {no_nameless_files}},
        {"no hard links (EPERM)", {no_hard_links(EPERM, "EPERM")}},
        {"no hard links (EOPNOTSUPP)", {no_hard_links(EOPNOTSUPP, "EOPNOTSUPP")}},
        {"no hard links (ENOSYS)", {no_hard_links(ENOSYS, "ENOSYS")}},
        {"no rename that never replaces", {no_unreplacing_rename}},
        {"no hard links and no fsync of a folder", {no_hard_links(EPERM, "EPERM"), no_folder_fsync}},
        {"none of these, links refused with EPERM",
         {no_nameless_files, no_hard_links(EPERM, "EPERM"), no_unreplacing_rename, no_folder_fsync}},
        {"none of these, links refused with EOPNOTSUPP",
         {no_nameless_files, no_hard_links(EOPNOTSUPP, "EOPNOTSUPP"), no_unreplacing_rename, no_folder_fsync}},
        {"none of these, links refused with ENOSYS",
         {no_nameless_files, no_hard_links(ENOSYS, "ENOSYS"), no_unreplacing_rename, no_folder_fsync}},
    };
    int kills = 0;
    for (const auto& [name, lacks] : file_systems) {
        const std::string what = name;  // (a lambda may not take a structured binding)
        plan refused;
        for (const feature& f : lacks) refused.insert(refused.end(), f.refused.begin(), f.refused.end());
        std::map<std::string, int> times_refused;
        for (const write_case& c : write_cases()) {
            SCOPED_TRACE(what + ": " + c.what);
            reset(c.before);
            {
                qvtest::failing_calls fs(refused);
                EXPECT_EQ(write_letter(target, c), !c.abandoned);
                EXPECT_EQ(contents(user), c.after);
                EXPECT_EQ(contents(records), folder_state()) << "a record stays";
                for (const feature& f : lacks)
                    for (const qvtest::call_failure& call : f.refused) times_refused[f.what] += fs.failed(call.name);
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
        for (const feature& f : lacks) {
            EXPECT_GT(times_refused[f.what], 0) << what << ": no write tried " << f.what << " ("
                                                << f.refused.front().name << "), so none was refused it";
        }
    }
    std::printf("%d writes killed on file systems without a feature\n", kills);
}

// Where hard links are refused, a second name is a copy: every call of the
// copy failing in turn, on file systems that refuse links with each error
// they give for that. A copy whose bytes or name may not be on the disk (a
// read, a write, its fsync or its folder's failing) is never given the
// second name and reported made: a journal's earlier copy holding part of a
// key file would be put back by a roll-back. Either the second name holds
// the whole file, or neither it nor a temporary is left.
TEST_F(FailedCalls, EveryCallOfACopyInPlaceOfAHardLinkFailingInTurnLeavesAWholeCopyOrNone) {
    const std::string existing = user + "/key", second = user + "/key.previous";
    // More than one block of the copy, so that a part could be moved.
    std::string bytes;
    for (int i = 0; bytes.size() < 150000; ++i) bytes += "line " + std::to_string(i) + " of a key file\n";
    const folder_state before = {{"key", bytes}}, copied = {{"key", bytes}, {"key.previous", bytes}};
    using plan = std::vector<qvtest::call_failure>;
    int rows = 0;
    for (const auto& [name, plan_of] : std::vector<std::pair<std::string, plan>>{
             {"links refused with EPERM", {{"link", 0, EPERM}}},
             {"links refused with EOPNOTSUPP", {{"link", 0, EOPNOTSUPP}}},
             {"links refused with ENOSYS", {{"link", 0, ENOSYS}}},
             // As the system refuses a link to another user's file: the
             // copy, this user's own, then moves as a second name.
             {"a link refused with EPERM, no rename that never replaces",
              {{"link", 0, EPERM}, {"renameat2", 0, EINVAL}}},
         }) {
        SCOPED_TRACE(name);
        const plan& refused = plan_of;
        reset(before);
        std::vector<std::string> calls;
        {
            qvtest::failing_calls fs(refused);
            EXPECT_TRUE(qv::link_or_copy_file(existing, second));
            EXPECT_GT(fs.failed("link"), 0);
            calls = fs.calls();
        }
        ASSERT_TRUE(contents(user) == copied) << names_and_sizes(contents(user));
        // The copy is synced before it is given its name.
        const auto synced = std::find(calls.begin(), calls.end(), "fsync");
        EXPECT_LT(synced - calls.begin(), std::find(calls.begin(), calls.end(), "renameat2") - calls.begin())
            << "the copy is not synced before its move: " << ::testing::PrintToString(calls);
        ASSERT_GE(std::count(calls.begin(), calls.end(), "read#2"), 1) << "the copy took one read";
        for (const std::string& call : calls) {
            for (int error : errors_for(call)) {
                SCOPED_TRACE(call + " failing with " + std::to_string(error));
                reset(before);
                bool ok;
                {
                    plan failing = refused;
                    failing.push_back(qvtest::occurrence_of(call, error));
                    qvtest::failing_calls fs(failing);
                    ok = qv::link_or_copy_file(existing, second);
                    const std::vector<std::string> unfired = fs.unfired();
                    EXPECT_EQ(std::count(unfired.begin(), unfired.end(), call), 0)
                        << "the planned failure never happened";
                }
                const std::string called = call.substr(0, call.find('#'));
                if (loses_durability(call, error) || called == "read") {
                    EXPECT_FALSE(ok) << "a copy that may not be whole on disk was given the second name";
                }
                if (called == "fsync folder" && error == EINVAL) {
                    EXPECT_TRUE(ok) << "a folder without fsync failed the copy";
                }
                const folder_state now = contents(user);
                EXPECT_TRUE(now == (ok ? copied : before)) << names_and_sizes(now);
                ++rows;
            }
        }
    }
    std::printf("%d copies, each with one call failing\n", rows);
}

// A move that never replaces, where the file system has no rename that
// never replaces: a second name, then the first goes; with no hard links
// either, a plain rename. A link that fails for a reason of its own (the
// name taken since the caller looked, a failing disk) fails the move, as a
// plain rename then would replace the file at the name. A first name that
// cannot be removed after the second is made is told apart: the file has
// its new name.
TEST_F(FailedCalls, AMoveThatNeverReplacesNeverRenamesOverATakenName) {
    using plan = std::vector<qvtest::call_failure>;
    struct row {
        const char* what;
        plan file_system;
        bool taken;  // a file at the name moved to
        int result;
        bool first_name_left = false;  // the second name made, the first not removed
    };
    const plan no_unreplacing_rename = {{"renameat2", 0, EINVAL}};
    const auto with = [](plan p, const qvtest::call_failure& f) {
        p.push_back(f);
        return p;
    };
    const std::vector<row> rows = {
        {"an ordinary file system, the name free", {}, false, 0},
        {"an ordinary file system, the name taken", {}, true, EEXIST},
        {"no rename that never replaces, the name free", no_unreplacing_rename, false, 0},
        {"no rename that never replaces, the name taken", no_unreplacing_rename, true, EEXIST},
        {"no rename that never replaces (ENOSYS), the name taken", {{"renameat2", 0, ENOSYS}}, true, EEXIST},
        {"no rename that never replaces, the link failing", with(no_unreplacing_rename, {"linkat", 1, EIO}), false,
         EIO},
        {"no rename that never replaces, the first name not removed", with(no_unreplacing_rename, {"unlinkat", 1, EIO}),
         false, EIO, true},
        {"no rename that never replaces, the link failing, the name taken",
         with(no_unreplacing_rename, {"linkat", 1, EIO}), true, EIO},
        {"no rename that never replaces nor hard links (EPERM)", with(no_unreplacing_rename, {"linkat", 0, EPERM}),
         false, 0},
        {"no rename that never replaces nor hard links (EOPNOTSUPP)",
         with(no_unreplacing_rename, {"linkat", 0, EOPNOTSUPP}), false, 0},
        {"no rename that never replaces nor hard links (ENOSYS)", with(no_unreplacing_rename, {"linkat", 0, ENOSYS}),
         false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset(r.taken ? folder_state{{"a", "moved"}, {"b", "there"}} : folder_state{{"a", "moved"}});
        const int dir = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        bool first_name_left = false;
        {
            qvtest::failing_calls fs(r.file_system);
            EXPECT_EQ(qv::move_unreplacing(dir, "a", "b", &first_name_left), r.result);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>()) << "the file system was never asked for what it lacks";
        }
        ::close(dir);
        EXPECT_EQ(first_name_left, r.first_name_left);
        const folder_state expected = r.first_name_left ? folder_state{{"a", "moved"}, {"b", "moved"}}
                                      : r.result == 0   ? folder_state{{"b", "moved"}}
                                      : r.taken     ? folder_state{{"a", "moved"}, {"b", "there"}}
                                                    : folder_state{{"a", "moved"}};
        EXPECT_EQ(contents(user), expected);
    }
}

// The start-up recovery, from every state a killed write leaves (on an
// ordinary file system and on one without hard links, where the earlier
// file is moved aside), with each of its calls failing in turn: it never
// throws, a record goes only once what it stands for is done (no temporary
// left, the earlier file under its own name), and the start after it
// leaves the folder as it was before or after the write. Each file system
// is a test of its own, as for the writes above.
const std::vector<std::pair<std::string, std::vector<qvtest::call_failure>>> recovery_file_systems = {
    {"ordinary", {}}, {"no hard links", {{"linkat", 0, EPERM}, {"link", 0, EPERM}}}};
struct FailedCallsOfTheRecovery : FailedCalls, ::testing::WithParamInterface<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(FileSystems, FailedCallsOfTheRecovery, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return std::string(p.param == 0 ? "Ordinary" : "NoHardLinks");
                         });
TEST_P(FailedCallsOfTheRecovery, EveryCallFailingInTurnKeepsTheRecordUntilItsWorkIsDone) {
    const write_case& c = write_cases()[2];  // beside an earlier file kept as old
    int runs = 0;
    {
        const auto& [what, plan_of] = recovery_file_systems.at(GetParam());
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
                        const std::size_t open_before = open_descriptors();
                        {
                            qvtest::failing_calls fs(failing);
                            EXPECT_NO_THROW((void)qv::remove_recorded_outputs(records));
                            const std::vector<std::string> unfired = fs.unfired();
                            EXPECT_EQ(std::count(unfired.begin(), unfired.end(), call), 0)
                                << "the planned failure never happened";
                        }
                        EXPECT_EQ(open_descriptors(), open_before) << "a descriptor was left open";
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

namespace {

// Every call of the start-up's sweep of temporaries failing in turn: it
// never leaves a descriptor open, and what it could not remove it leaves for
// the next start.
TEST_F(FailedCalls, EveryCallOfTheSweepOfTemporariesFailingInTurnLeavesNoDescriptorOpen) {
    const std::string temp = "." + std::string("letter.txt") + ".tmp" + "abcdefghij";
    ASSERT_TRUE(qv::is_temporary_name(temp));
    std::vector<std::string> calls;
    qvtest::write_file(user + "/" + temp, "plaintext being written");
    {
        qvtest::failing_calls none;
        EXPECT_EQ(qv::remove_atomic_file_temporaries(user), 1);
        calls = none.calls();
    }
    ASSERT_GE(std::count(calls.begin(), calls.end(), "fdopendir"), 1);
    for (const std::string& call : calls) {
        SCOPED_TRACE(call + " failing");
        reset({{temp, "plaintext being written"}});
        const std::size_t open_before = open_descriptors();
        {
            qvtest::failing_calls fs({qvtest::occurrence_of(call, EIO)});
            (void)qv::remove_atomic_file_temporaries(user);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        }
        EXPECT_EQ(open_descriptors(), open_before) << "a descriptor was left open";
        (void)qv::remove_atomic_file_temporaries(user);
        EXPECT_TRUE(contents(user).empty()) << ::testing::PrintToString(contents(user));
    }
}

// A folder sync refused as on a descriptor opened only as a path, where
// even the look at how the folder was opened fails: nothing shows the
// folder can be made durable, so the sync fails.
TEST_F(FailedCalls, AFolderSyncWhoseDescriptorCannotBeToldIsNotDone) {
    const int fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        qvtest::failing_calls fs({{"fsync folder", 1, EBADF}, {"fcntl", 1, EIO}});
        EXPECT_FALSE(qv::sync_folder(fd));
        EXPECT_EQ(fs.unfired(), std::vector<std::string>());
    }
    ::close(fd);
    const int path_only = ::open(user.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(path_only, 0);
    EXPECT_TRUE(qv::sync_folder(path_only)) << "a folder opened as a path is made durable by the system's sync";
    ::close(path_only);
}

// A folder that could not be made names the cause of the call that
// failed (as a value, and in errno for the older form), never the "no such
// file" of a look at the path after it.
TEST_F(FailedCalls, AFolderThatCouldNotBeMadeNamesItsOwnCause) {
    struct row {
        const char* what;
        qvtest::call_failure failing;
        int cause;
    } rows[] = {
        {"a full disk at the mkdir", {"mkdir", 1, ENOSPC}, ENOSPC},
        {"an I/O error at the mkdir", {"mkdir", 1, EIO}, EIO},
        {"a full disk at the mkdir of the inner folder", {"mkdir", 2, ENOSPC}, ENOSPC},
        {"an I/O error at the chmod", {"chmod", 1, EIO}, EIO},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string folder = qvtest::fresh_dir("made") + "/outer/inner";
        int error = -1;
        bool made = true;
        int left = 0;
        {
            qvtest::failing_calls fs({r.failing});
            made = qv::make_private_directory(folder, error);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        }
        EXPECT_FALSE(made);
        EXPECT_EQ(error, r.cause) << std::strerror(error);
        const std::string again = qvtest::fresh_dir("made") + "/outer/inner";
        {
            qvtest::failing_calls fs({r.failing});
            errno = 0;
            made = qv::make_private_directory(again);
            left = errno;
        }
        EXPECT_FALSE(made);
        EXPECT_EQ(left, r.cause) << std::strerror(left);
    }
    // A file under the name: no folder can be made there.
    const std::string file = qvtest::fresh_dir("made") + "/file";
    qvtest::write_file(file, "not a folder");
    int error = 0;
    EXPECT_FALSE(qv::make_private_directory(file, error));
    EXPECT_EQ(error, ENOTDIR) << std::strerror(error);
    error = -1;
    EXPECT_TRUE(qv::make_private_directory(file + "_folder", error));
    EXPECT_EQ(error, 0);
}

// A folder made durable by the next best way (its fsync refused, as FUSE and
// network file systems refuse it) is no failure: a removal or a sync that
// a cleanup makes after a failed call leaves that call's errno as it was.
TEST_F(FailedCalls, ARefusedFolderFsyncLeavesTheEarlierCauseInErrno) {
    const std::string f = user + "/doomed";
    qvtest::write_file(f, "x");
    const int fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int after_removal = 0, after_sync = 0, after_path_sync = 0;
    bool removed = false, synced = false, path_synced = false;
    const int path_only = ::open(user.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(path_only, 0);
    {
        qvtest::failing_calls fs({{"fsync folder", 0, EINVAL}});
        errno = ENOSPC;
        removed = qv::remove_file(f);
        after_removal = errno;
        errno = ENOSPC;
        synced = qv::sync_folder(fd);
        after_sync = errno;
        EXPECT_EQ(fs.failed("fsync folder"), 2);
    }
    errno = EIO;
    path_synced = qv::sync_folder(path_only);
    after_path_sync = errno;
    ::close(fd);
    ::close(path_only);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(qv::file_exists(f));
    EXPECT_EQ(after_removal, ENOSPC) << std::strerror(after_removal);
    EXPECT_TRUE(synced);
    EXPECT_EQ(after_sync, ENOSPC) << std::strerror(after_sync);
    EXPECT_TRUE(path_synced);
    EXPECT_EQ(after_path_sync, EIO) << std::strerror(after_path_sync);
}

}  // namespace
