// The records of the four key files (see key_files.h for the files and their
// locks): writing them in their layouts, reading them back, the blank files of
// a new secrets folder, and moving every store from one storage key to another.
//
// Every function here runs the unlock, use, relock cycle on each file it
// touches, in the folder and under the key it is given. The forms without a
// folder use `secrets_directory` and the storage key.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "longnumber.h"

class ell_privkey;
class ell_pubkey;

// One entry of a key-name file.
struct key_name_record {
    wxString id;
    wxString name;
};

// Why a writer refused or failed. The values are not stored anywhere.
enum class store_result {
    ok = 0,
    bad_field,       // an id, name or domain name empty, blank, holding white space or too long
    unlock_failed,   // a locked form exists and did not open: nothing was written
    write_failed,    // the plain file could not be written; the locked form is as it was
    lock_failed,     // written, but the relock failed (reported)
};

// Appends an own key pair to the four key files, in the order and layouts the
// first-run set-up and the key-pair store use: private name entry, private
// record (d enciphered under `key` with "Mjifs_0_5"), public name entry,
// public record. Stops at the first file that fails; never appends to a fresh
// plain file over a locked form that would not open.
[[nodiscard]] store_result append_key_pair(const wxString& folder, const longnumber& key,
                                           const ell_privkey& priv, const ell_pubkey& pub);

// Gives `folder` blank key files (each holding the two blanks "  ", locked
// under `key`) for each pair whose two locked forms are not both there. The
// messages name each pair written and each lock that failed. Always true.
bool blank_key_stores(const wxString& folder, const longnumber& key);
bool blank_key_stores();

// What the domain-list alert answered while recoding: 2 accept the list as it
// is, 1 check all domains, anything else ignore the list.
using domain_mac_question = std::function<int()>;
// Whether the domain list carries a good maintainer signature.
using maintainer_check = std::function<bool(const wxString& list_path)>;

// Moves every key file of `folder` and the domain list's MAC from `old_key`
// to `new_key`, all or nothing: each file is recoded into a temporary locked
// form, checked, and only when every one of them is ready are they swapped in.
// False (with the reason shown) leaves every file as it was, under the old key.
[[nodiscard]] bool recode_key_stores(const wxString& folder, const longnumber& new_key,
                                     const longnumber& old_key, const domain_mac_question& ask,
                                     const maintainer_check& maintainer_signed);
