// The passphrase key, its check value and the three files of the secrets
// folder that a login needs besides the passphrase:
//
//   "/salt.txt"         " salt:<hex> \n stretchfactor: <n> \n"
//   "/old_salts.txt"    "\n salt:<hex> \n" for every salt ever adopted
//   "/paphr_hash.flea"  the check value's bytes, least significant first,
//                       followed by four zero bytes
//
// The passphrase key is what the stretching makes of passphrase, salt and
// stretch factor on the stretch domain; only its check value is ever stored.
#pragma once
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "longnumber.h"

extern const char* const salt_file_name;        // "/salt.txt"
extern const char* const old_salts_file_name;   // "/old_salts.txt"
extern const char* const check_file_name;       // "/paphr_hash.flea"

// The sentence the passphrase windows put over a passphrase once they have
// read it.
extern const char* const passphrase_filler;

namespace qv {

// The path of one of the session's files in `folder`.
wxString session_file(const wxString& folder, const char* name);
// True when a regular file exists at the path.
bool is_regular_file(const wxString& path);
// The same; a look that failed (not a missing file) gives its errno in
// `error` (0 otherwise).
bool is_regular_file(const wxString& path, int& error);

// The passphrase key of `passphrase` under `salt` and `factor` stretch
// rounds on the stretch domain, kyprep_keylen bytes long, the passphrase read
// as UTF-8. False (after "Fatal error in kyprep!!") when the stretching fails.
[[nodiscard]] bool derive_passphrase_key(longnumber& key, const wxString& passphrase,
                                         const longnumber& salt, int32_t factor);

// Turns a passphrase key into its 32-byte check value, in place. The number
// must still have the buffer the stretching gave it: the mixing reads it all.
void turn_into_check_value(longnumber& key);

// Whether two check values are equal (by value, in constant time for values
// of the same length).
[[nodiscard]] bool check_values_equal(const longnumber& a, const longnumber& b);

// The bytes of the check file for a check value.
std::string check_file_bytes(const longnumber& check);

// The word the stretching leaves as it is, and the filler sentence: accepted
// at login, so that old folders still open, but never taken as a new
// passphrase.
bool is_reserved_passphrase(const wxString& passphrase);

// The texts of the salt file and of one record of the salt history.
std::string salt_file_text(const wxString& salt_hex, int32_t factor);
std::string old_salt_record(const wxString& salt_hex);

// What the salt file holds. salt_read: a salt text was found after "salt:";
// factor_read: a number was found after "stretchfactor:".
struct salt_file_contents {
    int error = 0;  // the errno of a look or open that failed (not the file's absence)
    bool opened = false;
    bool salt_read = false;
    wxString salt_text;
    bool factor_read = false;
    long factor = 0;
};
salt_file_contents read_salt_file(const wxString& path);

// Replaces the salt file atomically (0600). False when it could not.
[[nodiscard]] bool write_salt_file(const wxString& folder, const wxString& salt_hex, int32_t factor);
// The whole of a small file of the secrets folder (the salt history) into
// `out`. False gives in `error` the errno of the call that failed: ENOENT
// when there is no such file, any other (a file there that could not be
// opened or read) when what it holds is not known.
[[nodiscard]] bool read_small_file(const std::string& path, std::string& out, int& error);
// Adds one record to the salt history (0600): the history with its new
// record is written whole beside it and renamed in place, so that a write
// that fails, a short one at the end of the disk's room included, leaves
// the history as it was, never a torn record. False when it could not,
// with the cause of the call that failed in errno.
[[nodiscard]] bool append_old_salt(const wxString& folder, const wxString& salt_hex);

}  // namespace qv
