// Helpers for the operations tests: folder listings and captured messages.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "captured_output.h"
#include "test_env.h"

namespace opstest {

// The names in a folder (without "." and "..").
inline std::set<std::string> list_dir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// The working folder of a test for as long as this lives: the program takes
// a name without a folder relative to it.
class in_folder {
public:
    explicit in_folder(const std::string& dir) {
        char* was = ::getcwd(nullptr, 0);
        before_ = was ? was : "/";
        std::free(was);
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    ~in_folder() { EXPECT_EQ(::chdir(before_.c_str()), 0); }
    in_folder(const in_folder&) = delete;
    in_folder& operator=(const in_folder&) = delete;

private:
    std::string before_;
};

inline bool is_lower_hex(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

using Captured = qvtest::CapturedOutput;

// A secrets folder whose work folder cannot be made: a read-only file
// system stands under its name for as long as this lives, so it can be
// neither removed nor made the program's own. Needs root (to mount);
// `active()` says whether it could be set up.
class unmakeable_work_folder {
public:
    explicit unmakeable_work_folder(const std::string& secrets) : path_(secrets + "/.key_work") {
        if (::geteuid() != 0 || ::mkdir(path_.c_str(), 0700) != 0) return;
        active_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
        if (!active_) ::rmdir(path_.c_str());
    }
    ~unmakeable_work_folder() {
        if (!active_) return;
        ::umount(path_.c_str());
        ::rmdir(path_.c_str());
    }
    unmakeable_work_folder(const unmakeable_work_folder&) = delete;
    unmakeable_work_folder& operator=(const unmakeable_work_folder&) = delete;
    bool active() const { return active_; }

private:
    std::string path_;
    bool active_ = false;
};

}  // namespace opstest
