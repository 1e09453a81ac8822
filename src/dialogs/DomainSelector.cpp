/*
 * Edits the list of domains in memory through a list box whose row number is also the index into
 * context.domains. Each handler that needs a domain gets it from selected_domain, and its check of
 * the index is also the check that the list exists. Sorting, moving and a successful import change
 * the order or the content and end the dialog with `reopen` instead of refilling the box, while a
 * deletion removes the row in place. Discarding and saving deal with the stored list and its MAC;
 * they pass the session guard first and hand key_in_force on as a callback, so that the question
 * can be put again during the work.
 */
#include "DomainSelector.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "default_domain.h"
#include "dialog_style.h"
#include "dom_mac.h"
#include "domain_list.h"
#include "domain_management.h"
#include "messages.h"

// Drawn once at program start and shared by all instances. An id must be the same in the control's
// creation and in its Connect call, or the handler is not reached.
const long DomainSelector::ID_BUTTON1 = wxNewId();
const long DomainSelector::ID_TEXTCTRL1 = wxNewId();
const long DomainSelector::ID_BUTTON2 = wxNewId();
const long DomainSelector::ID_STATICTEXT1 = wxNewId();
const long DomainSelector::ID_LISTBOX1 = wxNewId();
const long DomainSelector::ID_BUTTON9 = wxNewId();
const long DomainSelector::ID_BUTTON3 = wxNewId();
const long DomainSelector::ID_BUTTON4 = wxNewId();
const long DomainSelector::ID_BUTTON5 = wxNewId();
const long DomainSelector::ID_BUTTON7 = wxNewId();
const long DomainSelector::ID_BUTTON6 = wxNewId();
const long DomainSelector::ID_BUTTON8 = wxNewId();
const long DomainSelector::ID_BUTTON10 = wxNewId();
const long DomainSelector::ID_BUTTON11 = wxNewId();
const long DomainSelector::ID_BUTTON12 = wxNewId();
const long DomainSelector::ID_BUTTON13 = wxNewId();

// The window is created only after the guard has agreed; after a refusal the control pointers stay
// null and no list is filled. The id, position and size arguments are ignored.
DomainSelector::DomainSelector(wxWindow* parent, const qv::dialog_context& context_, wxWindowID, const wxPoint&,
                               const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), context(context_) {
    if (!guard_action()) return;
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    SetClientSize(wxSize(604, 540));
    // Three columns, filled from left to right in the order of the add_cell calls. Sixteen cells
    // give six rows, the last one holding just the button for the domain parameters. A control
    // added in between shifts all that follow.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    // The common width of most of the small buttons and of the label beside the list, which keeps
    // the columns even.
    const int w = 92;

    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Ok/\naccept changes\nfor session", wxDefaultSize, 10);
    Button1->SetBackgroundColour(wxColour(149, 250, 143));
    qv::add_cell(*grid, Button1, wxALIGN_BOTTOM);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("Chose Domain!"), wxSize(270, 23), 11);
    // The field serves as a caption: it is disabled, and no handler reads it.
    TextCtrl1->Disable();
    qv::add_cell(*grid, TextCtrl1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Exit\ndiscard sessions\nchanges", wxSize(142, 55), 10);
    Button2->SetBackgroundColour(wxColour(240, 226, 141));
    qv::add_cell(*grid, Button2, wxALIGN_CENTER_HORIZONTAL);

    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Select Domain!", wxSize(w, -1), 7,
                                 wxALIGN_RIGHT);
    qv::add_cell(*grid, StaticText1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    ListBox1 = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(288, 273), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "ID_LISTBOX1");
    ListBox1->SetFont(qv::sans_font(7));
    qv::add_cell(*grid, ListBox1, wxALIGN_BOTTOM);
    Button9 = qv::make_button(this, ID_BUTTON9, "ID_BUTTON9", "Set as new\ndefault", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button9, wxALIGN_CENTER_VERTICAL);

    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Delete\nDomain", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button3, wxALIGN_TOP | wxALIGN_LEFT);
    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Sort for\nsize asc", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button4, wxALIGN_CENTER_HORIZONTAL);
    Button5 = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Sort for\nsize desc", wxDefaultSize, 7);
    qv::add_cell(*grid, Button5, wxALIGN_TOP | wxALIGN_LEFT);

    Button7 = qv::make_button(this, ID_BUTTON7, "ID_BUTTON7", "Import new\ndomain(s)", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button7, wxALIGN_TOP | wxALIGN_LEFT);
    Button6 = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Move to top", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button6, wxALIGN_CENTER_HORIZONTAL);
    Button8 = qv::make_button(this, ID_BUTTON8, "ID_BUTTON8", "Move to\nbottom", wxDefaultSize, 7);
    qv::add_cell(*grid, Button8, wxALIGN_TOP | wxALIGN_LEFT);

    Button10 = qv::make_button(this, ID_BUTTON10, "ID_BUTTON10", "Export domain", wxSize(w, 28), 7);
    qv::add_cell(*grid, Button10, wxALIGN_CENTER_VERTICAL);
    Button11 = qv::make_button(this, ID_BUTTON11, "ID_BUTTON11", "Analyze/check\ndomain", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button11, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    Button12 = qv::make_button(this, ID_BUTTON12, "ID_BUTTON12", "Make changes\npermanent", wxDefaultSize, 7);
    Button12->SetForegroundColour(wxColour(195, 10, 10));
    Button12->SetBackgroundColour(wxColour(255, 224, 254));
    qv::add_cell(*grid, Button12, wxALIGN_CENTER_VERTICAL);

    Button13 = qv::make_button(this, ID_BUTTON13, "ID_BUTTON13", "show domain\nparameters", wxSize(w, -1), 7);
    qv::add_cell(*grid, Button13, wxALIGN_BOTTOM);

    // The grid is laid out in the fixed client area; the dialog keeps its size.
    SetSizer(grid);
    // Setting the sizer does not place the controls in a window that already has its size; this
    // call does.
    Layout();

    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnOk));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnExitDiscard));
    // A double click on a row selects it and then acts like the Ok button, so it ends the dialog
    // with that row's index.
    Connect(ID_LISTBOX1, wxEVT_COMMAND_LISTBOX_DOUBLECLICKED, wxCommandEventHandler(DomainSelector::OnOk));
    Connect(ID_BUTTON9, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnSetDefault));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnDeleteDomain));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnSortAscending));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnSortDescending));
    Connect(ID_BUTTON7, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnImportDomains));
    Connect(ID_BUTTON6, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnMoveToTop));
    Connect(ID_BUTTON8, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnMoveToBottom));
    Connect(ID_BUTTON10, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnExportDomain));
    Connect(ID_BUTTON11, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnAnalyzeDomain));
    Connect(ID_BUTTON12, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DomainSelector::OnMakePermanent));
    Connect(ID_BUTTON13, wxEVT_COMMAND_BUTTON_CLICKED,
            wxCommandEventHandler(DomainSelector::OnShowDomainParameters));

    fill_list();
}

