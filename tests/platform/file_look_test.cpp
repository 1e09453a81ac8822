// A look at a path tells its three answers apart: there, not there, and a
// look that failed with its errno, which is never taken for "not there".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "failing_calls.h"
#include "files.h"
#include "test_env.h"

namespace {

TEST(FileLook, TellsThereAbsentAndAFailedLookWithItsErrno) {
    const std::string d = qvtest::fresh_dir("file_look");
    qvtest::write_file(d + "/file", "12345");
    const struct {
        const char* what;
        std::string path;
        int failing;  // the errno the look's stat fails with, or 0
        qv::look_answer answer;
        bool regular;
        std::int64_t size;
    } rows[] = {
        {"a file", d + "/file", 0, qv::look_answer::there, true, 5},
        {"a folder", d, 0, qv::look_answer::there, false, -1},
        {"nothing at the name", d + "/none", 0, qv::look_answer::absent, false, -1},
        {"a file in place of a folder of the path", d + "/file/below", 0, qv::look_answer::absent, false, -1},
        {"a file, the look failing with EIO", d + "/file", EIO, qv::look_answer::failed, false, -1},
        {"a file, the look refused (EACCES)", d + "/file", EACCES, qv::look_answer::failed, false, -1},
        {"nothing there, the look failing with EIO", d + "/none", EIO, qv::look_answer::failed, false, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<qvtest::call_failure> plan;
        if (row.failing) plan.push_back({"stat", 0, row.failing});
        qvtest::failing_calls fs(plan);
        errno = EXDEV;  // a cause from before, which no look replaces
        const qv::file_look look = qv::look_at(row.path);
        EXPECT_EQ(errno, EXDEV);
        EXPECT_EQ(look.answer, row.answer);
        EXPECT_EQ(look.error, row.failing);
        EXPECT_EQ(look.regular, row.regular);
        EXPECT_EQ(look.size, row.size);
        // The forms with `error` answer as the look does.
        int exists_error = -1, size_error = -1, regular_error = -1;
        EXPECT_EQ(qv::file_exists(row.path, exists_error), row.answer == qv::look_answer::there);
        EXPECT_EQ(qv::file_size(row.path, size_error), row.size);
        EXPECT_EQ(qv::regular_file_exists(row.path, regular_error), row.regular);
        EXPECT_EQ(exists_error, row.failing);
        EXPECT_EQ(size_error, row.failing);
        EXPECT_EQ(regular_error, row.failing);
        EXPECT_EQ(errno, EXDEV);
        if (row.failing) {
            EXPECT_EQ(fs.failed("stat"), 4);
        }
    }
}

// The forms without `error` leave the look's errno, as their callers read it.
TEST(FileLook, TheFormWithoutAnErrorLeavesTheLooksErrno) {
    const std::string d = qvtest::fresh_dir("file_look_errno");
    qvtest::write_file(d + "/file", "x");
    qvtest::failing_calls fs({{"stat", 1, EIO}});
    errno = 0;
    EXPECT_FALSE(qv::file_exists(d + "/file"));
    EXPECT_EQ(errno, EIO);
    errno = 0;
    EXPECT_FALSE(qv::file_exists(d + "/none"));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
