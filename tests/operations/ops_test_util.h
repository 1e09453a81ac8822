// Helpers for the operations tests: folder listings and captured messages.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>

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

inline bool is_lower_hex(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

using Captured = qvtest::CapturedOutput;

}  // namespace opstest
