// Small helpers for the long-number tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bytes_util.h"
#include "captured_output.h"
#include "longnumber.h"
#include "test_env.h"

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
    return n == 0 ? "0" : qvtest::hex_reversed(x.digits, n);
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

using Messages = qvtest::CapturedOutput;

// A table of cases that a Python script (in tests/bignum) writes: lines
// "M name hex sparse" give moduli, every other line is a case whose first
// field names the operation.
class CaseTable {
public:
    explicit CaseTable(const std::string& script_name) {
        const std::string folder = std::string(QV_SOURCE_DIR) + "/tests/bignum";
        std::string script = "import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" +
                             folder + "')\n" + qvtest::read_file(folder + "/" + script_name);
        for (const std::string& line : split(qvtest::run_python(script), '\n')) {
            auto f = split(line, ' ');
            if (f.empty()) continue;
            if (f[0] == "M") {
                auto m = std::make_unique<longnumber>(hexnum(f[2]));
                sparse[f[1]] = std::stoi(f[3]);
                if (sparse[f[1]]) m->make_sparse();
                moduli[f[1]] = std::move(m);
            } else {
                cases.push_back(f);
            }
        }
    }
    const longnumber& modulus(const std::string& name) const { return *moduli.at(name); }

    // Runs every case of the operation; `check` returns an error text or "".
    void run(const std::string& op,
             const std::function<std::string(const std::vector<std::string>&)>& check,
             size_t minimum = 10) const {
        size_t n = 0;
        for (const auto& c : cases) {
            if (c[0] != op) continue;
            ++n;
            std::string err = check(c);
            if (!err.empty()) {
                std::string joined;
                for (const auto& f : c) joined += f + " ";
                ADD_FAILURE() << op << ": " << err << "\n  case: " << joined;
            }
        }
        EXPECT_GE(n, minimum) << "too few cases for " << op;
    }

    std::map<std::string, std::unique_ptr<longnumber>> moduli;
    std::map<std::string, int> sparse;
    std::vector<std::vector<std::string>> cases;
};

// The value, capacity and sparse form of an operand, to show it is unchanged.
struct Snapshot {
    std::string value;
    std::vector<unsigned char> plus, minus;
    uint32_t capacity;
    explicit Snapshot(const longnumber& m) : value(peek_hex(m)), capacity(m.capacity) {
        if (m.has_sparse) {
            plus.assign(m.sparse_plus, m.sparse_plus + 2 * m.sparse_plus[0] + 1);
            minus.assign(m.sparse_minus, m.sparse_minus + 2 * m.sparse_minus[0] + 1);
        }
    }
    bool operator==(const Snapshot& o) const {
        return value == o.value && plus == o.plus && minus == o.minus && capacity == o.capacity;
    }
};

// The value is as wanted, the size cache true, the bytes above it zero.
inline std::string expect_value(const longnumber& x, const std::string& want) {
    if (!size_consistent(x)) return "size cache out of date";
    std::string got = peek_hex(x);
    if (got != want) return "got " + got + " want " + want;
    for (uint32_t i = x.current_len(); i < x.capacity; ++i)
        if (x.digits[i]) return "nonzero byte above the value";
    return "";
}

}  // namespace bntest
