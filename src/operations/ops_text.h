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

// Text read from a file: its UTF-8 (empty when the bytes are not UTF-8).
inline wxString from_bytes(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// A path's bytes as the program holds paths (bytes_of gives them back).
inline wxString path_from_bytes(const std::string& s) { return qv::path_text(s); }

}  // namespace ops
