// A deterministic random source and file helpers for the cipher tests.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithms.h"
#include "cipher_support.h"
#include "thread_setting.h"
#include "recording_ui.h"
#include "bytes_util.h"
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

using qvtest::pattern;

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

// Every symmetric algorithm name.
constexpr const char* all_names[] = {"Mjifs_0_5", "Zozud_3",  "Zozud_4",  "Zozud_5",  "Zozud_x2", "Zrvbe_y1",
                                     "Zozud_o2",  "Akwcc_i9", "Zozud_l",  "Zozud_ls", "Zozud_l3", "Zozud_lc",
                                     "Zozud_ld",  "Zozud_lb", "aes",      "F_cnt_1c", "F_cnt_1d", "D_jeu_8d",
                                     "flight",    "flightx",  "threefish", "chimera"};

const unsigned char test_key[] = "a key of some thirty-two bytes!!";
constexpr std::int32_t test_keylen = 32;

// Sets the thread setting (the program's use_MC) for one test and restores
// the fixed default.
struct UseMc {
    int value;
    explicit UseMc(int v) : value(v) { set_thread_setting(&value); }
    ~UseMc() { set_thread_setting(nullptr); }
};

// The parameters of a name: the marker lock's, or the password cipher's for
// the names the lock refuses.
inline qv_cipher::engine_params params_for(const char* name) {
    qv_cipher::engine_params p{};
    if (!qv_cipher::marker_lock_params(name, p)) {
        EXPECT_TRUE(qv_cipher::password_cipher_params(name, p)) << name;
    }
    return p;
}

// Records what the user would have been shown.
class ShownUi : public hashtest::RecordingUi {
public:
    bool shown(const std::string& text) const {
        for (const auto& t : texts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
};

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override { install_source(7); }
    void TearDown() override { qv_cipher::set_random_source(nullptr); }
};

}  // namespace ciphertest
