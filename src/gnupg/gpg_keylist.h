// The program's picture of GnuPG's two key rings: parallel text arrays, one
// entry per key in listing order, and the key the user last picked in each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/arrstr.h>

extern wxArrayString gpg_sec_keyid, gpg_sec_length, gpg_sec_algo, gpg_sec_uid, gpg_sec_fpr,
    gpg_sec_validity, gpg_sec_display;
// The public list carries the fingerprints too: deleting and checking a
// signer go by the full fingerprint.
extern wxArrayString gpg_pub_keyid, gpg_pub_length, gpg_pub_algo, gpg_pub_uid, gpg_pub_fpr,
    gpg_pub_validity, gpg_pub_display;
extern std::int32_t gpg_sec_index, gpg_pub_index;
extern wxString gpg_sec_selected_id, gpg_pub_selected_id;

// The most keys a list holds: the secret and the public ring.
constexpr std::size_t max_listed_secret_keys = 100;
constexpr std::size_t max_listed_public_keys = 500;

// Runs the colon listing of the secret or public ring; true with its lines in
// `lines`, whole records of the first 100 (secret) or 500 (public) keys; the
// user is told how many keys were left out beyond them. On failure tells the
// user, with up to ten of GnuPG's error lines, and empties `lines`.
bool list_secret_keys(wxArrayString& lines);
bool list_public_keys(wxArrayString& lines);

// Rebuilds a list from a fresh listing: the number of keys, or -1 when the
// listing failed (the list then keeps what it held).
int parse_secret_keys();
int parse_public_keys();

// The parsing alone, for listing lines already at hand: fills the arrays
// given and returns the key count. A key record whose key id is not
// hexadecimal is skipped, and so is a fingerprint that is not one. `validity`
// receives GnuPG's validity letter of each key ("e" expired, "r" revoked, ...).
struct KeyListArrays {
    wxArrayString *keyid, *length, *algo, *uid, *fpr, *validity, *display;
};
int parse_key_listing(const wxArrayString& lines, bool secret, const KeyListArrays& into);

// The algorithm name shown for a listing's algorithm code.
wxString gpg_algorithm_name(const wxString& code);

// How looking up a key ended.
enum class [[nodiscard]] KeyLookup {
    found,
    not_found,   // no key, or more than one, answers to the id
    gpg_failed,  // GnuPG could not be run, or did not end
};
// The full fingerprint of the one primary key that `key_id` names in the
// public (or secret) ring.
KeyLookup gpg_find_fingerprint(const wxString& key_id, bool secret, std::string& fpr);
// The same, "" for anything but a key found.
std::string gpg_fingerprint_of(const wxString& key_id, bool secret);
