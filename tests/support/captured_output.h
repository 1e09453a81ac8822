// What the message helpers print during a test: collected while a
// CapturedOutput lives (the helpers keep printing as well).
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "messages.h"

namespace qvtest {

class CapturedOutput {
public:
    CapturedOutput() { qv::start_capturing_output(); }
    ~CapturedOutput() { qv::stop_capturing_output(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const { return qv::captured_output(); }
    bool empty() const { return text().empty(); }
    bool has(const std::string& s) const { return text().find(s) != std::string::npos; }
    // How often `s` was said, counting non-overlapping occurrences.
    std::size_t count(const std::string& s) const {
        const std::string all = text();
        std::size_t n = 0;
        for (std::size_t at = all.find(s); at != std::string::npos; at = all.find(s, at + s.size())) ++n;
        return n;
    }
};

// What the message helpers printed while `f` ran.
inline std::string said_while(const std::function<void()>& f) {
    CapturedOutput out;
    f();
    return out.text();
}

}  // namespace qvtest
