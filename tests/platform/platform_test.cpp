#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sanitizer_build.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "cp1252.h"
#include "failing_calls.h"
#include "files.h"
#include "ordinary_user.h"
#include "paths.h"
#include "secure_memory.h"
#include "test_env.h"

namespace {

unsigned mode_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(SecureMemory, WipeZeroesAndLockIsHarmless) {
    std::vector<unsigned char> buf(5000, 0xAB);
    qv::lock_memory(buf.data(), buf.size());  // may be refused; must not fail hard
    qv::secure_wipe(buf.data(), buf.size());
    for (unsigned char c : buf) ASSERT_EQ(c, 0);
    qv::unlock_memory(buf.data(), buf.size());
    qv::secure_wipe(nullptr, 10);
}

// The memory this process has locked, in kB ("VmLck:" in /proc/self/status).
long locked_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(SecureMemory, LockingCoversExactlyThePagesOfTheRange) {
    const long page = sysconf(_SC_PAGESIZE);
    const long before = locked_kb();
    ASSERT_GE(before, 0);
    // An empty range locks nothing and is no failure.
    std::vector<unsigned char> buf(static_cast<size_t>(page) * 4);
    EXPECT_TRUE(qv::lock_memory(buf.data(), 0));
    EXPECT_TRUE(qv::lock_memory(nullptr, 100));
    EXPECT_EQ(locked_kb(), before);
#ifdef QV_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer makes mlock a no-op";
#endif
    // Two bytes either side of a page boundary: both pages.
    unsigned char* aligned = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(buf.data()) + page - 1) / page * page + page);
    if (!qv::lock_memory(aligned - 1, 2)) GTEST_SKIP() << "memory locking refused here";
    EXPECT_EQ(locked_kb(), before + 2 * page / 1024);
    qv::unlock_memory(aligned - 1, 2);
    EXPECT_EQ(locked_kb(), before);
}

TEST(SecureMemory, LockingAndUnlockingLeavesNoMappingsBehind) {
    // Every locked span is a mapping of its own while locked. Were it not
    // merged back on unlocking, a long run would use up the mappings a
    // process may have, and then every allocation would fail.
    auto mappings = [] {
        std::ifstream maps("/proc/self/maps");
        return std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n');
    };
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<std::vector<unsigned char>> buffers;
    for (int i = 0; i < 500; ++i) buffers.emplace_back(static_cast<size_t>(page) * 3);
    const auto before = mappings();
    for (auto& b : buffers) {
        qv::lock_memory(b.data() + page, 16);
        qv::unlock_memory(b.data() + page, 16);
    }
    EXPECT_LT(mappings(), before + 20);
}

TEST(SecureMemory, ConstantTimeCompare) {
    const char a[] = "abcdef", b[] = "abcdef", c[] = "abcdeg";
    EXPECT_TRUE(qv::equal_constant_time(a, b, 6));
    EXPECT_FALSE(qv::equal_constant_time(a, c, 6));
    EXPECT_TRUE(qv::equal_constant_time(a, c, 0));
}

