/*
 * Builds the question window in its constructor and turns a click on either button into a modal
 * result. The handlers call EndModal, so the dialog must be run through ShowModal. The controls
 * are children of the dialog, which destroys them.
 */
#include "AskDialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "messages.h"

// Drawn once at start-up, in this order.
const long AskDialog::ID_TEXTCTRL1 = wxNewId();
const long AskDialog::ID_OK = wxNewId();
const long AskDialog::ID_CANCEL = wxNewId();

AskDialog::AskDialog(wxWindow* parent, wxString question) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, _T("wxID_ANY"));

    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);

    question_box = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("Text"), wxSize(277, 113), 8,
                                  wxTE_MULTILINE | wxTE_READONLY);
    qv::add_cell(*grid, question_box, wxALIGN_CENTER);

    ok_button = qv::make_button(this, ID_OK, "ID_OK", "Ok", wxDefaultSize, 11);
    ok_button->SetDefault();
    qv::add_cell(*grid, ok_button, wxALIGN_CENTER);

    // Cells fill row by row in two columns: question and Ok, then this blank and No, which puts No
    // under Ok.
    qv::add_empty_cell(*grid, wxALIGN_CENTER);

    no_button = qv::make_button(this, ID_CANCEL, "ID_CANCEL", "No", wxDefaultSize, 11);
    qv::add_cell(*grid, no_button, wxALIGN_CENTER);

    qv::fit_dialog(*this, grid);

    Connect(ID_OK, wxEVT_BUTTON, wxCommandEventHandler(AskDialog::OnOkClick));
    Connect(ID_CANCEL, wxEVT_BUTTON, wxCommandEventHandler(AskDialog::OnCancelClick));

    // The window is already fitted, so a long question scrolls in the box instead of enlarging the
    // dialog.
    question_box->SetValue(question);
}

AskDialog::~AskDialog() {}

void AskDialog::OnOkClick(wxCommandEvent&) { EndModal(answered_ok); }

void AskDialog::OnCancelClick(wxCommandEvent&) { EndModal(answered_no); }
