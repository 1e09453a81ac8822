// What the user types for a key: its id and holder's name, checked before
// anything is stored or exported, and the id's five-character suffix.
//
// Ids and names are stored as single words: every blank becomes "_". A field
// that is empty, still holds the new key's placeholder, holds other white
// space or control characters, or is longer than every reader of the key
// files takes back whole, is refused here, before any file is touched.
#pragma once
#include <wx/string.h>

class ell_point;

// The placeholders a new key shows until the user replaces them.
extern const char* const new_key_id_prefix;   // "ID?"
extern const char* const new_key_name;        // "NAME?"

// The text with every blank replaced by "_".
wxString joined_field(const wxString& text);

enum class [[nodiscard]] key_entry {
    ok,
    default_id,     // the id still begins with "ID?"
    default_name,   // the holder's name is "NAME?"
    empty,          // the id or the name is empty
    unusable,       // too long, or white space other than blanks, or a control character
};

// Checks an id and a holder's name as typed (blanks allowed; they are joined
// before the length and character checks).
key_entry check_key_entry(const wxString& id, const wxString& name);

// "-", the first two hex digits of A.x, the first two of A.y (a coordinate
// of one digit gives that digit).
wxString key_id_suffix(const ell_point& A);

// Whether the id's last five characters (the whole id when shorter) are
// `suffix`.
bool id_has_suffix(const wxString& id, const wxString& suffix);

// The id made to end with `suffix`: when the fifth character from the end is
// "-", every occurrence of the id's last five characters is replaced by the
// suffix; otherwise the suffix is appended.
wxString id_with_suffix(const wxString& id, const wxString& suffix);
