// How the program turns the file system's names into text and back. A name
// is its bytes: read as UTF-8 where it is well-formed UTF-8, and every other
// byte kept as a character of its own (shown as a replacement sign) that
// turns back into that same byte. A name that is not UTF-8 (a Latin-1
// "caf\xe9.txt", or bytes that only an old six-byte form would read as one
// character) thus opens, is listed and reaches GnuPG as the very file that
// was chosen or dropped, whatever the desktop's own conversion would have
// made of it.
#pragma once
#include <wx/string.h>
#include <wx/strconv.h>

namespace qv {

// The conversion itself, for the rest of the run.
wxMBConv& file_name_conversion();

// Makes it the toolkit's file-name conversion. Called at start-up, before any
// file is chosen, listed or dropped.
void install_file_name_conversion();

}  // namespace qv
