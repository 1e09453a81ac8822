/*
 * Shows the public-key ring as a list and turns each button into one guarded operation on the ring
 * files. The constructor builds the controls, starts the idle timer and fills the list once;
 * listed_ids then maps a row to its key id. The handlers that work on the ring mark the dialog
 * busy, pass begin_action, act on the row found by selection_of and show a notice. The rows are
 * not updated in place: when the ring changed, end(changed) closes the dialog so that the opener
 * can build a new one. The idle timer shares nostop and idle_ticks with the handlers, which keeps
 * it from closing the dialog under a running operation.
 */
#include "DeletePubEllky.h"

#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "busy_flag.h"
#include "dialog_style.h"
#include "keys.h"
#include "messages.h"
#include "public_key_ring.h"
#include "ring_messages.h"

// The ids are drawn once at program start and shared by all instances. The Connect calls in the
// constructor tie them to the handlers, so a control created with another id would stay without
// effect.
const long DeletePubEllky::ID_BUTTON2 = wxNewId();
const long DeletePubEllky::ID_STATICTEXT1 = wxNewId();
const long DeletePubEllky::ID_STATICTEXT3 = wxNewId();
const long DeletePubEllky::ID_EXP_BUTTON = wxNewId();
const long DeletePubEllky::ID_BUTTON3 = wxNewId();
const long DeletePubEllky::ID_BUTTON5 = wxNewId();
const long DeletePubEllky::ID_BUTTON4 = wxNewId();
const long DeletePubEllky::ID_BUTTON6 = wxNewId();
const long DeletePubEllky::ID_BUTTON7 = wxNewId();
const long DeletePubEllky::ID_BUTTON1 = wxNewId();
const long DeletePubEllky::ID_LISTBOX1 = wxNewId();
const long DeletePubEllky::ID_TIMER1 = wxNewId();

namespace {
// The dialog ends on the tick that finds more idle ticks than this.
constexpr int idle_tick_limit = 20;
}  // namespace

// The base is built without a window; Create makes the window only after the guard has agreed.
// After a refusal the control pointers are still null and the timer has not been started. The
// position and size arguments are ignored.
DeletePubEllky::DeletePubEllky(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                               const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), Timer1(), context(context_) {
    // Refused, the key list is not even read.
    if (!guard_action()) return;
    nostop = false;
    idle_ticks = 0;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(205, 243, 208));

    // Two columns and as many rows as needed: the cells fill from left to right, so the order of
    // the add_cell calls is the layout. Twelve cells give six rows, the last one holding the
    // delete button and the list.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    ExitButton = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Exit", wxSize(127, -1), 11);
    ExitButton->SetBackgroundColour(wxColour(250, 195, 195));
    // The Enter key triggers the default button, so it leaves the dialog and does not touch a key.
    ExitButton->SetDefault();
    qv::add_cell(*grid, ExitButton, wxALIGN_CENTER_VERTICAL);
    StaticText1 =
        qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Choose Public\nelliptic key to delete", wxDefaultSize, 13);
    StaticText1->SetForegroundColour(wxColour(8, 117, 14));
    qv::add_cell(*grid, StaticText1, wxALIGN_CENTER);
    // Fills the left cell of the second row, so that the idle note lands under the heading.
    // Without it each later control would move one cell forward.
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    StaticText3 =
        qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Closing after 2 min. idle time", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText3, wxALIGN_CENTER);
    ExportButton = qv::make_button(this, ID_EXP_BUTTON, "ID_EXP_BUTTON", "Export Key", wxSize(127, 24), 8);
    ExportButton->SetToolTip(qv::tr("Export selected key as pell file"));
    qv::add_cell(*grid, ExportButton, wxALIGN_CENTER);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Import Public Elliptic Key from File", wxSize(205, 24),
                              8);
    qv::add_cell(*grid, Button3, wxALIGN_CENTER);
    Button5 = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Move sel onedown", wxSize(127, 24), 8);
    qv::add_cell(*grid, Button5, wxALIGN_CENTER);
    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Move sel oneup", wxSize(205, 24), 8);
    qv::add_cell(*grid, Button4, wxALIGN_CENTER);
    Button6 = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Sel to Bottom", wxSize(127, 24), 8);
    qv::add_cell(*grid, Button6, wxALIGN_CENTER);
    Button7 = qv::make_button(this, ID_BUTTON7, "ID_BUTTON7", "Move sel to Top", wxSize(205, 24), 8);
    qv::add_cell(*grid, Button7, wxALIGN_CENTER);
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Delete Key", wxSize(127, 30), 8);
    qv::add_cell(*grid, Button1, wxALIGN_CENTER);
    ListBox1 = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(347, 314), 0, nullptr,
                             wxLB_SINGLE | wxLB_ALWAYS_SB, wxDefaultValidator, "ID_LISTBOX1");
    ListBox1->SetForegroundColour(wxColour(15, 124, 9));
    ListBox1->SetFont(qv::sans_font(7));
    qv::add_cell(*grid, ListBox1, wxALIGN_CENTER);

    // The timer sends its events to this dialog under ID_TIMER1, the id that the Connect call for
    // idle_tick waits for.
    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(context.idle_tick_milliseconds, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::on_exit));
    Connect(ID_EXP_BUTTON, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::export_pell_key));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::import_pell_key));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::move_sel_down));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::move_sel_up));
    Connect(ID_BUTTON6, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::move_sel_bottom));
    Connect(ID_BUTTON7, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::move_sel_top));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(DeletePubEllky::delete_pub_key));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(DeletePubEllky::idle_tick));
    fill_list();
}

