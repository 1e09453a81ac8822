// The start-up sequence of the main window, as plain functions: where the
// secrets folder and the key tray are, the storage key's placeholder, the
// priming of the pool, the login, the settings and the domain list. The
// dialogs it needs come in as hooks, so that the whole sequence also runs
// without a display.
#pragma once
#include <functional>

#include <wx/string.h>

class longnumber;

// 1 while the secrets folder is the local one ("x_secrets" of the working
// folder, marked by "local.flg").
extern unsigned char local_mode;

namespace shell {

// Names of the search.
extern const char* const product_folder;        // "quorvn", under the app-data folder
extern const char* const config_file_name;      // "qvn_config.txt", in the working folder
extern const char* const local_marker;          // "/local.flg", in the secrets folder

// The locked public key store by which a folder chosen by hand is known as a
// secrets folder, in either of its locked forms.
extern const char* const public_store_locked_names[2];
bool holds_public_store(const wxString& folder);

enum class [[nodiscard]] search_result {
    local,      // "x_secrets/local.flg" in the working folder
    found,      // an existing secrets folder
    created,    // a new secrets folder with its key tray and blank stores
    aborted,    // the user gave up or the folder could not be made: the program ends
};

// Finds the secrets folder and the key tray, starting from the globals'
// initial values and the application-data folder `app_data`; sets
// secrets_directory, key_tray_directory and local_mode. Asks and tells the
// user through the message interface. `make_blank_stores` writes the empty
// key stores into a folder it has just created, under the placeholder key.
search_result locate_folders(const wxString& app_data,
                             const std::function<bool(const wxString&, const longnumber&)>& make_blank_stores);

// storage_key := the bytes of the placeholder word (via scratch_lonu).
void set_storage_key_placeholder();

// The domain list "ellipse_list.els" of the secrets folder into
// known_domains: loaded when its MAC under the storage key matches, or when it
// carries a maintainer signature (its MAC is then written afresh); else
// `ask_mismatch` (the alarm) decides: only 2 accepts the list; 0 puts the
// current, stretch and "stretchdom_1024" domains in memory, any other answer
// the current and stretch domains.
// Without a list the three built-in domains "p256r1", "stretchdom_253" and
// "stretchdom_1024" are put in memory and the user is told.
void load_domain_list(const std::function<int()>& ask_mismatch);

// The hooks by which the sequence reaches the dialogs.
struct startup_hooks {
    std::function<bool(const wxString&, const longnumber&)> make_blank_stores;
    std::function<bool()> prime_pool;
    std::function<bool(bool passphrase_file_exists)> login;
    std::function<int()> ask_domain_mismatch;
};

// The whole sequence, in order. False when the program must end (the main
// window is then closed by the caller).
bool run_startup_sequence(const startup_hooks& hooks);

}  // namespace shell
