// What a dialog of the user's commands works on: the session calls, the
// settings, the keys and domain now in use and the key stores. The main
// window builds it from the program-wide values (program_dialog_context);
// a test builds its own over values of its own, so that nothing program-wide
// has to be saved and put back around a dialog.
//
// The context refers to the values, it does not copy them: a dialog that
// sets the default key id or the last folder sets it where the context
// points.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "guarded_dialog.h"

class ell_domain;
class ellipse_portfolio;
class ell_privkey;
class ell_pubkey;
class longnumber;
class wxWindow;

namespace qv {

// The calls into the session.
struct session_calls {
    std::function<bool()> guard;    // the armed guard: false refuses
    std::function<void()> disarm;   // wipes the session's secrets
    // Load the stored key `id` into `out`; false (the reason told, `out`
    // unchanged) when it could not.
    std::function<bool(ell_privkey& out, const wxString& id)> load_privkey;
    std::function<bool(ell_pubkey& out, const wxString& id)> load_pubkey;
    // Whether the last re-login that the guard asked for was refused.
    std::function<bool()> login_refused = [] { return false; };
    // How many times the session was disarmed (the guard's idle disarm, a
    // dialog's own): each swapped the current private key for the placeholder.
    std::function<unsigned long()> disarms = [] { return 0UL; };
    // Loads a key taken again after a disarm, as load_privkey but without
    // telling that a new key was accepted (the user chose none). None:
    // load_privkey serves.
    std::function<bool(ell_privkey& out, const wxString& id)> reload_privkey{};
};

// The settings a dialog reads and sets.
struct dialog_settings {
    wxString& docpath;         // working folder of signing and verifying
    wxString& last_sign_dir;   // folder of the file last chosen on the signing side
    wxString& privkey;         // id of the default private key
    wxString& pubkey;          // id of the default public key
    std::int32_t& def_hash;    // the settings' default hash
    wxString& cryptpath;       // working folder of enciphering and deciphering
    wxString& last_crypt_dir;  // folder of the file last chosen on the cipher side
    std::int32_t& def_cip;     // the settings' default cipher
};

// The keys and the domain now in use, and the key stores a key is stored in.
struct dialog_keys {
    ell_privkey& privkey;
    ell_pubkey& pubkey;
    ell_domain& domain;
    const wxString& secrets_directory;
    const longnumber& storage_key;
    const ell_domain& stretch_domain;   // where passwords are stretched into keys
};

struct dialog_context {
    session_calls session;
    dialog_settings settings;
    dialog_keys keys;
    // The chooser of several files at once: the chosen paths, none when
    // cancelled.
    std::function<std::vector<wxString>(wxWindow* parent, const wxString& start_folder)> choose_files;
    // The period of the signing dialogs' idle timer.
    int idle_tick_milliseconds = 6000;
    // The key pickers close by themselves after this.
    int picker_close_milliseconds = 30000;
    // The key tray: the folder exchanged key files are chosen in (the GnuPG
    // dialogs' key-file choosers start there too); a dialog that finds it
    // missing may point it at another folder. None: no start folder.
    wxString* key_tray = nullptr;
    // The domain selector as the picker of a new key's domain: the index of
    // the chosen domain of `domains`; any other value (negative, the reopen
    // code, the close box's cancel code) chose none.
    std::function<int(wxWindow* parent)> choose_domain{};
    // The list of known domains the domain dialogs work on.
    ellipse_portfolio* domains = nullptr;
    // Whether the storage key is a placeholder (start-up word or disarmed):
    // nothing is then MAC'd under it. None: a key of the caller's own.
    std::function<bool()> storage_key_placeholder{};
    // The period of the time-stamp dialogs' idle timer.
    int stamp_tick_milliseconds = 30000;
};

// The guard a dialog asks at the start of each action (qv::guarded_dialog):
// the session guard, which also refuses, without asking, once a re-login was
// refused.
std::function<bool()> action_guard(const session_calls& session);

// The current private key `key` kept through a disarm (guarded_dialog's
// keep_key): after the re-login it is loaded again from the store, under the
// storage key the login restored, by the id it had before the disarm. A key
// chosen anew meanwhile stays. A load that fails is told in the words of a
// failed key load, and the action stops.
kept_key kept_stored_key(const session_calls& session, ell_privkey& key);

// The storage key a passphrase key (not the start-up word, not disarmed):
// the domain list's MAC may be checked and written. It asks no guard: the
// dialog asks its own (guard_action) first.
bool storage_key_in_force(const dialog_context& context);

// The domain selector of the window layer (DomainSelector::install puts it
// in at start-up): shows it modally over `context` and gives its result.
using domain_selector_run = std::function<int(wxWindow* parent, const dialog_context& context)>;
void set_domain_selector(domain_selector_run run);
// Points `context.choose_domain` at that selector, working on a copy of
// `context` as it is now; with none installed it chooses nothing (the
// toolkit's cancel code).
void attach_domain_selector(dialog_context& context);

// The program's own: the program-wide settings, keys and domain, the
// session library and the toolkit's file chooser, and the timers' periods
// below.
dialog_context program_dialog_context();

// The periods of the dialogs' own timers in the program's context (a test
// of the whole program shortens them).
struct timer_periods {
    int idle_tick_milliseconds = 6000;
    int picker_close_milliseconds = 30000;
    int stamp_tick_milliseconds = 30000;
};
timer_periods& program_timer_periods();

}  // namespace qv
