// The small dialog that asks for the passphrase of a GnuPG secret key. It
// submits by itself after 90 seconds with whatever has been typed.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "secure_buffer.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class pw_request : public wxDialog {
public:
    // `passphrase` receives the answer; it keeps its value when the dialog
    // is closed by its close box.
    // The timer ticks every `period_milliseconds`.
    static constexpr int default_period_milliseconds = 30000;
    pw_request(wxWindow* parent, const wxString& prompt, qv::secure_string& passphrase,
               wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, int period_milliseconds = default_period_milliseconds);
    ~pw_request() override;

    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON1;
    static const long ID_TIMER1;

    // Shows the dialog modally: false when it was closed by its close box.
    static bool ask(const wxString& prompt, qv::secure_string& passphrase);
    // Makes this dialog the passphrase source of the GnuPG commands.
    static void install();

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int submitted = 1;   // "Submit" or Enter
    static constexpr int timed_out = 0;   // submitted by itself on the third tick

private:
    void OnSubmit(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void submit(const wxString& filler, int result);

    wxStaticText* title_label = nullptr;
    wxTextCtrl* prompt_field = nullptr;
    wxTextCtrl* passphrase_field = nullptr;
    wxButton* submit_button = nullptr;   // "Submit"
    wxTimer Timer1;
    std::int32_t ticks = 0;
    qv::secure_string& target;

};