class EnvVars : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"APPDATA", "XDG_DATA_HOME", "HOME"}) {
            const char* v = getenv(n);
            saved_.push_back({n, v ? v : "", v != nullptr});
        }
    }
    void TearDown() override {
        for (auto& s : saved_) {
            if (s.had) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    struct Saved { const char* name; std::string value; bool had; };
    std::vector<Saved> saved_;
};

TEST_F(EnvVars, AppDataFolderFallsBackInOrder) {
    setenv("APPDATA", "/a/b/", 1);
    setenv("XDG_DATA_HOME", "/x", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(qv::app_data_directory(), "/a/b");
    setenv("APPDATA", "", 1);
    EXPECT_EQ(qv::app_data_directory(), "/x");
    unsetenv("APPDATA");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(qv::app_data_directory(), "/h/.local/share");
}

TEST(Paths, FindExecutableOnPath) {
    std::string d1 = qvtest::fresh_dir("bin1"), d2 = qvtest::fresh_dir("bin2");
    qvtest::write_file(d1 + "/tool", "#!/bin/sh\n");  // not executable
    qvtest::write_file(d2 + "/tool", "#!/bin/sh\n");
    chmod((d2 + "/tool").c_str(), 0755);
    mkdir((d1 + "/dirtool").c_str(), 0755);  // a folder is not an executable
    std::string list = "::" + d1 + ":" + d2 + "/:";
    EXPECT_EQ(qv::find_executable("tool", list), d2 + "/tool");
    EXPECT_EQ(qv::find_executable("dirtool", list), "");
    EXPECT_EQ(qv::find_executable("missing", list), "");
    EXPECT_EQ(qv::find_executable("", list), "");
    EXPECT_EQ(qv::find_executable(d2 + "/tool", ""), d2 + "/tool");
    EXPECT_EQ(qv::find_executable("sh", "/bin:/usr/bin").empty(), false);
}

TEST(Paths, SafeBaseName) {
    struct Case { std::string in, out; };
    for (const Case& c : std::vector<Case>{
             {"report.txt", "report.txt"},
             {"../../etc/passwd", "passwd"},
             {"C:\\Users\\me\\doc.pdf", "doc.pdf"},
             {"/", ""}, {"\\", ""}, {"", ""}, {".", ""}, {"..", ""}, {"a/..", ""},
             {"bad\nname", ""}, {std::string("nul\0x", 5), ""}, {"tab\tname", ""},
             {"ümlaut.txt", "ümlaut.txt"},
             // The edges of the refused control characters.
             {"a\x1f", ""}, {"a\x7f", ""}, {"a b", "a b"}, {"~\x80", "~\x80"}})
        EXPECT_EQ(qv::safe_base_name(c.in), c.out) << c.in;
}

TEST(Files, AtomicReplaceKeepsOldOnFailureAndWritesNew) {
    std::string d = qvtest::fresh_dir("atomic");
    std::string f = d + "/target.txt";
    qvtest::write_file(f, "old");
    ASSERT_TRUE(qv::replace_file_atomically(f, "new contents"));
    EXPECT_EQ(qvtest::read_file(f), "new contents");
    EXPECT_EQ(mode_of(f), 0600u);
    // A folder that does not exist: nothing written, nothing left behind.
    EXPECT_FALSE(qv::replace_file_atomically(d + "/nofolder/x", "y"));
    {
        qv::AtomicFile af(f);
        ASSERT_TRUE(af.ok());
        af.write("partial");
        // dropped without commit
    }
    EXPECT_EQ(qvtest::read_file(f), "new contents");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(d)) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1) << "temporary files must not be left behind";
}

TEST(Files, KeepAsOldNeverReplacesAUsersFileSilently) {
    std::string d = qvtest::fresh_dir("keepold");
    std::string f = d + "/doc.txt";
    qvtest::write_file(f, "first");
    qvtest::write_file(f + "_old", "older");
    qv::AtomicFile af(f, 0600, qv::ExistingFile::keep_as_old);
    ASSERT_TRUE(af.write("second"));
    ASSERT_TRUE(af.commit());
    EXPECT_EQ(af.kept_old(), f + "_old2");
    EXPECT_EQ(qvtest::read_file(f), "second");
    EXPECT_EQ(qvtest::read_file(f + "_old"), "older");
    EXPECT_EQ(qvtest::read_file(f + "_old2"), "first");

    // Nothing at the target: nothing kept.
    qv::AtomicFile fresh(d + "/new.txt", 0600, qv::ExistingFile::keep_as_old);
    ASSERT_TRUE(fresh.write("x") && fresh.commit());
    EXPECT_EQ(fresh.kept_old(), "");
}

// An observer that takes the earlier copy's name away just before the
// program moves the earlier file there: a folder stands under that name, so
// both the second link and the rename aside fail.
std::string blocked_old_name;
void block_the_old_name(const char* step, const std::string& path) {
    if ((std::strcmp(step, "link") == 0 || std::strcmp(step, "rename") == 0) && path == blocked_old_name)
        std::filesystem::create_directory(path);
}

// Where the earlier file can be kept neither by a second name nor by a move
// aside, the commit fails and the earlier file stays under its name, whole.
TEST(Files, KeepAsOldFailsWhenTheEarlierFileCannotBeKept) {
    const std::string d = qvtest::fresh_dir("keepold_fails");
    const std::string f = d + "/doc.txt";
    qvtest::write_file(f, "first");
    blocked_old_name = f + "_old";
    qv::set_file_step_observer(&block_the_old_name);
    qv::AtomicFile af(f, 0600, qv::ExistingFile::keep_as_old);
    ASSERT_TRUE(af.write("second"));
    EXPECT_FALSE(af.commit());
    qv::set_file_step_observer(nullptr);
    EXPECT_EQ(qvtest::read_file(f), "first");
    EXPECT_EQ(af.kept_old(), "");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(d)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary file is left";
}

