#include "AskInput.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "messages.h"

// Drawn once at start-up, in this order.
const long AskInput::ID_BUTTON1 = wxNewId();
const long AskInput::ID_TEXTCTRL1 = wxNewId();
const long AskInput::ID_STATICTEXT2 = wxNewId();
const long AskInput::ID_TEXTCTRL2 = wxNewId();
const long AskInput::ID_BUTTON2 = wxNewId();
const long AskInput::ID_TIMER1 = wxNewId();

namespace {
constexpr int default_period_ms = 30000;
int period_ms = default_period_ms;
}  // namespace

int AskInput::timer_period_milliseconds() { return period_ms; }
void AskInput::set_timer_period_for_tests(int milliseconds) { period_ms = milliseconds; }
void AskInput::reset_timer_period() { period_ms = default_period_ms; }

wxBEGIN_EVENT_TABLE(AskInput, wxDialog)
wxEND_EVENT_TABLE()

AskInput::AskInput(wxWindow* parent, wxString question, wxString* answer, wxWindowID id) {
    Create(parent, id, _("Answer in 90 seconds"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, _T("id"));
    SetClientSize(wxDefaultSize);
    Move(wxDefaultPosition);

    const wxFont big(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                     _T("Sans"), wxFONTENCODING_DEFAULT);
    const wxFont small(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                       _T("Sans"), wxFONTENCODING_DEFAULT);

    wxFlexGridSizer* FlexGridSizer1 = new wxFlexGridSizer(0, 2, 0, 0);

    Button1 = new wxButton(this, ID_BUTTON1, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0);
    Button1->SetBackgroundColour(wxColour(246, 208, 208));
    Button1->SetFont(big);
    FlexGridSizer1->Add(Button1, 1, wxALL | wxALIGN_BOTTOM, 5);

    FlexGridSizer1->Add(-1, -1, 1, wxALL | wxALIGN_BOTTOM, 5);
    FlexGridSizer1->Add(-1, -1, 1, wxALL | wxALIGN_BOTTOM, 5);

    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, _("-"), wxDefaultPosition, wxSize(494, 22), 0);
    TextCtrl1->Disable();
    TextCtrl1->SetFont(small);
    FlexGridSizer1->Add(TextCtrl1, 1, wxALL | wxALIGN_BOTTOM, 5);

    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, _("Input:"), wxDefaultPosition,
                                   wxDefaultSize, 0);
    StaticText2->SetFont(big);
    FlexGridSizer1->Add(StaticText2, 1, wxALL | wxALIGN_RIGHT | wxALIGN_BOTTOM, 5);

    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition,
                               wxSize(493, 22), wxTE_PROCESS_ENTER);
    TextCtrl2->SetFocus();
    TextCtrl2->SetFont(small);
    FlexGridSizer1->Add(TextCtrl2, 1, wxALL | wxALIGN_BOTTOM, 5);

    FlexGridSizer1->Add(19, 20, 1, wxALL | wxALIGN_BOTTOM, 5);

    Button2 = new wxButton(this, ID_BUTTON2, _("OK"), wxDefaultPosition, wxDefaultSize, 0);
    Button2->SetBackgroundColour(wxColour(186, 242, 204));
    Button2->SetFont(big);
    FlexGridSizer1->Add(Button2, 1, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM, 5);

    SetSizer(FlexGridSizer1);
    Timer1.SetOwner(this, ID_TIMER1);
    period = period_ms;
    Timer1.Start(period, wxTIMER_CONTINUOUS);
    FlexGridSizer1->Fit(this);
    FlexGridSizer1->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &AskInput::OnCancelClick, this, ID_BUTTON1);
    Bind(wxEVT_TEXT_ENTER, &AskInput::OnAccept, this, ID_TEXTCTRL2);
    Bind(wxEVT_BUTTON, &AskInput::OnAccept, this, ID_BUTTON2);
    Bind(wxEVT_TIMER, &AskInput::input_timeout, this, ID_TIMER1);

    firings = 0;
    TextCtrl1->SetValue(question);
    answer_string = answer;
    if (answer_string) TextCtrl2->SetValue(*answer_string);
}

AskInput::~AskInput() { Timer1.Stop(); }

void AskInput::OnCancelClick(wxCommandEvent&) {
    if (answer_string) answer_string->clear();
    EndModal(0);
}

void AskInput::OnAccept(wxCommandEvent&) {
    if (answer_string) *answer_string = TextCtrl2->GetValue();
    EndModal(1);
}

// The countdown runs from construction: typing does not restart it. The first
// two firings only rearm the timer; the third gives up.
void AskInput::input_timeout(wxTimerEvent&) {
    if (firings <= 1) {
        Timer1.Start(period, wxTIMER_ONE_SHOT);
        ++firings;
        return;
    }
    if (answer_string) answer_string->clear();
    EndModal(0);
    show_timed_message(_("timeout\ncancelling dialog!"), 2);
}
