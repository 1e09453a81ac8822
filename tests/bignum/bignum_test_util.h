// Small helpers for the long-number tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "longnumber.h"
#include "messages.h"

namespace bntest {

inline longnumber hexnum(const std::string& hex) {
    longnumber x;
    if (hex != "0") x.from_hex(wxString::FromAscii(hex.c_str()));
    return x;
}

inline std::string hex(longnumber& x) {
    wxString s;
    x.to_hex(s, 0);
    return std::string(s.mb_str());
}

// The hexadecimal text without touching x's buffer (to_hex resizes).
inline std::string peek_hex(const longnumber& x) {
    uint32_t n = x.current_len();
    if (n == 0) return "0";
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint32_t i = n; i-- > 0;) {
        s += digits[x.digits[i] >> 4];
        s += digits[x.digits[i] & 15];
    }
    return s;
}

// The cached size, where it claims to be current, matches the bytes.
inline ::testing::AssertionResult size_consistent(const longnumber& x) {
    if (!x.size_valid) return ::testing::AssertionSuccess();
    longnumber copy(x);
    copy.setsize(1);
    if (copy.len != x.len || copy.top_bit != x.top_bit)
        return ::testing::AssertionFailure()
               << "cached len " << x.len << " top " << x.top_bit << " but bytes give len "
               << copy.len << " top " << copy.top_bit;
    return ::testing::AssertionSuccess();
}

inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Captures what the message helpers print while it lives.
class Messages {
public:
    Messages() { qv::start_capturing_output(); }
    ~Messages() { qv::stop_capturing_output(); }
    std::string text() const { return qv::captured_output(); }
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
};

}  // namespace bntest
