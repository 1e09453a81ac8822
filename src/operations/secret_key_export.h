// The secret-key transfer file: a private key carried to another
// installation under a password, and its reading back.
//
// The key text (lines end in LF; readers also take CR LF):
//
//   id: <key id> \n
//   fullnam: <holder's name> \n
//   domnam: <curve domain name> \n
//   d: <d enciphered under the export key with "Akwcc_i9", hex> 
//
// (the last line ends with its blank and no line end). The transfer file,
// named as the user chose with ".ciph" appended:
//
//   salt: <salt, hex> \n
//   algo: Akwcc_i9 \n
//   stretch: <rounds> <stretch domain name> \n
//   end_header_info::<the key text locked by the marker lock with "Akwcc_i9">
//
// The export key is the password stretched with the salt over the rounds on
// the stretch domain (64 bytes). A "nude" file (any name not ending in
// ".ciph") is the locked key text alone, under the password's bytes as key:
// "Zrvbe_y1" for a name ending in "_x5", "Akwcc_i9" otherwise.
//
// Every work file of the export and of the reading (the key text, its locked
// form) lives in the program's private temporary folder; the user's folder
// gets only the finished transfer file, and a file read is never changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

class ell_privkey;
class longnumber;

extern const char* const export_algorithm;       // "Akwcc_i9"
constexpr std::int32_t export_stretch_rounds = 50;
constexpr std::int32_t export_key_length = 64;   // bytes of the export key and of the salt
// The widest enciphered d the importers read back whole.
constexpr std::size_t exported_d_digits = 2046;
// The widest id, name, domain name, salt, algorithm and stretch domain name.
constexpr std::size_t export_word_limit = 400;

// d enciphered under `key` with "Akwcc_i9", as hex of its whole block (a block
// whose top byte is zero keeps its digits, so the reader deciphers the same
// block). False when the cipher refuses.
bool exported_d_text(const longnumber& d, const longnumber& key, wxString& hex);

// The key text and the header, as written.
std::string export_key_text(const wxString& id, const wxString& name, const wxString& domain,
                            const wxString& d_hex);
std::string export_header_text(const wxString& salt_hex, std::int32_t rounds, const wxString& stretch_domain);

struct export_header {
    wxString salt_hex;
    wxString algorithm;
    std::int32_t rounds = 0;
    wxString stretch_domain;
};
enum class [[nodiscard]] export_header_read { ok, no_salt, no_algo, no_stretch, no_stretch_domain };
// Reads the header text (the bytes before "end_header_info::").
export_header_read parse_export_header(const std::string& text, export_header& out);

struct export_key_fields {
    wxString id;
    wxString name;
    wxString domain;
    wxString d_hex;
};
// Reads a key text: the four labelled words in order, each within its width,
// d holding only hex digits. False when any is missing or too wide.
bool parse_export_key_text(const std::string& text, export_key_fields& out);

// Cuts a transfer file's bytes at the first "end_header_info::". False when
// the separator is missing.
bool split_transfer_file(const std::string& bytes, std::string& header, std::string& body);

enum class [[nodiscard]] export_outcome {
    exported,
    default_entry,      // the id begins with "ID?" or the name is "NAME?"
    unusable_entry,     // an empty, over-long or unreadable id, name or domain name
    empty_password,     // refused: the importer refuses an empty password, so the file would be useless
    no_target,          // no file name chosen
    name_collision,     // the chosen name with ".ciph" exists already: nothing written
    key_preparation_failed,
    encipher_failed,
    write_failed,       // nothing is left under the target name
};

// Writes `key` (the dialog's d, typed id and name, and domain name) into
// `chosen` + ".ciph" under `password`. The id and name are stored with blanks
// joined. The file is checked by reading it back before it is put in place.
export_outcome export_secret_key(const ell_privkey& key, const wxString& password, const wxString& chosen,
                                 std::int32_t rounds = export_stretch_rounds);
// The same; with encipher_failed and write_failed, `error` is the errno of the
// file call that failed (0 where none did).
export_outcome export_secret_key(const ell_privkey& key, const wxString& password, const wxString& chosen,
                                 std::int32_t rounds, int& error);

// What reading a transfer or nude file found on the way, for the dialog to
// tell the user.
struct secret_key_notes {
    bool guessed_algorithm = false;       // a nude file whose name ends in neither "_o5" nor "_x5"
    bool unusual_stretch_domain = false;  // the header names another stretch domain, found in the domain list
    bool unknown_key_domain = false;      // the key's domain is neither the current one nor in the list
    wxString key_id;                      // the key's id as the file gives it (for the id refusals)
    // Where a step failed at a file call: its errno (0 where none did: the
    // content was at fault, a wrong passphrase, a changed byte), and for a
    // file of the secrets folder its name (key_files.h; nullptr for the
    // import file and the work files).
    int error = 0;
    const char* failed_file = nullptr;
};

enum class [[nodiscard]] secret_key_read {
    read,
    unreadable_file,        // missing, not a regular file, larger than any key file, or a read failed
    no_separator,           // a ".ciph" without "end_header_info::"
    no_salt,
    no_algo,
    no_stretch,
    no_stretch_domain,
    unknown_stretch_domain, // the header's stretch domain is not known
    empty_passphrase,
    key_preparation_failed,
    unknown_algorithm,
    unlock_failed,          // wrong passphrase or damaged file: nothing was imported
    bad_key_text,           // a field of the key text missing or too wide
    decipher_failed,        // d could not be deciphered (an algorithm the number cipher lacks)
};

// Reads the key of a transfer file (".ciph") or a nude file into `out` (d
// deciphered, id, name and domain name; A is left as it was). `out` is
// written only on `read`.
secret_key_read read_secret_key_file(const wxString& path, const wxString& passphrase, ell_privkey& out,
                                     secret_key_notes& notes);
