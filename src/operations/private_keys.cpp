/*
 * Deletes private keys from the two stored texts, a names list and a store of full records, and
 * brings keys in from secret key files. Deletion parses the store, rebuilds both texts without the
 * chosen record and commits them together. One import route appends the new key to both texts and
 * commits them; the other writes nothing and hands the key to the caller in memory. Both import
 * routes translate the file reader's result first and then look up the key's id in the folder.
 */
#include "private_keys.h"

#include <cerrno>

#include "key_file_io.h"
#include "key_files.h"
#include "key_stores.h"
#include "keys.h"
#include "messages.h"
#include "ops_text.h"
#include "store_rewrite.h"

namespace {

// What a key file that holds no record is written as (as in a new folder).
constexpr const char* no_records = "  ";

// The d text goes back exactly as it was parsed, in its stored form, so deleting one key never
// needs the other keys' d values deciphered.
std::string rewritten_record(const private_key_record& r) {
    return "id: " + ops::bytes_of(r.id) + "  Name: " + ops::bytes_of(r.name) +
           " DomainName: " + ops::bytes_of(r.domain) + "\nd: " + ops::bytes_of(r.d) + "  \n \n";
}

std::string rewritten_name(const private_key_record& r) {
    return "id: " + ops::bytes_of(r.id) + "  Name: " + ops::bytes_of(r.name) + "  \n";
}

store_replacement replacement(const char* name, const std::string& text) {
    store_replacement r{name, {}};
    r.text.append(text.data(), text.size());
    return r;
}

}  // namespace

// Both outputs stay untouched when the store text doesn't parse, and false then means the same to
// the caller as an absent id. Only the first record with the id is dropped; a second one under the
// same id is kept. The names text is built from the store's records, so the two list the same keys
// in the same order.
bool private_texts_without(const std::string& store_text, const wxString& id, std::string& new_names,
                           std::string& new_store) {
    std::vector<private_key_record> records;
    if (!parse_private_store(store_text, records)) return false;
    bool dropped = false;
    new_names.clear();
    new_store.clear();
    for (const private_key_record& r : records) {
        if (!dropped && r.id == id) {
            dropped = true;
            continue;
        }
        new_names += rewritten_name(r);
        new_store += rewritten_record(r);
    }
    // Dropping the last record would leave empty texts, and delete_private_key treats an empty
    // text as unreadable, so the blank filler is written instead.
    if (new_store.empty()) new_names = new_store = no_records;
    return dropped;
}

// The names file is read only to make sure it opens and isn't empty. Its new content comes from
// the store, so a name without a store record disappears with the rewrite.
delete_outcome delete_private_key(const wxString& folder, const longnumber& storage_key, const wxString& id) {
    qv::secure_string names, store;
    for (auto [name, text] : {std::make_pair(private_names_file, &names), std::make_pair(private_store_file, &store)}) {
        switch (read_for_rewrite(folder, storage_key, name, *text)) {
            case store_read::ok:
                // This break leaves the switch, not the loop, so the second file is read next.
                if (!text->empty()) break;
                return delete_outcome::unreadable;
            case store_read::unlock_failed: return delete_outcome::unlock_failed;
            default: return delete_outcome::unreadable;
        }
    }
    std::string new_names, new_store;
    qv::wipe_on_exit wipe_names(new_names), wipe_store(new_store);
    if (!private_texts_without(std::string(store.data(), store.size()), id, new_names, new_store))
        return delete_outcome::not_found;
    return commit_store_rewrite(folder, storage_key,
                                {replacement(private_names_file, new_names),
                                 replacement(private_store_file, new_store)})
               ? delete_outcome::deleted
               : delete_outcome::write_failed;
}

// Works on the values in memory only; the files are delete_private_key's part. default_id is
// cleared before the second comparison, so id must not refer to it.
void forget_deleted_private_key(const wxString& id, ell_privkey& current, wxString& default_id) {
    if (default_id == id) default_id = wxString();
    if (current.key_id == id) current = ell_privkey();
}

// A result without a case here ends as bad_key_text, so it can never pass for a successful import.
import_outcome import_outcome_of(secret_key_read r) {
    switch (r) {
        case secret_key_read::read: return import_outcome::imported;
        case secret_key_read::unreadable_file: return import_outcome::unreadable_file;
        case secret_key_read::no_separator: return import_outcome::no_separator;
        case secret_key_read::no_salt: return import_outcome::no_salt;
        case secret_key_read::no_algo: return import_outcome::no_algo;
        case secret_key_read::no_stretch: return import_outcome::no_stretch;
        case secret_key_read::no_stretch_domain: return import_outcome::no_stretch_domain;
        case secret_key_read::unknown_stretch_domain: return import_outcome::unknown_stretch_domain;
        case secret_key_read::empty_passphrase: return import_outcome::empty_passphrase;
        case secret_key_read::key_preparation_failed: return import_outcome::key_preparation_failed;
        case secret_key_read::unknown_algorithm: return import_outcome::unknown_algorithm;
        case secret_key_read::unlock_failed: return import_outcome::unlock_failed;
        case secret_key_read::bad_key_text: return import_outcome::bad_key_text;
        case secret_key_read::decipher_failed: return import_outcome::decipher_failed;
    }
    return import_outcome::bad_key_text;
}

