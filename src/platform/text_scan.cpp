/*
 * Reads labels, words and 32-bit integers from a string by moving one shared position forward.
 * Each reader works out its end first and stores it in pos_ only on success, so after a failure
 * the caller can try another reader there. White space skipped before a word or number stays
 * skipped either way.
 */
#include "text_scan.h"

#include <cstring>
#include <limits>

namespace qv {

namespace {

// The value of a digit in `base`; `base` or more when it is none.
unsigned digit_value(char c, unsigned base) {
    unsigned d = 99;
    if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
    // 99 lies above the bases used here (8, 10, 16), so the caller's one comparison also ends the
    // number at a wrong digit.
    return d < base ? d : 99;
}

}  // namespace

void text_scan::skip_space() {
    while (pos_ < text_.size() && is_scan_space(text_[pos_])) ++pos_;
}

bool text_scan::label(const char* text) {
    const std::size_t n = std::strlen(text);
    if (text_.compare(pos_, n, text) != 0) return false;
    pos_ += n;
    return true;
}

bool text_scan::word(std::size_t width, std::string& out) {
    skip_space();
    std::size_t end = pos_;
    while (end < text_.size() && end - pos_ < width && !is_scan_space(text_[end])) ++end;
    if (end == pos_) return false;
    out.assign(text_, pos_, end - pos_);
    pos_ = end;
    return true;
}

bool text_scan::integer(std::int32_t& out) {
    skip_space();
    std::size_t j = pos_;
    bool negative = false;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) negative = text_[j++] == '-';
    unsigned base = 10;
    if (j < text_.size() && text_[j] == '0') {
        base = 8;
        // Without a hexadecimal digit after it, the "x" is not taken: "0xg" reads as 0 and stops
        // before the "x".
        if (j + 2 < text_.size() && (text_[j + 1] == 'x' || text_[j + 1] == 'X') &&
            digit_value(text_[j + 2], 16) < 16) {
            base = 16;
            j += 2;
        }
    }
    const std::size_t first = j;
    std::int64_t v = 0;
    for (; j < text_.size() && digit_value(text_[j], base) < base; ++j) {
        v = v * base + digit_value(text_[j], base);
        // The bound is one above the maximum so that -2147483648 gets through; testing after each
        // digit keeps v far from 64-bit overflow.
        if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (j == first) return false;
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) return false;
    out = static_cast<std::int32_t>(v);
    pos_ = j;
    return true;
}

}  // namespace qv
