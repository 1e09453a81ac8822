#include "Seedial.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "messages.h"
#include "program_state.h"
#include "random_pool_instance.h"
#include "seed_remix.h"

// Drawn once at start-up, in this order.
const long Seedial::ID_BUTTON2 = wxNewId();
const long Seedial::ID_STATICTEXT1 = wxNewId();
const long Seedial::ID_STATICTEXT2 = wxNewId();
const long Seedial::ID_BUTTON1 = wxNewId();
const long Seedial::ID_TEXTCTRL1 = wxNewId();

wxBEGIN_EVENT_TABLE(Seedial, wxDialog)
wxEND_EVENT_TABLE()

namespace {
wxFont sans(int points) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, _T("Sans"),
                  wxFONTENCODING_DEFAULT);
}
constexpr int cell = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
}  // namespace

Seedial::Seedial(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, _T("id"));
    wxFlexGridSizer* FlexGridSizer1 = new wxFlexGridSizer(0, 2, 0, 0);

    Button2 = new wxButton(this, ID_BUTTON2, _("Cancel/Exit"), wxDefaultPosition, wxSize(111, 30), 0,
                           wxDefaultValidator, _T("ID_BUTTON2"));
    Button2->SetFont(sans(11));
    Button2->SetBackgroundColour(wxColour(246, 154, 154));
    FlexGridSizer1->Add(Button2, 1, cell, 5);

    StaticText1 = new wxStaticText(this, ID_STATICTEXT1,
                                   _("Develop/rejuvenate Random Generator with long Pass-sentence"),
                                   wxDefaultPosition, wxSize(604, 17), wxALIGN_CENTRE, _T("ID_STATICTEXT1"));
    StaticText1->SetFont(sans(12));
    FlexGridSizer1->Add(StaticText1, 1, cell, 5);

    FlexGridSizer1->Add(-1, -1, 1, cell, 5);

    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, _("No need to memorize, just type ;-)"),
                                   wxDefaultPosition, wxSize(604, 17), wxALIGN_CENTRE, _T("ID_STATICTEXT2"));
    StaticText2->SetFont(sans(10));
    FlexGridSizer1->Add(StaticText2, 1, cell, 5);

    Button1 = new wxButton(this, ID_BUTTON1, _("Develop and exit"), wxDefaultPosition, wxSize(111, 30), 0,
                           wxDefaultValidator, _T("ID_BUTTON1"));
    Button1->SetFont(sans(8));
    Button1->SetBackgroundColour(wxColour(245, 204, 243));
    FlexGridSizer1->Add(Button1, 1, cell, 5);

    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, _("Type something irregular into this field"),
                               wxDefaultPosition, wxSize(604, 23), wxTE_PROCESS_ENTER, wxDefaultValidator,
                               _T("ID_TEXTCTRL1"));
    TextCtrl1->SetFont(sans(8));
    FlexGridSizer1->Add(TextCtrl1, 1, cell, 5);

    SetSizer(FlexGridSizer1);
    FlexGridSizer1->Fit(this);
    FlexGridSizer1->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &Seedial::OnCloseClick, this, ID_BUTTON2);
    Bind(wxEVT_BUTTON, &Seedial::OnDevelop, this, ID_BUTTON1);
    Bind(wxEVT_TEXT_ENTER, &Seedial::OnDevelop, this, ID_TEXTCTRL1);

    // The controls exist before the pool is primed; the dialog shows afterwards.
    if (random_pool.needs_priming()) random_pool.prime_pool();
}

Seedial::~Seedial() {}

void Seedial::OnDevelop(wxCommandEvent&) {
    seed_remix(random_pool, scratch_lonu, TextCtrl1->GetLineText(0));
    show_timed_message(_("PRNG has been successfully remixed \nwith input string"), 5);
    Close();
}

void Seedial::OnCloseClick(wxCommandEvent&) { Close(); }
