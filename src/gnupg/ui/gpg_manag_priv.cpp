/*
 * Shows the secret keys in a list box and lets the user choose one for signing, or delete, make,
 * import and export keys. The list rows mirror the shared gpg_sec arrays, and choose_selected
 * turns the selected row into the shared key choice that outlives the dialog. Handlers that change
 * the key ring must have the arrays read anew and then call refill, or rows and arrays would no
 * longer match. Without GnuPG or without keys, ShowModal returns at once.
 */
#include "gpg_manag_priv.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialog_style.h"
#include "gpg_dialog_frame.h"
#include "gpg_keylist.h"
#include "gpg_keyring.h"
#include "gpg_new_keyDialog.h"
#include "messages.h"

const long gpg_manag_priv::ID_BUTTON1 = wxNewId();
const long gpg_manag_priv::ID_STATICTEXT1 = wxNewId();
const long gpg_manag_priv::ID_BUTTON5 = wxNewId();
const long gpg_manag_priv::ID_LISTBOX1 = wxNewId();
const long gpg_manag_priv::ID_BUTTON4 = wxNewId();
const long gpg_manag_priv::ID_BUTTON3 = wxNewId();
const long gpg_manag_priv::ID_BUTTON6 = wxNewId();
const long gpg_manag_priv::ID_BUTTON2 = wxNewId();

gpg_manag_priv::gpg_manag_priv(wxWindow* parent, const qv::dialog_context& ctx, wxWindowID id, const wxPoint&,
                               const wxSize&)
    : context(ctx) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    // Two columns, filled row by row without empty cells: exit and heading, export and list,
    // select and delete, import and make.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    const wxSize def = wxDefaultSize;
    exit_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit", def, 11);
    exit_button->SetBackgroundColour(wxColour(253, 173, 133));
    qv::add_cell(*grid, exit_button, wxALIGN_BOTTOM);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Manage GnuPG Private Keys\nSelect Key and Action.",
                             wxSize(308, 46), 13);
    qv::add_cell(*grid, heading, wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL);
    export_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Export\nprivate key", def, 8);
    qv::add_cell(*grid, export_button, wxALIGN_CENTER_VERTICAL);
    // The box has no sort style, and must not get one: choose_selected uses the row number as an
    // index into the gpg_sec arrays.
    key_list = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(515, 186), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "ID_LISTBOX1");
    key_list->SetFont(qv::sans_font(8));
    key_list->SetFocus();
    qv::add_cell(*grid, key_list, wxALIGN_BOTTOM);
    select_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Select for\nsigning", def, 8);
    qv::add_cell(*grid, select_button, wxALIGN_BOTTOM);
    delete_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Delete private\nkey", def, 8);
    qv::add_cell(*grid, delete_button, wxALIGN_BOTTOM | wxALIGN_RIGHT);
    import_button = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Import\n key", def, 8);
    qv::add_cell(*grid, import_button, wxALIGN_BOTTOM);
    make_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Make new", def, 8);
    qv::add_cell(*grid, make_button, wxALIGN_BOTTOM | wxALIGN_RIGHT);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gpg_manag_priv::OnExitOrDoubleClick));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(gpg_manag_priv::OnExportKeyFile));
    // A double click shares the exit handler, as both take the current row and close.
    Connect(ID_LISTBOX1, wxEVT_LISTBOX_DCLICK, wxCommandEventHandler(gpg_manag_priv::OnExitOrDoubleClick));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(gpg_manag_priv::OnSelectForSigning));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(gpg_manag_priv::OnDeleteKey));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(gpg_manag_priv::OnImportKeyFile));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gpg_manag_priv::OnMakeNew));

    if (!gnupg_can_run()) {
        // Remembered for ShowModal, because the dialog cannot end itself before its modal loop has
        // started.
        no_keys = true;
    } else if (parse_secret_keys() < 1) {
        show_timed_message(qv::tr("No private Key present!\nPlease Create one using GnuPG directly first.\nAborting!"),
                           3);
        no_keys = true;
    } else {
        key_list->Append(gpg_sec_display);
    }
}

