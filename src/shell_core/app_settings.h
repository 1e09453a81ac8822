// The user's settings that the shell keeps for the whole run, and the settings
// file "settings.txt" in the secrets folder that carries them from one run to
// the next. The file is read once after the login and written only by
// "Logout and Quit"; in between the values live here.
//
// The file is seven labelled records separated by empty lines, each line
// beginning with a blank and ending with a blank before the line feed:
//
//    docpath: <folder or "empty">
//
//    cryptpath: <folder or "empty">
//
//    pubkey: <key id or "empty">
//
//    privkey: <key id or "empty">
//
//    def_cip: <cipher name of the cipher table>
//
//    def_hash: <hash name of the hash table>
//
//    use_MC: <0 to 10>
//
// Texts are UTF-8. The reader takes each record by its label, wherever it
// stands, accepts CR LF and extra white space, keeps a value's inner blanks,
// and leaves a setting whose record is missing as it was.
#pragma once
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "cipher_names.h"
#include "hash_names.h"

// Working folder of signing and verifying; start folder of those pickers.
extern wxString docpath;
// Working folder of enciphering and deciphering.
extern wxString cryptpath;
// Folder of the file last chosen in a signing-side or cipher-side picker
// (never saved).
extern wxString last_sign_dir;
extern wxString last_crypt_dir;
// Key ids of the default public and private keys.
extern wxString pubkey;
extern wxString privkey;
// Index of the cipher name table's default ciphers, -1 when none is chosen.
extern std::int32_t def_cip;
// Index of the hash name table's default hashes, -1 when none is chosen.
extern std::int32_t def_hash;

// The file's own tokens for def_cip and def_hash come from the cipher and
// hash name tables (cipher_names.h, hash_names.h).
// What the writer stores for an index out of range.
constexpr std::int32_t fallback_cipher_index = 4;   // "F_cnt_lc"
constexpr std::int32_t fallback_hash_index = 3;     // "Zozud_b"

// The seven settings as one value.
struct settings_values {
    wxString docpath;
    wxString cryptpath;
    wxString pubkey;
    wxString privkey;
    std::int32_t def_cip = -1;
    std::int32_t def_hash = -1;
    int use_MC = 5;
};

// The program-wide settings now, and setting them all at once.
settings_values current_settings();
void apply_settings(const settings_values& values);

// The file's bytes for these values. Empty texts are written as "empty"; an
// index out of range as the fallback's name.
std::string settings_file_text(const settings_values& values);

// Reads the file's text into `values`, telling the user about each record
// that is missing or unusable with a timed message; those records keep the
// values they had.
void parse_settings_text(const std::string& text, settings_values& values);

// The settings file of the secrets folder.
wxString settings_file_path();

// Reads the settings file into the program-wide settings. False when the file
// cannot be opened or read (the user is told; the settings keep their values).
bool read_settings_file(const wxString& path);
// Puts a default cipher or hash index that names no entry to its fallback:
// the values then are exactly those the file is written with.
void settle_settings();

// The start-up form, in every session the first run's included: reads
// settings_file_path() when it exists (a missing file is no message), then
// settles the values, so that the session uses from the start what its
// "Logout and Quit" will write.
void read_settings();

// Writes the program-wide settings whole (the file is replaced only when the
// new one is complete), settled first. False, with the reason told, when it could
// not be written.
bool write_settings_file(const wxString& path);
