#include "hatching.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "messages.h"
#include "passphrase_files.h"
#include "secret_text.h"

const long hatching::ID_STATICTEXT3 = wxNewId();
const long hatching::ID_STATICTEXT4 = wxNewId();
const long hatching::ID_STATICTEXT1 = wxNewId();
const long hatching::ID_TEXTCTRL1 = wxNewId();
const long hatching::ID_STATICTEXT2 = wxNewId();
const long hatching::ID_TEXTCTRL2 = wxNewId();
const long hatching::ID_STATICTEXT5 = wxNewId();
const long hatching::ID_SALT_INI = wxNewId();
const long hatching::ID_BUTTON1 = wxNewId();

hatching::hatching(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, _T("id"));
    SetBackgroundColour(wxColour(222, 177, 177));
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
    const int right_centred = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;

    StaticText3 = new wxStaticText(this, ID_STATICTEXT3, qv::tr("Select a passphrase"), wxDefaultPosition,
                                   wxSize(220, 28), wxALIGN_CENTRE, _T("ID_STATICTEXT3"));
    wxFont title = qv::sans_font(13);
    title.SetWeight(wxFONTWEIGHT_BOLD);
    StaticText3->SetFont(title);
    qv::add_cell(*grid, StaticText3, right_centred);
    StaticText4 = new wxStaticText(this, ID_STATICTEXT4, qv::tr("Make it long, less than 14 chars is reckless!"),
                                   wxDefaultPosition, wxSize(359, 17), wxALIGN_CENTRE, _T("ID_STATICTEXT4"));
    StaticText4->SetForegroundColour(wxColour(141, 15, 15));
    StaticText4->SetFont(qv::sans_font(11));
    qv::add_cell(*grid, StaticText4, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    StaticText1 = new wxStaticText(this, ID_STATICTEXT1,
                                   qv::tr("Carefully select a fairly \nstrong login-Passphrase:"), wxDefaultPosition,
                                   wxSize(171, 34), wxALIGN_RIGHT, _T("ID_STATICTEXT1"));
    StaticText1->SetFont(qv::sans_font(10));
    qv::add_cell(*grid, StaticText1, right_centred);
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, wxSize(467, 22),
                               wxTE_PASSWORD, wxDefaultValidator, _T("ID_TEXTCTRL1"));
    TextCtrl1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, TextCtrl1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);

    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, qv::tr("Type again:"), wxDefaultPosition,
                                   wxSize(220, -1), wxALIGN_RIGHT, _T("ID_STATICTEXT2"));
    StaticText2->SetFont(qv::sans_font(9));
    qv::add_cell(*grid, StaticText2, right_centred);
    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, wxSize(467, 23),
                               wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator, _T("ID_TEXTCTRL2"));
    TextCtrl2->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, TextCtrl2, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);

    StaticText5 = new wxStaticText(this, ID_STATICTEXT5, qv::tr("Salt in hex notation:"), wxDefaultPosition,
                                   wxSize(220, -1), wxALIGN_RIGHT, _T("ID_STATICTEXT5"));
    StaticText5->SetFont(qv::sans_font(10));
    qv::add_cell(*grid, StaticText5, wxALIGN_RIGHT);
    Salt_ini = new wxTextCtrl(this, ID_SALT_INI, wxEmptyString, wxDefaultPosition, wxSize(466, 22), 0,
                              wxDefaultValidator, _T("ID_SALT_INI"));
    Salt_ini->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, Salt_ini, 0);

    Button1 = new wxButton(this, ID_BUTTON1, qv::tr("Hatch and imprint"), wxDefaultPosition, wxSize(220, 28), 0,
                           wxDefaultValidator, _T("ID_BUTTON1"));
    Button1->SetFont(qv::sans_font(10));
    Button1->SetBackgroundColour(wxColour(174, 245, 182));
    qv::add_cell(*grid, Button1, right_centred);
    qv::add_empty_cell(*grid, 0);
    qv::fit_dialog(*this, grid);

    Bind(wxEVT_TEXT_ENTER, &hatching::hatch_and_imprint, this, ID_TEXTCTRL2);
    Bind(wxEVT_BUTTON, &hatching::hatch_and_imprint, this, ID_BUTTON1);

    wxString salt_text;
    qv::begin_hatching(salt_text);
    Salt_ini->ChangeValue(salt_text);
}

hatching::~hatching() = default;

void hatching::EndModal(int result) {
    TextCtrl1->ChangeValue(wxEmptyString);
    TextCtrl2->ChangeValue(wxEmptyString);
    wxDialog::EndModal(result);
}

void hatching::hatch_and_imprint(wxCommandEvent&) {
    wxString passphrase = TextCtrl1->GetValue();
    wxString again = TextCtrl2->GetValue();
    // A mismatch leaves what was typed, so the user can look again; every
    // other way on takes the passphrase out of the fields.
    if (passphrase == again) {
        TextCtrl1->ChangeValue(qv::tr(passphrase_filler));
        TextCtrl2->ChangeValue(qv::tr(passphrase_filler));
    }
    const qv::hatch_outcome outcome = qv::hatch_and_imprint(passphrase, again, answers);
    qv::wipe_text(passphrase);
    qv::wipe_text(again);
    if (outcome == qv::hatch_outcome::hatched) {
        EndModal(hatched);
    } else if (outcome == qv::hatch_outcome::refused) {
        EndModal(refused);
    }
}
