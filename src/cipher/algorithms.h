// The symmetric algorithm names: which engine serves each, the marker its
// cipher files carry, and the engine parameters each caller uses with it.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "cipher_support.h"
#include "secure_buffer.h"

namespace qv_cipher {

enum class engine_kind { block, aes, counter, threefish, chimera };

struct algorithm_row {
    const char* name;
    engine_kind kind;
    const char* marker;
    int block_index;  // the key development of the block family; -1 for the others
    int number;       // the one-way algorithm number (counter family: when enciphering)
};

// The row of a name (exact, case-sensitive, after the translation lookup);
// nullptr for an unknown name.
const algorithm_row* find_algorithm(const wxString& name);

// (w, v, M): Feistel rounds, development rounds, half block / block length.
struct engine_params {
    std::int32_t w, v, M;
};

// The four callers keep their own tables; a cipher deciphers only with the
// triple of the table that made it. Each returns false for a name its caller
// refuses.
//
// Marker lock and unlock of the program's own files. "chimera" is refused: the
// unlock could never read such a file back.
bool marker_lock_params(const wxString& name, engine_params& out);
// The authenticated container.
bool container_params(const wxString& name, engine_params& out);
// The password cipher; its choice list offers the names of password_cipher_name.
bool password_cipher_params(const wxString& name, engine_params& out);
// Position 0 to 17 of the password cipher's choice; nullptr otherwise.
const char* password_cipher_name(int position);
// The body of a public-key cipher file.
bool hybrid_body_params(const wxString& name, engine_params& out);

// Whether (key length, w, M) give a cipher that can be read back, for the
// engine of the row. Shows why not. Refused: an empty key; Feistel rounds of
// 0 or 128 (mod 256), which leave the block as it is or run the same rounds
// both ways; a block parameter that the engine cannot use.
bool usable_parameters(const algorithm_row& row, std::int32_t keylen, std::int32_t w, std::int32_t M);

// The block family's key material: kd (the Feistel key, key length bytes) and
// r (M bytes; 48 for "aes": IV then AES-256 key).
struct block_keys {
    qv::secure_buffer kd;
    DevBlock r{nullptr, FreeWiped{0}};
};
bool make_block_keys(const algorithm_row& row, const unsigned char* key, std::int32_t keylen,
                     std::int32_t M, block_keys& out);

}  // namespace qv_cipher
