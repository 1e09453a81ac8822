// Hardened password encryption: a file enciphered under a key stretched from
// a password and a salt on the stretch domain, with a keyed MAC over the
// cipher, in a "_ciph" file beside the input; and the checked reverse.
//
// The "_ciph" file, byte by byte:
//   salt: <salt, hex> \n
//   algo: <algorithm name> \n
//   stretch: <stretch factor, decimal> <stretch domain name> \n
//   MAC: <MAC hash name>  <MAC, hex> \n
//   nonce: <nonce, hex> \n
//   plsc: <locked camouflage count, hex> \n        (only with camouflage)
//   end_header_info::<camouflage bytes><cipher body>
// Numbers are lower-case hexadecimal, most significant byte first. The MAC
// covers the cipher body only (the complete output of the file cipher engine),
// keyed by the key co-developed with the nonce, and is kept modulo 2^384. The
// camouflage count says how many random bytes stand between the terminator
// and the body; it is locked under a development of the key. Readers skip
// white space between fields, so CR LF line ends read alike. A header without
// the "MAC:" line is the older form, read (never written) without a check.
//
// The operations read no control and ask nothing themselves: they take the
// dialog's values and the one answer they may need as arguments, tell the user
// what happens through the message interface, and return their outcome. The
// engine's intermediate files live in the private temporary folder; no
// existing file is overwritten: an earlier file under the output's name is
// kept as "_old" ("_old2", ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "secure_buffer.h"

class longnumber;
class ell_domain;

// ---- the cipher choice --------------------------------------------------------

// The 18 choices of the password cipher, in the order of the dialog's list.
constexpr int password_cipher_choice_count = 18;

struct password_cipher_choice {
    const char* label;      // the dialog's text ("AES", "Threefish", "flight_x", ...)
    const char* algorithm;  // the name in the header ("aes", "threefish", "flightx", ...)
    const char* marker;     // what the engine appends to its output's name
    std::int32_t w, v, M;   // the engine parameters; M is also the MAC block length
    const char* mac_hash;   // the MAC's hash name
};

// The choice at `index` (0 to 17); nullptr otherwise.
const password_cipher_choice* password_choice_at(int index);
// The choice whose algorithm name is `algorithm` (exact); nullptr otherwise.
const password_cipher_choice* password_choice_named(const wxString& algorithm);

// The stretched key's length in bytes.
constexpr std::int32_t password_key_length = 512;
// A password longer than this many characters counts with its first ones only.
constexpr std::size_t password_char_limit = 400;
// The longest path either operation takes, in characters.
constexpr std::size_t password_path_limit = 1000;
// The stretch factors the dialog offers; a header asking for more rounds is
// refused (it could hold the program for days).
constexpr std::int32_t password_stretch_max = 800;
// Where the terminator must begin, at the latest.
constexpr std::uint32_t password_header_limit = 2000;
// The bytes the MAC made while a cipher is written can fall behind the
// enciphering thread: 4 MiB. Tests make it small, to wrap it with a small file.
std::size_t& password_mac_ring_bytes();

// ---- the header ------------------------------------------------------------

struct password_cipher_header {
    std::string salt;            // hex text
    std::string algorithm;
    std::int32_t stretch = 0;
    std::string stretch_domain;
    bool has_mac = false;        // false: the older form, nothing below is read
    std::string mac_hash;
    std::string mac;             // hex text
    std::string nonce;           // hex text
    bool has_plsc = false;
    std::string plsc;            // hex text of the locked camouflage count
};

// Which field of a header could not be read. The first five end the reading;
// `no_mac_line` is the older form (salt, algorithm and stretch are read).
enum class [[nodiscard]] password_header_read : int {
    ok = 0,
    no_salt,
    no_algorithm,
    no_stretch,
    no_stretch_domain,
    broken,          // nothing after the stretch domain's name
    no_mac_line,     // the word after it is not "MAC:": the older form
    no_mac_hash,
    no_mac,
    no_nonce,
};

// Reads the header text (the file's bytes up to the end of the terminator)
// field by field, the way width-limited formatted input reads it: "salt:" at
// the very start, then any white space between items; values are single words
// of at most 400 characters (the MAC, nonce and camouflage count 1000); the
// stretch factor is a signed 32-bit integer in C's "%i" notation. A value cut
// at its width makes the next label fail. The terminator after an older
// header is the word where "MAC:" would stand.
password_header_read read_password_header(const std::string& text, password_cipher_header& out);

