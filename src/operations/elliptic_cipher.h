// Enciphering a file for the holder of a public elliptic-curve key, and
// signing and enciphering in one step.
//
// The elliptic cipher file, byte for byte:
//   "kid: " <key id> " " "domnam: " <domain name> "\n Bx: " <x of B> "\n By: "
//   <y of B> " algo: " <algorithm name> " X:" <body>
// with B = k*A (A the recipient's point, k a fresh scalar below the
// recipient domain's q), coordinates in lower-case hexadecimal (two digits per
// significant byte, "0" for zero), and the body appended by encipher_hybrid
// under the key x(k*G) (its significant bytes, least significant first) with
// the (w, v, M) of hybrid_body_params. The body enciphers a first-level
// header followed by the plaintext:
//   30 random bytes without "X:", " fnam: ", the file name, N blanks, " X:"
// N = floor(sqrt(R * L / 16009)) + b (R two random bytes, L the plaintext's
// length, b a third random byte). A signed compound has no padding blanks,
// and its plaintext is the signature text ("Domnam: ", "\n r: ", "\n s: ",
// " ", "\nHash: ", hash name, "  end_sig:", N blanks with 16003 in place of
// 16009), "split_here:" and the document.
//
// A REZE cap replaces the text header by: 256 salt bytes (a cap keyed by a
// word only), the 512-byte counter primer, and the header's Windows-1252
// bytes XORed with the cap's key stream, so that decap_file restores it.
//
// The operations read no control and ask nothing themselves: the cap's key
// word comes from a callback, asked once every other check has passed. They
// write the cipher file in a temporary file beside it and put it in place
// only when it is complete; a file already under that name is kept under a
// free "_old" name. Their own temporary files lie in the private temporary
// folder and are removed on every way out.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "curve.h"
#include "keys.h"

enum class [[nodiscard]] encipher_outcome : int {
    enciphered = 0,
    plaintext_missing,        // no file of that path ("file to encipher does not exist!\nDo Nothing.")
    no_algorithm,             // nothing chosen ("No algorithm specified! \nAborting.")
    unknown_algorithm,        // a name without hybrid body parameters
    unknown_domain,           // the recipient key's domain is neither current nor listed
    recipient_point_refused,  // off the curve, the neutral element, or a coordinate not below p
    unreadable_key_names,     // key id or domain name empty, too long, with white space or "X:"
    cipher_path_unusable,     // empty, a folder, or the plaintext itself
    header_too_long,          // a header longer than its readers look (see longest_*_header)
    cap_refused,              // the cap question was refused ("Aborted, do nothing!")
    cap_failed,               // the cap preparation failed and said why
    write_failed,             // a file could not be written; no cipher file is left
    engine_failed,            // the body engine failed and said why; no cipher file is left
    // sign-and-encipher only
    session_refused,          // the session guard refused: nothing done
    no_signing_key,           // the signing key is a placeholder
    unknown_signing_domain,   // the signing key's domain is neither current nor listed
    signing_failed,           // the signing routine failed and said why
    compound_failed,          // the signature and the document could not be joined
};

// The answer to the cap question: `given` false is a refusal. The key word
// "intrinsic" keys the cap by the recipient's point; any other word (an empty
// one too) keys it by that word, stretched with `legacy` choosing kyprep.
struct cap_answer {
    bool given = false;
    wxString keyword;
    bool legacy = false;
};
using cap_question = std::function<cap_answer()>;

struct encipher_request {
    wxString plain_path;
    wxString cipher_path;
    wxString algorithm;        // empty: nothing chosen
    ell_pubkey recipient;      // key id and domain name for the header, point A
    bool cap = false;          // ask_cap is called only when set
    bool show_progress = true;
};

encipher_outcome encipher_for_key(const encipher_request& request, const cap_question& ask_cap);

struct sign_encipher_request {
    wxString document;
    wxString cipher_path;
    wxString algorithm;        // empty: nothing chosen
    ell_pubkey recipient;
    ell_privkey signer;
    wxString hash_name = "sha4";
    bool deterministic = false;
    wxString determinate;      // deterministic only; cut to 100 characters
    bool cap = false;
    bool show_progress = true;
};

// `armed` is the session guard, asked first; a refusal stops the run before
// anything is read or signed.
encipher_outcome sign_and_encipher(const sign_encipher_request& request, const std::function<bool()>& armed,
                                   const cap_question& ask_cap);

// Tells the user an outcome in the program's words. With `domain_name` given
// the unknown-domain outcomes take the sign-and-encipher dialog's texts, which
// name the domain. Success shows "enciphered" for 2 seconds.
void show_encipher_outcome(encipher_outcome outcome, const wxString& domain_name = wxString());

// The choices of the two dialogs: the encipher dialog's ten ciphers, the
// sign-and-encipher dialog's eleven ciphers and seven hashes. nullptr (for
// the hash: "sha4") outside the lists.
const char* encipher_choice_algorithm(int index);
const char* sign_encipher_choice_algorithm(int index);
const char* sign_encipher_choice_hash(int index);

// The key choices' test of a recipient key, the same the operations make:
// its domain is current or listed (copied into `domain`), its key id and
// domain name can stand in a header, and its point is usable. Returns
// enciphered, unknown_domain, unreadable_key_names or recipient_point_refused.
encipher_outcome check_recipient_key(const ell_pubkey& key, ell_domain& domain);

// The signing-key choice: d reduced below the order of the key's domain and
// the public point made d*G on that domain. False (key unchanged) when the
// domain is neither current nor listed.
bool refresh_signer_point(ell_privkey& key);

// The name the file choices propose for the cipher file of `plain_path`: in
// its folder, 12 to 19 random lower-case hexadecimal digits (19 - t of the 20
// digits of a 10-byte random number, t the top three bits of its last byte
// drawn; all of them, at most 18, when that byte is 0), without extension.
// A path without folder gives the digits alone.
wxString propose_cipher_name(const wxString& plain_path);

// The output-folder change: the name part of `name_field` (its extension
// dropped) in `folder`.
wxString cipher_name_in_folder(const wxString& name_field, const wxString& folder);

// ---- the pieces, for the readers' tests and the deciphering side ----------

// The file name a first-level header records for `path`: its last component
// with every white-space and control character and every backslash made "_",
// and every "X:" made "X_", so that readers take it whole.
wxString first_level_file_name(const wxString& path);

// The text header (UTF-8) for the recipient's key id and domain name, the
// header point and the algorithm.
std::string elliptic_text_header(const wxString& key_id, const wxString& domain_name, const ell_point& B,
                                 const wxString& algorithm);

// Whether a key id and domain name can stand in a text header that readers
// take apart: 1 to 200 and 1 to 100 characters, no white space, no control
// character, no "X:".
bool header_names_readable(const wxString& key_id, const wxString& domain_name);

// Where readers look for the end mark "X:": it must begin within the first
// 1000 bytes of an uncapped file, and end within the first 3000 capped bytes.
constexpr std::size_t longest_plain_header_mark = 1000;
constexpr std::size_t longest_capped_header = 3000;

// The capped form of `header` (salt for a word, counter primer, capped bytes)
// appended to `out`. `recipient` keys an intrinsic cap. False after the cap
// services' message; a key word that gives no cap key is told with
// `word_failure` for 5 seconds (the plain encipher's text by default).
bool cap_text_header(const std::string& header, const cap_answer& answer, const ell_pubkey& recipient,
                     std::string& out, const char* word_failure = "Error in legacy cap preparation!\naborting!");