// Covers the ways out that do not pass through end, such as the close box, so that no tick reaches
// a dialog being destroyed. Stopping a timer that was never started, as after a refused guard,
// does no harm.
DeletePubEllky::~DeletePubEllky() { Timer1.Stop(); }

// The entries of the public key-name file, in the ring's order; an
// unreadable file gives an empty list (its reader has said why).
void DeletePubEllky::fill_list() {
    // The timer already runs here, and the reader may put up a message; the busy flag keeps a tick
    // from ending the dialog meanwhile.
    qv::busy_while working(nostop);
    std::vector<key_name_record> rows;
    (void)list_ring_rows(context.keys.secrets_directory, context.keys.storage_key, rows);
    wxArrayString texts;
    // Both arrays grow in step, so the row at index 2 shows the key whose id is listed_ids[2]. The
    // list box must stay unsorted for this to hold. listed_ids is not cleared first, so a second
    // call on the same dialog would break the match.
    for (const key_name_record& r : rows) {
        texts.Add(ring_row_text(r));
        listed_ids.Add(r.id);
    }
    if (!texts.empty()) ListBox1->InsertItems(texts, 0);
}

// The timer stops first, so that no later tick ends the dialog a second time. EndModal is allowed
// only while the modal loop runs; otherwise the result is just stored as the return code.
void DeletePubEllky::end(int result) {
    Timer1.Stop();
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

// Sends a refusal through end as well, so that the timer is stopped, but with the refusal's own
// code instead of `exited` or `changed`.
void DeletePubEllky::end_refused() { end(refused_code()); }

// On false the caller must return at once: the dialog has already been given its result, and a
// further end would replace it.
bool DeletePubEllky::begin_action() {
    idle_ticks = 0;
    // Under a refused session every key file stays locked: nothing to try.
    return guard_action();
}

namespace {
// The selected row and the id it shows; row -1 when none is selected (or
// the row has no id, which the list never shows).
ring_selection selection_of(const wxListBox& list, const wxArrayString& ids) {
    const int row = list.GetSelection();
    // Tested before the cast, because a negative row would turn into a huge index. With three ids,
    // rows 0 to 2 are accepted and row 3 gives the empty selection.
    if (row == wxNOT_FOUND || row < 0 || row >= static_cast<int>(ids.size())) return {};
    return {row, ids[static_cast<size_t>(row)]};
}
}  // namespace

void DeletePubEllky::on_exit(wxCommandEvent&) { end(exited); }

// With a limit of 20, ticks 1 to 20 return and tick 21 goes on. An action sets the count back to 0
// somewhere between two ticks, so the wait is between 20 and 21 intervals. Ticks are counted
// during a busy handler too, but cannot close the dialog there.
void DeletePubEllky::idle_tick(wxTimerEvent&) {
    ++idle_ticks;
    if (idle_ticks <= idle_tick_limit || nostop) return;
    // On false the count is kept, so a later tick asks again.
    if (!timer_may_end(Timer1)) return;
    // The session is disarmed before the dialog ends, so the opener gets control back with it
    // already disarmed. The result is the same as for the Exit button.
    context.session.disarm();
    end(exited);
}

void DeletePubEllky::delete_pub_key(wxCommandEvent&) {
    qv::busy_while working(nostop);
    if (!begin_action()) return;
    // The current public key goes along, so that the outcome can tell its deletion from that of
    // another key.
    const ring_delete outcome = delete_ring_key(context.keys.secrets_directory, context.keys.storage_key,
                                                selection_of(*ListBox1, listed_ids), context.keys.pubkey);
    qv::show_ring_notice(notice_of(outcome));
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when ring_delete gains a value.
    switch (outcome) {
        case ring_delete::deleted_current:
            // The current public key is gone; no key is the default any more.
            context.settings.pubkey = wxString();
            end(changed);
            return;
        case ring_delete::deleted:
            end(changed);
            return;
        // Nothing was deleted: the dialog stays open with its rows and the user can try again.
        case ring_delete::nothing_selected:
        case ring_delete::unreadable:
        case ring_delete::not_found:
        case ring_delete::rewrite_failed:
            return;
    }
}

// The common body of the four move buttons, which differ only in `how`. Any outcome but `moved`
// leaves the dialog open after its notice.
void DeletePubEllky::move_selected(ring_move how) {
    qv::busy_while working(nostop);
    if (!begin_action()) return;
    const ring_move_result outcome = move_ring_key(context.keys.secrets_directory, context.keys.storage_key,
                                                   selection_of(*ListBox1, listed_ids), how);
    qv::show_ring_notice(notice_of(outcome));
    if (outcome == ring_move_result::moved) end(changed);
}

void DeletePubEllky::move_sel_up(wxCommandEvent&) { move_selected(ring_move::up); }
void DeletePubEllky::move_sel_down(wxCommandEvent&) { move_selected(ring_move::down); }
void DeletePubEllky::move_sel_top(wxCommandEvent&) { move_selected(ring_move::top); }
void DeletePubEllky::move_sel_bottom(wxCommandEvent&) { move_selected(ring_move::bottom); }

void DeletePubEllky::import_pell_key(wxCommandEvent&) {
    qv::busy_while working(nostop);
    if (!begin_action()) return;
    // Without a key tray the chooser gets an empty start folder. Its result is passed on
    // unchecked, so a cancelled choice is also answered by the import's outcome.
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to import"),
                                          context.key_tray ? *context.key_tray : wxString(), wxEmptyString,
                                          qv::tr("regular pell|*.pell|anyfile|*"));
    const ring_import outcome = import_pell_into_ring(context.keys.secrets_directory, context.keys.storage_key, path);
    qv::show_ring_notice(notice_of(outcome));
    // lock_failed ends with `changed` just like a successful import, so the opener reads the files
    // again instead of keeping the rows shown here.
    if (outcome == ring_import::imported || outcome == ring_import::lock_failed) end(changed);
}

// The chooser is asked before the ring is touched, so that no key file is
// open while it waits; the ring is only read for the export.
void DeletePubEllky::export_pell_key(wxCommandEvent&) {
    qv::busy_while working(nostop);
    if (!begin_action()) return;
    const ring_selection selected = selection_of(*ListBox1, listed_ids);
    // Answered before the chooser opens, so that the user is not asked for a file name when there
    // is no key to write.
    if (selected.row < 0) {
        qv::show_ring_notice(notice_of(ring_export::nothing_selected, wxString()));
        return;
    }
    const wxString path = qv::choose_path(qv::FileChoice::save,
                                          qv::tr("Filename for export, please leave \".pell\" extension."),
                                          context.key_tray ? *context.key_tray : wxString(),
                                          proposed_export_name(selected.id), qv::tr("*.pell"));
    // No outcome ends the dialog: an export leaves the ring as it was, so the rows still match it.
    const ring_export outcome =
        export_ring_key(context.keys.secrets_directory, context.keys.storage_key, selected, path);
    qv::show_ring_notice(notice_of(outcome, path));
}