DomainSelector::~DomainSelector() = default;

// Runs one selector and hands its modal result back unchanged. There is no loop here: after a
// sort, a move or an import the caller receives `reopen` and has to deal with it.
int DomainSelector::pick(wxWindow* parent, const qv::dialog_context& context) {
    DomainSelector selector(parent, context, -1);
    return selector.ShowModal();
}

// Hands over the address of pick, which is static because the picker is called without an existing
// selector.
void DomainSelector::install() { qv::set_domain_selector(&DomainSelector::pick); }

void DomainSelector::fill_list() {
    // Without a list the box stays empty; selected_domain then gives -1 for every question.
    if (context.domains == nullptr) return;
    // The lines must come in the order of the list, one for each domain, because the row number is
    // used as the index.
    const wxArrayString lines = domain_lines(*context.domains);
    if (!lines.empty()) ListBox1->InsertItems(lines, 0);
    // Starts without a selection, so that Ok pressed at once gives none_chosen and not the first
    // domain.
    ListBox1->SetSelection(wxNOT_FOUND);
}

// A result of 0 or more also proves that context.domains is not null, and the handlers rely on
// this when they use the list without a test of their own. With five domains, rows 0 to 4 are
// accepted; wxNOT_FOUND is negative and falls under the same test.
int DomainSelector::selected_domain() const {
    const int index = ListBox1->GetSelection();
    if (context.domains == nullptr || index < 0 || index >= context.domains->count) return -1;
    return index;
}

