// The one-line question: the question, an answer box that may start with a
// default answer, "OK" and "Cancel". It gives up after three timer firings
// (90 seconds from construction), whatever the user does in between.
#pragma once
#include <wx/wx.h>
#include <wx/timer.h>

#include "messages.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class AskInput : public wxDialog {
public:
    // `answer` is the caller's string: read for the default answer, written
    // with the result. It must outlive the dialog. A masked answer box hides
    // what is typed (passphrases and passwords) and is emptied when the
    // dialog goes.
    // The timer fires every `period_milliseconds`.
    static constexpr int default_period_milliseconds = 30000;
    AskInput(wxWindow* parent, wxString question, wxString* answer, wxWindowID id = -1,
             qv::InputEcho echo = qv::InputEcho::shown, int period_milliseconds = default_period_milliseconds);
    ~AskInput() override;

    // The modal results.
    static constexpr int accepted = 1;    // "OK" or Enter: the answer holds the text
    static constexpr int cancelled = 0;   // "Cancel" or the time-out: the answer is emptied

    const wxTimer& timer() const { return countdown; }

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
    void drop_answer();

    wxTimer countdown;
    wxButton* cancel_button;
    wxTextCtrl* question_box;
    wxStaticText* input_label;
    wxTextCtrl* answer_box;
    wxButton* ok_button;
    int firings = 0;
    int period = 30000;
    bool masked = false;
    wxString* answer_string = nullptr;
};
