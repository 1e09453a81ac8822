// Storing a public key typed (or pasted) into the verifying dialog in the
// program's key files: the typed fields cleaned, the key's domain looked up,
// the point checked on its curve, the id checked free, the key appended.
#pragma once
#include <wx/string.h>

#include "keys.h"

class ellipse_portfolio;
class longnumber;

// The fields as typed; blanks in the three names become "_".
struct typed_public_key {
    wxString key_id;
    wxString holder_name;
    wxString domain_name;
    wxString ax_hex;
    wxString ay_hex;
};

enum class [[nodiscard]] key_store_outcome : int {
    stored = 0,            // appended to both public key files
    unknown_domain = 1,    // the key's domain is not in `domains`: nothing written
    off_curve = 2,         // the point is not on that domain's curve: nothing written
    id_in_use = 3,         // the key-name files already hold the id: nothing written
    bad_field = 4,         // an id or name cannot be stored as typed: nothing written
    stores_unusable = 5,   // the key files could not be opened or written
};

// Fills `key` from the typed fields (whatever the outcome), then stores it in
// the key files of `secrets_folder`, locked under `storage_key`. A key that
// was written but whose relock failed counts as stored (the relock told its
// failure).
key_store_outcome store_typed_public_key(const typed_public_key& typed, const ellipse_portfolio& domains,
                                         const wxString& secrets_folder, const longnumber& storage_key,
                                         ell_pubkey& key);
