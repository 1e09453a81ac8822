// Windows-1252 conversions, for bytes that must match files and keys made on
// Windows where text passes through the system's 8-bit code page.
#pragma once
#include <cstddef>
#include <string>

#include "secure_buffer.h"

namespace qv {

// UTF-8 text to Windows-1252 bytes. Characters with no Windows-1252 form become
// '?' (as the Windows conversion does); `lossless` is set false then.
std::string utf8_to_cp1252(const std::string& utf8, bool* lossless = nullptr);
// The same for secret text (passphrases): the bytes never pass through a
// buffer that is freed unwiped.
secure_string utf8_to_cp1252(const char* utf8, std::size_t n, bool* lossless = nullptr);

// Windows-1252 bytes to UTF-8 text. The five unassigned bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
std::string cp1252_to_utf8(const std::string& bytes);

}  // namespace qv
