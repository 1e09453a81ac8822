#include "changPasphr.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "guard.h"
#include "messages.h"
#include "passphrase_change.h"
#include "secret_text.h"
#include "session_state.h"

const long changPasphr::ID_BUTTON1 = wxNewId();
const long changPasphr::ID_STATICTEXT1 = wxNewId();
const long changPasphr::ID_TEXTCTRL1 = wxNewId();
const long changPasphr::ID_STATICTEXT2 = wxNewId();
const long changPasphr::ID_TEXTCTRL2 = wxNewId();
const long changPasphr::ID_STATICTEXT3 = wxNewId();
const long changPasphr::ID_TEXTCTRL3 = wxNewId();
const long changPasphr::ID_BUTTON2 = wxNewId();
const long changPasphr::ID_BUTTON3 = wxNewId();
const long changPasphr::ID_STATICTEXT5 = wxNewId();
const long changPasphr::ID_TEXTCTRL5 = wxNewId();
const long changPasphr::ID_STATICTEXT4 = wxNewId();
const long changPasphr::ID_SPINCTRL1 = wxNewId();

namespace {
wxStaticText* label(wxWindow* parent, long id, const char* text, const char* name, int width = -1) {
    auto* l = new wxStaticText(parent, id, qv::tr(text), wxDefaultPosition, wxSize(width, -1), wxALIGN_RIGHT, name);
    l->SetFont(qv::sans_font(8));
    return l;
}
wxTextCtrl* field(wxWindow* parent, long id, long style, const char* name) {
    auto* t = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(470, 22), style,
                             wxDefaultValidator, name);
    t->SetFont(qv::sans_font(7));
    return t;
}
}  // namespace

changPasphr::changPasphr(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : confirm_empty(&qv::ask_empty_passphrase) {
    // The guard runs before the window exists; when it fails the window asks
    // to be closed, and its caller decides (as for every guarded command).
    const bool guard_passed = check_armed();
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, _T("id"));
    SetBackgroundColour(wxColour(221, 183, 183));
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;

    Button1 = new wxButton(this, ID_BUTTON1, qv::tr("Cancel/exit"), wxDefaultPosition, wxSize(125, 28), 0,
                           wxDefaultValidator, _T("ID_BUTTON1"));
    Button1->SetBackgroundColour(wxColour(249, 200, 200));
    Button1->SetFont(qv::sans_font(11));
    qv::add_cell(*grid, Button1, right);
    qv::add_empty_cell(*grid, 0);

    StaticText1 = label(this, ID_STATICTEXT1, "Type old Passphrase:", "ID_STATICTEXT1", 125);
    qv::add_cell(*grid, StaticText1, right);
    TextCtrl1 = field(this, ID_TEXTCTRL1, wxTE_PASSWORD, "ID_TEXTCTRL1");
    qv::add_cell(*grid, TextCtrl1, 0);

    StaticText2 = label(this, ID_STATICTEXT2, "New Passphrase:", "ID_STATICTEXT2");
    qv::add_cell(*grid, StaticText2, right);
    TextCtrl2 = field(this, ID_TEXTCTRL2, wxTE_PASSWORD, "ID_TEXTCTRL2");
    qv::add_cell(*grid, TextCtrl2, 0);

    StaticText3 = label(this, ID_STATICTEXT3, "Type Again:", "ID_STATICTEXT3");
    qv::add_cell(*grid, StaticText3, right);
    TextCtrl3 = field(this, ID_TEXTCTRL3, wxTE_PASSWORD | wxTE_PROCESS_ENTER, "ID_TEXTCTRL3");
    qv::add_cell(*grid, TextCtrl3, 0);

    Button2 = new wxButton(this, ID_BUTTON2, qv::tr("Do Change"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, _T("ID_BUTTON2"));
    Button2->SetBackgroundColour(wxColour(121, 245, 165));
    Button2->SetFont(qv::sans_font(9));
    qv::add_cell(*grid, Button2, right);
    Button3 = new wxButton(this, ID_BUTTON3, qv::tr("Change Salt"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, _T("ID_BUTTON3"));
    Button3->SetFont(qv::sans_font(9));
    qv::add_cell(*grid, Button3, 0);

    StaticText5 = label(this, ID_STATICTEXT5, "Salt:", "ID_STATICTEXT5");
    qv::add_cell(*grid, StaticText5, right);
    TextCtrl5 = field(this, ID_TEXTCTRL5, 0, "ID_TEXTCTRL5");
    qv::add_cell(*grid, TextCtrl5, 0);

    StaticText4 = label(this, ID_STATICTEXT4, "Stretch factor:", "ID_STATICTEXT4");
    qv::add_cell(*grid, StaticText4, right);
    // The range the login accepts. GTK's spin button needs more than 100
    // pixels for its two buttons.
    SpinCtrl1 = new wxSpinCtrl(this, ID_SPINCTRL1, _T("1"), wxDefaultPosition, wxSize(130, 30), 0,
                               min_stretchfactor, max_stretchfactor, 1, _T("ID_SPINCTRL1"));
    SpinCtrl1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, SpinCtrl1, 0);

    TextCtrl1->SetFocus();
    TextCtrl5->Disable();
    qv::fit_dialog(*this, grid);

    Bind(wxEVT_BUTTON, &changPasphr::cancel, this, ID_BUTTON1);
    Bind(wxEVT_TEXT_ENTER, &changPasphr::do_change_passphrase, this, ID_TEXTCTRL3);
    Bind(wxEVT_BUTTON, &changPasphr::do_change_passphrase, this, ID_BUTTON2);
    Bind(wxEVT_BUTTON, &changPasphr::new_salt, this, ID_BUTTON3);

    wxString salt_text;
    passphrase_salt.to_hex(salt_text);
    TextCtrl5->ChangeValue(salt_text);
    SpinCtrl1->SetValue(stretchfactor);
    if (!guard_passed) Close(false);
}

changPasphr::~changPasphr() = default;

void changPasphr::EndModal(int result) {
    TextCtrl1->ChangeValue(wxEmptyString);
    TextCtrl2->ChangeValue(wxEmptyString);
    TextCtrl3->ChangeValue(wxEmptyString);
    wxDialog::EndModal(result);
}

void changPasphr::cancel(wxCommandEvent&) { EndModal(not_changed); }

void changPasphr::new_salt(wxCommandEvent&) { TextCtrl5->ChangeValue(qv::draw_new_salt_text()); }

void changPasphr::do_change_passphrase(wxCommandEvent&) {
    wxString new_passphrase = TextCtrl2->GetValue();
    wxString again = TextCtrl3->GetValue();
    wxString old_passphrase = TextCtrl1->GetValue();
    longnumber salt;
    salt.from_hex(TextCtrl5->GetValue());
    const qv::change_outcome outcome = qv::change_passphrase(old_passphrase, new_passphrase, again, salt,
                                                             SpinCtrl1->GetValue(), confirm_empty);
    qv::wipe_text(new_passphrase);
    qv::wipe_text(again);
    qv::wipe_text(old_passphrase);
    if (outcome == qv::change_outcome::changed) {
        EndModal(changed);
    } else if (outcome == qv::change_outcome::refused) {
        EndModal(not_changed);
    }
}