// A name of 255 bytes, the longest a folder entry may have, and a path of
// A name is too long beyond what its file system reports taking, but never
// beyond the system's 255 bytes: FAT-family file systems report 1,530 while
// taking 255 characters, and a longer name would pass the check and its write
// fail without the reason.
TEST(Paths, ANameIsTooLongBeyondTheReportedLimitButNeverBeyond255Bytes) {
    struct row {
        const char* what;
        long reported;
        std::size_t length;
        bool too_long;
    };
    const std::vector<row> rows = {
        {"a FAT-family file system, a name one byte over the system's limit", 1530, 256, true},
        {"a FAT-family file system, a name at the system's limit", 1530, 255, false},
        {"a FAT-family file system, a name at its reported limit", 1530, 1530, true},
        {"the usual limit, one byte over", 255, 256, true},
        {"the usual limit, at it", 255, 255, false},
        {"a shorter limit of its own, one byte over", 143, 144, true},
        {"a shorter limit of its own, at it", 143, 143, false},
        {"no limit reported, one byte over the system's", -1, 256, true},
        {"no limit reported, at the system's", -1, 255, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(qv::name_longer_than_reported(r.length, r.reported), r.too_long);
    }
    // A folder that is there asks its file system; one that is not, the system.
    const std::string d = qvtest::fresh_dir("names");
    for (const std::string& folder : {d, d + "/not there"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(qv::name_too_long(folder + "/" + std::string(255, 'n')));
        EXPECT_TRUE(qv::name_too_long(folder + "/" + std::string(256, 'n')));
    }
}

// 4095 bytes, the longest the system takes, are written like any other: the
// temporary file beside them must not need a longer name, nor a longer path
// (in a folder 4,080 bytes deep, the target's name is 14 bytes and no
// temporary's path fits). One byte more cannot exist and is refused, with
// nothing left behind. The folders have the same depths whatever the
// length of $TMPDIR.
TEST(Files, NamesAndPathsAtTheSystemLimits) {
    const std::string d = qvtest::fresh_dir("limits");
    auto entries = [](const std::string& folder) {
        return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    };
    for (std::size_t n : {std::size_t(240), std::size_t(241), std::size_t(255), std::size_t(256)}) {
        SCOPED_TRACE(n);
        const std::string f = d + "/" + std::string(n, 'n');
        const bool fits = n <= 255;
        EXPECT_EQ(fits, qv::replace_file_atomically(f, "data"));
        if (fits) {
            EXPECT_EQ("data", qvtest::read_file(f));
        }
        EXPECT_EQ(fits ? 1 : 0, entries(d));
        std::error_code ignored;
        std::filesystem::remove(f, ignored);
    }
    std::string folder = d;
    for (std::size_t depth : {std::size_t(3900), std::size_t(4080)}) {
        ASSERT_LT(folder.size() + 2, depth);
        // Steps of 200 bytes, then one that ends the path at `depth`.
        while (folder.size() < depth) {
            const std::size_t left = depth - folder.size() - 1;
            folder += "/" + std::string(left > 201 ? 200 : left, 'p');
            ASSERT_TRUE(qv::make_private_directory(folder));
        }
        ASSERT_EQ(depth, folder.size());
        for (std::size_t total : {std::size_t(4095), std::size_t(4096)}) {
            SCOPED_TRACE(std::to_string(depth) + " deep, " + std::to_string(total) + " in all");
            const std::string f = folder + "/" + std::string(total - folder.size() - 1, 'f');
            ASSERT_EQ(total, f.size());
            EXPECT_EQ(total < 4096, qv::replace_file_atomically(f, "deep"));
            EXPECT_EQ(total < 4096 ? 1 : 0, entries(folder));
            if (total < 4096) {
                EXPECT_EQ("deep", qvtest::read_file(f));
            }
            std::error_code ignored;
            std::filesystem::remove(f, ignored);
        }
    }
}

TEST(Files, PrivateFilesAndFolders) {
    std::string d = qvtest::fresh_dir("priv") + "/a/b";
    ASSERT_TRUE(qv::make_private_directory(d));
    EXPECT_EQ(mode_of(d), 0700u);
    std::string f = d + "/secret";
    ASSERT_TRUE(qv::write_private_file(f, "s"));
    EXPECT_EQ(mode_of(f), 0600u);
    EXPECT_EQ(qv::file_size(f), 1);
    EXPECT_EQ(qv::file_size(d + "/none"), -1);
}

TEST(Files, AFailedWriteIsReportedAndADeviceKeepsItsMode) {
    // /dev/full takes the open and refuses every byte.
    struct stat before {};
    ASSERT_EQ(stat("/dev/full", &before), 0);
    EXPECT_FALSE(qv::write_private_file("/dev/full", "secret"));
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // A file of a wider mode is narrowed when rewritten.
    std::string f = qvtest::fresh_dir("wide") + "/file";
    qvtest::write_file(f, "x");
    ASSERT_EQ(chmod(f.c_str(), 0644), 0);
    ASSERT_TRUE(qv::write_private_file(f, "y"));
    EXPECT_EQ(mode_of(f), 0600u);
}

TEST(Files, PrivateTempFolder) {
    const std::string& t = qv::private_temp_directory();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(mode_of(t), 0700u);
    EXPECT_EQ(t, qv::private_temp_directory());
    std::string p1 = qv::private_temp_path("k"), p2 = qv::private_temp_path("k");
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1.rfind(t + "/", 0), 0u);
}

TEST(Files, OldNamesNeverOverwrite) {
    std::string d = qvtest::fresh_dir("old");
    std::string f = d + "/sig";
    EXPECT_EQ(qv::free_old_name(f), f + "_old");
    qvtest::write_file(f + "_old", "1");
    EXPECT_EQ(qv::free_old_name(f), f + "_old2");
    qvtest::write_file(f + "_old2", "2");
    EXPECT_EQ(qv::free_old_name(f), f + "_old3");
}

// The single steps that change a folder: each syncs every folder it changed
// (both folders of a move between two), and says so only when every one of
// those syncs was done; a sync that fails fails the step, though the step
// itself was made.
TEST(Files, EveryFolderStepSyncsTheFoldersItChangedAndReportsAFailedSync) {
    struct row {
        const char* what;
        std::function<bool(const std::string& a, const std::string& b)> step;  // in the folders a and b
        int folder_syncs;
        std::vector<std::string> a_after, b_after;  // the names in a and in b after the step
    };
    const std::vector<row> rows = {
        {"a rename in one folder", [](auto& a, auto&) { return qv::rename_file(a + "/f", a + "/g"); }, 1, {"g"}, {"e"}},
        {"a rename between two folders", [](auto& a, auto& b) { return qv::rename_file(a + "/f", b + "/g"); }, 2, {},
         {"e", "g"}},
        {"a rename over a file in another folder", [](auto& a, auto& b) { return qv::rename_file(a + "/f", b + "/e"); },
         2, {}, {"e"}},
        {"a rename that never replaces, between two folders",
         [](auto& a, auto& b) { return qv::rename_file_noreplace(a + "/f", b + "/g"); }, 2, {}, {"e", "g"}},
        {"a rename that never replaces, in one folder",
         [](auto& a, auto&) { return qv::rename_file_noreplace(a + "/f", a + "/g"); }, 1, {"g"}, {"e"}},
        {"a second name", [](auto& a, auto& b) { return qv::link_file(a + "/f", b + "/g"); }, 1, {"f"}, {"e", "g"}},
        {"a removal", [](auto& a, auto&) { return qv::remove_file(a + "/f"); }, 1, {}, {"e"}},
        {"a sync of the folder of a file", [](auto& a, auto&) { return qv::sync_folder_of(a + "/f"); }, 1, {"f"}, {"e"}},
    };
    const auto names = [](const std::string& d) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(d)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // With no sync failing, then with each failing in turn.
        for (int failing = 0; failing <= r.folder_syncs; ++failing) {
            SCOPED_TRACE("folder sync " + std::to_string(failing) + " failing");
            const std::string a = qvtest::fresh_dir("step_a"), b = qvtest::fresh_dir("step_b");
            qvtest::write_file(a + "/f", "the file");
            qvtest::write_file(b + "/e", "another");
            const std::uint64_t before = qv::folder_syncs();
            bool done;
            std::vector<std::string> calls, unfired;
            int failed;
            {
                qvtest::failing_calls fs(failing == 0 ? std::vector<qvtest::call_failure>{}
                                                      : std::vector<qvtest::call_failure>{{"fsync folder", failing, EIO}});
                done = r.step(a, b);
                calls = fs.calls();
                failed = fs.failed();
                unfired = fs.unfired();
            }
            EXPECT_EQ(done, failing == 0) << (done ? "a folder that was not synced was reported done"
                                                   : "a step that was whole was reported failed");
            EXPECT_EQ(unfired, std::vector<std::string>()) << "the planned failure did not happen";
            EXPECT_EQ(failed, failing == 0 ? 0 : 1);
            if (failing == 0) {
                EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& c) { return c.substr(0, c.find('#')) == "fsync folder"; }),
                          r.folder_syncs);
                EXPECT_EQ(qv::folder_syncs() - before, static_cast<std::uint64_t>(r.folder_syncs));
            }
            // The step itself was made either way.
            EXPECT_EQ(names(a), r.a_after);
            EXPECT_EQ(names(b), r.b_after);
        }
    }
}

