#include "thrower.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// Drawn once at start-up, in this order.
const long thrower::ID_TEXTCTRL1 = wxNewId();
const long thrower::ID_BUTTON1 = wxNewId();
const long thrower::ID_TIMER1 = wxNewId();

wxBEGIN_EVENT_TABLE(thrower, wxDialog)
wxEND_EVENT_TABLE()

thrower::thrower(wxWindow* parent, wxString text, int seconds, wxWindowID /*id*/,
                 const wxPoint& /*pos*/, const wxSize& /*size*/) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, _T("id"));
    SetClientSize(wxSize(348, 265));
    Move(wxDefaultPosition);

    wxFlexGridSizer* FlexGridSizer1 = new wxFlexGridSizer(0, 1, 0, 0);

    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, _("Text"), wxDefaultPosition,
                               wxSize(379, 207),
                               wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxVSCROLL);
    TextCtrl1->SetForegroundColour(wxColour(15, 48, 210));
    TextCtrl1->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                              false, _T("Sans"), wxFONTENCODING_DEFAULT));
    FlexGridSizer1->Add(TextCtrl1, 1, wxALL | wxALIGN_BOTTOM, 5);

    Button1 = new wxButton(this, ID_BUTTON1, _("Ok"), wxDefaultPosition, wxDefaultSize, 0);
    Button1->SetFocus();
    Button1->SetFont(wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                            false, _T("Sans"), wxFONTENCODING_DEFAULT));
    FlexGridSizer1->Add(Button1, 1, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM, 5);

    // Laid out but not fitted: the window keeps its client size.
    SetSizer(FlexGridSizer1);
    Layout();

    Timer1.SetOwner(this, ID_TIMER1);

    Bind(wxEVT_BUTTON, &thrower::OnButton1Click, this, ID_BUTTON1);
    Bind(wxEVT_TIMER, &thrower::OnTimer1Trigger, this, ID_TIMER1);

    TextCtrl1->SetValue(text);

    // A negative count would give a negative delay; it is taken like 0, so
    // the window waits for the user instead of vanishing unread.
    if (seconds > 0) Timer1.Start(std::min(seconds, 31) * 1000, wxTIMER_ONE_SHOT);
}

thrower::~thrower() { Timer1.Stop(); }

void thrower::OnButton1Click(wxCommandEvent&) { EndModal(1); }

void thrower::OnTimer1Trigger(wxTimerEvent&) { EndModal(0); }
