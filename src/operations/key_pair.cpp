/*
 * Makes a key pair on a curve domain and puts a pair, or its public part alone, into the key
 * files. Both storing paths check the typed id and name, look the id up in the key-name files,
 * compute the public point and end in one shared append, so a refusal on the way leaves the files
 * as they were. The public path turns into the pair path when the user wants the private key
 * stored too. The caller's key is also an output: it takes the final texts and the computed point.
 */
#include "key_pair.h"

#include <cerrno>

#include "curve.h"
#include "key_entry.h"
#include "key_files.h"
#include "key_stores.h"
#include "keys.h"
#include "lonu_lock.h"
#include "messages.h"
#include "public_component.h"
#include "random_pool_instance.h"
#include "secret_key_export.h"
#include "store_rewrite.h"

namespace {


// Every store write of a key pair (or of its public part alone) is the
// container's append: the entries in their layouts, all files in one
// journaled switch-over, or none.
store_outcome commit_key_pair_append(const wxString& folder, const longnumber& storage_key, const ell_privkey& key,
                                     bool with_private, int& error) {
    const ell_pubkey pub = ell_pubkey::from_parts(key.A, key.domain_name, key.key_id, key.holder_name);
    // Cleared first, so that a failure without a failed file call reports 0 and not the cause of
    // some earlier call.
    errno = 0;
    const store_result r =
        with_private ? append_key_pair(folder, storage_key, key, pub) : append_public_key(folder, storage_key, pub);
    // The append hands the cause of its failed call over in errno.
    error = r == store_result::ok ? 0 : errno;
    switch (r) {
        case store_result::ok: return store_outcome::stored;
        case store_result::bad_field: return store_outcome::unusable_entry;
        case store_result::unlock_failed:
        case store_result::write_failed:
        case store_result::lock_failed: break;
    }
    return store_outcome::not_stored;
}

// A key-name file that could not be read leaves the id unchecked: nothing
// is stored, and the cause goes to the message (it is no taken id).
store_outcome id_check(const wxString& folder, const longnumber& storage_key, const wxString& id, int& used,
                       int& error) {
    used = key_id_use(folder, storage_key, id, error);
    // Must come before any test of the bits: -1 has every bit set, so used & 1 would report an
    // unreadable file as a taken private id.
    if (used == -1) return store_outcome::ids_unreadable;
    // Here stored only means that the lookup worked; the caller still has to test the bits in
    // used.
    return store_outcome::stored;
}

store_outcome entry_outcome(key_entry e) {
    switch (e) {
        case key_entry::ok: return store_outcome::stored;
        case key_entry::default_id: return store_outcome::default_id;
        case key_entry::default_name: return store_outcome::default_name;
        case key_entry::empty:
        case key_entry::unusable: break;
    }
    return store_outcome::unusable_entry;
}

}  // namespace

bool domain_fits_key_files(const ell_domain& domain) {
    if (!key_field_ok(domain.name) || domain.q.current_len() == 0) return false;
    // Coordinates lie below p, so the hex length of p covers both coordinates of any public point.
    if (number_hex(domain.p).size() > pell_hex_limit) return false;
    // The widest scalar of the domain, as the store and the export write it.
    // The width of an enciphered number does not depend on the key.
    longnumber widest(domain.q), key;
    widest.setsize(1);
    key.from_string_bytes("width");
    wxString stored;
    // A failed encipherment counts as not fitting. Store and export are measured separately,
    // because each has its own text form and limit.
    if (!encipher_stored_d(widest, key, stored) || stored.length() > stored_d_digits) return false;
    wxString exported;
    return exported_d_text(widest, key, exported) && exported.length() <= exported_d_digits;
}

wxString domain_too_wide_message() {
    return qv::tr("This domain is too large for the key files:\nits keys could not be stored and read back.\n"
                  "Choose a smaller domain.");
}

