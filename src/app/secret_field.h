// The one way a text field that holds a secret (a typed passphrase or
// password, a private key's hex digits) is read, filled and emptied: the text
// goes between the toolkit's own buffer and wiped storage directly. The
// toolkit's text calls would leave copies in freed memory: reading converts
// through a buffer given back unwiped (or, for several lines, gathers the
// text in one that grows), setting a value reads the old one first to
// compare, and Return puts the whole text in its event.
//
// A single-line field's buffer wipes what it frees. A multi-line field's
// buffer does not: the text is put in so that no segment of it holds more than
// one character, but the view still lays each line out in a copy of its own
// and frees it unwiped (docs/MAP.md, "Secrets in fields").
#pragma once
#include <cstddef>

#include "secret_text.h"
#include "secure_buffer.h"

class wxString;
class wxTextCtrl;

namespace qv {

// The field's text as UTF-8.
secure_string read_secret_field(const wxTextCtrl& field);
// The field's text into `out` (its earlier text wiped), converted inside
// storage that is wiped.
void read_secret_field(const wxTextCtrl& field, secret_text& out);

// Empties the field by deleting its characters in place, without reading
// them. Like a set value, it sends no text-changed event.
void empty_secret_field(wxTextCtrl& field);

// Replaces the field's text by the `n` bytes of UTF-8 at `utf8`: the old text
// is deleted in place, not read, and the new one inserted. No text-changed
// event.
void put_secret_field(wxTextCtrl& field, const char* utf8, std::size_t n);

// Return (or the keypad's Enter) in a field made with wxTE_PROCESS_ENTER
// sends the field's wxEVT_TEXT_ENTER with an empty string, taken before the
// toolkit's own handler, which puts a copy of the whole text in the event.
// The handlers of that event read the field themselves. Where no handler
// takes the event, the key goes on as before.
void take_return_key(wxTextCtrl& field);

// Replaces the secret in the field by `filler`, a text that is no secret.
void cover_secret_field(wxTextCtrl& field, const wxString& filler);

}  // namespace qv
