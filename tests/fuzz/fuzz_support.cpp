#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <wx/init.h>

#include "program_state.h"

namespace qvfuzz {

namespace {
std::string root_folder;

void remove_root() {
    if (root_folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root_folder, ec);
}
}  // namespace

void setup() {
    if (!root_folder.empty()) return;
    const char* t = std::getenv("TMPDIR");
    std::string templ = std::string((t && *t) ? t : "/tmp") + "/qvfuzz-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    root_folder = templ;
    for (const char* sub : {"appdata", "home", "gnupg", "xdg"})
        std::filesystem::create_directories(root_folder + "/" + sub);
    std::filesystem::permissions(root_folder + "/gnupg", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("APPDATA", (root_folder + "/appdata").c_str(), 1);
    setenv("HOME", (root_folder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_folder + "/xdg").c_str(), 1);
    setenv("GNUPGHOME", (root_folder + "/gnupg").c_str(), 1);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    std::atexit(remove_root);
    gui_messages = 0;
    static wxInitializer init;
    if (!init.IsOk()) {
        std::fprintf(stderr, "wxWidgets failed to initialise\n");
        std::exit(2);
    }
    if (!std::getenv("QV_FUZZ_VERBOSE")) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            std::fflush(stdout);
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
    }
}

const std::string& root() { return root_folder; }

wxString write_file(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = root_folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return wxString::FromUTF8(path);
}

wxString write_file(const std::string& name, const std::string& data) {
    return write_file(name, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

}  // namespace qvfuzz
