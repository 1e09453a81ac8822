/*
 * Converts text between UTF-8 and the Windows-1252 single-byte code page, one character at a time.
 * Both directions share one table for bytes 0x80 to 0x9F, indexed one way and searched the other;
 * outside that block byte and code point are equal. Towards single bytes, malformed input and
 * characters without a byte become '?' and make the optional lossless flag false. The way back has
 * no failure case, since each byte has a code point.
 */
#include "cp1252.h"

#include <cstdint>

namespace qv {

namespace {
// Code points of bytes 0x80..0x9F; the unassigned ones map to themselves.
const std::uint16_t high_block[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint32_t byte_to_code_point(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return high_block[b - 0x80];
    return b;
}

// The inverse of the function above, or -1 when no byte exists: U+0081 stands in the table and
// gives 0x81, while U+0085 is in neither a direct range nor the table.
int code_point_to_byte(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (high_block[i] == cp) return 0x80 + i;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The conversion into either kind of string; `out` never grows past n bytes.
template <class S>
void to_cp1252(const char* utf8, std::size_t n, S& out, bool* lossless) {
    out.clear();
    // Each round consumes at least one input byte and adds exactly one output byte, so this single
    // reservation covers the whole result.
    out.reserve(n);
    bool exact = true;
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        std::size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out += '?'; exact = false; ++i; continue; }
        bool valid = i + len <= n;
        for (std::size_t k = 1; valid && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(utf8[i + k]);
            if ((d & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (d & 0x3F);
        }
        // Only the lead byte is given up and scanning resumes right after it: a text cut off as E2
        // 82 gives two '?'. A well-formed character without a byte is skipped whole below and
        // gives one.
        if (!valid) { out += '?'; exact = false; ++i; continue; }
        int b = code_point_to_byte(cp);
        if (b < 0) { out += '?'; exact = false; }
        else out += static_cast<char>(b);
        i += len;
    }
    if (lossless) *lossless = exact;
}
}  // namespace

std::string utf8_to_cp1252(const std::string& utf8, bool* lossless) {
    std::string out;
    to_cp1252(utf8.data(), utf8.size(), out, lossless);
    return out;
}

secure_string utf8_to_cp1252(const char* utf8, std::size_t n, bool* lossless) {
    secure_string out;
    to_cp1252(utf8, n, out, lossless);
    return out;
}

std::string cp1252_to_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) append_utf8(out, byte_to_code_point(b));
    return out;
}

}  // namespace qv
