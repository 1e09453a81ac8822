/*
 * Brings a private key's public point up to date and writes the public half as a five-line text
 * file. An export runs in a fixed order: the id is looked up among the stored private keys, the
 * point is computed afresh from d, the path and the fields are measured, and last the file is
 * replaced. The key passed in is changed on the way, while the public copy taken from it supplies
 * the text.
 */
#include "public_component.h"

#include <cerrno>

#include "curve.h"
#include "files.h"
#include "jacobian.h"
#include "key_entry.h"
#include "key_stores.h"
#include "keys.h"
#include "ops_text.h"
#include "store_rewrite.h"

namespace {

constexpr std::size_t pell_path_limit = 800;

}  // namespace

std::string number_hex(const longnumber& n) {
    longnumber copy(n);
    wxString hex;
    copy.to_hex(hex, 0);
    return ops::bytes_of(hex);
}

// A d equal to or above q is replaced in the caller's key too, not just for the multiplication:
// with q = 7 and d = 9, key.d becomes 2 and the outcome is reduced.
public_component_outcome compute_public_component(ell_privkey& key, const ell_domain& domain) {
    const bool reduce = longnumber::compare(key.d, domain.q) >= 0;
    if (reduce) {
        key.d.lonumodulo_qqq(domain.q);
        key.d.setsize(1);
    }
    // The multiplication gets its own copy of d, locked in memory before use and cleared straight
    // after, so the scalar does not linger in this working copy.
    longnumber k(key.d);
    k.lock_in_memory();
    // ell_multiply works in place: A starts as the base point G and ends as the product, so
    // whatever A held before plays no part.
    key.A.assign(domain.G);
    ell_multiply(key.A, k, domain, 1);
    k.clear();
    return reduce ? public_component_outcome::reduced : public_component_outcome::computed;
}

ell_pubkey public_part(const ell_privkey& key) {
    return ell_pubkey(key.A, key.domain_name, key.key_id, key.holder_name);
}

std::string pell_text(const ell_pubkey& key) {
    return "ID_of_key: " + ops::bytes_of(joined_field(key.key_id)) + " \n" +
           "Name_of_Keyholder: " + ops::bytes_of(joined_field(key.holder_name)) + " \n" +
           "EllipCurve_Domain_Name: " + ops::bytes_of(joined_field(key.domain_name)) + " \n" +
           "Ax: " + number_hex(key.A.x) + " \n" + "Ay: " + number_hex(key.A.y) + " \n";
}

pell_export_outcome public_part_exportable(const wxString& folder, const longnumber& storage_key,
                                           const wxString& id, int& error, const char*& failed_file) {
    failed_file = nullptr;
    const int used = key_id_use(folder, storage_key, id, error, &failed_file);
    if (used == -1) return pell_export_outcome::ids_unreadable;
    // Bit 1 of the answer marks a private key of this id. An id found solely among the public keys
    // gives 2 and therefore not_stored, while 3 lets the export go on.
    return used & 1 ? pell_export_outcome::exported : pell_export_outcome::not_stored;
}

pell_export_outcome export_public_part(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                       const ell_domain& domain, const wxString& path) {
    int error = 0;
    const char* failed_file = nullptr;
    return export_public_part(folder, storage_key, key, domain, path, error, failed_file);
}

pell_export_outcome export_public_part(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                       const ell_domain& domain, const wxString& path, int& error,
                                       const char*& failed_file) {
    error = 0;
    const pell_export_outcome stored = public_part_exportable(folder, storage_key, key.key_id, error, failed_file);
    // An unknown id returns before the key is touched; the later refusals leave key.A, and
    // possibly a reduced d, already updated.
    if (stored != pell_export_outcome::exported) return stored;
    (void)compute_public_component(key, domain);
    if (path.length() > pell_path_limit) return pell_export_outcome::path_too_long;
    const ell_pubkey pub = public_part(key);
    for (const wxString& field : {pub.key_id, pub.holder_name, pub.domain_name})
        if (!key_field_ok(joined_field(field)) || joined_field(field).utf8_string().size() > pell_text_limit)
            return pell_export_outcome::unusable_field;
    if (number_hex(pub.A.x).size() > pell_hex_limit || number_hex(pub.A.y).size() > pell_hex_limit)
        return pell_export_outcome::unusable_field;
    // Cleared first, so that a failure which sets no errno is reported as 0 and not as a leftover
    // of some earlier call.
    errno = 0;
    if (qv::replace_file_atomically(ops::bytes_of(path), pell_text(pub), 0644)) return pell_export_outcome::exported;
    error = errno;
    return pell_export_outcome::write_failed;
}
