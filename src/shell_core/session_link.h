// Every call of the shell into the session (login, first run, passphrase
// change, the armed guard, disarming) and into the key-store writer goes
// through here; session_wired.cpp implements it on the session library and
// its windows.
#pragma once
#include <functional>

#include <wx/string.h>

class longnumber;
class wxWindow;

namespace shell {

// Start-up: installs the login window as the guard's re-login and the
// questions the key-store recoding may ask (the domain-list alert and the
// maintainer-signature check).
void install_session(const std::function<int()>& ask_domain_mismatch);

// Runs the login dialog when `passphrase_file_exists`, otherwise the first-run
// dialog, with `parent` as their parent. True only after a real login or
// first-run set-up (the storage key then holds the passphrase key).
bool run_login_or_first_run(wxWindow* parent, bool passphrase_file_exists);

// The session guard of every guarded action: false after a refused re-login,
// and from then on without asking again.
[[nodiscard]] bool guard_session();

// Whether the last re-login asked for by the guard was refused.
bool login_refused();

// Whether a passphrase key is in memory.
bool session_armed();

// Saves the random pool, only while armed under the passphrase key. True
// when it was saved.
bool save_pool_if_armed();

// Wipes the session's secrets from memory (the storage key and the loaded
// private key get their placeholders).
void end_session();

// Runs the passphrase change dialog; its modal result (1 after a change).
int run_change_passphrase(wxWindow* parent);

// Gives a new secrets folder its blank key stores, locked under `key`.
bool make_blank_key_stores(const wxString& folder, const longnumber& key);

}  // namespace shell
