// What the program's writers make of a file call that fails: every call of
// a write, its commit or abandon, and of the start-up recovery, failing in
// turn with the errors a disk gives, on file systems that lack a feature.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "bytes_util.h"
#include "failing_calls.h"
#include "files.h"
#include "test_env.h"

namespace {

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

}  // namespace
