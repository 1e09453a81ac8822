// Helpers shared by the tests of hashing by name, keyed hashing and MAC files.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "hash_by_name.h"
#include "hex_util.h"
#include "longnumber.h"
#include "test_env.h"

namespace hashtest {

inline wxString wide(const std::string& s) { return wxString::FromUTF8(s); }

inline std::string put_file(const std::string& path, const std::vector<unsigned char>& data) {
    qvtest::write_file(path, std::string(data.begin(), data.end()));
    return path;
}

// All `capacity` bytes of a number, least significant first.
inline std::vector<unsigned char> buffer_of(const longnumber& x) {
    return std::vector<unsigned char>(x.digits, x.digits + x.capacity);
}

// The first n bytes of a number's buffer (zero beyond the capacity).
inline std::vector<unsigned char> first_bytes(const longnumber& x, std::size_t n) {
    std::vector<unsigned char> v(n, 0);
    for (std::size_t i = 0; i < n && i < x.capacity; ++i) v[i] = x.digits[i];
    return v;
}

inline uint32_t significant(const std::vector<unsigned char>& v) {
    uint32_t n = static_cast<uint32_t>(v.size());
    while (n > 0 && v[n - 1] == 0) --n;
    return n;
}

// Numbers are equal in value and capacity.
inline void expect_same_number(const longnumber& a, const longnumber& b, const std::string& what) {
    EXPECT_EQ(a.capacity, b.capacity) << what;
    EXPECT_EQ(hex(buffer_of(a)), hex(buffer_of(b))) << what;
}

// The opening of a python script that can use the file-hash model.
inline std::string model_prelude() {
    return std::string("import sys\nsys.path.insert(0, '") + QV_SOURCE_DIR +
           "/tests/hash/model')\nimport file_hash_model as fm\n";
}

// A stand-in for the keyed lock of a number: XORs the value's bytes with the
// key's significant bytes repeated and a byte made from the name, over a block
// of at least 14 bytes. Keyed and name-dependent, which is all the frame tests
// need.
inline bool toy_lock(longnumber& value, const longnumber& key, const wxString& name) {
    const uint32_t klen = key.current_len();
    if (klen == 0 || name.empty()) return false;
    unsigned char h = 0;
    for (const char c : name.utf8_string()) h = static_cast<unsigned char>(h * 31 + static_cast<unsigned char>(c));
    uint32_t n = value.current_len();
    if (n < 14) n = 14;
    if (value.capacity < n) value.resize(n, 0);
    auto w = value.write_bytes();
    for (uint32_t i = 0; i < n; ++i) w[i] ^= static_cast<unsigned char>(key.digits[i % klen] + h + i);
    return true;
}

// Installs a lock for the life of the object.
class LockInstalled {
public:
    explicit LockInstalled(number_lock lock) : previous_(current_number_lock()) {
        set_number_lock(std::move(lock));
    }
    ~LockInstalled() { set_number_lock(previous_); }

private:
    number_lock previous_;
};

}  // namespace hashtest
