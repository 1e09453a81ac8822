// Internal to the operations library: path helpers shared by its files.
#pragma once
#include <string>

#include <wx/string.h>

#include "messages.h"

namespace ops {

// The UTF-8 bytes of a path.
inline std::string bytes_of(const wxString& s) {
    const wxScopedCharBuffer u = s.utf8_str();
    return std::string(u.data(), u.length());
}

inline wxString from_bytes(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

}  // namespace ops
