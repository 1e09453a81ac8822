// Text and file forms of a long number: hexadecimal (the form of every number
// in the program's files), decimal, the bytes of a text, bit strings, real
// numbers, and the raw number file.
#include "limbs.h"
#include "files.h"
#include "cp1252.h"
#include "messages.h"
#include "path_text.h"
#include "secure_buffer.h"


#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>


namespace {

// `error`: the errno of the file call that failed (0: none to name).
void news_path(const char* text, const wxString& path, int error = 0) {
    show_news(qv::with_cause(qv::tr(text) + path, error));
}

// One byte for a character: itself below 128, else its Windows-1252 form,
// '?' when it has none.
unsigned char single_byte(wxUniChar c) {
    uint32_t v = c.GetValue();
    if (v < 128) return static_cast<unsigned char>(v);
    // No UTF-8 form (beyond U+10FFFF, a lone surrogate): not in the code page.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return '?';
    wxString one(c);
    wxScopedCharBuffer u = one.utf8_str();
    if (!u.data() || u.length() == 0) return '?';
    bool lossless = true;
    std::string b = qv::utf8_to_cp1252(std::string(u.data(), u.length()), &lossless);
    if (!lossless || b.size() != 1) return '?';
    return static_cast<unsigned char>(b[0]);
}

bool is_blank(wxUniChar c) {
    uint32_t v = c.GetValue();
    return v == ' ' || v == '\t' || v == '\r' || v == '\n';
}

}  // namespace

uint32_t hex_digit_value(uint32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 16;
}

// ---------------------------------------------------------------------------
// hexadecimal

bool longnumber::to_hex(wxString& out, int lsb_first) {
    setsize(1);
    if (len == 0) {
        out = "0";
        return true;
    }
    if (2ull * len > 32767) {
        show_news(qv::tr("number too large\nfor wxString"));
        return false;
    }
    resize(len + 4, 0);
    static const char hex[] = "0123456789abcdef";
    std::string s;
    s.resize(2 * static_cast<size_t>(len));
    for (uint32_t k = 0; k < len; ++k) {
        unsigned char b = lsb_first == 1 ? digits[k] : digits[len - 1 - k];
        s[2 * k] = hex[b >> 4];
        s[2 * k + 1] = hex[b & 15];
    }
    out = wxString::FromAscii(s.c_str());
    qv::secure_wipe(&s[0], s.size());
    return true;
}

bool longnumber::from_hex(const wxString& text) {
    if (text.empty()) {
        show_news(qv::tr("empty string"));
        return false;
    }
    // Texts of secret numbers pass here.
    qv::secure_buffer nib;
    nib.reserve(text.length() + 1);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const uint32_t c = (*it).GetValue();
        if (c >= 128) continue;
        const uint32_t d = hex_digit_value(c);
        if (d < 16) nib.push_back(static_cast<unsigned char>(d));
    }
    return from_nibbles(nib.data(), nib.size());
}

bool longnumber::from_hex_bytes(const std::string& text) {
    if (text.empty()) {
        show_news(qv::tr("empty string"));
        return false;
    }
    qv::secure_buffer nib;
    nib.reserve(text.size() + 1);
    for (unsigned char c : text) {
        const uint32_t d = hex_digit_value(c);   // 16 for bytes above ASCII too
        if (d < 16) nib.push_back(static_cast<unsigned char>(d));
    }
    return from_nibbles(nib.data(), nib.size());
}

