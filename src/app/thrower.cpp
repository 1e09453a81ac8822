#include "thrower.h"

#include <algorithm>

#include <wx/display.h>

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "line_breaks.h"
#include "messages.h"
#include "guarded_dialog.h"

// Drawn once at start-up, in this order.
const long thrower::ID_TEXTCTRL1 = wxNewId();
const long thrower::ID_BUTTON1 = wxNewId();
const long thrower::ID_TIMER1 = wxNewId();

thrower::thrower(wxWindow* parent, wxString text, int seconds, wxWindowID /*id*/,
                 const wxPoint& /*pos*/, const wxSize& /*size*/) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, _T("id"));
    SetClientSize(wxSize(348, 265));
    Move(wxDefaultPosition);

    wxFlexGridSizer* column = new wxFlexGridSizer(0, 1, 0, 0);

    message_box = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("Text"), wxSize(379, 207), 8,
                                 wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxVSCROLL);
    message_box->SetForegroundColour(wxColour(15, 48, 210));
    qv::add_cell(*column, message_box, wxALIGN_BOTTOM);

    ok_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Ok", wxDefaultSize, 11);
    ok_button->SetFocus();
    qv::add_cell(*column, ok_button, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    // Laid out but not fitted: the window keeps its client size.
    SetSizer(column);
    Layout();

    closing_timer.SetOwner(this, ID_TIMER1);

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(thrower::OnOkClick));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(thrower::OnTimerClose));

    message_box->SetValue(fitted(text));

    // A negative count would give a negative delay; it is taken like 0, so
    // the window waits for the user instead of vanishing unread.
    if (seconds > 0) closing_timer.Start(std::min(seconds, 31) * 1000, wxTIMER_ONE_SHOT);
}

// The text with its long lines broken within the part of the box the window
// shows (the box reaches past the window's right edge), the window grown
// downwards when the lines need more height than the box has. A name of any
// length the file system takes is read whole without scrolling.
wxString thrower::fitted(const wxString& text) {
    const wxRect box = message_box->GetRect();
    // The frame and the text's own inset, with a character's width to spare.
    const int inset = message_box->GetCharWidth();
    const int shown_right = std::min(box.GetRight() + 1, GetClientSize().x);
    const wxString lines = qv::break_to_width(text, shown_right - box.x - 2 * inset,
                                              [&](const wxString& line) { return message_box->GetTextExtent(line).x; });

    const int line_height = message_box->GetCharHeight();
    const int needed = static_cast<int>(lines.Freq('\n') + 1) * line_height + 2 * inset;
    if (needed > box.height) {
        // Never taller than the screen, or "Ok" could not be reached.
        const wxRect screen = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(this))))
                                  .GetClientArea();
        const int room = screen.height - (GetSize().y - GetClientSize().y) - GetClientSize().y;
        const int grow = std::max(0, std::min(needed - box.height, room));
        message_box->SetMinSize(wxSize(box.width, box.height + grow));
        SetClientSize(GetClientSize() + wxSize(0, grow));
        Layout();
    }
    return lines;
}

thrower::~thrower() { closing_timer.Stop(); }

void thrower::OnOkClick(wxCommandEvent&) { EndModal(acknowledged); }

void thrower::OnTimerClose(wxTimerEvent&) {
    if (!qv::timer_may_end(*this, closing_timer)) return;
    EndModal(timed_out);
}
