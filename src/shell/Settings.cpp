/*
 * Shows the program's permanent defaults and takes over what the user sets: two working folders,
 * the cipher, the hash and the multithreading level. The constructor fills the controls from the
 * global settings, and on_exit_accept copies the controls back into them. The folder buttons work
 * differently: select_directory writes a chosen folder into its setting at once and then refreshes
 * the field. The session guard is asked before the window is made, before accepting and before
 * each folder choice, and a refusal leaves the settings as they are.
 */
#include "Settings.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app_settings.h"
#include "dialog_style.h"
#include "messages.h"
#include "program_values.h"

// The numbers have no meaning beyond linking a control to its handler, and they are new at each
// program start, so nothing may store them.
const long Settings::ID_BUTTON1 = wxNewId();
const long Settings::ID_BUTTON2 = wxNewId();
const long Settings::ID_BUTTON3 = wxNewId();
const long Settings::ID_BUTTON4 = wxNewId();
const long Settings::ID_CHOICE1 = wxNewId();
const long Settings::ID_CHOICE2 = wxNewId();
const long Settings::ID_MC_SPIN = wxNewId();
const long Settings::ID_STATICTEXT1 = wxNewId();
const long Settings::ID_STATICTEXT2 = wxNewId();
const long Settings::ID_STATICTEXT3 = wxNewId();
const long Settings::ID_STATICTEXT4 = wxNewId();
const long Settings::ID_STATICTEXT5 = wxNewId();
const long Settings::ID_STATICTEXT6 = wxNewId();
const long Settings::ID_TEXTCTRL2 = wxNewId();
const long Settings::ID_TEXTCTRL1 = wxNewId();

namespace {
constexpr int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
constexpr int left_centred = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
constexpr int right_centred = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
}  // namespace

// The guard is built from the caller's session and asked before Create, so a refused user sees
// none of the current settings. Position and size are not used; the sizer decides the size.
Settings::Settings(wxWindow* parent, const qv::dialog_context& context, wxWindowID id, const wxPoint&,
                   const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context.session), wxID_CANCEL) {
    if (!guard_action()) return;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    // Three columns and as many rows as needed. Each row below has to add exactly three cells,
    // empty ones included; one too few or too many would shift everything after it.
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 3, 0, 0);

    // Row 1.
    cancel_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Exit/Cancel", wxDefaultSize, 11);
    cancel_button->SetBackgroundColour(wxColour(250, 207, 207));
    qv::add_cell(*grid, cancel_button, left_centred);
    title_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Set some  permanent defaults here",
                                 wxSize(364, 29), 14, wxALIGN_CENTRE);
    title_label->SetBackgroundColour(wxColour(247, 196, 247));
    qv::add_cell(*grid, title_label, centred);
    qv::add_empty_cell(*grid, centred);

    // Row 2.
    qv::add_empty_cell(*grid, centred, wxSize(79, 20));
    accept_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit/accept", wxSize(97, 28), 11);
    accept_button->SetBackgroundColour(wxColour(200, 240, 213));
    qv::add_cell(*grid, accept_button, centred);
    qv::add_empty_cell(*grid, centred);

    // Rows 3 and 4: the signing and the enciphering folder, each a label, its
    // field and its chooser button.
    auto folder_row = [&](long label_id, const char* label_name, const char* label, long field_id,
                          const char* field_name, long button_id, const char* button_name, wxTextCtrl*& field) {
        // The label and the button are not kept in members: the window owns them as their parent
        // and deletes them with itself. Only the field is handed out, through the reference,
        // because later code reads and writes it.
        qv::add_cell(*grid, qv::make_label(this, label_id, label_name, label, wxDefaultSize, 8), centred);
        field = qv::make_field(this, field_id, field_name, wxString(), wxSize(437, 26), 8);
        qv::add_cell(*grid, field, centred);
        qv::add_cell(*grid, qv::make_button(this, button_id, button_name, "Select Directory", wxDefaultSize, 8),
                     centred);
    };
    // The numbers do not follow the row order: ID_BUTTON2 belongs to the signing folder and
    // ID_BUTTON4 to the enciphering one. The Connect calls below rely on this pairing.
    folder_row(ID_STATICTEXT1, "ID_STATICTEXT1", "Directory for Signing", ID_TEXTCTRL1, "ID_TEXTCTRL1", ID_BUTTON2,
               "ID_BUTTON2", docpath_field);
    folder_row(ID_STATICTEXT3, "ID_STATICTEXT3", "Directory for En/Deciphering", ID_TEXTCTRL2, "ID_TEXTCTRL2",
               ID_BUTTON4, "ID_BUTTON4", cryptpath_field);

    // Row 5: the default cipher.
    qv::add_cell(*grid, qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Default Cipher", wxDefaultSize, 8),
                 centred);
    cipher_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(168, 29), 0, nullptr, 0,
                                 wxDefaultValidator, "ID_CHOICE1");
    // Entries are added in index order, so an entry's position in the list equals the number kept
    // in def_cip. Sorting the list or putting an entry in between would make stored settings point
    // to another cipher.
    for (int i = 0; i < qv_cipher::settings_cipher_count; ++i)
        cipher_choice->Append(qv::tr(qv_cipher::settings_cipher_word(i)));
    cipher_choice->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, cipher_choice, left_centred);
    qv::add_empty_cell(*grid, centred);

    // Row 6: the default hash.
    qv::add_cell(*grid, qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Default Hash", wxDefaultSize, 8),
                 centred);
    hash_choice = new wxChoice(this, ID_CHOICE2, wxDefaultPosition, wxSize(164, 29), 0, nullptr, 0,
                               wxDefaultValidator, "ID_CHOICE2");
    // The same rule as for the ciphers: the position in the list is the value of def_hash.
    for (int i = 0; i < qv::settings_hash_count; ++i) hash_choice->Append(qv::tr(qv::settings_hash_word(i)));
    hash_choice->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, hash_choice, left_centred);
    qv::add_empty_cell(*grid, centred, wxSize(20, 30));

    // Row 7: the multithreading setting.
    qv::add_empty_cell(*grid, centred, wxSize(20, 30));
    qv::add_cell(*grid,
                 qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6",
                                "With newer processors small scale multithreading overhead -> may slow down "
                                "calculations -> multithreading use (0-10):   ",
                                wxSize(433, 34), 0, wxALIGN_RIGHT),
                 right_centred);
    // The control itself limits the value to 0 to 10. The 5 given here is only a start value; the
    // current setting replaces it below.
    MC_Spin = new wxSpinCtrl(this, ID_MC_SPIN, "5", wxDefaultPosition, wxSize(123, -1), wxALIGN_CENTRE_HORIZONTAL, 0, 10,
                             5, "ID_MC_SPIN");
    qv::add_cell(*grid, MC_Spin, left_centred);

    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(Settings::on_exit_cancel));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(Settings::on_exit_accept));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(Settings::on_select_sign_dir));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(Settings::on_select_crypt_dir));

    // ChangeValue sets the text without sending a text event, unlike SetValue.
    cryptpath_field->ChangeValue(cryptpath);
    docpath_field->ChangeValue(docpath);
    MC_Spin->SetValue(use_MC);
    // A stored number outside the list selects nothing instead of being passed to the control.
    // With a count of 4, for example, 0 to 3 select an entry, while -1 and 4 both give wxNOT_FOUND
    // and an empty choice.
    cipher_choice->SetSelection(def_cip >= 0 && def_cip < qv_cipher::settings_cipher_count ? def_cip : wxNOT_FOUND);
    hash_choice->SetSelection(def_hash >= 0 && def_hash < qv::settings_hash_count ? def_hash : wxNOT_FOUND);
}

