// Runs a piece of work in a child process that is killed at a chosen step of
// the program's file writers (the file step observer), so that a test can
// look at what a kill at that instant leaves and what a restart makes of it.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "files.h"

namespace qvtest {

namespace killed_child_detail {
inline int kill_at = 0, seen = 0;
inline void on_step(const char*, const std::string&) {
    if (++seen == kill_at) ::kill(::getpid(), SIGKILL);
}
}  // namespace killed_child_detail

// `op` in a child ended at step `at` (0: never); gives the steps it saw. A
// child that is not killed must end with no failed check of its own: a check
// that fails in it fails the test here.
inline int run_killed(const std::function<void()>& op, int at) {
    using namespace killed_child_detail;
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        kill_at = at;
        seen = 0;
        qv::set_file_step_observer(&on_step);
        // The checks made before the fork are the parent's.
        const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int parent_parts = result.total_part_count();
        op();
        (void)!::write(fds[1], &seen, sizeof seen);
        bool failed = false;
        for (int i = parent_parts; i < result.total_part_count(); ++i) failed = failed || result.GetTestPartResult(i).failed();
        std::fflush(stdout);
        ::_exit(failed ? 1 : 0);
    }
    ::close(fds[1]);
    int steps = 0;
    (void)!::read(fds[0], &steps, sizeof steps);
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && at > 0;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the child " << (WIFEXITED(status) ? "failed a check" : "ended abnormally") << " (killed at step " << at
        << ")";
    return steps;
}

}  // namespace qvtest
