// The private key viewer: shows a secret key text readable for a limited time
// and lets the user edit it. "Exit and update" hands the edited text (its
// lines joined) back to the caller; anything else changes nothing. Every
// change of the text gives the user a fresh half minute.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

class PWShow : public wxDialog {
public:
    PWShow(wxString* key_text, wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
           const wxSize& size = wxDefaultSize, int timeout_milliseconds = 30000);
    ~PWShow() override;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int unchanged = 0;   // "Exit and Cancel" or the timeout
    static constexpr int updated = 1;     // "Exit and update"

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON2;
    static const long ID_TEXTCTRL1;
    static const long ID_TIMER1;

private:
    void end(int result);
    void exit_and_cancel(wxCommandEvent& event);
    void exit_and_update(wxCommandEvent& event);
    void text_changed(wxCommandEvent& event);
    void time_out(wxTimerEvent& event);

    wxButton* cancel_button = nullptr;
    wxButton* update_button = nullptr;
    wxStaticText* message = nullptr;
    wxTextCtrl* key_field = nullptr;
    wxTimer timer;
    wxString* key_text = nullptr;
    int timeout_ms;
};
