// The stored private keys: deleting one by its id, importing one from a
// secret-key transfer or nude file into the store, and importing one into
// the key dialog (to be stored there afterwards).
//
// The private key-name file and the private key store change together or not
// at all, and only after both have been read whole under the storage key: a
// store that does not open is never rewritten, so a failed unlock can never
// empty it.
#pragma once
#include <wx/string.h>

#include "secret_key_export.h"

class ell_privkey;
class longnumber;

enum class [[nodiscard]] delete_outcome {
    deleted,
    not_found,        // no stored key has this id: nothing changed
    unlock_failed,    // a key file did not open under the storage key: nothing changed
    unreadable,       // a key file is missing or holds text that is not whole records: nothing changed
    write_failed,     // the new files could not be written: both files are as they were
};

// Removes the first private key with exactly this id from the private key
// store of `folder`, and rebuilds the key-name file from the records kept.
// The kept records are written in the rewrite layout with their stored d
// exactly as it was.
delete_outcome delete_private_key(const wxString& folder, const longnumber& storage_key, const wxString& id);

// After the key `id` was deleted: the program's current private key and the
// default key's id let go of it when they name it, so that no dialog signs or
// deciphers with a key the user deleted. The current key becomes the
// placeholder (the next dialog loads the default key or asks for one), the
// default id becomes empty.
void forget_deleted_private_key(const wxString& id, ell_privkey& current, wxString& default_id);

// The two files' texts after the deletion, from their plain texts (for the
// check of a rewrite and for tests). False when the store text is not whole
// records or holds no key of this id.
bool private_texts_without(const std::string& store_text, const wxString& id, std::string& new_names,
                           std::string& new_store);

enum class [[nodiscard]] import_outcome {
    imported,
    unreadable_file,
    no_separator,
    no_salt,
    no_algo,
    no_stretch,
    no_stretch_domain,
    unknown_stretch_domain,
    empty_passphrase,
    key_preparation_failed,
    unknown_algorithm,
    unlock_failed,          // wrong passphrase or damaged file: the import stops, nothing changed
    bad_key_text,
    decipher_failed,
    unusable_entry,         // the file's id, name or domain name could not be stored and read back
    private_id_used,        // the id stands in the private key-name file: nothing changed
    public_id_used,         // the id stands in the public key-name file: nothing changed
    ids_unreadable,         // a key-name file could not be read
    store_unreadable,       // the private key files did not open or are not whole records: nothing changed
    write_failed,           // both private key files are as they were
    write_held_back,        // the record of an earlier change is in the folder: nothing changed
    write_pending,          // the switch-over stopped half-way: the next start finishes or undoes it
    unknown_domain,         // (key dialog) the key's domain is not known: not imported
    id_exhausted,           // (key dialog) no free id after four added letters
};

// The outcome of reading the file, in the import's terms.
import_outcome import_outcome_of(secret_key_read r);

// Imports the key of `path` under `passphrase` into the private key store of
// `folder`, d enciphered under `storage_key`. The file is only read.
// `notes.unknown_key_domain` tells that the key was stored although its
// domain is not known. Where a step failed at a file call, `notes.error` is
// its errno and `notes.failed_file` the key file (ids_unreadable,
// store_unreadable) whose read failed.
import_outcome import_private_key(const wxString& folder, const longnumber& storage_key, const wxString& path,
                                  const wxString& passphrase, secret_key_notes& notes);

// Reads the key of `path` for the key dialog into `key` (nothing is stored).
// A key of an unknown domain is refused. When the id names a stored private
// key and no public key, an "x" is appended (at most four times) until it is
// free; `id_changed` tells.
import_outcome import_secret_key(const wxString& folder, const longnumber& storage_key, const wxString& path,
                                 const wxString& passphrase, ell_privkey& key, secret_key_notes& notes,
                                 bool& id_changed);
