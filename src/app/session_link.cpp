// The session and key-store libraries are not part of this build yet: each
// function refuses and says so. Wiring them in replaces only this file.
#include "session_link.h"

#include "messages.h"

namespace shell {

namespace {
void not_available(const char* what) {
    show_news(wxString(qv::tr(what)) + qv::tr("\nis not available in this build yet."));
}
}  // namespace

bool session_available() { return false; }

void install_session(const std::function<int()>&) {}

bool run_login_or_first_run(wxWindow*, bool passphrase_file_exists) {
    not_available(passphrase_file_exists ? "The login" : "The first-run set-up");
    return false;
}

bool guard_session() {
    not_available("The session guard");
    return false;
}

bool login_refused() { return true; }

bool session_armed() { return false; }

// Without a session no passphrase key ever exists: the pool never reaches
// the disk under a placeholder.
bool save_pool_if_armed() { return false; }

void end_session() {}

int run_change_passphrase(wxWindow*) {
    not_available("The passphrase change");
    return 0;
}

bool make_blank_key_stores(const wxString&, const longnumber&) {
    not_available("Writing blank key stores");
    return false;
}

}  // namespace shell
