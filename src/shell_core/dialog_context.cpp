#include "dialog_context.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>

#include "app_settings.h"
#include "ecc_state.h"
#include "guard.h"
#include "messages.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "session_link.h"
#include "stored_keys.h"

namespace qv {

namespace {

std::vector<wxString> choose_files_to_sign(wxWindow* parent, const wxString& folder) {
    wxFileDialog chooser(parent, tr("Select files for signing"), folder, wxEmptyString, "*",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    (void)chooser.ShowModal();
    wxArrayString paths;
    chooser.GetPaths(paths);
    return std::vector<wxString>(paths.begin(), paths.end());
}

// The domains of the domain list to choose from, by index; the cancel code
// when the window is closed without a choice.
int choose_listed_domain(wxWindow* parent) {
    wxArrayString names;
    for (int32_t i = 0; i < known_domains.count; ++i) names.Add(known_domains.items[static_cast<size_t>(i)]->name);
    wxSingleChoiceDialog chooser(parent, tr("Choose the domain of the new key"), tr("Domains"), names);
    if (chooser.ShowModal() != wxID_OK) return wxID_CANCEL;
    return chooser.GetSelection();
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
    };
    dialog_context context{session,
                           {docpath, last_sign_dir, privkey, pubkey, def_hash, cryptpath, last_crypt_dir, def_cip},
                           {current_privkey, current_pubkey, current_domain, secrets_directory, storage_key,
                            stretch_domain},
                           &choose_files_to_sign};
    context.key_tray = &key_tray_directory;
    context.choose_domain = &choose_listed_domain;
    context.domains = &known_domains;
    context.storage_key_placeholder = [] { return storage_key_is_placeholder(); };
    return context;
}

bool storage_key_in_force(const dialog_context& context) {
    if (!context.session.guard || !context.session.guard()) return false;
    return !(context.storage_key_placeholder && context.storage_key_placeholder());
}

}  // namespace qv
