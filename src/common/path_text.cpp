#include "path_text.h"

#include <cstdint>
#include <string>

#include "utf8.h"

namespace qv {

namespace {

static_assert(sizeof(wchar_t) == 4, "a wide character holds a whole code point");

// The stand-in for byte b (0x80..0xFF) is kStandIn + b; the toolkit's own
// lax conversion used the same characters, so names kept as text by earlier
// runs read back the same.
constexpr std::uint32_t kStandIn = 0x100000;
constexpr std::uint32_t kFirstStandIn = kStandIn + 0x80, kLastStandIn = kStandIn + 0xFF;

// The length of the well-formed UTF-8 sequence at src[0..left) and its code
// point, or 0 when src[0] starts none (then that byte is kept on its own).
std::size_t read_utf8(const unsigned char* src, std::size_t left, std::uint32_t& cp) {
    const std::size_t n = utf8_sequence(src, left, cp);
    // A stand-in's own UTF-8 is kept as bytes, or it would read as the byte
    // it stands for.
    if (n == 0 || (cp >= kFirstStandIn && cp <= kLastStandIn)) return 0;
    return n;
}

// The bytes of one character into bytes[0..4): a stand-in's byte, or UTF-8.
// A value that is no character (a surrogate, above U+10FFFF) gives 0, or
// with `lax` the form a lax UTF-8 reader made it from: the toolkit's own
// reader makes such values of three bytes from 0xED 0xA0 and of four from
// 0xF4 0x90. Beyond what four bytes hold, 0 either way.
std::size_t write_character(std::uint32_t cp, bool lax, unsigned char* bytes) {
    std::size_t n;
    if (cp >= kFirstStandIn && cp <= kLastStandIn) {
        bytes[0] = static_cast<unsigned char>(cp - kStandIn);
        return 1;
    } else if (cp < 0x80) {
        bytes[0] = static_cast<unsigned char>(cp);
        return 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        n = 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF && !lax) {
        return 0;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        n = 3;
    } else if (cp <= 0x10FFFF || (lax && cp <= 0x1FFFFF)) {
        bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        n = 4;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k)
        bytes[k] = static_cast<unsigned char>(0x80 | ((cp >> (6 * (n - 1 - k))) & 0x3F));
    return n;
}

class PathConversion : public wxMBConv {
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override {
        const bool terminated = srcLen == wxNO_LEN;
        if (terminated) srcLen = std::char_traits<char>::length(src) + 1;
        const auto* in = reinterpret_cast<const unsigned char*>(src);
        size_t out = 0;
        for (size_t i = 0; i < srcLen;) {
            std::uint32_t cp = in[i];
            std::size_t n = 1;
            if (cp >= 0x80) {
                n = read_utf8(in + i, srcLen - i, cp);
                if (n == 0) {
                    cp = kStandIn + in[i];
                    n = 1;
                }
            }
            if (dst != nullptr) {
                if (out >= dstLen) return wxCONV_FAILED;
                dst[out] = static_cast<wchar_t>(cp);
            }
            ++out;
            i += n;
        }
        return out;
    }

    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen = wxNO_LEN) const override {
        if (srcLen == wxNO_LEN) srcLen = std::char_traits<wchar_t>::length(src) + 1;
        size_t out = 0;
        for (size_t i = 0; i < srcLen; ++i) {
            unsigned char bytes[4];
            const std::size_t n = write_character(static_cast<std::uint32_t>(src[i]), false, bytes);
            if (n == 0) return wxCONV_FAILED;
            if (dst != nullptr) {
                if (n > dstLen - out) return wxCONV_FAILED;
                for (std::size_t k = 0; k < n; ++k) dst[out + k] = static_cast<char>(bytes[k]);
            }
            out += n;
        }
        return out;
    }

    size_t GetMaxCharLen() const override { return 4; }
    size_t GetMBNulLen() const override { return 1; }
    wxMBConv* Clone() const override { return new PathConversion; }
};

}  // namespace

wxMBConv& path_conversion() {
    static PathConversion conversion;
    return conversion;
}

std::string path_bytes(const wxString& name) {
    if (name.empty()) return std::string();
    // Not through the conversion, which refuses a value that is no character:
    // a text the toolkit read from lax UTF-8 gets back the bytes it came from.
    std::string out;
    out.reserve(name.length());
    for (wxUniChar c : name) {
        unsigned char bytes[4];
        const std::size_t n = write_character(c.GetValue(), true, bytes);
        if (n == 0) return std::string();  // no reader makes it: no file has this name
        out.append(reinterpret_cast<const char*>(bytes), n);
    }
    return out;
}

wxString path_text(const std::string& bytes) {
    if (bytes.empty()) return wxString();
    return wxString(bytes.data(), path_conversion(), bytes.size());
}

}  // namespace qv
