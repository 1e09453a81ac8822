/*
 * Shows the login window and lets a qv::login_check judge each try. The check object lives as long
 * as the window and holds the count of failed tries and the wish to close, which a repeating timer
 * looks at. do_login loads the check file, reads and covers the field, and then tries the
 * passphrase. install hands run to the session guard, so the guard can open a login without
 * knowing this class.
 */
#include "mylogin.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "guard.h"
#include "messages.h"
#include "passphrase_files.h"
#include "secret_field.h"
#include "guarded_dialog.h"

const long mylogin::ID_STATICTEXT1 = wxNewId();
const long mylogin::ID_TEXTCTRL1 = wxNewId();
const long mylogin::ID_BUTTON1 = wxNewId();
const long mylogin::ID_STATICTEXT2 = wxNewId();
const long mylogin::ID_TEXTCTRL2 = wxNewId();
const long mylogin::ID_TIMER1 = wxNewId();

mylogin::mylogin(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, qv::tr("lgn"), pos, size,
           wxCAPTION | wxSTAY_ON_TOP | wxSYSTEM_MENU | wxCLOSE_BOX | wxRAISED_BORDER, "id");
    wxFlexGridSizer* grid = new wxFlexGridSizer(1, 0, 0);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

    prompt_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Type your Passphrase:", wxSize(500, 26),
                                  13, wxALIGN_CENTRE);
    qv::add_cell(*grid, prompt_label, centred);

    passphrase_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(570, 22), 8,
                                      wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, passphrase_field, centred);

    login_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Login", wxDefaultSize, 13);
    login_button->SetBackgroundColour(wxColour(250, 150, 150));
    // As the default button it also takes Return when the focus is on a control that does not use
    // the key itself.
    login_button->SetDefault();
    qv::add_cell(*grid, login_button, centred);

    warning_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2",
                                   "Attention: NEVER leave Quorvane unattended in logged-in state!", wxSize(570, -1),
                                   11, wxALIGN_CENTRE);
    warning_label->SetForegroundColour(wxColour(197, 5, 5));
    warning_label->SetBackgroundColour(wxColour(250, 212, 212));
    qv::add_cell(*grid, warning_label, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    salt_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxDefaultSize, 8);
    salt_field->Disable();
    qv::add_cell(*grid, salt_field, 0);
    qv::fit_dialog(*this, grid);
    passphrase_field->SetFocus();

    Timer1.SetOwner(this, ID_TIMER1);
    // Repeats every 200 ms, so a pending close is noticed within about a fifth of a second. Ticks
    // arrive through the event loop, hence not before the handler is connected below.
    Timer1.Start(200, false);
    Connect(ID_TEXTCTRL1, wxEVT_TEXT_ENTER, wxCommandEventHandler(mylogin::do_login));
    qv::take_return_key(*passphrase_field);
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(mylogin::do_login));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(mylogin::on_login_timer));

    wxString salt_text;
    check.load_salt(salt_text);
    salt_field->ChangeValue(qv::tr("Salt: ") + salt_text);
}

// Covers a window that is destroyed without passing through EndModal.
mylogin::~mylogin() { Timer1.Stop(); }

// The timer stops first, so that no later tick tries to end a dialog that is already ending.
void mylogin::EndModal(int result) {
    Timer1.Stop();
    qv::empty_secret_field(*passphrase_field);
    wxDialog::EndModal(result);
}

void mylogin::do_login(wxCommandEvent&) {
    // Without a check file no passphrase could be judged, so the window ends before the field is
    // even read.
    if (!check.load_check_file()) {
        EndModal(not_logged_in);
        return;
    }
    qv::secret_text passphrase;
    qv::read_secret_field(*passphrase_field, passphrase);
    // The field is covered once its text is copied and before the try begins, so the typed text
    // does not stay in it meanwhile.
    qv::cover_secret_field(*passphrase_field, qv::tr(passphrase_filler));
    // With an outcome other than the two below the window stays open for the next try.
    const qv::login_outcome outcome = check.try_passphrase(passphrase.str());
    if (outcome == qv::login_outcome::logged_in) {
        EndModal(logged_in);
    } else if (outcome == qv::login_outcome::refused) {
        EndModal(not_logged_in);
    }
}

void mylogin::on_login_timer(wxTimerEvent&) {
    // EndModal may only be called on a dialog shown modally, hence the IsModal test; timer_may_end
    // is asked last, when a close is really due.
    if (check.close_pending && IsModal() && qv::timer_may_end(*this, Timer1)) EndModal(not_logged_in);
}

int mylogin::run() {
    // A new window for each call brings a new check object, so the failed tries of an earlier
    // window are not carried over.
    mylogin dialog(nullptr);
    return dialog.ShowModal();
}

void mylogin::install() { qv::set_login_prompt(&mylogin::run); }
