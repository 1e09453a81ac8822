#include "store_public_key.h"

#include "domain_list.h"
#include "key_files.h"
#include "key_stores.h"

namespace {

wxString blanks_out(wxString text) {
    text.Replace(" ", "_");
    return text;
}

}  // namespace

key_store_outcome store_typed_public_key(const typed_public_key& typed, const ellipse_portfolio& domains,
                                         const wxString& secrets_folder, const longnumber& storage_key,
                                         ell_pubkey& key) {
    key.key_id = blanks_out(typed.key_id);
    key.holder_name = blanks_out(typed.holder_name);
    key.domain_name = blanks_out(typed.domain_name);
    key.A.x.from_hex(typed.ax_hex);
    key.A.y.from_hex(typed.ay_hex);
    key.A.infinity = 0;
    ell_domain domain;
    if (domains.find(key.domain_name, domain) < 0) return key_store_outcome::unknown_domain;
    ell_point probe(key.A);
    if (!is_on_curve(probe, domain)) return key_store_outcome::off_curve;
    // The id must be free in both key-name files; the writer unlocks both
    // public files before it writes either and never starts a fresh plain
    // file over a locked one that did not open.
    if (check_key_name_in(secrets_folder, storage_key, key.key_id, true) != 0) return key_store_outcome::id_in_use;
    switch (append_public_key(secrets_folder, storage_key, key)) {
        case store_result::ok:
        case store_result::lock_failed:
            return key_store_outcome::stored;
        case store_result::bad_field:
            return key_store_outcome::bad_field;
        case store_result::unlock_failed:
        case store_result::write_failed:
            return key_store_outcome::stores_unusable;
    }
    return key_store_outcome::stores_unusable;
}