// A folder this user may write and search but not read (a shared drop
// folder: another user's, mode 0733) opens only as a path: every step there
// is made durable by the system's sync and reported done.
TEST(Files, EveryFolderStepInADropFolderIsReportedDone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's drop folder and run as an ordinary user";
    const std::string drop = qvtest::fresh_dir("drop"), own = qvtest::fresh_dir("own");
    ASSERT_EQ(::chmod(drop.c_str(), 0733), 0);
    ASSERT_EQ(::chown(own.c_str(), qvtest::ordinary_uid, qvtest::ordinary_gid), 0);
    struct row {
        const char* what;
        std::function<bool()> step;
    };
    const std::vector<row> rows = {
        {"a rename that never replaces, into it", [&] { return qv::rename_file_noreplace(own + "/a", drop + "/a"); }},
        {"a rename into it", [&] { return qv::rename_file(own + "/b", drop + "/b"); }},
        {"a rename in it", [&] { return qv::rename_file(drop + "/b", drop + "/c"); }},
        {"a second name in it", [&] { return qv::link_file(drop + "/a", drop + "/d"); }},
        {"a removal in it", [&] { return qv::remove_file(drop + "/d"); }},
        {"a sync of it", [&] { return qv::sync_folder_of(drop + "/a"); }},
    };
    const int status = qvtest::as_ordinary_user([&] {
        if (::open(drop.c_str(), O_RDONLY | O_DIRECTORY) >= 0) return 8;  // the folder must not be readable
        qvtest::write_file(own + "/a", "dropped a");
        qvtest::write_file(own + "/b", "dropped b");
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].step()) return 10 + static_cast<int>(i);
        return 0;
    });
    ASSERT_NE(status, 9) << "no ordinary user";
    ASSERT_NE(status, 8) << "the drop folder could be read";
    EXPECT_EQ(status, 0) << (status >= 10 && status - 10 < static_cast<int>(rows.size())
                                 ? std::string("reported failed: ") + rows[status - 10].what
                                 : "status " + std::to_string(status));
    EXPECT_EQ(qvtest::read_file(drop + "/a"), "dropped a");
    EXPECT_EQ(qvtest::read_file(drop + "/c"), "dropped b");
    EXPECT_FALSE(qv::file_exists(drop + "/b"));
    EXPECT_FALSE(qv::file_exists(drop + "/d"));
}

