// Internal to the operations library: path helpers shared by its files.
#pragma once
#include <string>

#include <wx/string.h>

#include "messages.h"
#include "path_text.h"

namespace ops {

// The bytes of a path: its UTF-8, but for a name whose bytes are not UTF-8,
// which gets back exactly the bytes it came with.
inline std::string bytes_of(const wxString& s) { return qv::path_bytes(s); }

// Bytes as text: UTF-8 where they are, else each stray byte kept (a file
// name in another encoding stays the name of its file).
inline wxString from_bytes(const std::string& s) {
    const wxString utf8 = wxString::FromUTF8(s.data(), s.size());
    return utf8.empty() && !s.empty() ? qv::path_text(s) : utf8;
}

}  // namespace ops
