// Making a new key pair on a curve domain, and storing a key pair (or its
// public part alone) in the key files of a secrets folder.
//
// The operations take what the key dialog shows (the key, its domain, the
// suffix it computed) and the dialog's questions as callbacks; they return an
// outcome that the dialog turns into its texts.
#pragma once
#include <functional>

#include <wx/string.h>

class ell_domain;
class ell_privkey;
class longnumber;

// Whether every key made on `domain` can be stored and read back whole: the
// enciphered d within the widths of every reader of the private store, and
// the public point within those of the public store and the ".pell" reader.
bool domain_fits_key_files(const ell_domain& domain);

enum class [[nodiscard]] new_key_outcome {
    made,
    domain_too_wide,   // domain_fits_key_files refused the domain: no key made
    draw_failed,       // the random pool gave no usable scalar
};

// A fresh key on `domain` into `key`: d drawn from the random pool (the
// order's byte length plus 3 bytes, mixed, brought below q; never zero), A =
// d*G, the domain's name, the id "ID?" followed by the id suffix and the
// holder's name "NAME?".
new_key_outcome make_new_key(const ell_domain& domain, ell_privkey& key);

// The text the key dialog shows for a refused domain.
wxString domain_too_wide_message();

enum class [[nodiscard]] store_outcome {
    stored,
    default_id,        // the id begins with "ID?"
    default_name,      // the holder's name is "NAME?"
    unusable_entry,    // an empty, over-long or unreadable id, name or domain name
    private_id_used,   // the id stands in the private key-name file
    public_id_used,    // the id stands in the public key-name file
    ids_unreadable,    // a key-name file could not be read, so the id was not checked: nothing stored
    not_stored,        // a key file could not be unlocked or written: every key file is as it was
};

// Answers the key dialog asks for while storing: 1 keeps the typed id whose
// last five characters differ from the id suffix ("Ok"), 0 makes it end with
// the suffix ("No"); any other value keeps it.
using enforce_extension_question = std::function<int()>;

// Stores `key` (d, the typed id and holder's name) with its public part: the
// checks of the defaults, the id suffix question, blanks joined, A computed on
// `domain` (d reduced below q first), the domain's name taken, the id checked
// against both key-name files, then the private entry and record and the
// public entry and record appended: the four files change together or not
// at all. `key` holds the stored texts afterwards
// (also after a refusal that came after the joining). With ids_unreadable
// and not_stored, `error` is the errno of the file call that failed (0 when
// none did: a key file did not open under the key), for store_messages.
store_outcome store_key_pair(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                             const ell_domain& domain, const wxString& id_suffix,
                             const enforce_extension_question& enforce_extension, int& error);
store_outcome store_key_pair(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                             const ell_domain& domain, const wxString& id_suffix,
                             const enforce_extension_question& enforce_extension);

// Whether the private key should be stored as well (1 yes), asked when no
// private key with the id is stored.
using store_private_question = std::function<int()>;

// Stores the public part of `key` alone, after the checks of the defaults and
// of the public key-name file; when no private key has the id and the answer
// is 1, runs store_key_pair instead. `error` as for store_key_pair.
store_outcome store_public_entry(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                 const ell_domain& domain, const wxString& id_suffix,
                                 const store_private_question& store_private,
                                 const enforce_extension_question& enforce_extension, int& error);
store_outcome store_public_entry(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                 const ell_domain& domain, const wxString& id_suffix,
                                 const store_private_question& store_private,
                                 const enforce_extension_question& enforce_extension);
