// Deciphering an elliptic cipher file with one of the user's private keys:
// the text header (or, when there is none to read, a REZE cap taken off
// first: the intrinsic cap, then caps keyed by words the caller asks for),
// the key agreement with the key's own scalar, the body, the plaintext put
// under the name stored inside it in the cipher file's folder, and a signed
// compound split into the document and its signature file.
//
// Two families of bodies: the counter-mode and stream names are read by the
// hybrid readers, which restore the plaintext themselves; the thirteen block
// names (the older files) are deciphered whole into the private temporary
// folder, the stored name is looked for before the first "X:" (and, failing
// that, before each of the next ones, as older writers placed it), and the
// rest is put in place.
//
// Nothing here authenticates the body: a wrong key or a damaged file gives
// bytes that do not parse, which is told as a failure; the signature of a
// compound is never checked here (the user checks it with a signer key of
// their choosing).
//
// The operation reads no control and asks no question itself: the private
// key is an argument, the cap's key words and the choice of another key come
// from callbacks. The cipher file itself is never changed; nothing the user
// has is overwritten (an earlier file is kept under a free "_old" name).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "curve.h"
#include "elliptic_cipher.h"
#include "elliptic_header.h"
#include "keys.h"

enum class [[nodiscard]] decipher_outcome : int {
    deciphered = 0,         // the plaintext restored ("successfully deciphered!...")
    split,                  // a signed compound restored and split ("splitting successful!...")
    split_legacy,           // an older compound split at "split_here:" alone
    split_failed,           // restored, but the compound would not split; it stays
    session_refused,        // the guard refused: nothing done
    cipher_missing,         // "file to decipher does not exist!\nDo Nothing."
    header_unreadable,      // neither a header nor a cap that gives one
    cap_aborted,            // the cap question was refused ("Aborted, Do nothing!")
    unknown_algorithm,      // "unknown algorithm, aborting!"
    point_refused,          // the header point is off the key's curve, neutral or not below p
    key_agreement_failed,   // the key's scalar has no inverse, or the product is neutral
    body_failed,            // the body did not decipher (wrong key, damaged file)
    name_unreadable,        // no stored file name in the deciphered stream
    restore_failed,         // the plaintext could not be put in place
};

// Why the body cannot be trusted more than this: what was and was not checked
// when the outcome is a success.
wxString decipher_checks_note();

// Asked when the cipher names another key id than the key in use, for a
// capped file (the cap hides the id until it is off): may put another stored
// key into `key` (the id the cipher names is given); returns nothing.
using other_key_question = std::function<void(const wxString& cipher_key_id, ell_privkey& key)>;

struct decipher_request {
    wxString cipher_path;
    ell_privkey key;            // the private key to decipher with; never changed in place
    bool no_split = false;      // "enforce decipher only\nno automatic splicing"
    bool show_progress = true;
};

struct decipher_report {
    elliptic_header header;     // of the file, or of the cap's snippet
    bool capped = false;
    std::int32_t cap_length = 0;  // capped: where the body begins, past the cap and the header
    bool block_family = false;  // the older paths
    std::string restored;       // the restored plaintext (the document after a split)
    std::string signature;      // after a split: the signature file
    std::string kept_old;       // an earlier file kept aside, or ""
    ell_privkey used_key;       // the key in the end (another one when the question chose it)
    int error = 0;              // body_failed, restore_failed: the errno of the file call that
                                // failed (0: none failed; the cipher did not decipher)
};

// `armed` is asked first; a refusal stops before anything is read.
// `ask_cap` gives the key word of each keyword pass (a refusal ends the run);
// `other_key` may be empty.
decipher_outcome decipher_elliptic_file(const decipher_request& request, const std::function<bool()>& armed,
                                        const cap_question& ask_cap, const other_key_question& other_key,
                                        decipher_report& report);

// Tells the user an outcome in the program's words; `error`, the errno of a
// file call that failed (decipher_report::error), adds its cause.
void show_decipher_outcome(decipher_outcome outcome, int error = 0);

// ---- the pieces, for tests and fuzzing ----------------------------------

// The stored name of an unsplit block-family stream in the file `stream`:
// the name of the first "fnam:" field found before one of the first eleven
// "X:" marks; `content_offset` receives the offset just past that mark.
// "" when none is found or the name is no plain file name.
std::string recover_stored_name(const std::string& stream_path, std::int64_t& content_offset);

// The same over bytes in memory (the fuzz target's entry).
std::string recover_stored_name_in(const std::string& bytes, std::int64_t& content_offset);

// Splits the signed compound `compound` into `folder`/`base`.ecsg (the
// signature) and `folder`/`base` (the document: every byte after the first
// "split_here:"). The signature ends at the first "end_sig:" when that
// stands before the first "split_here:" (split); otherwise, in an older
// compound, at the "split_here:" (split_legacy). Both halves are made in the
// private temporary folder and put in place whole; earlier files of those
// names are kept as "_old". Returns split, split_legacy or split_failed; the
// compound is removed only after a split.
decipher_outcome split_signed_compound(const std::string& compound, const std::string& folder,
                                       const std::string& base, decipher_report& report);
