/*
 * Hashes one file with a chosen algorithm and shows the outcome as text. A path may be typed,
 * picked through select_file or dropped on the field, and the last two copy it into file_field.
 * make_hash reads the path from that field again, so what the field shows is what gets hashed,
 * whatever file_name held before. The hashing and writing are left to make_hash_file; the dialog
 * passes it the path and the chosen row, then puts the report's text into value_field.
 */
#include "makehash.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "dropped_files.h"
#include "file_drop.h"
#include "hash_file.h"
#include "messages.h"

const long makehash::ID_BUTTON2 = wxNewId();
const long makehash::ID_STATICTEXT1 = wxNewId();
const long makehash::ID_BUTTON3 = wxNewId();
const long makehash::ID_STATICTEXT2 = wxNewId();
const long makehash::ID_TEXTCTRL1 = wxNewId();
const long makehash::ID_BUTTON1 = wxNewId();
const long makehash::ID_STATICTEXT3 = wxNewId();
const long makehash::ID_STATICTEXT4 = wxNewId();
const long makehash::ID_STATICTEXT5 = wxNewId();
const long makehash::ID_TEXTCTRL2 = wxNewId();
const long makehash::ID_CHOICE1 = wxNewId();

makehash::makehash(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint& pos,
                   const wxSize& size)
    : context(context_) {
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE, "id");
    build_controls();
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(makehash::select_file));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(makehash::exit_cancel));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(makehash::make_hash));
    file_field->DragAcceptFiles(true);
    // A drop event is no command event and does not travel up to the dialog, so it is caught on
    // the field itself. Passing this as the last argument makes the handler run on the dialog
    // rather than on the field.
    file_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(makehash::OnDropFile), nullptr, this);
    file_field->SetFocus();
}

void makehash::build_controls() {
    // Three columns, with rows added as needed. Cells fill from left to right, so the order of the
    // add_cell calls is the layout, and a gap needs add_empty_cell to keep the later cells in
    // place.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int centre = wxALIGN_CENTER;

    exit_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Exit/Cancel", wxDefaultSize, 11);
    exit_button->SetBackgroundColour(wxColour(243, 206, 206));
    qv::add_cell(*grid, exit_button, left);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Calculate Hash Value and write it to File",
                             wxDefaultSize, 14);
    qv::add_cell(*grid, heading, centre);
    hash_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Make Hash", wxDefaultSize, 11);
    hash_button->SetBackgroundColour(wxColour(203, 213, 242));
    qv::add_cell(*grid, hash_button, left);

    file_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to Hash:", wxDefaultSize, 8,
                                wxALIGN_RIGHT);
    qv::add_cell(*grid, file_label, right);
    file_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("-"), wxSize(420, -1), 7);
    qv::add_cell(*grid, file_field, left);
    select_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Select File", wxDefaultSize, 11);
    qv::add_cell(*grid, select_button, left);

    qv::add_empty_cell(*grid, centre);
    explanation = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3",
                                 "File containing Hash has same name,\nlies in same directory and has hash as text in hex",
                                 wxDefaultSize, 8);
    qv::add_cell(*grid, explanation, centre);
    choice_label = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Select Hash Algorithm", wxDefaultSize, 8);
    qv::add_cell(*grid, choice_label, left);

    value_label = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Hash Value:", wxDefaultSize, 8,
                                 wxALIGN_RIGHT);
    qv::add_cell(*grid, value_label, right);
    value_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", qv::tr("-"), wxSize(420, 90), 8, wxTE_MULTILINE);
    qv::add_cell(*grid, value_field, left);
    // The style of 0 leaves the rows unsorted, so row i stays entry i of hash_file_choice_at and
    // the selection can be handed to make_hash_file as it is. Sorting would break that match.
    algorithm_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                    wxDefaultValidator, "ID_CHOICE1");
    for (int i = 0; i < hash_file_choice_count; ++i) algorithm_choice->Append(qv::tr(hash_file_choice_at(i)->label));
    // Always skein, whatever the settings' default hash.
    algorithm_choice->SetSelection(hash_file_default_choice);
    algorithm_choice->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, algorithm_choice, left);

    qv::fit_dialog(*this, grid);
}

makehash::~makehash() = default;

void makehash::exit_cancel(wxCommandEvent&) { EndModal(exited); }

void makehash::select_file(wxCommandEvent&) {
    // An empty answer empties file_name but leaves the field, and make_hash takes the path from
    // the field, so the file shown there can still be hashed.
    file_name = qv::choose_path(qv::FileChoice::open, qv::tr("Open a file to hash"), context.settings.docpath,
                                wxEmptyString, "*");
    if (!file_name.empty()) file_field->ChangeValue(file_name);
}

void makehash::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    const wxArrayString files = dropped_names(event);
    drop_in_progress busy;
    // A folder is no file to hash: refused as a name that is no file.
    const wxString name = qv::single_dropped_file(files, false);
    // An empty name means the drop was refused; the field, file_name and the settings stay as they
    // were.
    if (name.empty()) return;
    file_field->Clear();
    file_field->ChangeValue(name);
    file_name = name;
    context.settings.last_sign_dir = qv::folder_of(name);
}

void makehash::make_hash(wxCommandEvent&) {
    file_name = file_field->GetValue();
    hash_file_report report;
    // The operation tells where the hash file went, or why there is none; an
    // earlier hash file of the same name is kept as "_old".
    switch (make_hash_file(file_name, algorithm_choice->GetSelection(), &report)) {
    case hash_file_outcome::written:
    case hash_file_outcome::hash_failed:
    case hash_file_outcome::write_failed:
        // These three outcomes replace the field with report.text, even on failure, so the value
        // of an earlier file does not stay beside the new name.
        value_field->ChangeValue(report.text);
        break;
    case hash_file_outcome::file_missing:
    case hash_file_outcome::no_algorithm:
        // Nothing is written to value_field here, so it keeps the text it had before the click.
        break;
    }
}
