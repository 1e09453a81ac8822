#include "Seedial.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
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

namespace {
constexpr int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
}  // namespace

Seedial::Seedial(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, _T("id"));
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);

    close_button = new wxButton(this, ID_BUTTON2, _("Cancel/Exit"), wxDefaultPosition, wxSize(111, 30), 0,
                                wxDefaultValidator, _T("ID_BUTTON2"));
    close_button->SetFont(qv::sans_font(11));
    close_button->SetBackgroundColour(wxColour(246, 154, 154));
    qv::add_cell(*grid, close_button, centred);

    title_label = new wxStaticText(this, ID_STATICTEXT1,
                                   _("Develop/rejuvenate Random Generator with long Pass-sentence"),
                                   wxDefaultPosition, wxSize(604, 17), wxALIGN_CENTRE, _T("ID_STATICTEXT1"));
    title_label->SetFont(qv::sans_font(12));
    qv::add_cell(*grid, title_label, centred);

    qv::add_empty_cell(*grid, centred);

    hint_label = new wxStaticText(this, ID_STATICTEXT2, _("No need to memorize, just type ;-)"),
                                  wxDefaultPosition, wxSize(604, 17), wxALIGN_CENTRE, _T("ID_STATICTEXT2"));
    hint_label->SetFont(qv::sans_font(10));
    qv::add_cell(*grid, hint_label, centred);

    develop_button = new wxButton(this, ID_BUTTON1, _("Develop and exit"), wxDefaultPosition, wxSize(111, 30), 0,
                                  wxDefaultValidator, _T("ID_BUTTON1"));
    develop_button->SetFont(qv::sans_font(8));
    develop_button->SetBackgroundColour(wxColour(245, 204, 243));
    qv::add_cell(*grid, develop_button, centred);

    sentence_field = new wxTextCtrl(this, ID_TEXTCTRL1, _("Type something irregular into this field"),
                                    wxDefaultPosition, wxSize(604, 23), wxTE_PROCESS_ENTER, wxDefaultValidator,
                                    _T("ID_TEXTCTRL1"));
    sentence_field->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, sentence_field, centred);

    qv::fit_dialog(*this, grid);

    Bind(wxEVT_BUTTON, &Seedial::OnCloseClick, this, ID_BUTTON2);
    Bind(wxEVT_BUTTON, &Seedial::OnDevelop, this, ID_BUTTON1);
    Bind(wxEVT_TEXT_ENTER, &Seedial::OnDevelop, this, ID_TEXTCTRL1);
}

Seedial::~Seedial() {}

void Seedial::OnDevelop(wxCommandEvent&) {
    // A pool that was never primed is primed first, so the typed text is
    // mixed into a real state; opening and closing the dialog touch nothing.
    if (random_pool.needs_priming()) random_pool.prime_pool();
    seed_remix(random_pool, scratch_lonu, sentence_field->GetLineText(0));
    show_timed_message(_("PRNG has been successfully remixed \nwith input string"), 5);
    Close();
}

void Seedial::OnCloseClick(wxCommandEvent&) { Close(); }
