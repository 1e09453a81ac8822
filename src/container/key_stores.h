// The records of the four key files (see key_files.h for the files and their
// locks): writing them in their layouts, reading them back, the blank files of
// a new secrets folder, and moving every store from one storage key to another.
//
// Every function here runs the unlock, use, relock cycle on each file it
// touches, in the folder and under the key it is given. The forms without a
// folder use `secrets_directory` and the storage key.
#pragma once
#include <cstddef>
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

// One record of the private key store; `d` is the hex text as stored (the
// scalar enciphered under the storage key).
struct private_key_record {
    wxString id;
    wxString name;
    wxString domain;
    wxString d;
};

// One record of the public key store; Ax and Ay are plain hex.
struct public_key_record {
    wxString id;
    wxString name;
    wxString domain;
    wxString ax;
    wxString ay;
};

// What a reader found. `stray_text`: the records up to the first text that is
// not a whole record were read; the rest of the file was not.
enum class store_read {
    ok = 0,
    stray_text,
    unlock_failed,   // a locked form exists and did not open
    missing,         // neither a locked nor a plain form exists
    read_failed,     // the plain file could not be read
};

// Why a writer refused or failed. The values are not stored anywhere.
enum class store_result {
    ok = 0,
    bad_field,       // an id, name or domain name empty, blank, holding white space or too long
    unlock_failed,   // a locked form exists and did not open: nothing was written
    write_failed,    // the plain file could not be written; the locked form is as it was
    lock_failed,     // written, but the relock failed (reported)
};

// The widest id, holder's name and domain name a writer stores: every reader
// of the key files takes fields of this width back whole.
constexpr std::size_t key_field_limit = 200;
// Whether a text may be stored as one field: not empty, no white space, at
// most key_field_limit characters.
[[nodiscard]] bool key_field_ok(const wxString& field);

// The stored text of a private scalar: d widened, enciphered under `key` with
// "Mjifs_0_5" and written as hex of the whole enciphered block (a block whose
// top bytes are zero keeps its full width). False for a zero scalar or when
// the lock fails.
[[nodiscard]] bool encipher_stored_d(const longnumber& d, const longnumber& key, wxString& hex);
// The scalar back from its stored text under `key`; d has 4 spare bytes.
// False (d unchanged) when the text holds no hex digit or the lock fails.
[[nodiscard]] bool decipher_stored_d(const wxString& hex, const longnumber& key, longnumber& d);

// The records of the plain text of each file, in their order, read in every
// layout the writers use (CR LF too). Reading stops at the first text that is
// not a whole record: the result is then false.
bool parse_key_names(const std::string& text, std::vector<key_name_record>& out);
bool parse_private_store(const std::string& text, std::vector<private_key_record>& out);
bool parse_public_store(const std::string& text, std::vector<public_key_record>& out);

// The records of one file of `folder`, unlocked under `key` (the locked form
// stays as it was) and read. `private_names` chooses the private or the public
// key-name file.
[[nodiscard]] store_read read_key_names(const wxString& folder, const longnumber& key, bool private_names,
                                        std::vector<key_name_record>& out);
[[nodiscard]] store_read read_private_store(const wxString& folder, const longnumber& key,
                                            std::vector<private_key_record>& out);
[[nodiscard]] store_read read_public_store(const wxString& folder, const longnumber& key,
                                           std::vector<public_key_record>& out);

// The record texts the appending writers add, in their layouts (fields as
// given, d already in its stored form).
std::string private_name_entry(const wxString& id, const wxString& name);
std::string private_store_entry(const wxString& id, const wxString& name, const wxString& domain,
                                const wxString& d_hex);
std::string public_name_entry(const wxString& id, const wxString& name);
std::string public_store_entry(const wxString& id, const wxString& name, const wxString& domain,
                               const wxString& ax_hex, const wxString& ay_hex);
// The one-line layout of a private record rewritten under a new key.
std::string recoded_private_entry(const private_key_record& r);

// Appends one key to a pair of files: the name entry and the store record.
// Both new locked forms are made first and put in place by one journaled
// switch-over (journal.h): both files get their record or neither does, also
// when the process dies half-way (the start-up finishes or undoes it). The
// fields are checked first (bad_field: nothing touched).
[[nodiscard]] store_result append_private_key(const wxString& folder, const longnumber& key,
                                              const ell_privkey& priv);
[[nodiscard]] store_result append_public_key(const wxString& folder, const longnumber& key,
                                             const ell_pubkey& pub);

// Appends an own key pair to the four key files, in the order and layouts the
// first-run set-up and the key-pair store use: private name entry, private
// record (d enciphered under `key` with "Mjifs_0_5"), public name entry,
// public record, all four files in one journaled switch-over: all or none.
// Never appends to a fresh plain file over a locked form that would not open.
[[nodiscard]] store_result append_key_pair(const wxString& folder, const longnumber& key,
                                           const ell_privkey& priv, const ell_pubkey& pub);

// Gives `folder` blank key files (each holding the two blanks "  ", locked
// under `key` with the marker lock, the public store too) for each pair whose
// two locked forms are not both there (a public store in its container
// counts). A form that a blank file replaces is kept under its first free
// "_old" name. The messages name each pair written and each lock that
// failed. Always true.
bool blank_key_stores(const wxString& folder, const longnumber& key);
bool blank_key_stores();

// What the domain-list alert answered while recoding: 2 accept the list as it
// is, 1 check all domains, anything else ignore the list.
using domain_mac_question = std::function<int()>;
// Whether the domain list carries a good maintainer signature.
using maintainer_check = std::function<bool(const wxString& list_path)>;

// Moves every key file of `folder` and the domain list's MAC from `old_key`
// to `new_key`, all or nothing: each file is recoded into a new locked form
// beside it, checked, and every one of them is put in place by one journaled
// switch-over (journal.h) that a restart finishes or undoes.
// False (with the reason shown) leaves every file as it was, under the old key.
[[nodiscard]] bool recode_key_stores(const wxString& folder, const longnumber& new_key,
                                     const longnumber& old_key, const domain_mac_question& ask,
                                     const maintainer_check& maintainer_signed);

namespace qv {
class file_journal;
}

// The recoding's first half: every key file's new locked form (and the
// domain list's MAC) staged in `journal` (see journal.h), for a caller that
// puts more files in place with the same switch-over (the passphrase
// change: the salt and check files). `ignore_list` tells that the user
// chose to ignore an unverified domain list: after the commit the caller
// then calls forget_unverified_domains(). False (the reason shown): nothing
// staged, every file as it was.
[[nodiscard]] bool stage_key_store_recoding(const wxString& folder, const longnumber& new_key,
                                            const longnumber& old_key, const domain_mac_question& ask,
                                            const maintainer_check& maintainer_signed, qv::file_journal& journal,
                                            bool& ignore_list);
// Leaves only the current and the stretch domain in the known domains.
void forget_unverified_domains();

// The name the recoding gives each new locked form beside the one it will
// replace ("/ell_knamfile.knf_c3" + this) until all of them are ready.
extern const char* const recode_staging_suffix;
