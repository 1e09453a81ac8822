// A deterministic random source and file helpers for the cipher tests.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cipher_support.h"
#include "program_state.h"
#include "test_env.h"

namespace ciphertest {

// Installs a reproducible byte source for IVs and padding; `seed` picks it.
inline void install_source(std::uint64_t seed) {
    auto state = std::make_shared<std::uint64_t>(seed * 0x9e3779b97f4a7c15ULL + 1);
    qv_cipher::set_random_source([state](unsigned char* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t& x = *state;
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out[i] = static_cast<unsigned char>(x >> 24);
        }
        return true;
    });
}

inline std::string pattern(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 11);
    }
    return s;
}

inline std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const unsigned char test_key[] = "a key of some thirty-two bytes!!";
constexpr std::int32_t test_keylen = 32;

// Sets use_MC for one test and restores it.
struct UseMc {
    int saved;
    explicit UseMc(int v) : saved(use_MC) { use_MC = v; }
    ~UseMc() { use_MC = saved; }
};

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override { install_source(7); }
    void TearDown() override { qv_cipher::set_random_source(nullptr); }
};

}  // namespace ciphertest
