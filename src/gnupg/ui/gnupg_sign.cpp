/*
 * Collects a secret key and a file, then has GnuPG write a detached signature beside that file.
 * The constructor shows the key at gpg_sec_index, and OnSelectKey can replace it. A picked or
 * dropped file goes through take_file, which derives the signature path, and OnDoSign reads its
 * three inputs back from the text fields. When the constructor finds that signing is impossible it
 * only sets close_requested, and the timer ends the dialog once it is modal.
 */
#include "gnupg_sign.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "file_drop.h"
#include "gpg_dialog_frame.h"
#include "gpg_files.h"
#include "gpg_keylist.h"
#include "gpg_manag_priv.h"
#include "gpg_runner.h"
#include "messages.h"
#include "guarded_dialog.h"

const long gnupg_sign::ID_BUTTON3 = wxNewId();
const long gnupg_sign::ID_STATICTEXT1 = wxNewId();
const long gnupg_sign::ID_STATICTEXT2 = wxNewId();
const long gnupg_sign::ID_STATICTEXT3 = wxNewId();
const long gnupg_sign::ID_TEXTCTRL1 = wxNewId();
const long gnupg_sign::ID_TEXTCTRL2 = wxNewId();
const long gnupg_sign::ID_BUTTON1 = wxNewId();
const long gnupg_sign::ID_STATICTEXT4 = wxNewId();
const long gnupg_sign::ID_TEXTCTRL3 = wxNewId();
const long gnupg_sign::ID_BUTTON2 = wxNewId();
const long gnupg_sign::ID_STATICTEXT5 = wxNewId();
const long gnupg_sign::ID_TEXTCTRL6 = wxNewId();
const long gnupg_sign::ID_BUTTON4 = wxNewId();
const long gnupg_sign::ID_TIMER1 = wxNewId();

gnupg_sign::gnupg_sign(wxWindow* parent, const qv::dialog_context& ctx, wxWindowID, const wxPoint&,
                       const wxSize&)
    : context(ctx) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    auto* outer = new wxFlexGridSizer(0, 3, 0, 0);
    // Three columns, filled row by row in the order of the calls below, so empty cells hold the
    // unused places. Adding or dropping one cell shifts every later control.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int bottom = wxALIGN_BOTTOM;
    const int right_mid = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const wxSize def = wxDefaultSize;
    exit_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Exit/Cancel", def, 11);
    exit_button->SetBackgroundColour(wxColour(253, 229, 229));
    qv::add_cell(*grid, exit_button, bottom);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Create GnuPG detached signature",
                             wxSize(381, 17), 13);
    qv::add_cell(*grid, heading, wxALIGN_CENTER_HORIZONTAL | bottom);
    qv::add_empty_cell(*grid, bottom);
    key_caption = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "use key:", def, 8);
    qv::add_cell(*grid, key_caption, bottom);
    info_caption = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Keyinfo", def, 8);
    qv::add_cell(*grid, info_caption, bottom);
    qv::add_empty_cell(*grid, bottom);
    key_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(132, 22), 8);
    qv::add_cell(*grid, key_field, 0);
    info_field =
        qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(574, 48), 8, wxTE_MULTILINE);
    qv::add_cell(*grid, info_field, 0);
    key_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Select other \nkey", def, 8);
    qv::add_cell(*grid, key_button, 0);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER, wxSize(20, 67));
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    file_caption =
        qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "File to sign:", wxSize(92, 17), 11, wxALIGN_RIGHT);
    qv::add_cell(*grid, file_caption, right_mid);
    file_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), wxSize(576, 22), 7);
    qv::add_cell(*grid, file_field, bottom);
    file_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Select File", def, 8);
    qv::add_cell(*grid, file_button, wxALIGN_CENTER_VERTICAL);
    signature_caption = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Signature File:", wxSize(110, 17),
                                       11, wxALIGN_RIGHT);
    qv::add_cell(*grid, signature_caption, right_mid);
    signature_field = qv::make_field(this, ID_TEXTCTRL6, "ID_TEXTCTRL6", wxString(), wxSize(577, 22), 7);
    // Disabled for the user, but still written by take_file and read by OnDoSign.
    signature_field->Disable();
    qv::add_cell(*grid, signature_field, bottom);
    qv::add_empty_cell(*grid, bottom);
    qv::add_empty_cell(*grid, bottom, wxSize(20, 56));
    sign_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Do Sign", def, 11);
    sign_button->SetBackgroundColour(wxColour(189, 213, 247));
    qv::add_cell(*grid, sign_button, wxALIGN_CENTER_HORIZONTAL | bottom);
    outer->Add(grid, 1, wxALL | wxALIGN_BOTTOM, 5);
    SetSizer(outer);
    Timer1.SetOwner(this, ID_TIMER1);
    // Starts as a repeating timer. Each tick that does not end the dialog starts it again as a
    // one-shot.
    Timer1.Start(1000, false);
    outer->Fit(this);
    outer->SetSizeHints(this);

    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(gnupg_sign::OnExitCancel));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gnupg_sign::OnSelectKey));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gnupg_sign::OnSelectFile));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(gnupg_sign::OnDoSign));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(gnupg_sign::OnTimer));
    file_field->DragAcceptFiles(true);
    // Drop events do not travel up to the parent window, so the handler is connected on the field
    // itself, with the dialog passed as the object it runs on.
    file_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(gnupg_sign::OnDropFile), nullptr, this);

    close_requested = false;
    // The dialog is not yet modal in its constructor, so EndModal cannot be used here and a
    // failure is only noted for OnTimer. The keys are read only after GnuPG is known to be
    // runnable.
    if (!gnupg_can_run()) {
        close_requested = true;
    } else if (parse_secret_keys() <= 0) {
        show_timed_message(qv::tr("Error, got empty keylist!\ncannot sign, aborting"), 5);
        close_requested = true;
    } else {
        // The id and the display text come from two parallel lists at the same index, so both
        // fields describe one key.
        key_field->ChangeValue(gpgui::entry_at(gpg_sec_keyid, gpg_sec_index));
        info_field->ChangeValue(gpgui::entry_at(gpg_sec_display, gpg_sec_index));
    }
}

