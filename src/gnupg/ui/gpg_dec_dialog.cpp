/*
 * Lets the user pick or drop one cipher file and has gpg_decrypt_file write its plaintext. Both
 * ways in end in take_cipher, which fills the two path fields; the decipher button reads its paths
 * back from those fields, so they are the state that links one handler to the next. When no
 * plaintext name can be derived, it is asked for at the moment of deciphering. The constructor
 * tests once whether GnuPG can run, and ShowModal uses that result to refuse to open.
 */
#include "gpg_dec_dialog.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "file_drop.h"
#include "gpg_dialog_frame.h"
#include "gpg_files.h"
#include "messages.h"

// The ids are drawn at start-up, so their numbers depend on initialisation order and must not be
// stored or compared with literals.
const long gpg_dec_dialog::ID_BUTTON3 = wxNewId();
const long gpg_dec_dialog::ID_STATICTEXT1 = wxNewId();
const long gpg_dec_dialog::ID_STATICTEXT4 = wxNewId();
const long gpg_dec_dialog::ID_TEXTCTRL3 = wxNewId();
const long gpg_dec_dialog::ID_BUTTON2 = wxNewId();
const long gpg_dec_dialog::ID_STATICTEXT5 = wxNewId();
const long gpg_dec_dialog::ID_TEXTCTRL6 = wxNewId();
const long gpg_dec_dialog::ID_BUTTON4 = wxNewId();

namespace {

const char* const no_cipher = "file to decipher does not exist!\nDo Nothing.";

}  // namespace

gpg_dec_dialog::gpg_dec_dialog(wxWindow* parent, const qv::dialog_context& ctx, wxWindowID, const wxPoint&,
                               const wxSize&)
    : context(ctx) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    auto* outer = new wxFlexGridSizer(0, 3, 0, 0);
    // Three columns, filled row by row in the order of the calls: the empty cells keep later
    // controls in their column, so a control added or removed shifts all that follow.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const wxSize def = wxDefaultSize;
    const int bottom = wxALIGN_BOTTOM;
    exit_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Exit/Cancel", wxSize(111, 28), 11);
    exit_button->SetBackgroundColour(wxColour(253, 229, 229));
    qv::add_cell(*grid, exit_button, bottom);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Decode GnuPG Cipherfile", wxSize(267, 17), 13);
    qv::add_cell(*grid, heading, bottom | wxALIGN_CENTER_HORIZONTAL);
    qv::add_empty_cell(*grid, bottom);
    cipher_label = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Cipher File:", def, 7);
    qv::add_cell(*grid, cipher_label, bottom | wxALIGN_RIGHT);
    cipher_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), wxSize(576, 22), 7);
    qv::add_cell(*grid, cipher_field, bottom);
    cipher_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Select Cipher", def, 7);
    qv::add_cell(*grid, cipher_button, bottom);
    plain_label = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Plaintext Filename", def, 7);
    qv::add_cell(*grid, plain_label, bottom | wxALIGN_RIGHT);
    plain_field = qv::make_field(this, ID_TEXTCTRL6, "ID_TEXTCTRL6", wxString(), wxSize(576, 22), 7);
    // The plaintext name cannot be typed here: it comes from take_cipher or from the chooser in
    // OnDoDecipher. ChangeValue still works on a disabled field.
    plain_field->Disable();
    qv::add_cell(*grid, plain_field, bottom);
    qv::add_empty_cell(*grid, bottom);
    qv::add_empty_cell(*grid, bottom, wxSize(20, 56));
    decipher_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Do Decipher", wxSize(111, 28), 11);
    decipher_button->SetBackgroundColour(wxColour(189, 213, 247));
    qv::add_cell(*grid, decipher_button, bottom | wxALIGN_CENTER_HORIZONTAL);
    outer->Add(grid, 1, wxALL | wxALIGN_BOTTOM, 5);
    qv::fit_dialog(*this, outer);

    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(gpg_dec_dialog::OnExitCancel));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gpg_dec_dialog::OnSelectCipher));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(gpg_dec_dialog::OnDoDecipher));
    cipher_field->DragAcceptFiles(true);
    // A drop event does not travel up to the parent as a button's command event does, so it is
    // connected on the field itself, with the dialog as the sink on which the handler runs.
    cipher_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(gpg_dec_dialog::OnDropFile), nullptr, this);
    // Kept for ShowModal, since a constructor has no modal loop to end yet.
    cannot_run = !gnupg_can_run();
}

gpg_dec_dialog::~gpg_dec_dialog() = default;

int gpg_dec_dialog::ShowModal() {
    // Without GnuPG the dialog ends at once, as its close box would.
    if (cannot_run) return wxID_CANCEL;
    return wxDialog::ShowModal();
}

void gpg_dec_dialog::OnExitCancel(wxCommandEvent&) { EndModal(exited); }

// Sets both paths together, so that the plaintext name of an earlier cipher does not stay beside a
// new one. For "a/report.txt.gpg" the second field gets "a/report.txt"; for "a/data.bin" it gets
// an empty string, which makes OnDoDecipher ask. Callers check first that the file exists.
void gpg_dec_dialog::take_cipher(const wxString& path) {
    cipher_field->ChangeValue(path);
    plain_field->ChangeValue(gpgui::plain_name_of(path));
    context.settings.last_crypt_dir = qv::folder_of(path);
}

void gpg_dec_dialog::OnSelectCipher(wxCommandEvent&) {
    const wxString folder = gpgui::start_folder(&context.settings.last_crypt_dir, &context.settings.cryptpath);
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Open a file to decipher"), folder,
                                          wxString(), qv::tr("gpg cipher (*.gpg)|*.gpg|all files(*)|*"));
    // A cancelled chooser yields an empty path and so gets the same message as a missing file;
    // both fields keep their text.
    if (path.empty() || !wxFileName::FileExists(path)) {
        show_timed_message(qv::tr(no_cipher), 3);
        return;
    }
    take_cipher(path);
}

void gpg_dec_dialog::OnDoDecipher(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    const wxString cipher = cipher_field->GetValue();
    // Tested again at this point, because the file may have gone since it was picked.
    if (cipher.empty() || !wxFileName::FileExists(cipher)) {
        show_timed_message(qv::tr(no_cipher), 3);
        return;
    }
    wxString plain = plain_field->GetValue();
    // For "/tmp/data.bin" the chooser starts in the cipher's folder and offers "data.bin.plain".
    if (plain.empty()) {
        // No name follows from the cipher's: the user names the plaintext.
        plain = qv::choose_path(qv::FileChoice::save, qv::tr("Name the deciphered file"), qv::folder_of(cipher),
                                wxFileName(cipher).GetFullName() + qv::tr(".plain"));
        if (plain.empty()) return;
        // Kept in the field, so that a second click uses this name without asking, until
        // take_cipher replaces it.
        plain_field->ChangeValue(plain);
    }
    // An earlier file of that name is kept as "_old" by the command.
    if (gpg_decrypt_file(cipher, plain))
        show_timed_message(qv::tr("GnuPG Cipher decoded."), 3);
    else
        show_timed_message(qv::tr("Could not decode"), 10);
}

void gpg_dec_dialog::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    gpgui::drop_busy busy;
    const wxString path =
        gpgui::dropped_file(event, "Directoryname!\nCan only enter single filename here.\nDrop rejected!");
    if (path.empty()) return;
    cipher_field->Clear();
    cipher_field->ChangeValue(path);
    context.settings.last_sign_dir = qv::folder_of(path);
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr(no_cipher), 3);
        return;
    }
    take_cipher(path);
}
