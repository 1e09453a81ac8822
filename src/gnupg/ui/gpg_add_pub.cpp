/*
 * Shows the public keys in a list box and runs key actions on the selected line. The list mirrors
 * gpg_pub_display, and choose_selected turns a line into the shared gpg_pub_selected_id and
 * gpg_pub_index, through which the caller learns the chosen key. Actions that change the ring must
 * bring those lists up to date before refill copies them into the box. With no usable key the
 * constructor sets close_requested and OnTimer closes the dialog.
 */
#include "gpg_add_pub.h"

#include <wx/button.h>
#include <wx/file.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "gpg_dialog_frame.h"
#include "gpg_keygen.h"
#include "gpg_keylist.h"
#include "gpg_keyring.h"
#include "messages.h"
#include "files.h"
#include "path_text.h"
#include "guarded_dialog.h"

const long gpg_add_pub::ID_BUTTON1 = wxNewId();
const long gpg_add_pub::ID_STATICTEXT1 = wxNewId();
const long gpg_add_pub::ID_BUTTON5 = wxNewId();
const long gpg_add_pub::ID_LISTBOX1 = wxNewId();
const long gpg_add_pub::ID_BUTTON4 = wxNewId();
const long gpg_add_pub::ID_BUTTON2 = wxNewId();
const long gpg_add_pub::ID_BUTTON3 = wxNewId();
const long gpg_add_pub::ID_TEXTCTRL2 = wxNewId();
const long gpg_add_pub::ID_BUTTON6 = wxNewId();
const long gpg_add_pub::ID_STATICTEXT3 = wxNewId();
const long gpg_add_pub::ID_TIMER1 = wxNewId();

gpg_add_pub::gpg_add_pub(wxWindow* parent, const qv::dialog_context& ctx, wxWindowID, const wxPoint&,
                         const wxSize&)
    : context(ctx) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    // Two columns, filled in call order: in the first row the use button and the heading, in the
    // second the export button and the key list, and so on.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    const wxSize def = wxDefaultSize;
    const int centre = wxALIGN_CENTER;
    use_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit\nUse sel. key", def, 10);
    use_button->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    use_button->SetBackgroundColour(wxColour(240, 162, 133));
    qv::add_cell(*grid, use_button, centre);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1",
                             "Select Key or Import GnuPG public key into GnuPG", def, 12);
    qv::add_cell(*grid, heading, centre);
    export_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Export selected\npublic key", def, 8);
    qv::add_cell(*grid, export_button, centre);
    // At most one line can be selected, and the box does not sort. Both matter, because a line
    // number is used directly as an index into the key lists.
    key_list = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(635, 218), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "ID_LISTBOX1");
    key_list->SetFont(qv::sans_font(7));
    qv::add_cell(*grid, key_list, centre);
    delete_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Delete\nselected key", def, 8);
    qv::add_cell(*grid, delete_button, wxALIGN_BOTTOM);
    import_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Load key\nfrom file", def, 8);
    qv::add_cell(*grid, import_button, centre);
    paste_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Load from \ntext field", def, 8);
    qv::add_cell(*grid, paste_button, wxALIGN_CENTER_VERTICAL);
    paste_field =
        qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(634, 127), 6, wxTE_MULTILINE);
    qv::add_cell(*grid, paste_field, centre);
    certify_button = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Sign selected key", def, 0);
    qv::add_cell(*grid, certify_button, wxALIGN_CENTER_VERTICAL);
    hint = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Insert armored asc above", def, 8);
    qv::add_cell(*grid, hint, centre);
    SetSizer(grid);
    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(1000, false);
    grid->Fit(this);
    grid->SetSizeHints(this);

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gpg_add_pub::OnUseSelectedKey));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(gpg_add_pub::OnExportKeyFile));
    // A double click on a line does the same as the use button.
    Connect(ID_LISTBOX1, wxEVT_LISTBOX_DCLICK, wxCommandEventHandler(gpg_add_pub::OnUseSelectedKey));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(gpg_add_pub::OnDeleteSelectedKey));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gpg_add_pub::OnImportKeyFile));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(gpg_add_pub::OnLoadFromTextField));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(gpg_add_pub::OnSignSelectedKey));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(gpg_add_pub::OnTimer));

    close_requested = false;
    if (!gnupg_can_run()) {
        // Only noted here, since a dialog that is not yet modal cannot be ended. OnTimer does it
        // later.
        close_requested = true;
    } else if (parse_public_keys() < 1) {
        show_timed_message(
            qv::tr("No public key present!\nPlease create a first one using GnuPG directly.\nAborting!"), 3);
        close_requested = true;
    } else {
        key_list->Append(gpg_pub_display);
    }
}

gpg_add_pub::~gpg_add_pub() { Timer1.Stop(); }

