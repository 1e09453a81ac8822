/*
 * Builds the form for a new GnuPG key pair and hands its input to gpg_generate_key. The
 * constructor lays out the controls and connects the two buttons; after that the dialog waits in
 * its modal loop. OnMakeKey checks that GnuPG can run and that both passphrase entries agree,
 * turns the selections into strings and closes with the outcome, while OnCancel closes without
 * generating. The controls themselves hold the input between these calls.
 */
#include "gpg_new_keyDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "gpg_keygen.h"
#include "messages.h"
#include "secret_field.h"

// The ids are drawn once, when the program's statics are initialised, so all instances share them.
// Connect matches events by id: a control must be created with the same id under which its handler
// is connected.
const long gpg_new_keyDialog::ID_BUTTON2 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT1 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT2 = wxNewId();
const long gpg_new_keyDialog::ID_TEXTCTRL1 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT3 = wxNewId();
const long gpg_new_keyDialog::ID_TEXTCTRL2 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT4 = wxNewId();
const long gpg_new_keyDialog::ID_TEXTCTRL3 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT5 = wxNewId();
const long gpg_new_keyDialog::ID_CHOICE1 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT6 = wxNewId();
const long gpg_new_keyDialog::ID_CHOICE2 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT9 = wxNewId();
const long gpg_new_keyDialog::ID_SLIDER1 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT7 = wxNewId();
const long gpg_new_keyDialog::ID_TEXTCTRL4 = wxNewId();
const long gpg_new_keyDialog::ID_STATICTEXT8 = wxNewId();
const long gpg_new_keyDialog::ID_TEXTCTRL5 = wxNewId();
const long gpg_new_keyDialog::ID_BUTTON1 = wxNewId();

namespace {

// The position in this table is also the selection index of length_choice, so OnMakeKey can look
// the length up again. A further entry also needs the limit 4 in OnMakeKey raised, or its index 4
// would fall back to "2048".
const char* const key_lengths[] = {"1024", "2048", "3072", "4096"};

}  // namespace

// The position and size passed in are ignored: the dialog is created with the defaults and then
// fitted to its grid.
gpg_new_keyDialog::gpg_new_keyDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    // Two columns and as many rows as needed, filled from left to right. The order of the calls
    // below is therefore the layout: each label must come directly before its control, and the
    // last button stands alone in the tenth row.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    const int bottom = wxALIGN_BOTTOM;
    const wxSize def = wxDefaultSize;
    auto label = [&](long lid, const char* name, const char* text, const wxSize& size) {
        wxStaticText* l = qv::make_label(this, lid, name, text, size, 10);
        qv::add_cell(*grid, l, bottom);
        return l;
    };
    auto field = [&](long fid, const char* name, int points, long style) {
        wxTextCtrl* f = qv::make_field(this, fid, name, wxString(), wxSize(375, 22), points, style);
        qv::add_cell(*grid, f, bottom);
        return f;
    };
    cancel_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Cancel/Exit", def, 11);
    cancel_button->SetBackgroundColour(wxColour(246, 181, 150));
    qv::add_cell(*grid, cancel_button, bottom);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "GnuPG Make New Key", wxSize(311, 27), 13,
                             wxALIGN_CENTRE);
    qv::add_cell(*grid, heading, bottom);
    name_label = label(ID_STATICTEXT2, "ID_STATICTEXT2", "Your name:", wxSize(103, 17));
    name_field = field(ID_TEXTCTRL1, "ID_TEXTCTRL1", 8, 0);
    comment_label = label(ID_STATICTEXT3, "ID_STATICTEXT3", "Add comment:", wxSize(106, 17));
    comment_field = field(ID_TEXTCTRL2, "ID_TEXTCTRL2", 10, 0);
    email_label = label(ID_STATICTEXT4, "ID_STATICTEXT4", "Your email:", wxSize(104, 17));
    email_field = field(ID_TEXTCTRL3, "ID_TEXTCTRL3", 10, 0);
    algorithm_label = label(ID_STATICTEXT5, "ID_STATICTEXT5", "Algorithm", wxSize(93, 17));
    algorithm_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(220, 29), 0, nullptr, 0,
                                    wxDefaultValidator, "ID_CHOICE1");
    algorithm_choice->Append(qv::tr("RSA"));
    algorithm_choice->Append(qv::tr("DSA"));
    algorithm_choice->SetSelection(0);
    algorithm_choice->SetFont(qv::sans_font(10));
    qv::add_cell(*grid, algorithm_choice, bottom);
    length_label = label(ID_STATICTEXT6, "ID_STATICTEXT6", "Keylength:", wxSize(85, 17));
    length_choice = new wxChoice(this, ID_CHOICE2, wxDefaultPosition, wxSize(219, 29), 0, nullptr, 0,
                                 wxDefaultValidator, "ID_CHOICE2");
    for (const char* length : key_lengths) length_choice->Append(qv::tr(length));
    // Index 2 preselects "3072".
    length_choice->SetSelection(2);
    length_choice->SetFont(qv::sans_font(10));
    qv::add_cell(*grid, length_choice, bottom);
    validity_label = label(ID_STATICTEXT9, "ID_STATICTEXT9", "Validity [yrs]:", wxSize(98, 17));
    // Starts at 5 within the range 1 to 20, so the validity passed on is at least one year.
    validity_slider = new wxSlider(this, ID_SLIDER1, 5, 1, 20, wxDefaultPosition, wxSize(173, 62),
                                   wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS, wxDefaultValidator, "ID_SLIDER1");
    validity_slider->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, validity_slider, bottom);
    passphrase_label = label(ID_STATICTEXT7, "ID_STATICTEXT7", "Passphrase:", wxSize(106, 17));
    passphrase_field = field(ID_TEXTCTRL4, "ID_TEXTCTRL4", 7, wxTE_PASSWORD);
    again_label = label(ID_STATICTEXT8, "ID_STATICTEXT8", "Passphrase again:", wxSize(124, 17));
    again_field = field(ID_TEXTCTRL5, "ID_TEXTCTRL5", 7, wxTE_PASSWORD);
    make_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Go'n make\nkey", def, 11);
    make_button->SetBackgroundColour(wxColour(157, 241, 192));
    qv::add_cell(*grid, make_button, bottom);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gpg_new_keyDialog::OnCancel));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gpg_new_keyDialog::OnMakeKey));
}