Settings::~Settings() {}

// Copies nothing from the controls, so edits typed into the fields, the two choices and the spin
// value are dropped. Close(false) asks the window to close in the ordinary way, which a close
// handler could veto.
void Settings::on_exit_cancel(wxCommandEvent&) { Close(false); }

// A refused session guard closes the dialog and takes nothing over: whoever
// could not log in again may not change where the program reads and writes.
void Settings::on_exit_accept(wxCommandEvent&) {
    if (!guard_action()) return;
    // Assigned only after the guard has agreed, all five together. This handler changes the values
    // in memory and writes no file itself. The folder texts are taken as typed, without a look
    // whether such a folder exists.
    cryptpath = cryptpath_field->GetLineText(0);
    docpath = docpath_field->GetLineText(0);
    // With nothing selected GetSelection gives wxNOT_FOUND, which is -1, and that is stored; the
    // range test in the constructor then shows an empty choice again next time.
    def_cip = cipher_choice->GetSelection();
    def_hash = hash_choice->GetSelection();
    use_MC = MC_Spin->GetValue();
    // Unlike the cancel button, this close is forced and cannot be vetoed, as the settings are
    // already taken over.
    Close(true);
}

// Shared by both folder buttons. The setting comes in by reference, serves as the starting folder
// of the chooser, and receives the choice directly.
void Settings::select_directory(wxString& setting, wxTextCtrl* field, const wxString& message) {
    if (!guard_action()) return;
    // An empty result means that the user cancelled the chooser; the setting then keeps its value.
    const wxString chosen = qv::choose_path(qv::FileChoice::directory, message, setting);
    if (!chosen.empty())
        setting = chosen;
    else
        show_timed_message(qv::tr("cancelled, old value retained"), 3);
    // Runs after a cancel as well, so the field shows the setting again. If the setting is "/a"
    // and the user typed "/b" and then cancels the chooser, the field goes back to "/a".
    field->ChangeValue(setting);
}

// The setting and the field must belong together here, since select_directory shows the one in the
// other.
void Settings::on_select_sign_dir(wxCommandEvent&) {
    select_directory(docpath, docpath_field, qv::tr("select the working directory for signing and proving"));
}

void Settings::on_select_crypt_dir(wxCommandEvent&) {
    select_directory(cryptpath, cryptpath_field, qv::tr("select the working directory for enciphering or deciphering"));
}
