/*
 * Turns environment variables, the user database and file metadata into answers about folders,
 * programs and file names. The one-argument find_executable only supplies PATH to the two-argument
 * one, and name_too_long splits a path, then leaves the verdict to name_longer_than_reported.
 * Nothing is cached here, so each call reads the environment and file system as they are at that
 * moment.
 */
#include "paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace qv {

namespace {
// An unset variable and one set to nothing both come back empty, so callers need a single test.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The size test spares the last character, so "/a//" gives "/a" but "///" gives "/", not an empty
// path.
std::string strip_trailing_slashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // Directories carry execute bits too, so access alone would accept them; stat follows links,
    // so a link to a program counts.
    return S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string app_data_directory() {
    std::string v = env("APPDATA");
    if (!v.empty()) return strip_trailing_slashes(v);
    v = env("XDG_DATA_HOME");
    if (!v.empty()) return strip_trailing_slashes(v);
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty()) home = ".";
    return strip_trailing_slashes(home) + "/.local/share";
}

std::string find_executable(const std::string& name, const std::string& path_list) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos)
        return is_executable_file(name) ? name : std::string();
    std::size_t start = 0;
    // With "/bin:/usr/bin" (13 characters) start goes 0, 5, 14; the step past the end is what
    // stops the loop.
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string::npos) end = path_list.size();
        std::string dir = path_list.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = strip_trailing_slashes(dir) + "/" + name;
            if (is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

std::string find_executable(const std::string& name) {
    return find_executable(name, env("PATH"));
}

std::string safe_base_name(const std::string& name) {
    std::size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base.empty() || base == "." || base == "..") return std::string();
    // As unsigned char, bytes from 0x80 up are not negative, so UTF-8 names pass the control test.
    for (unsigned char c : base)
        if (c < 0x20 || c == 0x7f) return std::string();
    return base;
}

bool name_longer_than_reported(std::size_t length, long reported) {
    // FAT-family file systems report 1,530 bytes (255 characters of up to six
    // bytes each) while taking 255 characters; the system takes no longer
    // name anywhere: a name over 255 bytes would pass here and its write fail
    // without the reason.
    const long limit = reported <= 0 || reported > NAME_MAX ? NAME_MAX : reported;
    return length > static_cast<std::size_t>(limit);
}

bool name_too_long(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    // "/tmp/abc" has size 8 and cut 4, which leaves 3 for the name.
    const std::size_t length = cut == std::string::npos ? path.size() : path.size() - cut - 1;
    return name_longer_than_reported(length, ::pathconf(folder.c_str(), _PC_NAME_MAX));
}

}  // namespace qv
