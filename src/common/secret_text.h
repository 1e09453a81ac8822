// Secret text that arrives as a wxString (a typed passphrase, typed entropy):
// the toolkit's dialogs hand it over in that form, so it is wiped in place.
#pragma once
#include <cstddef>
#include <cstring>

#include <wx/string.h>

#include "secure_buffer.h"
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

// Replaces `out` (wiped first) by the characters of the `n` bytes of UTF-8 at
// `utf8`, at most `limit` of them, decoded straight into the string's own
// storage: no conversion buffer holds them on the way. False, with `out`
// empty, when the bytes are not UTF-8.
bool assign_utf8_secret(wxString& out, const char* utf8, std::size_t n,
                        std::size_t limit = static_cast<std::size_t>(-1));

// The text as UTF-8, encoded straight into storage that is wiped.
secure_string utf8_secret(const wxString& text);

// A wxString that holds a secret for as long as it lives and is wiped when
// it goes: the owner cannot forget the wipe on any way out of a scope. It
// takes the text over by swapping (the source is left empty), and
// is neither copied nor moved, so no second copy of the text is made by it.
class secret_text {
public:
    secret_text() = default;
    explicit secret_text(wxString&& text) noexcept { take(text); }
    ~secret_text() { wipe_text(text_); }
    secret_text(const secret_text&) = delete;
    secret_text& operator=(const secret_text&) = delete;

    // Replaces the text (the earlier one wiped first); `text` is left empty,
    // with the wiped buffer of the earlier text.
    void take(wxString& text) noexcept {
        wipe_text(text_);
        text_.swap(text);
    }
    void wipe() noexcept { wipe_text(text_); }
    wxString& str() noexcept { return text_; }
    const wxString& str() const noexcept { return text_; }

private:
    wxString text_;
};

}  // namespace qv
