/*
 * Asks for a passphrase and writes it into the caller's string. The "Submit" button, the Enter key
 * and the third timer tick all end in submit, which stores the text and closes the dialog; the
 * close box bypasses it. The static method ask wraps one complete run, and install registers it
 * with the GnuPG runner.
 */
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
#include "secret_field.h"
#include "guarded_dialog.h"

const long pw_request::ID_STATICTEXT1 = wxNewId();
const long pw_request::ID_TEXTCTRL1 = wxNewId();
const long pw_request::ID_TEXTCTRL2 = wxNewId();
const long pw_request::ID_BUTTON1 = wxNewId();
const long pw_request::ID_TIMER1 = wxNewId();


// Only a reference to `passphrase` is kept, so the caller's string must outlive the dialog.
pw_request::pw_request(wxWindow* parent, const wxString& prompt, qv::secure_string& passphrase,
                       wxWindowID id, const wxPoint& pos, const wxSize& size, int period_milliseconds)
    : target(passphrase) {
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "id");
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);

    title_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Passphrase request(autosubmit after 90s)",
                                 wxDefaultSize, 11);
    column->Add(title_label, 0, wxALL | wxEXPAND, 5);

    prompt_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", prompt, wxSize(420, -1), 8);
    column->Add(prompt_field, 0, wxALL | wxEXPAND, 5);

    passphrase_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxDefaultSize, 8,
                                      wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    passphrase_field->SetBackgroundColour(wxColour(253, 208, 208));
    column->Add(passphrase_field, 0, wxALL | wxEXPAND, 5);

    submit_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Submit", wxDefaultSize, 8);
    submit_button->SetBackgroundColour(wxColour(195, 253, 200));
    column->Add(submit_button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    qv::fit_dialog(*this, column);

    Timer1.SetOwner(this, ID_TIMER1);
    // Repeats from construction on: three ticks of 30000 ms make the 90 seconds.
    Timer1.Start(period_milliseconds, false);
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(pw_request::OnSubmit));
    Connect(ID_TEXTCTRL2, wxEVT_TEXT_ENTER, wxCommandEventHandler(pw_request::OnSubmit));
    qv::take_return_key(*passphrase_field);
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(pw_request::OnTimer));
    passphrase_field->SetFocus();
}

pw_request::~pw_request() { Timer1.Stop(); }

// The field must be read before it is covered, or the typed text would be lost. Stopping the timer
// first keeps a late tick from submitting a second time.
void pw_request::submit(const wxString& filler, int result) {
    Timer1.Stop();
    target = qv::read_secret_field(*passphrase_field);
    // The typed text does not stay in the field.
    qv::cover_secret_field(*passphrase_field, filler);
    EndModal(result);
}

void pw_request::OnSubmit(wxCommandEvent&) { submit(qv::tr("deadbeef is bad food for bob"), submitted); }

// By default, the ticks at 30 and 60 seconds only raise the count to 2, and the one at 90 submits.
// If timer_may_end refuses, the count stays at 2, so any later tick tries again.
void pw_request::OnTimer(wxTimerEvent&) {
    if (ticks <= 1) {
        ++ticks;
        return;
    }
    if (!qv::timer_may_end(*this, Timer1)) return;
    submit(qv::tr("deadbeef is bad food for alice"), timed_out);
}

// A timeout also returns true, even if nothing was typed, so the passphrase may be empty.
bool pw_request::ask(const wxString& prompt, qv::secure_string& passphrase) {
    pw_request dialog(nullptr, prompt, passphrase);
    return dialog.ShowModal() != wxID_CANCEL;
}

void pw_request::install() { install_passphrase_source(&pw_request::ask); }
