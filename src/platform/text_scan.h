// Formatted input over a text in memory, read the way C's scanf reads it:
// white space (blanks, tabs, LF, VT, FF, CR) may stand before a word or a
// number, a label matches character for character, and a word is a run of
// other characters of at most a given width. The headers and key files the
// program stores are read through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// scanf's white space.
inline bool is_scan_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class text_scan {
public:
    // The text must outlive the scanner.
    explicit text_scan(const std::string& text) : text_(text) {}

    void skip_space();
    // `text` exactly at the current position: true and past it; false with
    // the position unchanged.
    bool label(const char* text);
    // White space, then `text` exactly (a blank before a label in a format).
    bool spaced_label(const char* text) {
        skip_space();
        return label(text);
    }
    // White space, then one word of at most `width` characters into `out`
    // ("%400s"). False, `out` unchanged, when no word is left.
    bool word(std::size_t width, std::string& out);
    // White space, then C's "%i": an optional sign, then "0x" and hexadecimal
    // digits, "0" and octal digits, or decimal digits. False, the position
    // after the white space, when there is no number or it leaves 32 bits.
    bool integer(std::int32_t& out);
    // White space, then whether the text has ended.
    bool at_end() {
        skip_space();
        return pos_ >= text_.size();
    }

    std::size_t position() const { return pos_; }
    void set_position(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace qv
