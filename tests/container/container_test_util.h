// Shared set-up of the container tests: random bytes for the engines, keys,
// and whole-file helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "cipher_support.h"
#include "files.h"
#include "longnumber.h"
#include "messages.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "randpool.h"
#include "test_env.h"

namespace ctest {

// The operating system's bytes for nonces, IVs and padding: the tests need
// no primed pool.
inline void install_random() {
    longnumber::set_random_source(longnumber::default_random_bytes);
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return longnumber::default_random_bytes(out, static_cast<uint32_t>(n));
    });
}

inline longnumber key_from(const char* text) {
    longnumber k;
    k.set_bytes(reinterpret_cast<const unsigned char*>(text), static_cast<int32_t>(std::strlen(text)));
    return k;
}

inline bool exists(const std::string& p) { return qv::file_exists(p); }

// A path of exactly `total` characters below `dir`, its folders created;
// no component is longer than 200 characters.
inline std::string long_path(const std::string& dir, std::size_t total, char fill) {
    std::string p = dir;
    while (total - p.size() > 201) {
        p += "/" + std::string(199, fill);
        qv::make_private_directory(p);
    }
    return p + "/" + std::string(total - p.size() - 1, fill);
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        install_random();
        gui_messages = 0;
        qv::clear_scripted_answers();
        dir = qvtest::fresh_dir("container");
        key = key_from("the storage key of this test, 40 bytes..");
        other = key_from("another key of the same length, 40 bytes");
    }
    std::string dir;
    longnumber key, other;
};

}  // namespace ctest
