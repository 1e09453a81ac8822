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
#include "secret_text.h"

const long mylogin::ID_STATICTEXT1 = wxNewId();
const long mylogin::ID_TEXTCTRL1 = wxNewId();
const long mylogin::ID_BUTTON1 = wxNewId();
const long mylogin::ID_STATICTEXT2 = wxNewId();
const long mylogin::ID_TEXTCTRL2 = wxNewId();
const long mylogin::ID_TIMER1 = wxNewId();

mylogin::mylogin(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, qv::tr("lgn"), pos, size,
           wxCAPTION | wxSTAY_ON_TOP | wxSYSTEM_MENU | wxCLOSE_BOX | wxRAISED_BORDER, _T("id"));
    wxFlexGridSizer* grid = new wxFlexGridSizer(1, 0, 0);

    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, qv::tr("Type your Passphrase:"), wxDefaultPosition,
                                   wxSize(500, 26), wxALIGN_CENTRE, _T("ID_STATICTEXT1"));
    StaticText1->SetFont(qv::sans_font(13));
    qv::add_cell(*grid, StaticText1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);

    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, wxSize(570, 22),
                               wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator, _T("ID_TEXTCTRL1"));
    TextCtrl1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, TextCtrl1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);

    Button1 = new wxButton(this, ID_BUTTON1, qv::tr("Login"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, _T("ID_BUTTON1"));
    Button1->SetFont(qv::sans_font(13));
    Button1->SetBackgroundColour(wxColour(250, 150, 150));
    Button1->SetDefault();
    qv::add_cell(*grid, Button1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);

    StaticText2 = new wxStaticText(this, ID_STATICTEXT2,
                                   qv::tr("Attention: NEVER leave Quorvane unattended in logged-in state!"),
                                   wxDefaultPosition, wxSize(570, -1), wxALIGN_CENTRE, _T("ID_STATICTEXT2"));
    StaticText2->SetFont(qv::sans_font(11));
    StaticText2->SetForegroundColour(wxColour(197, 5, 5));
    StaticText2->SetBackgroundColour(wxColour(250, 212, 212));
    qv::add_cell(*grid, StaticText2, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, _T("ID_TEXTCTRL2"));
    TextCtrl2->SetFont(qv::sans_font(8));
    TextCtrl2->Disable();
    qv::add_cell(*grid, TextCtrl2, 0);
    qv::fit_dialog(*this, grid);
    TextCtrl1->SetFocus();

    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(200, false);
    Bind(wxEVT_TEXT_ENTER, &mylogin::do_login, this, ID_TEXTCTRL1);
    Bind(wxEVT_BUTTON, &mylogin::do_login, this, ID_BUTTON1);
    Bind(wxEVT_TIMER, &mylogin::on_login_timer, this, ID_TIMER1);

    wxString salt_text;
    check.load_salt(salt_text);
    TextCtrl2->ChangeValue(qv::tr("Salt: ") + salt_text);
}

mylogin::~mylogin() { Timer1.Stop(); }

void mylogin::EndModal(int result) {
    Timer1.Stop();
    TextCtrl1->ChangeValue(wxEmptyString);
    wxDialog::EndModal(result);
}

void mylogin::do_login(wxCommandEvent&) {
    if (!check.load_check_file()) {
        EndModal(not_logged_in);
        return;
    }
    wxString passphrase = TextCtrl1->GetValue();
    TextCtrl1->ChangeValue(qv::tr(passphrase_filler));
    const qv::login_outcome outcome = check.try_passphrase(passphrase);
    qv::wipe_text(passphrase);
    if (outcome == qv::login_outcome::logged_in) {
        EndModal(logged_in);
    } else if (outcome == qv::login_outcome::refused) {
        EndModal(not_logged_in);
    }
}

void mylogin::on_login_timer(wxTimerEvent&) {
    if (check.close_pending && IsModal()) EndModal(not_logged_in);
}

int mylogin::run() {
    mylogin dialog(nullptr);
    return dialog.ShowModal();
}

void mylogin::install() { qv::set_login_prompt(&mylogin::run); }
