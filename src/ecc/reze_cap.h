// The REZE cap: the readable header of an elliptic cipher file, up to an end
// mark, XORed with a key stream, behind a random counter primer (and, for a
// cap keyed by a word, a random salt).
//
// A capped file holds, in this order: the salt (256 bytes, word caps only),
// the counter primer (512 bytes), the capped head (the header up to and
// including the end mark, byte i XORed with byte i mod 512 of key-stream
// block i div 512), and the rest of the file unchanged. Key-stream block j is
// the first 512 bytes of the prepared counter + j + 1 developed with
// k_develop_f4(512, those bytes, no key, data = the cap key's first 512
// bytes, 2 rounds, algorithm 13).
#pragma once
#include "curve.h"
#include "keys.h"

#include <cstdint>
#include <wx/string.h>

// The cap key from a point: x's significant bytes with y's directly above
// and two zero bytes, developed whole (dev_flightx, 3, factor 1.5), then
// sized to key_length + 2 bytes. Then the counter is developed (below).
// False after a message when a development fails.
bool cap_prep(const ell_point& point, longnumber& counter, int32_t counter_length, longnumber& key,
              int32_t key_length);

// cap_prep on the key's point A.
bool cap_prep_intrinsic(const ell_pubkey& pubkey, longnumber& counter, int32_t counter_length, longnumber& key,
                        int32_t key_length);

// The cap key from a keyword and a salt, stretched on `domain` over `rounds`
// rounds: keyprep_long with a 500000-byte block, or kyprep with `legacy` set.
// Then the counter is developed.
//
// Counter development (both forms): the counter's first counter_length bytes
// followed by the key's first key_length bytes are developed (dev_flightx, 3,
// factor 3.5), and the counter takes the counter_length bytes from offset
// key_length / 2. A counter with nonzero bytes above counter_length is cut
// back after a warning.
bool cap_prep_keyword(const wxString& keyword, const longnumber& salt, longnumber& counter, int32_t counter_length,
                      longnumber& key, const ell_domain& domain, int32_t rounds, int32_t key_length, bool legacy);

// Takes the cap off `capped_path` and writes the deciphered head (ending
// with `end_mark`, at most 50 characters) to `output_path`, followed with
// `no_tail` clear by the rest of the capped file. `keyword` "intrinsic"
// selects the cap keyed by `point` (the recipient's public point); any other
// word a cap keyed by that word on "stretchdom_1024" (13 rounds, `legacy`
// chooses kyprep). The end mark must be complete within the first 3000 bytes
// of head. On success `offset` is the number of bytes the cap occupies (salt,
// primer and head) and the output file is complete; an earlier file of that
// name is kept under a free "_old" name. On failure no output file is left.
bool decap_file(const wxString& keyword, const wxString& capped_path, const wxString& output_path,
                const wxString& end_mark, const ell_point& point, int32_t& offset, bool show, bool no_tail,
                bool legacy);
