// The self-closing message window behind show_timed_message: a read-only text,
// an "Ok" button, and a timer that ends the modal run after the given seconds.
// A line too wide for the window is broken across lines within its width (a
// long file name is read whole), and the window grows downwards when the
// lines need it.
#pragma once
#include <wx/wx.h>
#include <wx/timer.h>

class wxButton;
class wxTextCtrl;

class thrower : public wxDialog {
public:
    // The position and size are accepted for the usual dialog signature and
    // not used: the window always opens at the default position with its
    // fixed client size, taller only when its lines need more height.
    thrower(wxWindow* parent, wxString text, int seconds, wxWindowID id = -1,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~thrower() override;

    // The timer that closes the window; not running when the window waits
    // for the user.
    const wxTimer& timer() const { return closing_timer; }

    // The modal results.
    static constexpr int acknowledged = 1;   // "Ok"
    static constexpr int timed_out = 0;      // closed by its timer

    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_TIMER1;

private:
    wxString fitted(const wxString& text);
    void OnOkClick(wxCommandEvent& event);
    void OnTimerClose(wxTimerEvent& event);

    wxTextCtrl* message_box;
    wxButton* ok_button;
    wxTimer closing_timer;
};
