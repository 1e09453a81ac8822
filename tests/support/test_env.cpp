/*
 * Makes numbered scratch folders under temp_root(), reads and writes whole files, and runs Python
 * scripts for tests. The private environment has to be entered first: with an empty root the
 * folders would land directly under "/". A script uses the same helpers: fresh_dir gives it a
 * folder, write_file puts it there, and a pipe brings its output back.
 */
#include "test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

namespace {
std::atomic<int> counter{0};
}  // namespace


std::string fresh_dir(const std::string& stem) {
    // One counter serves every stem: "py-0" may be followed by "data-1".
    std::string d = temp_root() + "/" + stem + "-" + std::to_string(counter++);
    std::filesystem::create_directories(d);
    return d;
}

// A file that cannot be opened gives an empty string, as an empty file does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void put_back_folder(const std::string& where, const std::map<std::string, std::string>& files) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec))
        std::filesystem::remove_all(it->path(), ec);
    for (const auto& [name, bytes] : files) {
        write_file(where + "/" + name, bytes);
        ::chmod((where + "/" + name).c_str(), 0600);
    }
}

std::string run_python(const std::string& script) {
    std::string path = fresh_dir("py") + "/script.py";
    write_file(path, script);
    const char* py = std::getenv("QV_PYTHON");
    // ctest names the system's interpreter (tests/CMakeLists.txt); by hand,
    // the same one.
    std::string cmd = std::string(py && *py ? py : "/usr/bin/python3") + " '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start python3";
        return std::string();
    }
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The pipe is read to its end before this wait, since a script with much output would block on
    // a full pipe.
    int status = pclose(p);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "python3 failed on:\n" << script;
    return out;
}

}  // namespace qvtest
