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
#include "longnumber.h"
#include "messages.h"
#include "program_state.h"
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
    if (!value.empty()) std::memcpy(x.digits, value.data(), std::min<size_t>(value.size(), capacity));
    x.size_valid = 0;
    x.setsize(1);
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

// Prints messages instead of showing them, and collects them while it lives.
class Messages {
public:
    Messages() {
        old_ = gui_messages;
        gui_messages = 0;
        qv::clear_scripted_answers();
        qv::start_capturing_output();
    }
    ~Messages() {
        qv::stop_capturing_output();
        qv::clear_scripted_answers();
        gui_messages = old_;
    }
    std::string text() const { return qv::captured_output(); }
    bool saw(const std::string& t) const { return text().find(t) != std::string::npos; }
    size_t count(const std::string& t) const {
        size_t n = 0, pos = 0;
        const std::string s = text();
        while ((pos = s.find(t, pos)) != std::string::npos) {
            ++n;
            pos += t.size();
        }
        return n;
    }

private:
    unsigned char old_;
};

}  // namespace rptest
