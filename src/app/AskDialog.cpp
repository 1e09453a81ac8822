#include "AskDialog.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// Drawn once at start-up, in this order.
const long AskDialog::ID_TEXTCTRL1 = wxNewId();
const long AskDialog::ID_OK = wxNewId();
const long AskDialog::ID_CANCEL = wxNewId();

wxBEGIN_EVENT_TABLE(AskDialog, wxDialog)
wxEND_EVENT_TABLE()

AskDialog::AskDialog(wxWindow* parent, wxString question) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, _T("wxID_ANY"));

    wxFlexGridSizer* FlexGridSizer1 = new wxFlexGridSizer(0, 2, 0, 0);

    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, _("Text"), wxDefaultPosition,
                               wxSize(277, 113), wxTE_MULTILINE | wxTE_READONLY);
    TextCtrl1->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                              false, _T("Sans"), wxFONTENCODING_DEFAULT));
    FlexGridSizer1->Add(TextCtrl1, 1, wxALL | wxALIGN_CENTER, 5);

    Button_ok = new wxButton(this, ID_OK, _("Ok"), wxDefaultPosition, wxDefaultSize, 0);
    Button_ok->SetDefault();
    Button_ok->SetFont(wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                              false, _T("Sans"), wxFONTENCODING_DEFAULT));
    FlexGridSizer1->Add(Button_ok, 1, wxALL | wxALIGN_CENTER, 5);

    FlexGridSizer1->Add(-1, -1, 1, wxALL | wxALIGN_CENTER, 5);

    Button_no = new wxButton(this, ID_CANCEL, _("No"), wxDefaultPosition, wxDefaultSize, 0);
    Button_no->SetFont(wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                              false, _T("Sans"), wxFONTENCODING_DEFAULT));
    FlexGridSizer1->Add(Button_no, 1, wxALL | wxALIGN_CENTER, 5);

    SetSizer(FlexGridSizer1);
    FlexGridSizer1->Fit(this);
    FlexGridSizer1->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &AskDialog::OnOkClick, this, ID_OK);
    Bind(wxEVT_BUTTON, &AskDialog::OnCancelClick, this, ID_CANCEL);

    TextCtrl1->SetValue(question);
}

AskDialog::~AskDialog() {}

void AskDialog::OnOkClick(wxCommandEvent&) { EndModal(1); }

void AskDialog::OnCancelClick(wxCommandEvent&) { EndModal(0); }