new_key_outcome make_new_key(const ell_domain& domain, ell_privkey& key) {
    if (!domain_fits_key_files(domain)) return new_key_outcome::domain_too_wide;
    longnumber d;
    d.lock_in_memory();
    // A failed draw and a zero scalar each use up a try; after eight the function gives up with
    // key still untouched.
    for (int tries = 0;; ++tries) {
        if (tries == 8) return new_key_outcome::draw_failed;
        // The three extra bytes, for example 35 for a 32-byte order, keep the remainder modulo q
        // close to uniform.
        if (!random_pool.rand_lonu(d, domain.q.current_len() + 3)) continue;
        d.mix(2, 0);
        d.reduce_if_ge(domain.q);
        d.setsize(1);
        if (!d.is_zero()) break;
    }
    // The id stays empty until A is known, since its suffix comes from A. The name set here, like
    // the id prefix below, is a default that storing refuses until the user replaces it.
    key.set(d, domain.name, wxString(), qv::tr(new_key_name));
    d.clear();
    (void)compute_public_component(key, domain);
    key.key_id = qv::tr(new_key_id_prefix) + key_id_suffix(key.A);
    return new_key_outcome::made;
}

store_outcome store_key_pair(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                             const ell_domain& domain, const wxString& id_suffix,
                             const enforce_extension_question& enforce_extension) {
    int error = 0;
    return store_key_pair(folder, storage_key, key, domain, id_suffix, enforce_extension, error);
}

store_outcome store_key_pair(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                             const ell_domain& domain, const wxString& id_suffix,
                             const enforce_extension_question& enforce_extension, int& error) {
    error = 0;
    const key_entry typed = check_key_entry(key.key_id, key.holder_name);
    // Only the defaults are refused this early, so that no suffix question is asked about them;
    // other faults wait for the final texts.
    if (typed == key_entry::default_id || typed == key_entry::default_name) return entry_outcome(typed);
    // Only the answer 0 changes the id. Without a callback the typed id stays as it is.
    if (!id_has_suffix(key.key_id, id_suffix) && enforce_extension && enforce_extension() == 0)
        key.key_id = id_with_suffix(key.key_id, id_suffix);
    key.key_id = joined_field(key.key_id);
    key.holder_name = joined_field(key.holder_name);
    // Checked again because the suffix and the joining may have changed both texts since the first
    // check.
    const key_entry e = check_key_entry(key.key_id, key.holder_name);
    if (e != key_entry::ok) return entry_outcome(e);
    if (!domain_fits_key_files(domain)) return store_outcome::unusable_entry;
    key.domain_name = domain.name;
    (void)compute_public_component(key, domain);
    int used = 0;
    if (id_check(folder, storage_key, key.key_id, used, error) != store_outcome::stored)
        return store_outcome::ids_unreadable;
    // Bit 1 stands for the private key-name file and bit 2 for the public one; an id in both gives
    // 3 and is reported as private.
    if (used & 1) return store_outcome::private_id_used;
    if (used & 2) return store_outcome::public_id_used;
    return commit_key_pair_append(folder, storage_key, key, true, error);
}

store_outcome store_public_entry(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                 const ell_domain& domain, const wxString& id_suffix,
                                 const store_private_question& store_private,
                                 const enforce_extension_question& enforce_extension) {
    int error = 0;
    return store_public_entry(folder, storage_key, key, domain, id_suffix, store_private, enforce_extension, error);
}

store_outcome store_public_entry(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                 const ell_domain& domain, const wxString& id_suffix,
                                 const store_private_question& store_private,
                                 const enforce_extension_question& enforce_extension, int& error) {
    error = 0;
    const key_entry typed = check_key_entry(key.key_id, key.holder_name);
    if (typed == key_entry::default_id || typed == key_entry::default_name) return entry_outcome(typed);
    // Joined into locals, so that a refusal before the key is assigned leaves the typed texts
    // alone, and store_key_pair receives them as typed.
    const wxString id = joined_field(key.key_id), name = joined_field(key.holder_name);
    const key_entry e = check_key_entry(id, name);
    if (e != key_entry::ok) return entry_outcome(e);
    int used = 0;
    if (id_check(folder, storage_key, id, used, error) != store_outcome::stored) return store_outcome::ids_unreadable;
    if (used & 2) return store_outcome::public_id_used;
    // An id known only as private (used is 1) is no refusal: the question is skipped and the
    // public part is added. store_key_pair repeats the id lookup, as the suffix may alter the id.
    if (!(used & 1) && store_private && store_private() == 1)
        return store_key_pair(folder, storage_key, key, domain, id_suffix, enforce_extension, error);
    key.key_id = id;
    key.holder_name = name;
    key.domain_name = domain.name;
    (void)compute_public_component(key, domain);
    if (!domain_fits_key_files(domain)) return store_outcome::unusable_entry;
    return commit_key_pair_append(folder, storage_key, key, false, error);
}
