// The four key files of the secrets folder, their locked forms, the checks of
// a new key id against the key-name files, and the recovery of a plain key
// file left behind by a crash.
//
//   "/ell_knamfile.knf"    private key names  marker lock, "Mjifs_0_5" ("_c3")
//   "/ell_Keyfile.kyf"     private key store  marker lock, "Mjifs_0_5" ("_c3")
//   "/e_ell_knamfile.knf"  public key names   marker lock, "Mjifs_0_5" ("_c3")
//   "/e_ell_Keyfile.kyf"   public key store   container, "D_jeu_8d" ("_cph")
//
// All are locked under the storage key. Every unlock of these files names the
// algorithm it expects and refuses a plaintext that does not parse as the
// file's records, so a store deciphered with the wrong name or key never
// takes the place of the good one.
#pragma once
#include <string>

#include <wx/string.h>

class longnumber;

extern const char* const private_names_file;   // "/ell_knamfile.knf"
extern const char* const private_store_file;   // "/ell_Keyfile.kyf"
extern const char* const public_names_file;    // "/e_ell_knamfile.knf"
extern const char* const public_store_file;    // "/e_ell_Keyfile.kyf"

// The key the key files are locked under (the program's storage key).
const longnumber& key_files_key();

enum class key_file_kind { names, private_store, public_store };
// Whether the plain text of a key file parses as its records: labelled
// fields, each value one word, in the file kind's order.
[[nodiscard]] bool key_file_text_parses(const std::string& text, key_file_kind kind);
[[nodiscard]] bool key_file_parses(const std::string& path, key_file_kind kind);

// Bit 0: the id is in the private key-name file; bit 1: in the public one;
// 0: free; -1: a key-name file could not be unlocked or opened (errno then
// holds the error of the file call that failed, 0 when the file was missing
// or did not decipher).
[[nodiscard]] int check_key_name(wxString id, bool show);
// True when the id is not in that key-name file (false also when it cannot
// be unlocked or opened).
[[nodiscard]] bool check_pub_key_name(wxString id, bool show);
[[nodiscard]] bool check_priv_key_name(wxString id, bool show);

// The same in a given folder under a given key.
[[nodiscard]] int check_key_name_in(const wxString& folder, const longnumber& key, wxString id, bool show);

// At start-up, before the login, when no key is known yet: the program's own
// leftovers of the four key files in `folder` are removed. These are the
// work folder of a staged change, the unlock's temporaries ("X.new", a
// second name "X.new_c3" of the locked form, put back when the locked form
// is missing), a container being built ("X_cph.new") and its cipher
// ("e_ell_Keyfile.kyf_1b"), a marker form kept during the move to the
// container ("X_c3.conv", put back when neither locked form is there), and
// a plain key file beside its locked form (a copy of it). A plain key file
// without a locked form is the only form of its keys: it is kept, and
// relock_left_plain_key_files locks it after the login. Nothing of another
// name is touched.
struct key_file_leftovers {
    int removed = 0;        // temporaries removed or put back
    int plain_removed = 0;  // plain copies beside their locked form removed
    int plain_kept = 0;     // plain key files without a locked form, kept
    int error = 0;          // the first look that failed: what it looked at is left as it was
};
key_file_leftovers remove_key_file_leftovers(const wxString& folder);

// After the login: a plain key file in `folder` (left by a crash between
// unlock and relock) is locked again under `key` and reported. Returns how
// many were found.
int relock_left_plain_key_files(const wxString& folder, const longnumber& key);