void gpg_add_pub::OnTimer(wxTimerEvent&) {
    // Waits until ShowModal is running and then ends with no_keys. Otherwise the timer is armed
    // for one more second.
    if (close_requested && IsModal() && qv::timer_may_end(*this, Timer1))
        EndModal(no_keys);
    else
        Timer1.Start(1000, true);
}

int gpg_add_pub::choose_selected() {
    const int line = key_list->GetSelection();
    if (line == wxNOT_FOUND || static_cast<size_t>(line) >= gpg_pub_keyid.size()) return -1;
    gpg_pub_selected_id = gpg_pub_keyid[static_cast<size_t>(line)];
    gpg_pub_index = line;
    return line;
}

void gpg_add_pub::refill(bool select_last) {
    key_list->Clear();
    if (gpg_pub_display.empty()) return;
    key_list->Append(gpg_pub_display);
    if (select_last) key_list->SetSelection(static_cast<int>(gpg_pub_display.size()) - 1);
}

void gpg_add_pub::OnUseSelectedKey(wxCommandEvent&) {
    (void)choose_selected();
    EndModal(chosen);
}

void gpg_add_pub::OnSignSelectedKey(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    if (choose_selected() < 0) {
        show_timed_message(qv::tr("No key selected!"), 1);
        return;
    }
    // A copy of the id, which stays the same during the call whatever happens to the shared
    // variable.
    const wxString key = gpg_pub_selected_id;
    // GnuPG's exit status says whether the certification was made.
    if (gpg_sign_public_key(key))
        show_timed_message(qv::tr("Public key signed"), 1);
    else
        show_timed_message(qv::tr("Public key not signed!"), 2);
}

void gpg_add_pub::OnDeleteSelectedKey(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    if (choose_selected() < 0) {
        show_timed_message(qv::tr("No key selected!"), 1);
        return;
    }
    const wxString key = gpg_pub_selected_id;
    // If the key was not deleted, the box and the key lists stay as they are.
    if (!gpg_delete_public_key(key)) return;
    // The ring is read again before the box is refilled, because a deletion moves the later keys
    // up and old line numbers would name the wrong ones.
    if (parse_public_keys() >= 1)
        refill(false);
    else
        show_news(qv::tr("error in Delete Key,\n should not occur?!?"));
}

void gpg_add_pub::OnLoadFromTextField(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    const int lines = paste_field->GetNumberOfLines();
    // Exactly 2000 lines still pass and 2001 are refused, before any file is made.
    if (lines > max_pasted_lines) {
        show_timed_message(qv::tr("are you nuts!\nmore than 2000 lines!!!\naborting"), 5);
        return;
    }
    // The pasted text goes to GnuPG through a file of the program's private
    // temporary folder, never the working folder.
    const wxString path = qv::path_text(qv::private_temp_path("tmp_imp.asc"));
    // Becomes true only once the file exists, and false again at the first failed step, so it
    // finally stands for a complete file.
    bool written = false;
    {
        wxFile file;
        // The flag true replaces a file left under this name, and the mode asks for reading and
        // writing by the owner alone.
        if (!path.empty() && file.Create(path, true, wxS_IRUSR | wxS_IWUSR)) {
            written = true;
            for (int i = 0; i < lines && written; ++i) {
                // GetLineText returns a line without its line break, so one is put back. The
                // armored format depends on its lines.
                const wxString line = paste_field->GetLineText(i) + "\n";
                const wxScopedCharBuffer text = line.utf8_str();
                // Both sides count bytes and not characters: "ü" with its line break is 2
                // characters but 3 bytes in UTF-8. A short write counts as a failure and stops the
                // loop.
                written = file.Write(text.data(), text.length()) == text.length();
            }
            // Close stands first so that it runs even after a failed write, and its own failure
            // counts too. The file is thus closed before GnuPG reads it.
            written = file.Close() && written;
        }
    }
    // An incomplete file is never handed to GnuPG.
    const bool imported = written && gpg_import_public_key(path);
    // Removed after the import has read it but before the result is looked at, so that the file
    // goes on success and on failure alike.
    if (!path.empty()) wxRemoveFile(path);
    if (!imported) {
        show_timed_message(qv::tr("Import failed!"), 2);
        return;
    }
    refill(true);
}

void gpg_add_pub::OnImportKeyFile(wxCommandEvent&) {
    // The box is refilled only after a successful import, and its last line is then selected.
    if (gpgui::import_key_file(gpgui::public_key_files, context.key_tray)) refill(true);
}

void gpg_add_pub::OnExportKeyFile(wxCommandEvent&) {
    const int line = choose_selected();
    if (line < 0) {
        show_timed_message(qv::tr("No key selected!"), 1);
        return;
    }
    // The line was checked against the id list, so the display list must be at least as long. Here
    // the two are used together, the text and the id of the same key.
    gpgui::export_key_file(gpgui::public_key_files, context.key_tray,
                           gpg_pub_display[static_cast<size_t>(line)], gpg_pub_selected_id);
}
