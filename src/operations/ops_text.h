// Internal to the operations library: the program's texts as shown to the
// user, and path helpers shared by its files.
#pragma once
#include <string>

#include <wx/string.h>

#include "messages.h"

namespace ops {

// A program text through the translation lookup.
inline wxString text(const char* s) { return qv::tr(s); }

// Shows a program text with show_news.
inline void news(const char* s) { show_news(text(s)); }

// The UTF-8 bytes of a path.
inline std::string bytes_of(const wxString& s) {
    const wxScopedCharBuffer u = s.utf8_str();
    return std::string(u.data(), u.length());
}

inline wxString from_bytes(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

}  // namespace ops