// The child controls still exist while this body runs, since the base class destroys them
// afterwards; the field pointers may be used here.
gpg_new_keyDialog::~gpg_new_keyDialog() {
    // The typed passphrases do not outlive the form.
    qv::empty_secret_field(*passphrase_field);
    qv::empty_secret_field(*again_field);
}

void gpg_new_keyDialog::OnCancel(wxCommandEvent&) { EndModal(not_made); }

// Leaves the form open when GnuPG cannot run or the passphrases differ, so the other input is kept
// for another try. Once gpg_generate_key has been called, the form closes whatever the outcome.
void gpg_new_keyDialog::OnMakeKey(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    // Read once and kept, so that the text compared below is the same text that protects the key.
    const qv::secure_string passphrase = qv::read_secret_field(*passphrase_field);
    if (passphrase != qv::read_secret_field(*again_field)) {
        show_timed_message(qv::tr("Passphrases don't match!\n enter anew."), 2);
        qv::empty_secret_field(*passphrase_field);
        qv::empty_secret_field(*again_field);
        return;
    }
    // Only index 1 gives DSA; index 0 and a missing selection (-1) both give RSA.
    const wxString algorithm = algorithm_choice->GetSelection() == 1 ? qv::tr("DSA") : qv::tr("RSA");
    // The slider value in years becomes a GnuPG period, for example 5 gives "5y".
    const wxString expiry = wxString::Format(qv::tr("%dy"), validity_slider->GetValue());
    const int chosen = length_choice->GetSelection();
    // The range check keeps a missing selection, which is -1, from indexing outside the table.
    const wxString length = chosen >= 0 && chosen < 4 ? qv::tr(key_lengths[chosen]) : wxString("2048");
    const bool made = gpg_generate_key(name_field->GetValue(), comment_field->GetValue(), email_field->GetValue(),
                                       algorithm, length, passphrase, expiry);
    // A failed generation gives the same result as "Cancel/Exit", so the caller cannot tell the
    // two apart.
    EndModal(made ? key_made : not_made);
}