gnupg_sign::~gnupg_sign() { Timer1.Stop(); }

// A click that comes before the timer has acted on close_requested still reports gnupg_stopped,
// the same result that the tick would have given.
void gnupg_sign::OnExitCancel(wxCommandEvent&) { EndModal(close_requested ? gnupg_stopped : exited); }

void gnupg_sign::OnTimer(wxTimerEvent&) {
    // EndModal is valid only while the dialog runs modally, hence the IsModal test. If any
    // condition fails, the next try comes a second later: with an empty key list, the dialog
    // closes itself with gnupg_stopped at the first tick that passes all three.
    if (close_requested && IsModal() && qv::timer_may_end(*this, Timer1))
        EndModal(gnupg_stopped);
    else
        Timer1.Start(1000, true);
}

void gnupg_sign::OnSelectKey(wxCommandEvent&) {
    gpg_manag_priv manager(this, context, -1);
    // Any other result leaves both fields alone. On chosen, gpg_sec_selected_id and gpg_sec_index
    // must refer to the same key, as one fills the id and the other finds its description.
    if (manager.ShowModal() == gpg_manag_priv::chosen) {
        key_field->ChangeValue(gpg_sec_selected_id);
        info_field->ChangeValue(gpgui::entry_at(gpg_sec_display, gpg_sec_index));
    }
}

// The suffix is added to the whole name and replaces nothing: "a.pdf" gives "a.pdf.sig" in the
// same folder. The folder is remembered for the next file choice. Callers fill file_field
// themselves.
void gnupg_sign::take_file(const wxString& path) {
    context.settings.last_sign_dir = qv::folder_of(path);
    signature_field->ChangeValue(path + qv::tr(".sig"));
}

void gnupg_sign::OnSelectFile(wxCommandEvent&) {
    const wxString folder = gpgui::start_folder(&context.settings.last_sign_dir, &context.settings.docpath);
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Open a file for signing"), folder);
    // An empty path or a missing file returns before anything is changed, so an earlier choice and
    // the remembered folder stay.
    if (path.empty() || !wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("file to gnupg-sign does not exist!\nDo Nothing."), 3);
        return;
    }
    file_field->ChangeValue(path);
    take_file(path);
}

void gnupg_sign::OnDoSign(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    const wxString file = file_field->GetValue();
    // Tested again at the time of signing, because no file may have been chosen yet or the chosen
    // one may have gone since.
    if (file.empty() || !wxFileName::FileExists(file)) {
        show_timed_message(qv::tr("file to sign does not exist!\nDo Nothing."), 3);
        return;
    }
    const wxString signature = signature_field->GetValue();
    const wxString key = key_field->GetValue();
    if (gpg_sign_detached(key, file, signature)) {
        show_timed_message(qv::tr("GnuPG detached signature created."), 3);
        // Success leaves the dialog open, so another file can be signed with the same key.
        return;
    }
    // A failed signing ends the use of GnuPG altogether. It is switched off first, so the caller
    // that receives gnupg_stopped already finds it off.
    disable_gnupg();
    EndModal(gnupg_stopped);
}

void gnupg_sign::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    // A local object, so that it lasts until the handler returns, by the early return below as
    // well.
    gpgui::drop_busy busy;
    const wxString path =
        gpgui::dropped_file(event, "Directoryname!\nCan only enter single filename here.\nDrop rejected!");
    // An empty path means that there is no file to take, and the fields keep their contents.
    if (path.empty()) return;
    file_field->Clear();
    file_field->ChangeValue(path);
    take_file(path);
}
