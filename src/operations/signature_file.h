// The signature file ".ecsg": one signature of one document, written beside
// it as the document's full name with ".ecsg" appended.
//
// Byte layout, with nothing before or after:
//   "Domnam: " <domain name> "\n r: " <r> "\n s: " <s> " " "\nHash: " <hash name> " "
// r and s are lower-case hexadecimal, two digits per significant byte, most
// significant first ("0" for zero). Line ends are a single LF; there is no
// final line end. The time stamps, the signature block of sign-and-encipher
// and the maintainer signatures use the same four labelled lines, so every
// caller goes through the one writer and the one reader here.
//
// Readers scan field by field the way width-limited formatted input does:
// "Domnam:" must be the file's first bytes, any run of white space (CR LF
// included) may separate the items, and each value is one word of at most its
// width. A longer value is cut, and the next label then fails to match, so a
// writer refuses what its readers could not take back.
#pragma once
#include <cstddef>
#include <string>

#include <wx/string.h>

#include "longnumber.h"
#include "files.h"

// The widths of a reader, in characters.
struct signature_widths {
    std::size_t domain;
    std::size_t r;
    std::size_t s;
    std::size_t hash;
};
// The verifier's and the maintainer-signature reader's widths: the writer
// refuses anything they could not read back.
inline constexpr signature_widths verifier_widths{50, 800, 800, 50};
// The time-stamp checker's widths.
inline constexpr signature_widths time_stamp_widths{100, 500, 500, 50};

// The signature file's name for a document.
wxString signature_path_for(const wxString& document);

// The four lines as the file holds them. Empty when a value is one the
// verifier could not read back (see signature_fields_readable).
std::string signature_text(const wxString& domain_name, const longnumber& r, const longnumber& s,
                           const wxString& hash_name);

// Whether the verifier can read these values back: the domain and hash names
// are single words (no white space, no control character) of 1 to 50
// characters, and r and s take at most 800 hexadecimal digits.
bool signature_fields_readable(const wxString& domain_name, const longnumber& r, const longnumber& s,
                               const wxString& hash_name);

enum class [[nodiscard]] signature_write_result : int {
    written = 0,
    unreadable_fields = 1,   // refused: the verifier could not read the file back; nothing written
    write_failed = 2,        // the file could not be written; no part of it is left
};

// Writes the signature file of `document` (signature_path_for) through a
// temporary file renamed over the target, so a failure never leaves a part of
// a signature. An existing signature file is handled as `existing` says (the
// question whether to overwrite belongs to the caller).
signature_write_result write_signature_file(const wxString& document, const wxString& domain_name,
                                            const longnumber& r, const longnumber& s, const wxString& hash_name,
                                            qv::ExistingFile existing = qv::ExistingFile::replace);

// What a reader found. r and s are taken from their hexadecimal text.
struct signature_fields {
    wxString domain_name;
    longnumber r;
    longnumber s;
    wxString hash_name;   // empty when hash_read is false
    bool hash_read = false;
};

enum class [[nodiscard]] signature_read_result : int {
    read = 0,             // domain, r and s read (see hash_read for the hash name)
    cannot_open = 1,
    domain_unreadable = 2,
    r_unreadable = 3,
    s_unreadable = 4,
};

// Reads the four items of a signature file (or of the signature lines that
// open a time stamp) with the given widths. The fields read before a failure
// are filled.
signature_read_result read_signature_file(const wxString& path, signature_fields& out,
                                          const signature_widths& widths = verifier_widths);