gpg_manag_priv::~gpg_manag_priv() = default;

int gpg_manag_priv::ShowModal() {
    // A manager without keys ends at once, as its close box would.
    if (no_keys) return wxID_CANCEL;
    return wxDialog::ShowModal();
}

// Makes the selected row the shared choice by setting gpg_sec_selected_id and gpg_sec_index
// together, and returns the row. With no selection, or a row beyond the key ids, it returns -1 and
// leaves the earlier choice as it was. Only gpg_sec_keyid is checked for length, so callers that
// index gpg_sec_fpr or gpg_sec_display with the result rely on the arrays being equally long.
int gpg_manag_priv::choose_selected() {
    const int line = key_list->GetSelection();
    if (line == wxNOT_FOUND || static_cast<size_t>(line) >= gpg_sec_keyid.size()) return -1;
    gpg_sec_selected_id = gpg_sec_keyid[static_cast<size_t>(line)];
    gpg_sec_index = line;
    return line;
}

// Copies the already reloaded gpg_sec_display into the box. With three keys, select_last picks row
// 2, otherwise row 0 is picked. An empty array leaves the box empty, as there is no row to select.
void gpg_manag_priv::refill(bool select_last) {
    key_list->Clear();
    if (gpg_sec_display.empty()) return;
    key_list->Append(gpg_sec_display);
    key_list->SetSelection(select_last ? static_cast<int>(gpg_sec_display.size()) - 1 : 0);
}

void gpg_manag_priv::OnExitOrDoubleClick(wxCommandEvent&) {
    (void)choose_selected();
    // The dialog ends with this code even when no row was selected; the shared choice is then
    // unchanged.
    EndModal(chosen);
}

// Unlike the exit button, this insists on a selection and keeps the dialog open without one.
void gpg_manag_priv::OnSelectForSigning(wxCommandEvent&) {
    if (choose_selected() < 0) {
        show_timed_message(qv::tr("nothing selected!"), 2);
        return;
    }
    EndModal(chosen);
}

void gpg_manag_priv::OnDeleteKey(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    const int line = choose_selected();
    if (line < 0) {
        show_timed_message(qv::tr("No key selected!"), 1);
        return;
    }
    // Copied by value before the deletion, because parse_secret_keys refills the arrays and the
    // row number may then mean another key.
    const wxString fingerprint = gpg_sec_fpr[static_cast<size_t>(line)];
    // If the key was not deleted, the list and the arrays still agree, so nothing is read again.
    if (!gpg_delete_secret_key(fingerprint)) return;
    if (parse_secret_keys() >= 1)
        refill(false);
    else
        show_news(qv::tr("error in Delete Key,\n should not occur?!?"));
}

void gpg_manag_priv::OnMakeNew(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    gpg_new_keyDialog maker(this, -1);
    // Any other result means no new key, so the list and its selection are left alone.
    if (maker.ShowModal() != gpg_new_keyDialog::key_made) return;
    if (parse_secret_keys() >= 1)
        refill(false);
    else
        show_news(qv::tr("error in Make Key,\n should not occur?!?"));
}

void gpg_manag_priv::OnImportKeyFile(wxCommandEvent&) {
    // No parse call is needed here, unlike after a deletion or a new key: a successful import has
    // already reloaded the arrays. The last row is selected instead of the first.
    if (gpgui::import_key_file(gpgui::secret_key_files, context.key_tray)) refill(true);
}

// The test for GnuPG is left to export_key_file. Choosing the row to export also changes the
// shared key choice, as deleting does.
void gpg_manag_priv::OnExportKeyFile(wxCommandEvent&) {
    const int line = choose_selected();
    if (line < 0) {
        show_timed_message(qv::tr("No key selected!"), 1);
        return;
    }
    gpgui::export_key_file(gpgui::secret_key_files, context.key_tray,
                           gpg_sec_display[static_cast<size_t>(line)], gpg_sec_selected_id);
}
