// Helpers for the random-pool tests: byte strings, numbers made from bytes
// with a chosen capacity, the Python model, and captured messages.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytes_util.h"
#include "captured_output.h"
#include "longnumber.h"
#include "messages.h"
#include "program_values.h"
#include "test_env.h"

namespace rptest {

using qvtest::Bytes;
using qvtest::hex;
using qvtest::random_bytes;

// The whole buffer of a number, all `capacity` bytes.
inline Bytes buffer_of(const longnumber& x) { return Bytes(x.digits, x.digits + x.capacity); }

// A number of exactly `capacity` bytes holding `value` (least significant
// first), with a fresh size.
inline longnumber number(const Bytes& value, uint32_t capacity) {
    longnumber x(capacity);
    x.put_bytes(0, value.data(), static_cast<uint32_t>(std::min<size_t>(value.size(), capacity)));
    return x;
}

// A Python list literal "bytes.fromhex('..')".
inline std::string py_bytes(const Bytes& b) { return "bytes.fromhex('" + hex(b) + "')"; }

inline std::string model_prelude() {
    return std::string("import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '") +
           QV_SOURCE_DIR "/tests/randpool/model')\nimport lonu_model as m\n";
}

inline std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Prints messages instead of showing them, with no scripted answer left
// over, and collects them while it lives.
class Messages : public qvtest::CapturedOutput {
public:
    Messages() : old_(gui_messages) {
        gui_messages = 0;
        qv::clear_scripted_answers();
    }
    ~Messages() {
        qv::clear_scripted_answers();
        gui_messages = old_;
    }

private:
    unsigned char old_;
};

}  // namespace rptest
