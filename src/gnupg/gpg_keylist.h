// The program's picture of GnuPG's two key rings: parallel text arrays, one
// entry per key in listing order, and the key the user last picked in each.
#pragma once
#include <cstdint>
#include <string>

#include <wx/arrstr.h>

extern wxArrayString gpg_sec_keyid, gpg_sec_length, gpg_sec_algo, gpg_sec_uid, gpg_sec_fpr,
    gpg_sec_display;
// The public list carries the fingerprints too: deleting and checking a
// signer go by the full fingerprint.
extern wxArrayString gpg_pub_keyid, gpg_pub_length, gpg_pub_algo, gpg_pub_uid, gpg_pub_fpr,
    gpg_pub_display;
extern std::int32_t gpg_sec_index, gpg_pub_index;
extern wxString gpg_sec_selected_id, gpg_pub_selected_id;

// Runs the colon listing of the secret or public ring; true with its lines
// (at most 100 or 500) in `lines`. On failure tells the user, with up to ten
// of GnuPG's error lines, and empties `lines`.
bool list_secret_keys(wxArrayString& lines);
bool list_public_keys(wxArrayString& lines);

// Rebuilds a list from a fresh listing: the number of keys, or -1 when the
// listing failed (the list then keeps what it held).
int parse_secret_keys();
int parse_public_keys();

// The parsing alone, for listing lines already at hand: fills the arrays
// given (keyid, length, algo, uid, fpr, display) and returns the key count.
struct KeyListArrays {
    wxArrayString *keyid, *length, *algo, *uid, *fpr, *display;
};
int parse_key_listing(const wxArrayString& lines, bool secret, const KeyListArrays& into);

// The algorithm name shown for a listing's algorithm code.
wxString gpg_algorithm_name(const wxString& code);

// The full fingerprint of the one primary key that `key_id` names in the
// public (or secret) ring; "" when it names none or several.
std::string gpg_fingerprint_of(const wxString& key_id, bool secret);
