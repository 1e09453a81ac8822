/*
 * Gathers the program-wide settings, current keys, session calls and timer periods into one
 * dialog_context, so that dialogs can work from that value. Small adapters beside it build the
 * session guard and the reload of a private key from the same session calls. The domain selector
 * is installed separately through a function-local static, and a context reaches it only when a
 * domain is being chosen.
 */
#include "dialog_context.h"

#include <utility>

#include <wx/defs.h>
#include <wx/filedlg.h>

#include "app_settings.h"
#include "ecc_state.h"
#include "file_chooser.h"
#include "guard.h"
#include "messages.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "session_link.h"
#include "sign_files.h"
#include "stored_keys.h"

namespace qv {

namespace {

std::vector<wxString> choose_files_to_sign(wxWindow* parent, const wxString& folder) {
    wxFileDialog chooser(parent, tr("Select files for signing"), folder, wxEmptyString, "*",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    return run_chooser(chooser);
}

domain_selector_run& installed_domain_selector() {
    static domain_selector_run run;
    return run;
}

}  // namespace

dialog_context program_dialog_context() {
    session_calls session{
        [] { return shell::guard_session(); },
        [] { shell::end_session(); },
        [](ell_privkey& out, const wxString& id) {
            return read_stored_privkey_in(secrets_directory, storage_key, out, id);
        },
        [](ell_pubkey& out, const wxString& id) { return read_stored_pubkey_in(secrets_directory, storage_key, out, id); },
        [] { return shell::login_refused(); },
        [] { return disarm_count(); },
        [](ell_privkey& out, const wxString& id) {
            return read_stored_privkey_in(secrets_directory, storage_key, out, id, false);
        },
    };
    dialog_context context{session,
                           {docpath, last_sign_dir, privkey, pubkey, def_hash, cryptpath, last_crypt_dir, def_cip},
                           {current_privkey, current_pubkey, current_domain, secrets_directory, storage_key,
                            stretch_domain},
                           &choose_files_to_sign};
    context.key_tray = &key_tray_directory;
    context.domains = &known_domains;
    context.storage_key_placeholder = [] { return storage_key_is_placeholder(); };
    const timer_periods& periods = program_timer_periods();
    context.idle_tick_milliseconds = periods.idle_tick_milliseconds;
    context.picker_close_milliseconds = periods.picker_close_milliseconds;
    context.stamp_tick_milliseconds = periods.stamp_tick_milliseconds;
    // Must stay the last step: the selector keeps a copy of the context as it stands here, so a
    // field set afterwards would not reach the domain dialog.
    attach_domain_selector(context);
    return context;
}

timer_periods& program_timer_periods() {
    static timer_periods periods;
    return periods;
}

void set_domain_selector(domain_selector_run run) { installed_domain_selector() = std::move(run); }

void attach_domain_selector(dialog_context& context) {
    // The copy is taken before choose_domain is assigned, so the context does not capture its own
    // selector. The installed selector is looked up at each call: one set after this context was
    // built still takes effect, and with none installed the choice counts as cancelled.
    context.choose_domain = [on = context](wxWindow* parent) {
        const domain_selector_run& run = installed_domain_selector();
        return run ? run(parent, on) : static_cast<int>(wxID_CANCEL);
    };
}

std::function<bool()> action_guard(const session_calls& session) {
    return [guard = session.guard, refused = session.login_refused] {
        // Asked first, so that once a login has been refused the guard is not run again. An empty
        // guard refuses the action.
        if (refused && refused()) return false;
        return guard && guard();
    };
}

// The lambdas hold `key` by reference, so it must outlive the returned value. The loader is picked
// here, once: reload_privkey if set, otherwise load_privkey.
kept_key kept_stored_key(const session_calls& session, ell_privkey& key) {
    kept_key kept;
    kept.disarms = session.disarms;
    kept.note = [&key] { return is_placeholder_key(key) ? wxString() : key.key_id; };
    kept.take_again = [load = session.reload_privkey ? session.reload_privkey : session.load_privkey,
                       &key](const wxString& noted) {
        // Nothing to do when no key was loaded at the time of the note, or when the key is still
        // in place; only a key that has since become a placeholder is loaded again by its noted
        // id.
        if (noted.empty() || !is_placeholder_key(key)) return true;
        if (load && load(key, noted)) return true;
        show_news(tr("could not load private key :-("));
        return false;
    };
    return kept;
}

// A context without a placeholder test counts as having its storage key in force.
bool storage_key_in_force(const dialog_context& context) {
    return !(context.storage_key_placeholder && context.storage_key_placeholder());
}

}  // namespace qv
