// The login window: the passphrase typed, checked against the check file,
// and the session armed. Three tries per window.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "login.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class mylogin : public wxDialog {
public:
    mylogin(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);
    ~mylogin() override;

    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL2;
    static const long ID_TIMER1;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int logged_in = 1;
    static constexpr int not_logged_in = 0;   // refused, no check file, or closed by the guard

    // Clears the passphrase field on every way out.
    void EndModal(int result) override;

    // Shows a login window without a parent and gives its modal result.
    static int run();
    // Makes this window the login of the session guard.
    static void install();

    int32_t failed_attempts() const { return check.failed_attempts; }
    bool close_pending() const { return check.close_pending; }

private:
    void do_login(wxCommandEvent& event);
    void on_login_timer(wxTimerEvent& event);

    wxButton* login_button = nullptr;
    wxStaticText* prompt_label = nullptr;
    wxStaticText* warning_label = nullptr;
    wxTextCtrl* passphrase_field = nullptr;
    wxTextCtrl* salt_field = nullptr;
    wxTimer Timer1;
    qv::login_check check;
};
