#include "secret_text.h"

namespace qv {

namespace {

// The code point that starts at `p` (of `left` bytes), its length in `used`;
// false for a byte that starts no UTF-8 sequence, a sequence cut short or
// one written longer than it needs.
bool next_code_point(const unsigned char* p, std::size_t left, wxUint32& c, std::size_t& used) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        c = b;
        used = 1;
        return true;
    }
    wxUint32 least = 0;
    if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        used = 2;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        used = 3;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        used = 4;
        least = 0x10000;
    } else {
        return false;
    }
    if (used > left) return false;
    for (std::size_t i = 1; i < used; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        c = (c << 6) | (p[i] & 0x3F);
    }
    return c >= least && c <= 0x10FFFF;
}

}  // namespace

bool assign_utf8_secret(wxString& out, const char* utf8, std::size_t n, std::size_t limit) {
    wipe_text(out);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    // Counted first, so that the string takes its storage once and never
    // moves the characters (a move would leave them behind unwiped).
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
        wxUint32 c = 0;
        std::size_t used = 0;
        if (!next_code_point(p + i, n - i, c, used)) return false;
        i += used;
        ++count;
    }
    if (count > limit) count = limit;
    out.reserve(count);
    std::size_t i = 0;
    for (std::size_t k = 0; k < count; ++k) {
        wxUint32 c = 0;
        std::size_t used = 0;
        (void)next_code_point(p + i, n - i, c, used);
        out.append(1, wxUniChar(c));
        i += used;
    }
    return true;
}

secure_string utf8_secret(const wxString& text) {
    auto width = [](wxUint32 c) -> std::size_t { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };
    std::size_t n = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        n += width(static_cast<wxUint32>((*it).GetValue()));
    secure_string out;
    out.reserve(n);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        const std::size_t w = width(c);
        if (w == 1) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        out.push_back(static_cast<char>(lead[w] | (c >> (6 * (w - 1)))));
        for (std::size_t k = w - 1; k > 0; --k) out.push_back(static_cast<char>(0x80 | ((c >> (6 * (k - 1))) & 0x3F)));
    }
    return out;
}

}  // namespace qv
