// The window implementation of the messaging interface: message boxes, the
// timed message window, the question dialogs, progress windows and choosers.
#pragma once
#include "messages.h"

namespace qv {

class WxUserInterface : public UserInterface {
public:
    void news(const wxString& text) override;
    int timed_message(const wxString& text, int seconds) override;
    int ask_yes_no(const wxString& question) override;
    int ask_input(const wxString& question, wxString& answer, InputEcho echo) override;
    void message_box(const wxString& text, const wxString& caption) override;
    std::unique_ptr<Progress> begin_progress(const wxString& title, const wxString& message,
                                             int maximum, bool can_abort) override;
    wxString choose_path(FileChoice kind, const wxString& message,
                         const wxString& default_dir, const wxString& default_name,
                         const wxString& wildcard) override;
    // Queues the message to the GUI thread and returns at once; prints it when
    // no application is there to show it.
    void post_from_worker(const wxString& text, bool timed, int seconds) override;
};

// The GTK file chooser hides files without a dot behind the pattern "*.*":
// every such pattern becomes "*". Descriptions are left as they are.
wxString wildcard_for_chooser(const wxString& wildcard);

// Installs the window implementation for the rest of the run and switches the
// message helpers to windows. Called by the application at start-up, on the
// GUI thread.
void install_window_messages();

}  // namespace qv
