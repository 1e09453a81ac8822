// The calls of the shell into the session library and its windows, and into
// the key-store writer.
#include <wx/window.h>

#include "changPasphr.h"
#include "dialog_context.h"
#include "guard.h"
#include "hatching.h"
#include "key_stores.h"
#include "maintainer_signature.h"
#include "mylogin.h"
#include "random_pool_instance.h"
#include "session_link.h"
#include "session_state.h"
#include "store_recoding.h"

namespace shell {

void install_session(const std::function<int()>& ask_domain_mismatch) {
    mylogin::install();
    // The pool file is written only under the passphrase's key: the priming
    // at start-up happens before the login, under the placeholder.
    random_pool.set_save_guard([] { return armed == 1 && !qv::storage_key_is_placeholder(); });
    qv::set_recode_questions(ask_domain_mismatch,
                             [](const wxString& list) { return verify_maintainer_signature(list); });
}

bool run_login_or_first_run(wxWindow* parent, bool passphrase_file_exists) {
    if (passphrase_file_exists) {
        mylogin dialog(parent, -1);
        return dialog.ShowModal() == mylogin::logged_in;
    }
    hatching dialog(parent, -1);
    return dialog.ShowModal() == hatching::hatched;
}

// A refused re-login ends the session: the main window is closing, and no
// later guard of the same action (a picker's, the next button's) asks again
// or lets anything run.
bool guard_session() { return ::login_refused == 0 && check_armed(); }

bool login_refused() { return ::login_refused != 0; }

bool session_armed() { return armed != 0; }

bool save_pool_if_armed() { return qv::save_pool_if_armed(); }

void end_session() { (void)disarm(); }

int run_change_passphrase(wxWindow* parent) {
    changPasphr dialog(parent, qv::action_guard(qv::program_dialog_context().session), -1);
    return dialog.ShowModal();
}

bool make_blank_key_stores(const wxString& folder, const longnumber& key) { return blank_key_stores(folder, key); }

}  // namespace shell