bool longnumber::from_nibbles(const unsigned char* nib, std::size_t count) {
    if (count == 0) {
        show_news(qv::tr("no hex in string"));
        return false;
    }
    // An odd count reads as if a 0 stood first.
    const size_t pairs = (count + 1) / 2;
    const size_t shift = count % 2;
    auto at = [&](size_t i) -> unsigned { return i < shift ? 0u : nib[i - shift]; };
    qv::secure_buffer bytes(pairs);
    for (size_t k = 0; k < pairs; ++k)
        bytes[pairs - 1 - k] = static_cast<unsigned char>(16 * at(2 * k) + at(2 * k + 1));
    uint32_t L = static_cast<uint32_t>(pairs);
    while (L > 0 && bytes[L - 1] == 0) --L;
    // The value arrives through a scratch number of capacity len + 4.
    uint32_t want = L + 4;
    if (capacity < want || capacity > want + 8u) {
        if (!resize(want, 0)) return false;
    }
    if (L) std::memcpy(digits, bytes.data(), L);
    if (capacity > L) std::memset(digits + L, 0, capacity - L);
    drop_sparse();
    size_valid = 0;
    setsize(1);
    return true;
}

// ---------------------------------------------------------------------------
// bytes of a text

int longnumber::from_string_bytes(const wxString& text) {
    if (text.empty()) {
        set_zero();
        return 0;
    }
    // A character beyond U+10FFFF or a lone surrogate (the toolkit's UTF-8
    // reader lets both in from outside bytes) has no UTF-8 form; asking the
    // toolkit for one would raise its assertion.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            resize(0, 0);
            return 0;
        }
    }
    wxScopedCharBuffer u = text.utf8_str();
    size_t n = (u.data() && u.length()) ? std::strlen(u.data()) : 0;
    if (n == 0) {
        // The text has no UTF-8 form (a lone surrogate): nothing to take.
        resize(0, 0);
        return 0;
    }
    int ok = resize(static_cast<uint32_t>(n), 0);
    if (ok) {
        std::memcpy(digits, u.data(), n);
        size_valid = 0;
        setsize();
    }
    qv::secure_wipe(const_cast<char*>(u.data()), u.length());
    return ok;
}

int longnumber::from_string_chars(const wxString& text) {
    if (text.empty()) {
        set_zero();
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(text.length());
    if (!resize(n, 0)) return 0;
    uint32_t i = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end() && i < n; ++it, ++i)
        digits[i] = single_byte(*it);
    size_valid = 0;
    setsize();
    return 1;
}

int longnumber::to_string_bytes(wxString& out, int show) {
    setsize();
    resize(len + 4, 0);
    std::string bytes(reinterpret_cast<const char*>(digits), strnlen(reinterpret_cast<const char*>(digits), capacity));
    out = wxString::FromUTF8(qv::cp1252_to_utf8(bytes));
    qv::secure_wipe(&bytes[0], bytes.size());
    if (show == 1) show_news(out);
    return 1;
}