TEST(Cp1252, ConvertsBothWays) {
    struct Case { std::string utf8; std::string bytes; bool lossless; };
    for (const Case& c : std::vector<Case>{
             {"abc", "abc", true},
             {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xE4\xF6\xFC\xDF", true},  // äöüß
             {"\xE2\x82\xAC", "\x80", true},                                   // €
             {"\xE2\x80\x9C" "x" "\xE2\x80\x9D", "\x93x\x94", true},           // “x”
             {"\xC2\xA0\xC3\xBF", "\xA0\xFF", true},
             {"\xE4\xB8\xAD", "?", false},                                     // 中
             {"\xFF", "?", false}}) {
        bool lossless = !c.lossless;
        EXPECT_EQ(qv::utf8_to_cp1252(c.utf8, &lossless), c.bytes) << c.utf8;
        EXPECT_EQ(lossless, c.lossless) << c.utf8;
        if (c.lossless) {
            EXPECT_EQ(qv::cp1252_to_utf8(c.bytes), c.utf8);
        }
    }
    // Every byte survives the trip to UTF-8 and back.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    bool lossless = false;
    EXPECT_EQ(qv::utf8_to_cp1252(qv::cp1252_to_utf8(all), &lossless), all);
    EXPECT_TRUE(lossless);
}

}  // namespace
