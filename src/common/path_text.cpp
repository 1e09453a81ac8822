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
            const auto cp = static_cast<std::uint32_t>(src[i]);
            unsigned char bytes[4];
            std::size_t n;
            if (cp >= kFirstStandIn && cp <= kLastStandIn) {
                bytes[0] = static_cast<unsigned char>(cp - kStandIn);
                n = 1;
            } else if (cp < 0x80) {
                bytes[0] = static_cast<unsigned char>(cp);
                n = 1;
            } else if (cp < 0x800) {
                bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
                n = 2;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                return wxCONV_FAILED;
            } else if (cp < 0x10000) {
                bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
                n = 3;
            } else if (cp <= 0x10FFFF) {
                bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
                n = 4;
            } else {
                return wxCONV_FAILED;
            }
            for (std::size_t k = 1; k < n; ++k)
                bytes[k] = static_cast<unsigned char>(0x80 | ((cp >> (6 * (n - 1 - k))) & 0x3F));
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
    const wxScopedCharBuffer bytes = name.mb_str(path_conversion());
    if (bytes.data() != nullptr && bytes.length() > 0) return std::string(bytes.data(), bytes.length());
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return std::string(utf8.data() != nullptr ? utf8.data() : "", utf8.length());
}

wxString path_text(const std::string& bytes) {
    if (bytes.empty()) return wxString();
    return wxString(bytes.data(), path_conversion(), bytes.size());
}

}  // namespace qv