import_outcome import_private_key(const wxString& folder, const longnumber& storage_key, const wxString& path,
                                  const wxString& passphrase, secret_key_notes& notes) {
    ell_privkey key;
    const import_outcome read = import_outcome_of(read_secret_key_file(path, passphrase, key, notes));
    if (read != import_outcome::imported) return read;
    notes.key_id = key.key_id;
    if (!key_field_ok(key.key_id) || !key_field_ok(key.holder_name) || !key_field_ok(key.domain_name))
        return import_outcome::unusable_entry;
    const int used = key_id_use(folder, storage_key, key.key_id, notes.error, &notes.failed_file);
    // Tested before the bits: -1 has every bit set and would otherwise be reported as a used
    // private id. With both bits set, 3, the private use is the one reported.
    if (used == -1) return import_outcome::ids_unreadable;
    if (used & 1) return import_outcome::private_id_used;
    if (used & 2) return import_outcome::public_id_used;
    wxString d_hex;
    if (!encipher_stored_d(key.d, storage_key, d_hex)) return import_outcome::unusable_entry;
    qv::secure_string names, store;
    for (auto [name, text] : {std::make_pair(private_names_file, &names), std::make_pair(private_store_file, &store)}) {
        // Cleared for each file, so that an errno left by an earlier step isn't reported as the
        // cause of this read.
        errno = 0;
        const store_read r = read_for_rewrite(folder, storage_key, name, *text);
        if (r != store_read::ok) {
            // The failed call's cause, taken before anything else runs; a
            // file that did not open under the key or is not whole records
            // has none.
            notes.error = r == store_read::stray_text ? 0 : errno;
            notes.failed_file = name;
            return import_outcome::store_unreadable;
        }
    }
    // The new texts must read back whole: a d too wide for the readers is
    // refused here.
    const std::string entry = private_store_entry(key.key_id, key.holder_name, key.domain_name, d_hex);
    // Parses the new entry alone, before either text grows. A count other than 1 means that its
    // fields don't survive the store's layout.
    std::vector<private_key_record> added;
    if (!parse_private_store(entry, added) || added.size() != 1 || d_hex.length() > stored_d_digits)
        return import_outcome::unusable_entry;
    names.append(private_name_entry(key.key_id, key.holder_name));
    store.append(entry);
    std::vector<store_replacement> files(2);
    files[0].name = private_names_file;
    files[0].text = names;
    files[1].name = private_store_file;
    files[1].text = store;
    switch (commit_store_rewrite(folder, storage_key, files, notes.error)) {
        case rewrite_commit::committed: return import_outcome::imported;
        case rewrite_commit::failed: return import_outcome::write_failed;
        case rewrite_commit::held_back: return import_outcome::write_held_back;
        case rewrite_commit::pending: return import_outcome::write_pending;
    }
    return import_outcome::write_failed;
}

// Works on a local key and assigns it at the end, so key is unchanged on every failure.
// notes.key_id keeps the id from the file even when the key gets a longer one.
import_outcome import_secret_key(const wxString& folder, const longnumber& storage_key, const wxString& path,
                                 const wxString& passphrase, ell_privkey& key, secret_key_notes& notes,
                                 bool& id_changed) {
    id_changed = false;
    ell_privkey read;
    const import_outcome r = import_outcome_of(read_secret_key_file(path, passphrase, read, notes));
    if (r != import_outcome::imported) return r;
    notes.key_id = read.key_id;
    if (notes.unknown_key_domain) return import_outcome::unknown_domain;
    // An id of a stored private key whose public part is not stored is
    // lengthened until it is free; an id of a public key stays as it is.
    auto settled = [&](int used) { return used == -1 || (used & 2) || !(used & 1); };
    int used = key_id_use(folder, storage_key, read.key_id, notes.error, &notes.failed_file);
    if (used == -1) return import_outcome::ids_unreadable;
    // Of the values 0 to 3 only 1, a private use alone, keeps the loop going. At most four
    // suffixes are added: if the fourth still gives 1, the next pass finds added at 4 and gives
    // up.
    for (int added = 0; !settled(used); ++added) {
        if (added == 4) return import_outcome::id_exhausted;
        read.key_id += qv::tr("x");
        id_changed = true;
        used = key_id_use(folder, storage_key, read.key_id, notes.error, &notes.failed_file);
    }
    // A failed lookup counts as settled to end the loop, so it has to be caught here before the
    // key is handed over.
    if (used == -1) return import_outcome::ids_unreadable;
    key.assign(read);
    return import_outcome::imported;
}
