// The temporary home of a test or fuzz process: no gtest here, so that the
// fuzz targets share it.
#include "test_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace qvtest {

namespace {
// Empty until enter_private_environment has made the folder, and again once it is removed, so a
// second leave does nothing.
std::string root;
}  // namespace

void enter_private_environment() {
    const char* t = std::getenv("TMPDIR");
    std::string base = (t && *t) ? t : "/tmp";
    // mkdtemp writes the name it picked over the six X's, so it needs this writable string: with
    // no TMPDIR, "/tmp/qvtest-XXXXXX" becomes the real path.
    std::string templ = base + "/qvtest-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    root = templ;
    for (const char* sub : {"appdata", "home", "gnupg", "xdg"})
        std::filesystem::create_directories(root + "/" + sub);
    // GnuPG warns about a home folder that others can enter.
    std::filesystem::permissions(root + "/gnupg", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("APPDATA", (root + "/appdata").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("GNUPGHOME", (root + "/gnupg").c_str(), 1);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    chdir(root.c_str());
}

void leave_private_environment() {
    if (root.empty()) return;
    // Steps out first, so that the process is not left working in a removed folder.
    chdir("/");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    root.clear();
}

const std::string& temp_root() { return root; }

}  // namespace qvtest