// EndModal may be called only while the modal loop runs; in a dialog that is not shown modally the
// result is kept as the return code.
void DomainSelector::end(int result) {
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

// The result is the index itself: with the third row selected the opener receives 2. It is valid
// for the list in its present order, after any deletions made in this run.
void DomainSelector::OnOk(wxCommandEvent&) { end(selected_domain() >= 0 ? selected_domain() : none_chosen); }

bool DomainSelector::key_in_force() {
    // The guard comes first: after a refusal the dialog has ended, and the storage key is not
    // asked about any more.
    if (!guard_action()) return false;
    return qv::storage_key_in_force(context);
}

// Closes the dialog whatever the discard returns; its result is dropped. Without a list there is
// nothing to bring back, and the dialog just ends.
void DomainSelector::OnExitDiscard(wxCommandEvent&) {
    if (context.domains != nullptr) {
        if (!guard_action()) return;
        // Passed as a callable, so that the discard can ask at the moment it needs the key and not
        // just once beforehand. Both lambdas capture this dialog and must not be kept beyond its
        // life.
        auto in_force = [this] { return key_in_force(); };
        // The alarm window is built only if the discard calls for it, and its modal result is the
        // answer.
        auto ask_alarm = [this] {
            dom_mac alarm(this, -1);
            return alarm.ShowModal();
        };
        (void)discard_domain_changes(*context.domains, context.keys.domain, context.keys.stretch_domain,
                                     domain_list_path(context.keys.secrets_directory), context.keys.storage_key,
                                     in_force, ask_alarm);
        // Asked again after the alarm, a window of its own: refused while it
        // was open, the dialog has ended.
        if (!guard_action()) return;
    }
    // Not reached after a refusal, whose result would otherwise be replaced by none_chosen.
    end(none_chosen);
}

void DomainSelector::OnSetDefault(wxCommandEvent&) {
    // Only the list is tested here. A missing selection goes on as -1, and set_default_domain has
    // to deal with it.
    if (context.domains == nullptr) return;
    (void)set_default_domain(*context.domains, selected_domain(), context.keys.domain);
}

void DomainSelector::OnDeleteDomain(wxCommandEvent&) {
    const int index = selected_domain();
    if (index < 0) return;
    // The domain leaves the list first, and its row goes only if that worked. This keeps row and
    // index equal: after deleting row 1 of four, the domain from row 2 must be found at index 1 in
    // both. The dialog stays open, so several domains can be deleted in a row.
    if (context.domains->remove_at(index) >= 0) ListBox1->Delete(static_cast<unsigned>(index));
}

void DomainSelector::OnSortAscending(wxCommandEvent&) {
    // The sort works on the list in memory, which leaves the rows on screen in the old order; the
    // dialog therefore ends with `reopen` and a new one shows the new order.
    if (context.domains != nullptr) sort_domains(*context.domains, domain_order::ascending);
    end(reopen);
}

void DomainSelector::OnSortDescending(wxCommandEvent&) {
    if (context.domains != nullptr) sort_domains(*context.domains, domain_order::descending);
    end(reopen);
}

void DomainSelector::OnMoveToTop(wxCommandEvent&) {
    const int index = selected_domain();
    // An index of 0 or more means that the list exists. Without a selection nothing is moved, yet
    // the dialog still ends with `reopen` and comes back over the same list.
    if (index >= 0) (void)context.domains->move_to_front(index);
    end(reopen);
}

void DomainSelector::OnMoveToBottom(wxCommandEvent&) {
    const int index = selected_domain();
    // Treats a missing selection as OnMoveToTop does: no move, but a reopening.
    if (index >= 0) (void)context.domains->move_to_end(index);
    end(reopen);
}

void DomainSelector::OnImportDomains(wxCommandEvent&) {
    if (context.domains == nullptr) return;
    // Without a key tray the chooser gets an empty start folder.
    const wxString folder = context.key_tray != nullptr ? *context.key_tray : wxString();
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a domain-file to load"), folder,
                                          wxEmptyString, "dom_files(*.els)|*.els|all_files(*.*)|*");
    // The path is not tested before the call, since a cancelled choice comes back as an outcome of
    // its own. Only `changed` makes the rows out of date and ends the dialog; after the other
    // outcomes it stays open with its selection.
    switch (import_domains(*context.domains, path)) {
    case domain_import_outcome::changed:
        end(reopen);
        break;
    case domain_import_outcome::cancelled:      // nothing said
    case domain_import_outcome::path_too_long:  // the import said why
    case domain_import_outcome::missing_file:
    case domain_import_outcome::unchanged:
        break;
    }
}

void DomainSelector::OnExportDomain(wxCommandEvent&) {
    const int index = selected_domain();
    // Returns without a message when nothing is selected. Past this line the list exists and the
    // index lies within it, so the item can be used directly.
    if (index < 0) return;
    const wxString folder = context.key_tray != nullptr ? *context.key_tray : wxString();
    // The export tells the user where it wrote or why it did not.
    (void)export_domain(*context.domains->items[static_cast<size_t>(index)], folder);
}

void DomainSelector::OnAnalyzeDomain(wxCommandEvent&) {
    const int index = selected_domain();
    // The same silent return as for the export. The analysis then gets the domain held in the list
    // and not a row's text, so a repair concerns the list in memory.
    if (index < 0) return;
    // The verdict and a repair of the base point are told by the analysis.
    (void)analyze_domain(*context.domains->items[static_cast<size_t>(index)]);
}

void DomainSelector::OnMakePermanent(wxCommandEvent&) {
    if (context.domains == nullptr) return;
    // Asked before the save starts; the callback below lets the save ask again while it runs.
    if (!guard_action()) return;
    // Stands for both conditions, the session guard and the storage key. The whole list goes into
    // one save, so the deletions, sorts, moves and imports made so far become permanent together,
    // and the dialog stays open.
    auto in_force = [this] { return key_in_force(); };
    // Every outcome is told by the save itself.
    (void)save_domain_list(*context.domains, domain_list_path(context.keys.secrets_directory),
                           context.keys.storage_key, in_force);
}

void DomainSelector::OnShowDomainParameters(wxCommandEvent&) {
    const int index = selected_domain();
    // Unlike the delete, export and analysis handlers, this one tells the user that nothing is
    // selected.
    if (index < 0) {
        show_timed_message(qv::tr("No domain selected!\nAborting"), 3);
        return;
    }
    // The text is built from the domain in memory, so it shows the present values, including
    // changes that have not been made permanent.
    wxMessageBox(domain_parameters_text(*context.domains->items[static_cast<size_t>(index)]),
                 selected_domain_parameters_caption(), wxOK | wxCENTRE, nullptr);
}