bool longnumber::to_bits(wxString& out) const {
    uint32_t n = current_len();
    if (n == 0) {
        out = "0";
        return true;
    }
    if (9ull * n > 32767) {
        show_news(qv::tr("number too large\nfor wxString"));
        return false;
    }
    std::string s;
    for (int32_t i = topbit(); i >= 0; --i) {
        s += testbit(static_cast<uint32_t>(i)) ? '1' : '0';
        if (i % 8 == 0) s += ' ';
    }
    out = wxString::FromAscii(s.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// the raw number file

bool longnumber::save_lonufil(const wxString& path) {
    std::string target(qv::path_bytes(path));
    errno = 0;
    qv::AtomicFile file(target, 0600);
    const int opening = file.ok() ? 0 : errno;
    setsize();
    if (!resize(len + 4, 0)) return false;
    if (!file.ok()) {
        news_path("lonufil \n not opened for writing error\n for: ", path, opening);
        return false;
    }
    errno = 0;
    if (!file.write(digits, capacity) || !file.commit()) {
        const int writing = errno;
        news_path("lonufil write error\n for: ", path, writing);
        return false;
    }
    return true;
}

bool longnumber::load_lonufil(const wxString& path) {
    std::string name(qv::path_bytes(path));
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        news_path("lonufil \n not opened for reading error\n for: ", path);
        return false;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size > 60000) {
        show_news(qv::tr("Error loading Longnumber from File\n number too long(>60 kbyte)!"));
        std::fclose(f);
        return false;
    }
    if (size == 0) {
        // An empty file holds no number: a failure, the value stays.
        resize(0, 0);
        std::fclose(f);
        return false;
    }
    std::rewind(f);
    qv::secure_buffer buf(static_cast<size_t>(size));
    size_t got = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    if (got != buf.size()) {
        news_path("lonufil read error\n for: ", path);
        return false;
    }
    if (!resize(static_cast<uint32_t>(size), 0)) return false;
    std::memcpy(digits, buf.data(), buf.size());
    size_valid = 0;
    setsize();
    resize(len + 4, 0);
    return true;
}

// ---------------------------------------------------------------------------
// decimal

void reverse_string(wxString& text) {
    size_t n = text.length();
    if (n < 2) return;
    wxString out = text;
    for (size_t i = 0; i < n / 2; ++i) {
        wxUniChar a = text[i], b = text[n - 1 - i];
        // A character coming from the back half passes the 8-bit code page.
        if (b.GetValue() >= 128) {
            unsigned char one = single_byte(b);
            std::string back = qv::cp1252_to_utf8(std::string(1, static_cast<char>(one)));
            wxString w = wxString::FromUTF8(back);
            b = w.empty() ? wxUniChar('?') : w[0];
        }
        out[i] = b;
        out[n - 1 - i] = a;
    }
    text = out;
}

bool longnumber::to_dec(wxString& out) {
    setsize();
    if (len == 0) {
        out = "0";
        return true;
    }
    if (len * 2.40824 > 32767.0) {
        show_news(qv::tr("number too large\nfor wxString"));
        return false;
    }
    resize(len + 4, 0);
    size_t n = lnum::limbs_for_bytes(len);
    lnum::LimbBuf q(n);
    n = lnum::load(*this, q.get(), len);
    const lnum::limb chunk = 10000000000000000000ull;  // 10^19
    std::string rev;
    rev.reserve(static_cast<size_t>(len * 2.41) + 20);
    while (n > 0) {
        lnum::limb r = lnum::div_small(q.get(), n, chunk);
        n = lnum::trim(q.get(), n);
        for (int k = 0; k < 19; ++k) {
            rev += static_cast<char>('0' + r % 10);
            r /= 10;
            if (n == 0 && r == 0) break;
        }
    }
    while (rev.size() > 1 && rev.back() == '0') rev.pop_back();
    std::string s(rev.rbegin(), rev.rend());
    out = wxString::FromAscii(s.c_str());
    qv::secure_wipe(&rev[0], rev.size());
    qv::secure_wipe(&s[0], s.size());
    return true;
}

bool longnumber::from_dec(const wxString& text) {
    if (text.empty()) {
        show_news(qv::tr("empty string"));
        return false;
    }
    size_t first = 0, last = text.length();
    while (first < last && is_blank(text[first])) ++first;
    while (last > first && is_blank(text[last - 1])) --last;
    if (first == last) {
        show_news(qv::tr("empty string"));
        return false;
    }
    // Every character between the blanks must be a digit; the rightmost
    // offender is named, as the digits are read from the right.
    for (size_t p = last; p-- > first;) {
        uint32_t c = text[p].GetValue();
        if (c < '0' || c > '9') {
            char buf[80];
            std::snprintf(buf, sizeof buf, "non_number encountered\n at position %d", static_cast<int>(p));
            show_news(wxString::FromAscii(buf));
            set_zero();
            return false;
        }
    }
    size_t ndig = last - first;
    // to_dec writes no longer text, and reading takes time quadratic in the
    // digits: a longer text from outside is refused before any work.
    if (ndig > max_dec_digits) {
        show_news(qv::tr("too many digits for a number"));
        set_zero();
        return false;
    }
    // Value: Horner's scheme in chunks of 19 digits.
    size_t cap_limbs = ndig / 19 + 2;
    lnum::LimbBuf v(cap_limbs);
    size_t n = 0;
    size_t p = first;
    while (p < last) {
        size_t take = std::min<size_t>(19, last - p);
        lnum::limb mult = 1, add = 0;
        for (size_t k = 0; k < take; ++k, ++p) {
            mult *= 10;
            add = add * 10 + (text[p].GetValue() - '0');
        }
        lnum::limb carry = add;
        for (size_t i = 0; i < n; ++i) {
            lnum::u128 t = (lnum::u128)v[i] * mult + carry;
            v[i] = (lnum::limb)t;
            carry = (lnum::limb)(t >> 64);
        }
        if (carry) v[n++] = carry;
    }
    uint32_t L = lnum::byte_len(v.get(), n);
    // Up to 32767 digits spell values of up to 13607 bytes, and to_dec writes
    // none above 13606: such a value would not survive the way back.
    if (L > max_dec_bytes) {
        show_news(qv::tr("too many digits for a number"));
        set_zero();
        return false;
    }
    // Capacity of the accumulating sum: it starts at 8 bytes and is widened
    // to a term's length + 8 whenever a term d * 10^k reaches it.
    uint32_t sumcap = 8;
    {
        lnum::LimbBuf pw(cap_limbs + 1), t(cap_limbs + 2);
        size_t pn = 1;
        pw[0] = 1;
        for (size_t q = last; q-- > first;) {
            unsigned d = text[q].GetValue() - '0';
            if (d) {
                size_t tn = lnum::mul_small(t.get(), pw.get(), pn, d);
                uint32_t tl = lnum::byte_len(t.get(), tn);
                if (tl >= sumcap) sumcap = tl + 8;
            }
            if (q > first) {
                pn = lnum::mul_small(pw.get(), pw.get(), pn, 10);
                pn = lnum::trim(pw.get(), pn);
            }
        }
    }
    if (sumcap < L + 4) sumcap = L + 4;
    uint32_t want = lnum::copy_cap(capacity, sumcap);
    if (want != capacity && !resize(want, 0)) return false;
    drop_sparse();
    lnum::put(*this, v.get(), n);
    return true;
}

// ---------------------------------------------------------------------------
// real numbers

int longnumber::to_real(long double* out) {
    setsize();
    resize(len + 4, 0);
    if (len == 0) {
        *out = 0.0L;
        return 1;
    }
    if (std::isinf(std::pow(256.0, static_cast<double>(len - 1)))) return 0;
    long double sum = 0.0L;
    for (uint32_t i = len; i-- > 0;) sum = sum * 256.0L + digits[i];
    *out = sum;
    return 1;
}

double longnumber::to_double() {
    setsize();
    resize(len + 4, 0);
    if (len == 0) return 0.0;
    double sum = 0.0, scale = 1.0;
    for (uint32_t i = 0; i < len; ++i) {
        sum += digits[i] * scale;
        scale *= 256.0;
    }
    show_news(qv::tr("longnumber converted"));
    return sum;
}

int longnumber::set_real(const long double* x) {
    long double v = *x;
    if (v < 0) return 0;
    if (v < 65536.0L) return set_int(static_cast<int32_t>(std::floor(v)));
    long double fl = std::floor(v);
    uint32_t L = 0;
    for (long double t = fl; t >= 1.0L; t = std::floor(t / 256.0L)) ++L;
    if (!resize(L + 1, 1)) return 0;
    std::memset(digits, 0, capacity);
    long double rest = fl;
    for (uint32_t i = L; i-- > 0;) {
        long double scale = std::pow(256.0L, static_cast<long double>(i));
        long double b = std::floor(rest / scale);
        if (b > 255.0L) b = 255.0L;
        if (b < 0.0L) b = 0.0L;
        digits[i] = static_cast<unsigned char>(b);
        rest -= b * scale;
    }
    size_valid = 0;
    setsize();
    return 1;
}
