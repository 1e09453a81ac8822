/*
 * Shows the stored private keys in a list and lets the user delete the selected one or import
 * another from a file. Each action asks the guard again, works on the store through a free
 * function and shows messages for the outcome. A successful change ends the dialog with its own
 * result code; otherwise it stays open. The timer handler shares two members with the actions: a
 * tick counter, which they set back, and a busy flag, which keeps a tick from closing the dialog
 * under them.
 */
#include "Del_imp_priv.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "busy_flag.h"
#include "dialog_style.h"
#include "key_list.h"
#include "key_messages.h"
#include "messages.h"
#include "private_keys.h"
#include "secret_text.h"

const long Del_imp_priv::ID_BUTTON1 = wxNewId();
const long Del_imp_priv::ID_BUTTON2 = wxNewId();
const long Del_imp_priv::ID_BUTTON3 = wxNewId();
const long Del_imp_priv::ID_LISTBOX1 = wxNewId();
const long Del_imp_priv::ID_STATICTEXT1 = wxNewId();
const long Del_imp_priv::ID_STATICTEXT2 = wxNewId();
const long Del_imp_priv::ID_TIMER1 = wxNewId();

namespace {
// The test is "more than", so the 21st tick is the first that can close the dialog. With a tick of
// 6000 ms, for instance, that is 126 seconds.
constexpr int idle_tick_limit = 20;
}  // namespace

Del_imp_priv::Del_imp_priv(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                           const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), Timer1(), context(context_) {
    // Refused, the key list is not even read.
    if (!guard_action()) return;
    // Both are set before the timer starts, because idle_tick reads them.
    busy = false;
    idle_ticks = 0;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(250, 207, 207));

    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Exit", wxDefaultSize, 11);
    Button2->SetBackgroundColour(wxColour(250, 195, 195));
    Button2->SetDefault();
    qv::add_cell(*grid, Button2, wxALIGN_CENTER);
    StaticText2 =
        qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Choose Private\nelliptic key to delete", wxDefaultSize, 13);
    StaticText2->SetForegroundColour(wxColour(206, 12, 12));
    qv::add_cell(*grid, StaticText2, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1",
                                 "Closing after 2 minutes of inactivity for security reasons!", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText1, wxALIGN_CENTER);
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Delete Key", wxSize(85, 30), 8);
    qv::add_cell(*grid, Button1, wxALIGN_CENTER);
    ListBox1 = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(347, 397), 0, nullptr,
                             wxLB_SINGLE | wxLB_ALWAYS_SB, wxDefaultValidator, "ID_LISTBOX1");
    ListBox1->SetForegroundColour(wxColour(155, 17, 17));
    ListBox1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, ListBox1, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Import private elliptic key from file", wxSize(273, 27),
                              11);
    Button3->SetBackgroundColour(wxColour(252, 209, 209));
    qv::add_cell(*grid, Button3, wxALIGN_CENTER);

    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(context.idle_tick_milliseconds, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(Del_imp_priv::exit_list));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(Del_imp_priv::delete_private_key));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(Del_imp_priv::import_private_key));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(Del_imp_priv::idle_tick));
    // Comes last because it needs the list box created above.
    fill_list();
}

Del_imp_priv::~Del_imp_priv() { Timer1.Stop(); }

void Del_imp_priv::fill_list() {
    qv::busy_while working(busy);
    // The ids are collected along with the rows, so that a selected row can later be turned back
    // into a key id. The two must be refilled together.
    qv::fill_key_list(context.keys, true, *ListBox1, key_ids);
}

// Also works while the dialog is not shown modally, where EndModal is not allowed: then only the
// return code is set.
void Del_imp_priv::end(int result) {
    Timer1.Stop();
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

// Takes the same way out as the other endings, so the timer is stopped here too.
void Del_imp_priv::end_refused() { end(refused_code()); }

void Del_imp_priv::exit_list(wxCommandEvent&) { end(exited); }

void Del_imp_priv::idle_tick(wxTimerEvent&) {
    ++idle_ticks;
    // Counting goes on while an action is busy; the first tick after a long one may therefore
    // close the dialog.
    if (idle_ticks <= idle_tick_limit || busy) return;
    if (!timer_may_end(Timer1)) return;
    // A timeout also disarms the session, which the Exit button does not do.
    context.session.disarm();
    end(exited);
}

// The key is deleted by its id: the store is read whole under the storage
// key and both files are replaced together, or nothing changes.
void Del_imp_priv::delete_private_key(wxCommandEvent&) {
    idle_ticks = 0;
    // Set before the guard is asked, so that a tick arriving during the check or the messages
    // below cannot end the dialog.
    qv::busy_while working(busy);
    if (!guard_action()) return;
    wxString id;
    if (!qv::selected_key_id(*ListBox1, key_ids, id)) {
        show_timed_message(qv::tr("Nothing selected!\nDo nothing!"), 2);
        return;
    }
    // The leading :: is needed because the member function of the same name hides the free one.
    const delete_outcome outcome =
        ::delete_private_key(context.keys.secrets_directory, context.keys.storage_key, id);
    show_key_messages(delete_messages(outcome));
    if (outcome != delete_outcome::deleted) return;
    // The deleted key may still be the loaded one or be named in the settings, so both are handed
    // over to be cleared of it. This must wait for success: after a failed deletion the key is
    // still in the store.
    forget_deleted_private_key(id, context.keys.privkey, context.settings.privkey);
    end(changed);
}

void Del_imp_priv::import_private_key(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    // Without a key tray the file chooser gets an empty start folder.
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to import"),
                                          context.key_tray ? *context.key_tray : wxString(), wxEmptyString,
                                          qv::tr("salted&stretched (*.ciph)|*.ciph|o5 encoded nude(*.prv_o5)|*.prv_o5"));
    secret_key_notes notes;
    // No chosen file is reported as an unreadable one; the store is not touched and the dialog
    // stays open.
    if (path.empty()) {
        show_key_messages(import_messages(import_outcome::unreadable_file, notes, true, wxString(), false));
        return;
    }
    // The result of the prompt is dropped, so the import goes ahead with whatever the string
    // holds, which is empty if nothing was entered.
    wxString passphrase;
    (void)qv::ask_input(qv::tr("Give passphrase of private key emitting instance!"), passphrase,
                        qv::InputEcho::passphrase_dialog);
    const import_outcome outcome = ::import_private_key(context.keys.secrets_directory, context.keys.storage_key,
                                                        path, passphrase, notes);
    // Wiped right after the import and before the messages, so it does not wait in memory while
    // they are shown.
    qv::wipe_text(passphrase);
    show_key_messages(import_messages(outcome, notes, true, notes.key_id, false));
    // Other outcomes leave the dialog open for another try.
    if (outcome == import_outcome::imported) end(changed);
}
