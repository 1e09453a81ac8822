// The one-line question: the question, an answer box that may start with a
// default answer, "OK" and "Cancel". It gives up after three timer firings
// (90 seconds from construction), whatever the user does in between.
#pragma once
#include <wx/wx.h>
#include <wx/timer.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

class AskInput : public wxDialog {
public:
    // `answer` is the caller's string: read for the default answer, written
    // with the result. It must outlive the dialog.
    AskInput(wxWindow* parent, wxString question, wxString* answer, wxWindowID id = -1);
    ~AskInput() override;

    // The timer's period in milliseconds, 30 000 unless a test shortened it.
    // Applies to dialogs built afterwards.
    static int timer_period_milliseconds();
    static void set_timer_period_for_tests(int milliseconds);
    static void reset_timer_period();

    const wxTimer& timer() const { return Timer1; }

    static const long ID_BUTTON1;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON2;
    static const long ID_TIMER1;

private:
    void OnCancelClick(wxCommandEvent& event);
    void OnAccept(wxCommandEvent& event);
    void input_timeout(wxTimerEvent& event);

    wxTimer Timer1;
    wxButton* Button1;
    wxTextCtrl* TextCtrl1;
    wxStaticText* StaticText2;
    wxTextCtrl* TextCtrl2;
    wxButton* Button2;
    int firings = 0;
    int period = 30000;
    wxString* answer_string = nullptr;

    wxDECLARE_EVENT_TABLE();
};
