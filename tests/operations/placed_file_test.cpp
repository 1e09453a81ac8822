// Putting a finished output in place beside the user's files: renamed where
// nothing is there, copied in whole beside an earlier file that is kept under
// an "_old" name; a copy that cannot be made is a failure, never a "placed"
// without the file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include "captured_output.h"
#include "failing_calls.h"
#include "files.h"
#include "ordinary_user.h"
#include "placed_file.h"
#include "test_env.h"

namespace {

std::map<std::string, std::string> folder_files(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out[e.path().filename().string()] = e.is_regular_file() ? qvtest::read_file(e.path().string()) : "<folder>";
    return out;
}

std::string blocked_old_name;
void block_the_old_name(const char* step, const std::string& path) {
    if ((std::strcmp(step, "link") == 0 || std::strcmp(step, "rename") == 0) && path == blocked_old_name)
        std::filesystem::create_directory(path);
}

enum class fault { none, made_missing, old_name_blocked, file_size_limit, target_is_folder };

TEST(PlaceFile, PlacedOnlyWithTheWholeFile) {
    struct row {
        const char* what;
        bool target_exists;
        fault f;
        bool placed;
    } rows[] = {
        {"nothing there: renamed", false, fault::none, true},
        {"earlier file kept, copied beside it", true, fault::none, true},
        {"the made file is gone", true, fault::made_missing, false},
        {"the earlier file cannot be kept", true, fault::old_name_blocked, false},
        {"the copy does not fit", true, fault::file_size_limit, false},
        {"a folder under the name", false, fault::target_is_folder, false},
    };
    const std::string content(200000, 'r');
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string out = qvtest::fresh_dir("place_out");
        const std::string work = qvtest::fresh_dir("place_work");
        const std::string made = work + "/made", target = out + "/letter.txt";
        if (r.f != fault::made_missing) qvtest::write_file(made, content);
        if (r.target_exists) qvtest::write_file(target, "earlier");
        if (r.f == fault::target_is_folder) std::filesystem::create_directory(target);
        const auto before = folder_files(out);

        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (r.f == fault::file_size_limit) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit lim{1000, 1000};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            if (r.f == fault::old_name_blocked) {
                blocked_old_name = target + "_old";
                qv::set_file_step_observer(&block_the_old_name);
            }
            std::string kept;
            const bool placed = place_file(made, target, kept);
            _exit(placed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) == 0, r.placed);
        if (r.f == fault::old_name_blocked) std::filesystem::remove(target + "_old");   // the blocking folder
        if (r.placed) {
            EXPECT_EQ(qvtest::read_file(target), content);
            EXPECT_FALSE(qv::file_exists(made));
            if (r.target_exists) { EXPECT_EQ(qvtest::read_file(target + "_old"), "earlier"); }
        } else {
            // The folder as it was: the earlier file whole, nothing beside it.
            auto after = folder_files(out);
            EXPECT_EQ(after, before);
            if (r.f != fault::made_missing) { EXPECT_EQ(qvtest::read_file(made), content); }
        }
    }
}

// A placing that failed gives the cause of the file call that failed, taken
// at that call; one refused before any call (a name the folder cannot hold,
// told once; something other than a file under the name) gives none, so the
// caller adds no cause of a look that found nothing.
TEST(PlaceFile, AFailedPlacingGivesItsOwnCauseAndARefusalNone) {
    const struct {
        const char* what;
        const char* name;
        bool target_exists;
        std::vector<qvtest::call_failure> plan;
        int cause;
    } rows[] = {
        {"a name longer than the folder takes", nullptr, false, {}, 0},
        {"a folder under the name", "letter.txt", false, {}, 0},
        {"a full disk at the copy beside an earlier file", "letter.txt", true, {{"write", 1, ENOSPC}}, ENOSPC},
        {"an I/O error at the copy's fsync", "letter.txt", true, {{"fsync", 1, EIO}}, EIO},
        {"the rename not made durable", "letter.txt", false, {{"fsync folder", 1, EIO}}, EIO},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string out = qvtest::fresh_dir("place_out");
        const std::string made = qvtest::fresh_dir("place_work") + "/made";
        const std::string target = out + "/" + (row.name ? std::string(row.name) : std::string(300, 'n'));
        qvtest::write_file(made, "made");
        if (row.target_exists) qvtest::write_file(target, "earlier");
        if (row.name && !row.target_exists && row.plan.empty()) std::filesystem::create_directory(target);
        std::string kept;
        int error = -1, left = -1;
        bool placed = true, placed_again = true;
        std::fflush(stdout);
        qvtest::CapturedOutput said;
        {
            qvtest::failing_calls fs(row.plan);
            placed = place_file(made, target, kept, error);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        }
        EXPECT_FALSE(placed);
        EXPECT_EQ(error, row.cause) << std::strerror(error);
        if (!qv::file_exists(made)) continue;  // renamed: the second form has nothing to place
        {
            qvtest::failing_calls fs(row.plan);
            errno = EBADF;
            placed_again = place_file(made, target, kept);
            left = errno;
        }
        EXPECT_FALSE(placed_again);
        EXPECT_EQ(left, row.cause) << std::strerror(left);
        if (!row.name) {
            const std::string text = said.text(), refusal = "the name is too long for the file system";
            const std::size_t first = text.find(refusal);
            ASSERT_NE(first, std::string::npos) << text;
            EXPECT_EQ(text.find(refusal, first + 1), text.rfind(refusal)) << "told once for each placing:\n" << text;
        }
    }
}

// A folder the user may write and search but not read (another user's drop
// folder, mode 0733): a file renamed into it from the user's own folder is
// placed, made durable and said to be placed.
TEST(PlaceFile, PlacedIntoADropFolderIsSaidToBePlaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's drop folder and run as an ordinary user";
    const std::string drop = qvtest::fresh_dir("drop"), own = qvtest::fresh_dir("own");
    ASSERT_EQ(chmod(drop.c_str(), 0733), 0);
    ASSERT_EQ(chown(own.c_str(), qvtest::ordinary_uid, qvtest::ordinary_gid), 0);
    const std::string content(200000, 'd');
    const int status = qvtest::as_ordinary_user([&] {
        qvtest::write_file(own + "/made", content);
        std::string kept;
        if (!place_file(own + "/made", drop + "/letter.txt", kept)) return 1;
        return kept.empty() ? 0 : 3;
    });
    ASSERT_NE(status, 9) << "no ordinary user";
    EXPECT_EQ(status, 0) << "1: reported not placed, 3: an earlier file was kept";
    EXPECT_EQ(qvtest::read_file(drop + "/letter.txt"), content);
    EXPECT_FALSE(qv::file_exists(own + "/made"));
    EXPECT_EQ(folder_files(drop).size(), 1u);
}

}  // namespace
