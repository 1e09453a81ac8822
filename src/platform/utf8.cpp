#include "utf8.h"

namespace qv {

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_sequence(const unsigned char* src, std::size_t left, std::uint32_t& cp) {
    const unsigned char lead = src[0];
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        // 0x80-0xBF continue a sequence, 0xC0/0xC1 start only overlong ones,
        // 0xF5-0xFF only values above U+10FFFF and the old 5/6-byte forms.
        return 0;
    }
    if (left < n || src[1] < low || src[1] > high) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!continuation(src[i])) return 0;
        cp = (cp << 6) | (src[i] & 0x3F);
    }
    return n;
}

bool is_utf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8_sequence(p + i, s.size() - i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::size_t character_cut(const std::string& s, std::size_t room) {
    if (s.size() <= room) return s.size();
    if (!is_utf8(s)) return room;
    while (room > 0 && continuation(static_cast<unsigned char>(s[room]))) --room;
    return room;
}

}  // namespace qv
