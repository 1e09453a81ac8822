// Hexadecimal text of long numbers for tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "bytes_util.h"
#include "longnumber.h"

namespace qvtest {

// The number's text as the program writes it. A copy is converted, so the
// number's own buffer and capacity stay as they are.
inline std::string number_hex(const longnumber& n) {
    longnumber copy(n);
    wxString s;
    copy.to_hex(s, 0);
    return s.utf8_string();
}

// The first `count` bytes of the number's buffer, most significant first;
// bytes beyond its capacity read as zero.
inline std::string buffer_hex(const longnumber& n, std::uint32_t count) {
    Bytes b(count, 0);
    std::copy(n.digits, n.digits + std::min(count, n.capacity), b.begin());
    return hex_reversed(b.data(), b.size());
}

}  // namespace qvtest
