/*
 * Builds the alarm as a three-column grid, a row of texts above a row of buttons, and turns a
 * button click into the dialog's modal return code.
 */
#include "dom_mac.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialog_style.h"
#include "domain_management.h"

const long dom_mac::ID_STATICTEXT2 = wxNewId();
const long dom_mac::ID_STATICTEXT1 = wxNewId();
const long dom_mac::ID_STATICTEXT3 = wxNewId();
const long dom_mac::ID_BUTTON1 = wxNewId();
const long dom_mac::ID_BUTTON2 = wxNewId();
const long dom_mac::ID_BUTTON3 = wxNewId();

// Ties the three codes to the alarm_answer values at compile time. Renumbering one side alone, say
// check_all from 1 to 3, stops the build instead of making the caller act on the wrong answer.
static_assert(dom_mac::accept_changes == alarm_accept && dom_mac::check_all == alarm_check_all &&
                  dom_mac::minilist == alarm_minilist,
              "the alarm's answers are those its callers decide on");

// Position and size are accepted but ignored: the window opens at the default position, and its
// client area is fixed by SetClientSize.
dom_mac::dom_mac(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetClientSize(wxSize(649, 92));
    // Zero rows lets the grid grow as cells are added, so the order of the add_cell calls is the
    // layout: the first three cells form the top row, the next three the bottom one.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int centre = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "ALERT!!  ", wxSize(102, 27), 16);
    StaticText2->SetForegroundColour(wxColour(241, 92, 92));
    qv::add_cell(*grid, StaticText2, centre);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "External agent altered the domain list!  ",
                                 wxDefaultSize, 11);
    qv::add_cell(*grid, StaticText1, centre);
    StaticText3 = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "How should we proceed?", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText3, centre);

    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1",
                              "Just accept changes\nreckless unless you edited the file.", wxDefaultSize, 8);
    qv::add_cell(*grid, Button1, centre);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Check all domains thoroughly\nrecommended",
                              wxDefaultSize, 8);
    qv::add_cell(*grid, Button2, centre);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3",
                              "Ignore domain portfolio \nand start on minilist.\ntemporary defense.", wxDefaultSize, 8);
    qv::add_cell(*grid, Button3, centre);
    // Return pressed without choosing a button gives the minilist answer, 0.
    Button3->SetDefault();

    // Laid out once in its fixed client area, not fitted to the grid.
    SetSizer(grid);
    Layout();

    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(dom_mac::OnAccept));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(dom_mac::OnCheckAll));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(dom_mac::OnMinilist));
}

dom_mac::~dom_mac() = default;

// EndModal needs a running modal loop, so the dialog has to be opened with ShowModal, which then
// returns this code.
void dom_mac::OnAccept(wxCommandEvent&) { EndModal(accept_changes); }
void dom_mac::OnCheckAll(wxCommandEvent&) { EndModal(check_all); }
void dom_mac::OnMinilist(wxCommandEvent&) { EndModal(minilist); }
