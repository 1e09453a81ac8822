/*
 * Lays out the first-run window and passes the chosen passphrase to qv::hatch_and_imprint, which
 * does the actual setting up. The constructor ends by calling qv::begin_hatching, so making the
 * window already starts the first run, before anything is typed. The button and the Return key in
 * the second field lead to the same handler, which copies both fields, covers them if they agree,
 * and ends the window according to the outcome. The answers given to the constructor are kept and
 * passed along for questions that come up on the way.
 */
#include "hatching.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

#include "dialog_style.h"
#include "messages.h"
#include "passphrase_files.h"
#include "secret_field.h"

// Each control needs a number of its own, since Connect finds the sender by it; two controls
// sharing one would both call the same handler.
const long hatching::ID_STATICTEXT3 = wxNewId();
const long hatching::ID_STATICTEXT4 = wxNewId();
const long hatching::ID_STATICTEXT1 = wxNewId();
const long hatching::ID_TEXTCTRL1 = wxNewId();
const long hatching::ID_STATICTEXT2 = wxNewId();
const long hatching::ID_TEXTCTRL2 = wxNewId();
const long hatching::ID_STATICTEXT5 = wxNewId();
const long hatching::ID_SALT_INI = wxNewId();
const long hatching::ID_BUTTON1 = wxNewId();

// Position and size are not used, as the sizer decides both the layout and the size. The answers
// can be replaced by the caller, so the window can run without asking the user.
hatching::hatching(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&, qv::hatch_answers answers_)
    : answers(std::move(answers_)) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(222, 177, 177));
    // Two columns filled in call order: each label comes first and its field follows. The button
    // stands in the left column, and an empty cell completes its row.
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
    const int right_centred = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

    title_label = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Select a passphrase", wxSize(220, 28), 0,
                                 wxALIGN_CENTRE);
    // The title is bold, so its font is built here and set after the label is made.
    wxFont title = qv::sans_font(13);
    title.SetWeight(wxFONTWEIGHT_BOLD);
    title_label->SetFont(title);
    qv::add_cell(*grid, title_label, right_centred);
    warning_label = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4",
                                   "Make it long, less than 14 chars is reckless!", wxSize(359, 17), 11,
                                   wxALIGN_CENTRE);
    warning_label->SetForegroundColour(wxColour(141, 15, 15));
    qv::add_cell(*grid, warning_label, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    passphrase_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1",
                                      "Carefully select a fairly \nstrong login-Passphrase:", wxSize(171, 34), 10,
                                      wxALIGN_RIGHT);
    qv::add_cell(*grid, passphrase_label, right_centred);
    passphrase_field =
        qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(467, 22), 8, wxTE_PASSWORD);
    qv::add_cell(*grid, passphrase_field, centred);

    again_label =
        qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Type again:", wxSize(220, -1), 9, wxALIGN_RIGHT);
    qv::add_cell(*grid, again_label, right_centred);
    // Only this second field asks for the Enter event, so Return starts the hatching from where
    // the user finishes typing.
    again_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(467, 23), 8,
                                 wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, again_field, centred);

    salt_label = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Salt in hex notation:", wxSize(220, -1),
                                10, wxALIGN_RIGHT);
    qv::add_cell(*grid, salt_label, wxALIGN_RIGHT);
    // Text typed here has no effect, because the handler reads only the two passphrase fields.
    salt_field = qv::make_field(this, ID_SALT_INI, "ID_SALT_INI", wxString(), wxSize(466, 22), 8);
    qv::add_cell(*grid, salt_field, 0);

    hatch_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Hatch and imprint", wxSize(220, 28), 10);
    hatch_button->SetBackgroundColour(wxColour(174, 245, 182));
    qv::add_cell(*grid, hatch_button, right_centred);
    qv::add_empty_cell(*grid, 0);
    qv::fit_dialog(*this, grid);

    Connect(ID_TEXTCTRL2, wxEVT_TEXT_ENTER, wxCommandEventHandler(hatching::hatch_and_imprint));
    qv::take_return_key(*again_field);
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(hatching::hatch_and_imprint));

    wxString salt_text;
    // This must run once per window: it draws and stores a new salt and gives back its hex text,
    // which the field then shows.
    qv::begin_hatching(salt_text);
    salt_field->ChangeValue(salt_text);
}

hatching::~hatching() = default;

// Both fields are emptied first and the modal loop ended afterwards, so the caller gets control
// back only when the typed text is gone from them.
void hatching::EndModal(int result) {
    qv::empty_secret_field(*passphrase_field);
    qv::empty_secret_field(*again_field);
    wxDialog::EndModal(result);
}

void hatching::hatch_and_imprint(wxCommandEvent&) {
    qv::secret_text passphrase, again;
    qv::read_secret_field(*passphrase_field, passphrase);
    // Both texts are copied before the fields are covered; in the other order the filler would be
    // read as the passphrase.
    qv::read_secret_field(*again_field, again);
    // A mismatch leaves what was typed, so the user can look again; every
    // other way on takes the passphrase out of the fields.
    if (passphrase.str() == again.str()) {
        qv::cover_secret_field(*passphrase_field, qv::tr(passphrase_filler));
        qv::cover_secret_field(*again_field, qv::tr(passphrase_filler));
    }
    // Called for a mismatch too, since judging the pair is left to this function. Only hatched and
    // refused end the window; after another outcome it stays open.
    const qv::hatch_outcome outcome = qv::hatch_and_imprint(passphrase.str(), again.str(), answers);
    if (outcome == qv::hatch_outcome::hatched) {
        EndModal(hatched);
    } else if (outcome == qv::hatch_outcome::refused) {
        EndModal(refused);
    }
}
