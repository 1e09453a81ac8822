/*
 * Lays out the passphrase change window and hands what was typed to qv::change_passphrase, which
 * does the checking and the change itself. The session guard is asked before the window is made
 * and again before any field is read. The salt and the stretch factor travel through their
 * controls: the constructor fills them from the session's values, "Change Salt" replaces the salt
 * text, and do_change_passphrase reads both back. The outcome decides whether the window ends or
 * stays open for another try.
 */
#include "changPasphr.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

#include "dialog_style.h"
#include "messages.h"
#include "passphrase_change.h"
#include "secret_field.h"
#include "session_state.h"

// wxNewId draws these numbers at program start, so they may differ from one build to the next and
// must not be stored or compared with fixed values. Connect uses them to tie each control to its
// handler.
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
constexpr int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
const wxSize field_size(470, 22);
}  // namespace

// Position and size are accepted but not used; the window gets its size from the sizer through
// fit_dialog.
changPasphr::changPasphr(wxWindow* parent, guard_call guard, wxWindowID id, const wxPoint&, const wxSize&,
                         std::function<int()> confirm_empty_)
    : qv::guarded_dialog(std::move(guard), wxID_CANCEL),
      confirm_empty(std::move(confirm_empty_)) {
    // Refused, the window is not even made: its caller closes the program.
    if (!guard_action()) return;
    // The window is created here and not in a base class constructor, because the guard has to
    // answer first.
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(221, 183, 183));
    // Two columns, filled from left to right, so the order of the add_cell calls is the layout.
    // The empty cell after the cancel button keeps the old passphrase's label in the left column;
    // without it every later label and field would change sides.
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);

    cancel_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Cancel/exit", wxSize(125, 28), 11);
    cancel_button->SetBackgroundColour(wxColour(249, 200, 200));
    qv::add_cell(*grid, cancel_button, right);
    qv::add_empty_cell(*grid, 0);

    old_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Type old Passphrase:", wxSize(125, -1), 8,
                               wxALIGN_RIGHT);
    qv::add_cell(*grid, old_label, right);
    old_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), field_size, 7, wxTE_PASSWORD);
    qv::add_cell(*grid, old_field, 0);

    new_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "New Passphrase:", wxDefaultSize, 8,
                               wxALIGN_RIGHT);
    qv::add_cell(*grid, new_label, right);
    new_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), field_size, 7, wxTE_PASSWORD);
    qv::add_cell(*grid, new_field, 0);

    again_label =
        qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Type Again:", wxDefaultSize, 8, wxALIGN_RIGHT);
    qv::add_cell(*grid, again_label, right);
    // wxTE_PROCESS_ENTER makes this field send wxEVT_TEXT_ENTER; without it the handler connected
    // below for the Return key would not be called.
    again_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), field_size, 7,
                                 wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, again_field, 0);

    change_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Do Change", wxDefaultSize, 9);
    change_button->SetBackgroundColour(wxColour(121, 245, 165));
    qv::add_cell(*grid, change_button, right);
    salt_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Change Salt", wxDefaultSize, 9);
    qv::add_cell(*grid, salt_button, 0);

    salt_label = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Salt:", wxDefaultSize, 8, wxALIGN_RIGHT);
    qv::add_cell(*grid, salt_label, right);
    salt_field = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), field_size, 7);
    qv::add_cell(*grid, salt_field, 0);

    stretch_label = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Stretch factor:", wxDefaultSize, 8,
                                   wxALIGN_RIGHT);
    qv::add_cell(*grid, stretch_label, right);
    // The range the login accepts. GTK's spin button needs more than 100
    // pixels for its two buttons.
    stretch_spin = new wxSpinCtrl(this, ID_SPINCTRL1, "1", wxDefaultPosition, wxSize(130, -1), 0,
                                  min_stretchfactor, max_stretchfactor, 1, "ID_SPINCTRL1");
    stretch_spin->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, stretch_spin, 0);

    old_field->SetFocus();
    // Disabled for typing only: the program still sets the text, and do_change_passphrase reads it
    // back.
    salt_field->Disable();
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(changPasphr::cancel));
    Connect(ID_TEXTCTRL3, wxEVT_TEXT_ENTER, wxCommandEventHandler(changPasphr::do_change_passphrase));
    qv::take_return_key(*again_field);
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(changPasphr::do_change_passphrase));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(changPasphr::new_salt));

    // Both start at the values now in force, so a user who touches neither keeps the salt and the
    // stretch factor and changes the passphrase alone.
    wxString salt_text;
    passphrase_salt.to_hex(salt_text);
    salt_field->ChangeValue(salt_text);
    stretch_spin->SetValue(stretchfactor);
}

changPasphr::~changPasphr() = default;

// The fields are emptied before the base class ends the modal loop, while the controls surely
// still exist. The salt is no secret and stays.
void changPasphr::EndModal(int result) {
    for (wxTextCtrl* field : {old_field, new_field, again_field}) qv::empty_secret_field(*field);
    wxDialog::EndModal(result);
}

void changPasphr::cancel(wxCommandEvent&) { EndModal(not_changed); }

// Each press overwrites the shown salt. The text in the field is what the change later uses, so
// the last salt drawn counts and leaving with cancel passes none of them to the change.
void changPasphr::new_salt(wxCommandEvent&) { salt_field->ChangeValue(qv::draw_new_salt_text()); }

// Reached from the "Do Change" button and from Return in the third passphrase field.
void changPasphr::do_change_passphrase(wxCommandEvent&) {
    // Refused, the dialog ends (its fields emptied) and nothing is read or
    // changed: the old passphrase still opens every file.
    if (!guard_action()) return;
    qv::secret_text new_passphrase, again, old_passphrase;
    qv::read_secret_field(*new_field, new_passphrase);
    qv::read_secret_field(*again_field, again);
    qv::read_secret_field(*old_field, old_passphrase);
    longnumber salt;
    // The reverse of the to_hex call in the constructor: the field's hex text is the only place
    // where a newly drawn salt reaches this method from.
    salt.from_hex(salt_field->GetValue());
    // The two new passphrases go in uncompared; this method makes no check of its own.
    // confirm_empty goes along for the case that the new one is empty.
    const qv::change_outcome outcome = qv::change_passphrase(old_passphrase.str(), new_passphrase.str(), again.str(),
                                                             salt, stretch_spin->GetValue(), confirm_empty);
    // An outcome other than these two leaves the window open with the typed text still in its
    // fields, so the user can correct it and try again.
    if (outcome == qv::change_outcome::changed) {
        EndModal(changed);
    } else if (outcome == qv::change_outcome::refused) {
        EndModal(not_changed);
    }
}
