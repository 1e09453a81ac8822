/*
 * Shows the text behind key_text in an editable box and gives the edited version back through the
 * same pointer. The constructor builds the controls, starts the timer, connects the handlers and
 * then fills the box. The handlers that close the dialog meet in end, which stops the timer and
 * sets the result; exit_and_update changes the caller's string before it gets there. That string
 * belongs to the caller, must not be null and has to outlive the dialog.
 */
#include "PWShow.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "messages.h"
#include "secret_field.h"
#include "guarded_dialog.h"

const long PWShow::ID_BUTTON1 = wxNewId();
const long PWShow::ID_STATICTEXT1 = wxNewId();
const long PWShow::ID_BUTTON2 = wxNewId();
const long PWShow::ID_TEXTCTRL1 = wxNewId();
const long PWShow::ID_TIMER1 = wxNewId();

PWShow::PWShow(wxString* key_text_, wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&,
               int timeout_milliseconds)
    : timer(), key_text(key_text_), timeout_ms(timeout_milliseconds) {
    Create(parent, id, qv::tr("Show Private Key"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "id");
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    cancel_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit and Cancel", wxDefaultSize, 7);
    cancel_button->SetBackgroundColour(wxColour(251, 161, 161));
    qv::add_cell(*grid, cancel_button, wxALIGN_CENTER);
    message = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1",
                             "See secret private key below, you have 30 seconds to edit and update.", wxDefaultSize,
                             11);
    qv::add_cell(*grid, message, wxALIGN_CENTER);
    update_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Exit and update", wxDefaultSize, 7);
    update_button->SetBackgroundColour(wxColour(186, 243, 200));
    qv::add_cell(*grid, update_button, wxALIGN_CENTER);
    key_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(754, 67), 7,
                               wxTE_MULTILINE);
    key_field->SetForegroundColour(wxColour(120, 11, 11));
    key_field->SetBackgroundColour(wxColour(246, 211, 211));
    qv::add_cell(*grid, key_field, wxALIGN_CENTER);
    qv::fit_dialog(*this, grid);

    timer.SetOwner(this, ID_TIMER1);
    timer.Start(timeout_ms, wxTIMER_CONTINUOUS);
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(PWShow::exit_and_cancel));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(PWShow::exit_and_update));
    Connect(ID_TEXTCTRL1, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(PWShow::text_changed));
    Connect(ID_TEXTCTRL1, wxEVT_COMMAND_TEXT_ENTER, wxCommandEventHandler(PWShow::exit_and_update));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(PWShow::time_out));
    const qv::secure_string shown = qv::utf8_secret(*key_text);
    qv::put_secret_field(*key_field, shown.data(), shown.size());
}

PWShow::~PWShow() {
    // The close box does not pass through end, so the timer can still be running here.
    timer.Stop();
    // The plain secret does not stay in the box until the window is freed.
    qv::empty_secret_field(*key_field);
}

// exit_and_cancel relies on the stop here; the other two callers have already stopped the timer
// before their message.
void PWShow::end(int result) {
    timer.Stop();
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

// Starts the count anew: with the default 30000 ms, a change made 20 s after opening moves the
// timeout to 50 s. Without this a long edit would be cut off.
void PWShow::text_changed(wxCommandEvent&) { timer.Start(timeout_ms, wxTIMER_ONE_SHOT); }

void PWShow::exit_and_update(wxCommandEvent&) {
    // The lines joined; after the swap `joined` holds the earlier key text,
    // wiped as it goes.
    qv::secure_string typed = qv::read_secret_field(*key_field);
    // Takes out line breaks and nothing else: "ab" and "cd" on two lines become "abcd", while
    // blanks and tabs stay.
    typed.erase(std::remove(typed.begin(), typed.end(), '\n'), typed.end());
    qv::secret_text joined;
    (void)qv::assign_utf8_secret(joined.str(), typed.data(), typed.size());
    key_text->swap(joined.str());
    // A tick during the message could start time_out, which would end with unchanged although the
    // text has been swapped.
    timer.Stop();
    show_timed_message(qv::tr("Changes\naccepted!"), 3);
    end(updated);
}

void PWShow::time_out(wxTimerEvent&) {
    if (!qv::timer_may_end(*this, timer)) return;
    timer.Stop();
    show_timed_message(qv::tr("Timeout\nnothing changed!"), 3);
    end(unchanged);
}

void PWShow::exit_and_cancel(wxCommandEvent&) { end(unchanged); }
