// The steps that every long-number file-digest wrapper shares (internal).
#pragma once
#include <cstddef>
#include <string>

#include <wx/string.h>

#include "file_digest.h"

class longnumber;

namespace file_frame {

// The path guard (a path over 800 characters is refused, not cut), the
// narrow (UTF-8) form of the path, and the existence test, with their messages
// when `show` is set. False: the wrapper returns false.
bool prepare(const wxString& path, bool show, std::string& narrow);

// Turns status 1 and 2 of a file routine into the wrapper's messages (the
// HMAC's own variants with `hmac`). False for those statuses.
bool report(digest_status status, bool show, bool hmac = false);

// Clears the result, puts digest byte i into digit i and recounts the size.
void store(longnumber& result, const unsigned char* digest, std::size_t n);

}  // namespace file_frame
