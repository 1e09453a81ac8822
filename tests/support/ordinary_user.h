// Runs a piece of work as an ordinary user, for tests that run as root and
// need the permissions of a folder to count (root ignores them).
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_env.h"

namespace qvtest {

// The ordinary user the work runs as (nobody).
constexpr uid_t ordinary_uid = 65534;
constexpr gid_t ordinary_gid = 65534;

// Runs `work` in a child as the ordinary user, which passes through the
// folders above the test's own (a $TMPDIR made by mktemp is the owner's
// alone: searchable by others meanwhile). Gives the child's exit status: what
// `work` gives, 2 when it threw, 9 when there is no ordinary user.
inline int as_ordinary_user(const std::function<int()>& work) {
    std::vector<std::pair<std::string, mode_t>> opened;
    for (std::filesystem::path p = temp_root(); p != p.root_path(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH) && ::chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0)
            opened.emplace_back(p.string(), st.st_mode & 07777);
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(ordinary_gid) != 0 || ::setuid(ordinary_uid) != 0) ::_exit(9);
        try {
            ::_exit(work());
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    for (const auto& [path, mode] : opened) ::chmod(path.c_str(), mode);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
