/*
 * Collects a document, a cipher name and a recipient key, then has gpg_encrypt_file make the
 * cipher. A chosen or dropped document goes through take_plain_file, which proposes the cipher
 * name; the recipient comes from the shared public key lists and their current index, shown by
 * show_chosen_key. The final button works from the text in the fields and checks both paths again.
 * If GnuPG cannot run or lists no key, the constructor only sets a flag, and the timer ends the
 * dialog once it is modal.
 */
#include "gpg_enc_dialog.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "file_drop.h"
#include "gpg_add_pub.h"
#include "gpg_dialog_frame.h"
#include "gpg_files.h"
#include "gpg_keylist.h"
#include "messages.h"
#include "guarded_dialog.h"

const long gpg_enc_dialog::ID_BUTTON1 = wxNewId();
const long gpg_enc_dialog::ID_STATICTEXT1 = wxNewId();
const long gpg_enc_dialog::ID_STATICTEXT3 = wxNewId();
const long gpg_enc_dialog::ID_TEXTCTRL2 = wxNewId();
const long gpg_enc_dialog::ID_BUTTON5 = wxNewId();
const long gpg_enc_dialog::ID_STATICTEXT2 = wxNewId();
const long gpg_enc_dialog::ID_TEXTCTRL1 = wxNewId();
const long gpg_enc_dialog::ID_STATICTEXT4 = wxNewId();
const long gpg_enc_dialog::ID_TEXTCTRL4 = wxNewId();
const long gpg_enc_dialog::ID_TEXTCTRL5 = wxNewId();
const long gpg_enc_dialog::ID_BUTTON6 = wxNewId();
const long gpg_enc_dialog::ID_BUTTON3 = wxNewId();
const long gpg_enc_dialog::ID_TIMER1 = wxNewId();

namespace {

const char* const cipher_exists = "Cipher already exists\nPlease change cipher name before enciphering!";

}  // namespace

// The caller's position and size are not used. GnuPG and its key list are examined last, because
// show_chosen_key writes into fields that must exist by then.
gpg_enc_dialog::gpg_enc_dialog(wxWindow* parent, const qv::dialog_context& ctx, wxWindowID id, const wxPoint&,
                               const wxSize&)
    : qv::guarded_dialog(qv::action_guard(ctx.session), wxID_CANCEL), context(ctx) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    // Three columns, filled row by row in the order of the calls, with empty cells as padding. The
    // recipient row, for example, is key id, key line and button.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const wxSize def = wxDefaultSize;
    const int centre = wxALIGN_CENTER;
    const int right_mid = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    exit_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit", def, 11);
    exit_button->SetBackgroundColour(wxColour(253, 208, 208));
    qv::add_cell(*grid, exit_button, centre);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "GnuPG Encipher File", wxSize(220, 25), 14);
    qv::add_cell(*grid, heading, centre);
    qv::add_empty_cell(*grid, centre);
    document_label = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Document File:", def, 7);
    qv::add_cell(*grid, document_label, right_mid);
    document_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(648, 21), 7);
    qv::add_cell(*grid, document_field, centre);
    plain_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Select Plainfile", def, 7);
    qv::add_cell(*grid, plain_button, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    cipher_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Name of Cipherfile:", def, 7);
    qv::add_cell(*grid, cipher_label, right_mid);
    cipher_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(648, 21), 7);
    qv::add_cell(*grid, cipher_field, centre);
    qv::add_empty_cell(*grid, centre);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(20, 78));
    warning = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4",
                             "Public key of recipient.\nDo not fetch from keyserver! \nExplicitly imported from "
                             "source !YOU! evaluated as trustworthy.",
                             wxSize(548, 64), 11, wxALIGN_CENTRE | wxBORDER_THEME);
    warning->SetForegroundColour(wxColour(213, 5, 5));
    qv::add_cell(*grid, warning, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(20, 79));
    key_id_field = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", wxString(), wxSize(132, 22), 7);
    qv::add_cell(*grid, key_id_field, 0);
    key_line_field = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), wxSize(647, 22), 7);
    key_line_field->SetForegroundColour(wxColour(210, 8, 8));
    qv::add_cell(*grid, key_line_field, 0);
    key_button = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Select\nrecipient key", def, 7);
    qv::add_cell(*grid, key_button, 0);
    qv::add_empty_cell(*grid, centre);
    encipher_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Make GnuPG Cipher", wxSize(167, 28), 11);
    encipher_button->SetBackgroundColour(wxColour(197, 198, 252));
    qv::add_cell(*grid, encipher_button, centre);
    SetSizer(grid);
    Timer1.SetOwner(this, ID_TIMER1);
    // This timer closes a dialog that cannot work: EndModal needs a running modal loop, and there
    // is none during construction.
    Timer1.Start(1000, false);
    grid->Fit(this);
    grid->SetSizeHints(this);

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gpg_enc_dialog::OnExit));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(gpg_enc_dialog::OnSelectPlainfile));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(gpg_enc_dialog::OnSelectRecipientKey));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(gpg_enc_dialog::OnMakeGnuPGCipher));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(gpg_enc_dialog::OnTimer));
    document_field->DragAcceptFiles(true);
    // Connected on the field with the dialog as sink, because drop events do not propagate from a
    // control to its parent.
    document_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(gpg_enc_dialog::OnDropFile), nullptr, this);

    close_requested = false;
    if (!gnupg_can_run()) {
        // Only a request, which OnTimer carries out later; the key fields stay blank until then.
        close_requested = true;
    } else if (parse_public_keys() <= 0) {
        // A failed listing and an empty key ring are treated alike, since either way there is no
        // recipient to choose.
        show_timed_message(qv::tr("Flawed installation of GnuPG\nno public keys found!\n must create one "
                                  "first\ndirectly in GnuPG"),
                           3);
        close_requested = true;
    } else {
        show_chosen_key();
    }
}