// The header text as the writer makes it (the terminator not included).
std::string write_password_header(const password_cipher_header& h);

// "end_header_info::".
extern const char* const password_header_terminator;

// ---- the key -----------------------------------------------------------------

// The password of a run: UTF-8 bytes, held as a secret. The operations never
// keep a copy beyond the call and wipe every one they make.
using password_bytes = qv::secure_string;

// Stretches the password (its first 400 characters) with the salt over
// `stretch` rounds on `domain` into the 512-byte key, as the dialog's preview
// shows it. `legacy_kdf` takes the characters one byte each (Windows-1252).
// False after a message when the stretching fails or the password is not
// UTF-8.
bool derive_password_key(const password_bytes& password, const longnumber& salt, const ell_domain& domain,
                         std::int32_t stretch, bool legacy_kdf, longnumber& key);

// ---- enciphering ---------------------------------------------------------------

enum class [[nodiscard]] password_encipher_outcome : int {
    enciphered = 0,       // the "_ciph" file is written
    input_missing = 1,    // no regular file of that name
    name_too_long = 2,    // more than 1000 characters, or a "_ciph" name longer than the file system takes
    passwords_differ = 3, // the two typings do not agree: nothing done
    no_password = 4,      // empty, not UTF-8, or the program's placeholder word
    no_algorithm = 5,     // no or an invalid cipher choice
    stretch_failed = 6,   // also a stretch factor outside 0 to 800
    engine_failed = 7,
    mac_failed = 8,       // the MAC could not be computed (an empty cipher included)
    write_failed = 9,     // the "_ciph" file could not be written; nothing left under its name
};

struct password_encipher_request {
    wxString input;              // the file to encipher (UTF-8 path)
    int choice = -1;             // 0 to 17; anything else is refused
    std::int32_t stretch = 40;   // stretch factor (the dialog offers 0 to 800)
    bool legacy_kdf = false;
    bool camouflage = true;      // payload-size camouflage
    bool show = true;            // also tell the steps that went well
};

struct password_cipher_report {
    wxString output;             // the file written (also named on a failed write)
    wxString kept_old;           // where an earlier file of that name was kept, or ""
    bool new_salt = false;       // enciphering drew a fresh salt into `salt`
};

// Enciphers request.input into input + "_ciph". `password` and `again` are the
// two typings. `salt` is the dialog's salt; for the choices 11 to 17 a fresh
// one is drawn into it once the run has reached the writing of the file.
// `domain` is the program's stretch domain, whose name the header carries.
password_encipher_outcome encipher_salted_file(const password_encipher_request& request,
                                               const password_bytes& password, const password_bytes& again,
                                               longnumber& salt, const ell_domain& domain,
                                               password_cipher_report* report = nullptr);

// ---- deciphering -----------------------------------------------------------------

enum class [[nodiscard]] password_decipher_outcome : int {
    deciphered = 0,        // the plaintext is written beside the cipher file
    input_missing = 1,
    name_too_long = 2,
    no_output_name = 3,    // the name minus its last five characters names no file
    no_header_mark = 4,    // no terminator within the first 2000 bytes
    unreadable = 5,        // the file cannot be read
    header_broken = 6,     // a header field could not be read (the message names it), or a
                           // stretch factor outside 0 to 800
    no_algorithm = 7,      // the header names no algorithm of the table
    no_password = 8,
    stretch_failed = 9,
    rejected = 10,         // wrong password or altered file: the MAC does not match
    unchecked_refused = 11,// the older form (no MAC) and no go-ahead to read it unchecked
    engine_failed = 12,
    write_failed = 13,
};

// Deciphers `cipher` (a "_ciph" file) into its name without the last five
// characters. Nothing is written unless the MAC matches. A header of the
// older form, which carries no MAC, is read only when `accept_unchecked`
// (asked after the warning) answers true; without it such a file is refused,
// since anyone who alters a file could also strip its MAC line.
password_decipher_outcome decipher_salted_file(const wxString& cipher, const password_bytes& password,
                                               bool legacy_kdf, const ell_domain& domain,
                                               const std::function<bool()>& accept_unchecked = {},
                                               password_cipher_report* report = nullptr, bool show = true);
