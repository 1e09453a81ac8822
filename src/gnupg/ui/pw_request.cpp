#include "pw_request.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gpg_runner.h"
#include "dialog_style.h"
#include "messages.h"

const long pw_request::ID_STATICTEXT1 = wxNewId();
const long pw_request::ID_TEXTCTRL1 = wxNewId();
const long pw_request::ID_TEXTCTRL2 = wxNewId();
const long pw_request::ID_BUTTON1 = wxNewId();
const long pw_request::ID_TIMER1 = wxNewId();


pw_request::pw_request(wxWindow* parent, const wxString& prompt, qv::secure_string& passphrase,
                       wxWindowID id, const wxPoint& pos, const wxSize& size, int period_milliseconds)
    : target(passphrase) {
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "id");
    const wxFont big = qv::sans_font(11);
    const wxFont small = qv::sans_font(8);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);

    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, qv::tr("Passphrase request(autosubmit after 90s)"));
    StaticText1->SetFont(big);
    column->Add(StaticText1, 0, wxALL | wxEXPAND, 5);

    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, prompt, wxDefaultPosition, wxSize(420, -1));
    TextCtrl1->SetFont(small);
    column->Add(TextCtrl1, 0, wxALL | wxEXPAND, 5);

    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    TextCtrl2->SetFont(small);
    TextCtrl2->SetBackgroundColour(wxColour(253, 208, 208));
    column->Add(TextCtrl2, 0, wxALL | wxEXPAND, 5);

    Button1 = new wxButton(this, ID_BUTTON1, qv::tr("Submit"));
    Button1->SetFont(small);
    Button1->SetBackgroundColour(wxColour(195, 253, 200));
    column->Add(Button1, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetSizer(column);
    column->Fit(this);
    column->SetSizeHints(this);

    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(period_milliseconds, false);
    Bind(wxEVT_BUTTON, &pw_request::OnSubmit, this, ID_BUTTON1);
    Bind(wxEVT_TEXT_ENTER, &pw_request::OnSubmit, this, ID_TEXTCTRL2);
    Bind(wxEVT_TIMER, &pw_request::OnTimer, this, ID_TIMER1);
    TextCtrl2->SetFocus();
}

pw_request::~pw_request() { Timer1.Stop(); }

void pw_request::submit(const wxString& filler, int result) {
    Timer1.Stop();
    const wxString value = TextCtrl2->GetValue();
    const wxScopedCharBuffer typed = value.utf8_str();
    target.assign(typed.data(), typed.length());
    // The typed text does not stay in the field.
    TextCtrl2->ChangeValue(filler);
    EndModal(result);
}

void pw_request::OnSubmit(wxCommandEvent&) { submit(qv::tr("deadbeef is bad food for bob"), submitted); }

void pw_request::OnTimer(wxTimerEvent&) {
    if (ticks <= 1) {
        ++ticks;
        return;
    }
    submit(qv::tr("deadbeef is bad food for alice"), timed_out);
}

bool pw_request::ask(const wxString& prompt, qv::secure_string& passphrase) {
    pw_request dialog(nullptr, prompt, passphrase);
    return dialog.ShowModal() != wxID_CANCEL;
}

void pw_request::install() { install_passphrase_source(&pw_request::ask); }
