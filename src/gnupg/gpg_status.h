// Reading GnuPG's machine-readable output: the status lines of "--status-fd"
// ("[GNUPG:] KEYWORD arguments...") and the records of a "--with-colons" key
// listing, each read by its fixed field positions.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

struct GpgStatus {
    std::string keyword;
    std::vector<std::string> args;
    // The text after the keyword, as GnuPG wrote it (a user id may hold blanks).
    std::string rest;
};

// One line of GnuPG's output as text: UTF-8 when the bytes are UTF-8 of
// characters up to U+10FFFF, else Latin-1, so that no byte is lost and every
// line converts back to UTF-8.
wxString gpg_line_text(const char* bytes, std::size_t n);

// GnuPG's output at hand split into lines at CR, LF or CR LF, empty lines
// dropped, as the runner collects them.
wxArrayString gpg_output_lines(const std::string& bytes);

// One status line; false for any other line.
bool parse_status_line(const std::string& line, GpgStatus& status);
// Every status line among the lines, in order.
std::vector<GpgStatus> status_lines(const wxArrayString& lines);
bool has_status(const std::vector<GpgStatus>& status, const char* keyword);
// GnuPG refused the passphrase: a BAD_PASSPHRASE line, or a FAILURE or ERROR
// line whose error code is the bad-passphrase code.
bool bad_passphrase(const std::vector<GpgStatus>& status);

// The outcome of checking the signatures of one verification.
enum class SignatureVerdict {
    good,          // every signature good and valid, made by the expected key
    none,          // no signature result at all
    bad,           // some signature is bad
    unchecked,     // some signature could not be checked (missing key, ...)
    not_valid,     // good maths, but an expired or revoked key or signature
    wrong_signer,  // good, but made by another key than expected
};
struct SignatureCheck {
    SignatureVerdict verdict = SignatureVerdict::none;
    // Primary-key fingerprint of the first signature; for a wrong signer, of
    // the first signature made by another key than the expected one.
    std::string signer_fpr;
    std::string signer_uid;  // the user id that GOODSIG named
};
// Judges the status lines of a verification. `expected_fpr` is the full
// fingerprint of the presumed signer's primary key; empty accepts any signer.
// A good signature counts only with a VALIDSIG line that names its primary
// key's fingerprint.
SignatureCheck judge_signatures(const std::vector<GpgStatus>& status, const std::string& expected_fpr);

// A record of a colon listing split at every ':', empty fields kept, so that
// field i is the i-th field of GnuPG's documented layout.
std::vector<std::string> colon_fields(const std::string& line);
// Field i, or "" when the record is shorter.
const std::string& colon_field(const std::vector<std::string>& fields, std::size_t i);

// A key id or fingerprint as GnuPG writes them: hexadecimal digits only,
// not empty. Anything else read from GnuPG's output is refused, so that it can
// never be taken for an option or another kind of name.
bool is_hex_id(const std::string& id);
// A full fingerprint: 40 (version 4) or 64 (version 5) hexadecimal digits.
bool is_fingerprint(const std::string& fpr);

// A user id of a colon listing with GnuPG's escapes ("\x3a" for ':') undone,
// for display. Control characters stay escaped, so a user id cannot break a
// line of the list it is shown in.
wxString colon_user_id(const std::string& field);

// Primary-key fingerprints in a "--with-colons --fingerprint" listing, in
// order; a record whose fingerprint is not one is skipped.
std::vector<std::string> primary_fingerprints(const wxArrayString& lines);
