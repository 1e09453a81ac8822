#include "AskInput.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "messages.h"
#include "secret_field.h"
#include "guarded_dialog.h"

// Drawn once at start-up, in this order.
const long AskInput::ID_BUTTON1 = wxNewId();
const long AskInput::ID_TEXTCTRL1 = wxNewId();
const long AskInput::ID_STATICTEXT2 = wxNewId();
const long AskInput::ID_TEXTCTRL2 = wxNewId();
const long AskInput::ID_BUTTON2 = wxNewId();
const long AskInput::ID_TIMER1 = wxNewId();

AskInput::AskInput(wxWindow* parent, wxString question, wxString* answer, wxWindowID id, qv::InputEcho echo,
                   int period_milliseconds)
    : period(period_milliseconds) {
    Create(parent, id, qv::tr("Answer in 90 seconds"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, _T("id"));
    SetClientSize(wxDefaultSize);
    Move(wxDefaultPosition);
    masked = echo != qv::InputEcho::shown;

    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);

    cancel_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Cancel", wxDefaultSize, 11);
    cancel_button->SetBackgroundColour(wxColour(246, 208, 208));
    qv::add_cell(*grid, cancel_button, wxALIGN_BOTTOM);

    qv::add_empty_cell(*grid, wxALIGN_BOTTOM);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM);

    question_box = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("-"), wxSize(494, 22), 8);
    question_box->Disable();
    qv::add_cell(*grid, question_box, wxALIGN_BOTTOM);

    input_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Input:", wxDefaultSize, 11);
    qv::add_cell(*grid, input_label, wxALIGN_RIGHT | wxALIGN_BOTTOM);

    answer_box = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(493, 22), 8,
                                wxTE_PROCESS_ENTER | (masked ? wxTE_PASSWORD : 0));
    answer_box->SetFocus();
    qv::add_cell(*grid, answer_box, wxALIGN_BOTTOM);

    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(19, 20));

    ok_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "OK", wxDefaultSize, 11);
    ok_button->SetBackgroundColour(wxColour(186, 242, 204));
    qv::add_cell(*grid, ok_button, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    countdown.SetOwner(this, ID_TIMER1);
    countdown.Start(period, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(AskInput::OnCancelClick));
    Connect(ID_TEXTCTRL2, wxEVT_TEXT_ENTER, wxCommandEventHandler(AskInput::OnAccept));
    qv::take_return_key(*answer_box);
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(AskInput::OnAccept));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(AskInput::input_timeout));

    firings = 0;
    question_box->SetValue(question);
    answer_string = answer;
    if (answer_string && masked) {
        const qv::secure_string shown = qv::utf8_secret(*answer_string);
        qv::put_secret_field(*answer_box, shown.data(), shown.size());
    } else if (answer_string) {
        answer_box->SetValue(*answer_string);
    }
}

AskInput::~AskInput() {
    countdown.Stop();
    // The toolkit's entry buffer overwrites the text it deletes: a passphrase
    // does not wait in the box until the window is freed.
    if (masked) qv::empty_secret_field(*answer_box);
}

// Cancel and time-out leave the caller's string empty; a masked default is
// overwritten, not only forgotten.
void AskInput::drop_answer() {
    if (!answer_string) return;
    if (masked)
        qv::wipe_text(*answer_string);
    else
        answer_string->clear();
}

void AskInput::OnCancelClick(wxCommandEvent&) {
    drop_answer();
    EndModal(cancelled);
}

void AskInput::OnAccept(wxCommandEvent&) {
    if (answer_string) {
        // Shown answers are read the same way: the random characters typed
        // at the first run are one. The caller's earlier text goes into
        // `typed`, wiped as it goes.
        qv::secret_text typed;
        qv::read_secret_field(*answer_box, typed);
        answer_string->swap(typed.str());
    }
    EndModal(accepted);
}

// The countdown runs from construction: typing does not restart it. The first
// two firings only rearm the timer; the third gives up.
void AskInput::input_timeout(wxTimerEvent&) {
    if (firings <= 1) {
        countdown.Start(period, wxTIMER_ONE_SHOT);
        ++firings;
        return;
    }
    if (!qv::timer_may_end(*this, countdown)) return;
    drop_answer();
    EndModal(cancelled);
    show_timed_message(qv::tr("timeout\ncancelling dialog!"), 2);
}
