// A file name as the file system keeps it (bytes) and as the program holds
// it (wxString). Where the bytes are UTF-8 the two are plain UTF-8; every
// other byte is kept as a private-use character of its own (U+100080 to
// U+1000FF) that turns back into that same byte. So a name in another
// encoding (a Latin-1 "caf\xe9.txt") is shown with a stand-in character, yet
// opens, is written beside and reaches other programs as the very file it
// names. The window layer installs the same conversion as the toolkit's, so
// that chosen, listed and dropped names arrive in this form.
//
// Only well-formed UTF-8 is read as characters: no overlong form, no encoded
// surrogate, nothing above U+10FFFF and none of the old five- and six-byte
// forms. Any byte outside such a sequence (a lone continuation byte, a lead
// byte whose sequence is cut off or malformed) is kept on its own, so every
// byte string comes back as the same bytes. The UTF-8 of a stand-in
// character is itself kept byte by byte, so a stand-in in the text always
// means one byte of the name.
#pragma once
#include <string>

#include <wx/strconv.h>
#include <wx/string.h>

namespace qv {

// The conversion itself (UTF-8, bytes that are not UTF-8 kept one by one).
// Writing a text fails only on a value that is no character (a surrogate,
// above U+10FFFF).
wxMBConv& path_conversion();

// The bytes of a file name, for the system's calls. A value that is no
// character (which the toolkit's lax UTF-8 reader makes of bytes that are not
// UTF-8) gives back the bytes it was read from; a name holding a value that
// no bytes make gives no bytes.
std::string path_bytes(const wxString& name);

// A file name's bytes as the program holds them.
wxString path_text(const std::string& bytes);

}  // namespace qv
