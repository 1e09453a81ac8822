// A file name as the file system keeps it (bytes) and as the program holds
// it (wxString). Where the bytes are UTF-8 the two are plain UTF-8; every
// other byte is kept as a private-use character of its own that turns back
// into that same byte. So a name in another encoding (a Latin-1
// "caf\xe9.txt") is shown with a stand-in character, yet opens, is written
// beside and reaches other programs as the very file it names. The window
// layer installs the same conversion as the toolkit's, so that chosen,
// listed and dropped names arrive in this form.
#pragma once
#include <string>

#include <wx/strconv.h>
#include <wx/string.h>

namespace qv {

// The conversion itself (UTF-8, bytes that are not UTF-8 kept one by one).
wxMBConv& path_conversion();

// The bytes of a file name, for the system's calls. A name that the
// conversion cannot write (a character it has no bytes for) gives its UTF-8.
std::string path_bytes(const wxString& name);

// A file name's bytes as the program holds them.
wxString path_text(const std::string& bytes);

}  // namespace qv
