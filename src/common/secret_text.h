// Secret text that arrives as a wxString (a typed passphrase, typed entropy):
// the toolkit's dialogs hand it over in that form, so it is wiped in place.
#pragma once
#include <cstddef>
#include <cstring>

#include <wx/string.h>

#include "secure_memory.h"

namespace qv {

// Zeros the characters in the string's own storage and empties it.
inline void wipe_text(wxString& s) noexcept {
    if (s.empty()) return;
    const wxStringCharType* p = s.wx_str();
#if wxUSE_UNICODE_UTF8
    const std::size_t units = std::strlen(p);
#else
    const std::size_t units = s.length();
#endif
    secure_wipe(const_cast<wxStringCharType*>(p), units * sizeof(wxStringCharType));
    s.clear();
}

}  // namespace qv
