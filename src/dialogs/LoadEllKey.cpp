/*
 * Lets the user pick one key id from a list and loads that key into a record that belongs to the
 * opener. The constructor asks the guard first, then builds the controls, starts the closing timer
 * and fills the list box together with listed_ids. A load goes from the selected row through its
 * id to load_ring_key, which gets the opener's record. The handlers close through request_close,
 * which gives the same cancel code for a loaded key as for an exit, so the result cannot tell the
 * two apart.
 */
#include "LoadEllKey.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialog_style.h"
#include "key_list.h"
#include "keys.h"
#include "messages.h"
#include "public_key_ring.h"
#include "ring_messages.h"

const long LoadEllKey::ID_BUTTON1 = wxNewId();
const long LoadEllKey::ID_STATICTEXT1 = wxNewId();
const long LoadEllKey::ID_STATICTEXT2 = wxNewId();
const long LoadEllKey::ID_BUTTON2 = wxNewId();
const long LoadEllKey::ID_LISTBOX1 = wxNewId();
const long LoadEllKey::ID_TIMER1 = wxNewId();

namespace {
// The public picker closes a second after the private one.
constexpr int later_than_private_picker = 1000;
}  // namespace

LoadEllKey::LoadEllKey(wxWindow* parent, ell_pubkey* key, const qv::dialog_context& context_, wxWindowID id,
                       const wxPoint&, const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), close_timer(), target_key(key), context(context_) {
    // Refused, the ring's key-name file is not even read.
    if (!guard_action()) return;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetForegroundColour(wxColour(7, 96, 12));
    SetBackgroundColour(wxColour(216, 245, 219));

    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Cancel/Exit", wxDefaultSize, 11);
    Button1->SetBackgroundColour(wxColour(251, 198, 198));
    qv::add_cell(*grid, Button1, wxALIGN_CENTER);
    StaticText1 =
        qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Load Public Elliptic Key", wxDefaultSize, 13);
    StaticText1->SetForegroundColour(wxColour(10, 179, 12));
    qv::add_cell(*grid, StaticText1, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(20, 10));
    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "30 seconds to select.", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText2, wxALIGN_CENTER_HORIZONTAL);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Load", wxDefaultSize, 11);
    Button2->SetBackgroundColour(wxColour(189, 241, 199));
    qv::add_cell(*grid, Button2, wxALIGN_CENTER_HORIZONTAL);
    ListBox1 = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(343, 323), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "ID_LISTBOX1");
    ListBox1->SetForegroundColour(wxColour(7, 112, 15));
    ListBox1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, ListBox1, wxALIGN_CENTER);

    close_timer.SetOwner(this, ID_TIMER1);
    // With picker_close_milliseconds at 30000, for example, the first tick comes after 31000 ms.
    // The timer repeats, so a tick that time_out turns down can be followed by another.
    close_timer.Start(context.picker_close_milliseconds + later_than_private_picker, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(LoadEllKey::on_exit));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(LoadEllKey::on_load));
    Connect(ID_LISTBOX1, wxEVT_COMMAND_LISTBOX_DOUBLECLICKED, wxCommandEventHandler(LoadEllKey::on_load));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(LoadEllKey::time_out));
    // Needs ListBox1, so it runs after the controls are built. Rows and listed_ids are filled in
    // one call, and selected_key_id later uses both to turn a row into an id, so neither may be
    // changed alone.
    fill_list();
}

LoadEllKey::~LoadEllKey() { close_timer.Stop(); }

// The keys of the public key-name file, in the user's order.
void LoadEllKey::fill_list() { qv::fill_key_list(context.keys, false, *ListBox1, listed_ids); }

// The close request of the picker: ends the modal run with the toolkit's
// cancel code once the running handler has returned.
void LoadEllKey::request_close() {
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        SetReturnCode(wxID_CANCEL);
}

// Stops the timer first, so that no time_out follows a refusal. Outside a modal run, request_close
// just sets the return code.
void LoadEllKey::end_refused() {
    close_timer.Stop();
    request_close();
}

void LoadEllKey::on_exit(wxCommandEvent&) { request_close(); }

void LoadEllKey::time_out(wxTimerEvent&) {
    if (!timer_may_end(close_timer)) return;
    // Stopped before the message, otherwise a further tick could arrive while it is up and run
    // this handler again.
    close_timer.Stop();
    show_timed_message(qv::tr("timeout\nclosing window now"), 4);
    request_close();
}

void LoadEllKey::on_load(wxCommandEvent&) {
    // The answer given at opening does not cover a later load, so the guard is asked again.
    if (!guard_action()) return;
    wxString id;
    if (!qv::selected_key_id(*ListBox1, listed_ids, id)) {
        show_timed_message(qv::tr("nothing selected!\nDo nothing!"), 3);
        return;
    }
    // The ring's load checks the domain and the point; the record is
    // written only for a key it accepts, and every refusal is told here.
    const ring_load outcome = load_ring_key(context.keys.secrets_directory, context.keys.storage_key,
                                            id, *target_key);
    // EndModal just marks the run as ended, so the notice still appears before the opener
    // continues. After a refused key the picker stays open for another choice.
    if (outcome == ring_load::accepted) request_close();
    qv::show_ring_notice(notice_of(outcome));
}
