// The session guard that stands at the start of every user action, the
// re-login it asks for, and disarming, which forgets the secrets in memory.
#pragma once
#include <functional>

// True when the action may go on: the session is armed and has not been idle
// for more than inactivity_timeout seconds, or a new login has just armed it.
// An idle session is disarmed first. False (login_refused set) when the
// re-login failed or was refused.
[[nodiscard]] bool check_armed();

// Asks for the passphrase again. False at once when the check file is
// missing; true after a successful login, which arms the session.
[[nodiscard]] bool request_login();

// Forgets every secret the session holds in memory: the random pool is saved
// first (while the session is still armed), then the storage key (and with it
// the pool file's key), the current private key and every cached secret that
// registered a wiper are overwritten. Always true.
bool disarm();

namespace qv {

// The login window: shows it and returns its modal result (1: logged in).
// The window layer installs its dialog; without one the passphrase is asked
// for through ask_input (masked), three tries as in the dialog.
using login_prompt = std::function<int()>;
void set_login_prompt(login_prompt prompt);
// The login without a window, as described above.
int ask_login_without_window();

// Code that keeps a secret of its own (a precomputed signing value, say)
// registers how to wipe it; disarm runs every wiper.
void add_disarm_wiper(std::function<void()> wiper);

// How many times the session was disarmed since the program started: a dialog
// that holds the current private key learns from it that the key was swapped
// for the placeholder and must be taken again after the re-login.
unsigned long disarm_count();

// Whether the storage key holds one of the placeholder values (the start-up
// word or the value disarm leaves) rather than a passphrase key.
bool storage_key_is_placeholder();

// Saves the random pool to its file in the secrets folder, but only while
// the session is armed and the storage key is a passphrase key: the pool never
// reaches the disk under a placeholder. True when it was saved.
bool save_pool_if_armed();

}  // namespace qv
