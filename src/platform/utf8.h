// UTF-8 as file names hold it: only well-formed sequences count as
// characters (no overlong form, no encoded surrogate, nothing above
// U+10FFFF, none of the old five- and six-byte forms).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// The length of the well-formed multi-byte sequence at src[0..left) and its
// code point, or 0 when src[0] starts none (a byte below 0x80 included).
std::size_t utf8_sequence(const unsigned char* src, std::size_t left, std::uint32_t& cp);

// Whether every byte of `s` belongs to a well-formed character.
bool is_utf8(const std::string& s);

// How many bytes of `s` to keep so that at most `room` are kept: in a name
// that is well-formed UTF-8, never part of a character; any other name is
// cut at `room` itself.
std::size_t character_cut(const std::string& s, std::size_t room);

}  // namespace qv