// Timer1 sends its ticks to this dialog, so it is stopped before the dialog's members are torn
// down.
gpg_enc_dialog::~gpg_enc_dialog() { Timer1.Stop(); }

// Reads two lists at one index, so gpg_pub_keyid and gpg_pub_display must stay in step. An index
// that names no entry, such as -1, blanks the field through entry_at instead of reading out of
// range.
void gpg_enc_dialog::show_chosen_key() {
    key_id_field->ChangeValue(gpgui::entry_at(gpg_pub_keyid, gpg_pub_index));
    key_line_field->ChangeValue(gpgui::entry_at(gpg_pub_display, gpg_pub_index));
}

void gpg_enc_dialog::OnExit(wxCommandEvent&) { EndModal(exited); }

void gpg_enc_dialog::OnTimer(wxTimerEvent&) {
    // The order matters: timer_may_end is asked only when a close is wanted and the modal loop
    // runs. In all other cases a one-shot tick is set for 1000 ms later, so the test repeats about
    // once a second for as long as the dialog is open.
    if (close_requested && IsModal() && qv::timer_may_end(*this, Timer1))
        EndModal(no_keys);
    else
        Timer1.Start(1000, true);
}

// Puts the document and its proposed cipher name in the fields together: "notes.txt" gives
// "notes.txt.gpg", from which plain_name_of in the deciphering dialog gets back "notes.txt". The
// ending is added, not exchanged, so the document's own ending survives. Callers check first that
// the file exists.
void gpg_enc_dialog::take_plain_file(const wxString& path) {
    document_field->ChangeValue(path);
    const wxString cipher = path + qv::tr(".gpg");
    cipher_field->ChangeValue(cipher);
    context.settings.last_crypt_dir = qv::folder_of(path);
    // Only a warning: the fields keep their text so that the user can edit the cipher name. The
    // refusal itself is in OnMakeGnuPGCipher.
    if (wxFileName::FileExists(cipher)) show_timed_message(qv::tr(cipher_exists), 3);
}

void gpg_enc_dialog::OnSelectPlainfile(wxCommandEvent&) {
    const wxString folder = gpgui::start_folder(&context.settings.last_crypt_dir, &context.settings.cryptpath);
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Select a file to encipher"), folder,
                                          wxString(), qv::tr("all files(*)|*"));
    if (path.empty()) return;
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("Plainfile file does not exist"), 2);
        return;
    }
    take_plain_file(path);
}

void gpg_enc_dialog::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    // Tied to the scope of the handler, so the windows are enabled again on each early return
    // below.
    gpgui::drop_busy busy;
    const wxString path = gpgui::dropped_file(
        event,
        "Directoryname!\nCan only enter single filename here.\nMust build archive of directory and encrypt.\nDrop "
        "rejected!");
    if (path.empty()) return;
    document_field->Clear();
    document_field->ChangeValue(path);
    context.settings.last_sign_dir = qv::folder_of(path);
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("Plainfile file does not exist"), 2);
        return;
    }
    take_plain_file(path);
}

void gpg_enc_dialog::OnSelectRecipientKey(wxCommandEvent&) {
    // A session that may not go on ends the dialog here: no key list is
    // shown to a user who could not log in again.
    if (!guard_action()) return;
    {
        // The inner block destroys the picker before the fields are refilled. Its modal result is
        // not needed: the fields are set from the shared index in any case, and an unchanged index
        // shows the same key again.
        gpg_add_pub picker(this, context, -1);
        (void)picker.ShowModal();
    }
    show_chosen_key();
}

void gpg_enc_dialog::OnMakeGnuPGCipher(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    // The recipient is the text of the field, not the entry at gpg_pub_index, so what the user
    // sees is what is passed on.
    const wxString recipient = key_id_field->GetValue();
    const wxString plain = document_field->GetValue();
    if (plain.empty() || !wxFileName::FileExists(plain)) {
        show_timed_message(qv::tr("file to GnuPG-encipher does not exist!\nDo Nothing."), 3);
        return;
    }
    const wxString cipher = cipher_field->GetValue();
    // Exists is true for a folder too, while FileExists in take_plain_file is true for files
    // alone. A folder named "notes.txt.gpg" therefore gives no early warning but is refused here.
    // This test is made just before the command, on the name as the user may have edited it.
    if (wxFileName::Exists(cipher)) {
        show_timed_message(qv::tr(cipher_exists), 3);
        return;
    }
    wxString report;
    // The report is added to the message in both outcomes; the failure text is given the longer
    // time, 12 against 6.
    if (gpg_encrypt_file(recipient, plain, cipher, report))
        show_timed_message(qv::tr("encoding successful\n :-))\n\n") + report, 6);
    else
        show_timed_message(qv::tr("encoding not successful\n 8-0\n\n") + report, 12);
}
