/*
 * Shows the stored private keys in a modal list and makes the selected one the current private
 * key. The constructor passes the guard before it builds the window, then starts the closing timer
 * and fills the list. ListBox1 and key_ids are filled together, and both are needed to turn a
 * selection back into a key identifier. load_result holds what the dialog reports, while loading
 * and timed_out postpone a timer tick that arrives during a load.
 */
#include "ellky_load1.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialog_style.h"
#include "key_list.h"
#include "keys.h"
#include "messages.h"
#include "stored_keys.h"

const long ellky_load1::ID_BUTTON1 = wxNewId();
const long ellky_load1::ID_STATICTEXT1 = wxNewId();
const long ellky_load1::ID_STATICTEXT2 = wxNewId();
const long ellky_load1::ID_BUTTON2 = wxNewId();
const long ellky_load1::ID_LISTBOX1 = wxNewId();
const long ellky_load1::ID_TIMER1 = wxNewId();

ellky_load1::ellky_load1(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                         const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), Timer1(), context(context_) {
    // Refused, the key list is not even read.
    if (!guard_action()) return;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_RAISED, "id");
    SetForegroundColour(wxColour(170, 2, 2));
    SetBackgroundColour(wxColour(253, 229, 229));

    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit/Cancel", wxDefaultSize, 11);
    Button1->SetBackgroundColour(wxColour(243, 181, 181));
    qv::add_cell(*grid, Button1, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Select Private elliptic\nkey to load",
                                 wxDefaultSize, 11);
    StaticText1->SetForegroundColour(wxColour(142, 14, 14));
    StaticText1->SetBackgroundColour(wxColour(242, 162, 162));
    qv::add_cell(*grid, StaticText1, wxALIGN_CENTER_HORIZONTAL);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(20, 10));
    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "closing in 30 seconds", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText2, wxALIGN_CENTER_HORIZONTAL);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Load Selected\n Private Key", wxDefaultSize, 8);
    Button2->SetBackgroundColour(wxColour(248, 210, 210));
    qv::add_cell(*grid, Button2, wxALIGN_CENTER_HORIZONTAL);
    ListBox1 = new wxListBox(this, ID_LISTBOX1, wxDefaultPosition, wxSize(331, 407), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "ID_LISTBOX1");
    ListBox1->SetForegroundColour(wxColour(161, 3, 3));
    ListBox1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, ListBox1, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);

    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(context.picker_close_milliseconds, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellky_load1::exit_picker));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellky_load1::load_selected_key));
    Connect(ID_LISTBOX1, wxEVT_COMMAND_LISTBOX_DOUBLECLICKED, wxCommandEventHandler(ellky_load1::load_selected_key));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(ellky_load1::picker_timeout));

    fill_list();
    load_result = not_loaded;
}

// Also runs after a refused constructor, where the timer was never started; Stop does nothing
// then.
ellky_load1::~ellky_load1() { Timer1.Stop(); }

void ellky_load1::fill_list() { qv::fill_key_list(context.keys, true, *ListBox1, key_ids); }

void ellky_load1::end(int result) {
    // EndModal is valid only inside a running ShowModal; otherwise the result is left in the
    // return code.
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

void ellky_load1::end_refused() {
    Timer1.Stop();
    end(refused_code());
}

void ellky_load1::exit_picker(wxCommandEvent&) { end(load_result); }

void ellky_load1::picker_timeout(wxTimerEvent&) {
    // Ending here would close the dialog underneath load_selected_key, so the tick is only noted
    // and that handler acts on it.
    if (loading) {
        timed_out = true;
        return;
    }
    if (!timer_may_end(Timer1)) return;
    // Stopped before the message, so that no further tick starts a second closing while it is
    // shown.
    Timer1.Stop();
    show_timed_message(qv::tr("Timeout\nWindow closing."), 3);
    end(load_result);
}

void ellky_load1::load_selected_key(wxCommandEvent&) {
    if (!guard_action()) return;
    wxString id;
    if (!qv::selected_key_id(*ListBox1, key_ids, id)) {
        show_timed_message(qv::tr("nothing selected!\nDo nothing!"), 3);
        return;
    }
    loading = true;
    // The loader checks the key's domain (the current one or one of the
    // list) and tells every failure; the current key is unchanged then.
    ell_privkey chosen(context.keys.privkey);
    // The read goes into chosen, a copy; the current key is written only after ok.
    const bool ok = read_stored_privkey_in(context.keys.secrets_directory, context.keys.storage_key, chosen, id);
    if (ok) {
        // A key of another domain is still loaded; this message only warns.
        if (chosen.domain_name != context.keys.domain.name)
            show_timed_message(qv::tr("warning! \n this key is intended for use with other than current "
                                      "domain!\nWill check if domain is accessible!"),
                               2);
        // The public point is not passed on. A caller that needs it derives it again, as
        // enciph_n_authent does with refresh_signer_point.
        context.keys.privkey.set(chosen.d, chosen.domain_name, chosen.key_id, chosen.holder_name);
        load_result = loaded;
    }
    loading = false;
    // A successful load reports loaded even if a tick came meanwhile. After a failed one the
    // dialog stays open for another choice, unless timed_out asks for the postponed closing.
    if (ok) {
        end(loaded);
    } else if (timed_out) {
        Timer1.Stop();
        show_timed_message(qv::tr("Timeout\nWindow closing."), 3);
        end(load_result);
    }
}
