// Runs a piece of work in a child process that is killed at a chosen step of
// the program's file writers (the file step observer), so that a test can
// look at what a kill at that instant leaves and what a restart makes of it.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "files.h"

namespace qvtest {

namespace killed_child_detail {
// The longest a child may run, as a sanitizer build on a busy machine runs it.
constexpr unsigned child_seconds = 120;
inline int kill_at = 0, seen = 0;
inline std::string log;
inline void on_step(const char* step, const std::string& path) {
    log += std::string(step) + " " + path.substr(path.find_last_of('/') + 1) + "\n";
    if (++seen == kill_at) ::kill(::getpid(), SIGKILL);
}
}  // namespace killed_child_detail

// What a child run left: whether it was killed, how many steps it saw, and
// those steps, a line each ("rename name", with the path's last name).
struct child_run {
    pid_t pid = 0;
    bool killed = false;
    int steps = 0;
    std::string log;
};

// `op` in a child ended at step `at` (0: never), after `child_setup` (in the
// child: limits, standard output, settings a forked process needs). A
// child that is not killed must end with no failed check of its own: a
// check that fails in it fails the test here.
inline child_run run_in_killed_child(const std::function<void()>& op, int at,
                                     const std::function<void()>& child_setup = {}) {
    using namespace killed_child_detail;
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // A child that hangs (a lock some thread of the parent held at the
        // fork, say) fails the test in minutes, not at the test's limit.
        ::alarm(child_seconds);
        if (child_setup) child_setup();
        kill_at = at;
        seen = 0;
        log.clear();
        qv::set_file_step_observer(&on_step);
        // The checks made before the fork are the parent's.
        const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int parent_parts = result.total_part_count();
        op();
        const std::string report = std::to_string(seen) + "\n" + log;
        (void)!::write(fds[1], report.data(), report.size());
        bool failed = false;
        for (int i = parent_parts; i < result.total_part_count(); ++i) failed = failed || result.GetTestPartResult(i).failed();
        std::fflush(stdout);
        ::_exit(failed ? 1 : 0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    child_run r;
    r.pid = pid;
    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && at > 0;
    EXPECT_TRUE(r.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the child "
        << (WIFEXITED(status)                                    ? "failed a check"
            : WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "did not end within its time"
                                                                 : "ended abnormally")
        << " (killed at step " << at << ")";
    if (!report.empty()) {
        r.steps = std::atoi(report.c_str());
        r.log = report.substr(report.find('\n') + 1);
    }
    return r;
}

// The same, giving only how many steps the child saw.
inline int run_killed(const std::function<void()>& op, int at) { return run_in_killed_child(op, at).steps; }

}  // namespace qvtest
