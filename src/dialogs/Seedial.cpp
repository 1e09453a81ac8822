/*
 * Takes one line of typed text and mixes it into random_pool. The constructor builds the controls,
 * connects them and primes the pool if that is still due, so the text does not go into an unprimed
 * state unless the priming was cancelled. OnDevelop moves the text out of the field, hands it to
 * remix_pool_with_text together with the shared scratch_lonu, reports and closes. OnCloseClick
 * closes without touching the pool. The position and size arguments of the constructor are
 * ignored.
 */
#include "Seedial.h"

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "messages.h"
#include "program_state.h"
#include "random_pool_instance.h"
#include "pool_remix.h"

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
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);

    close_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Cancel/Exit", wxSize(111, 30), 11);
    close_button->SetBackgroundColour(wxColour(246, 154, 154));
    qv::add_cell(*grid, close_button, centred);

    title_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1",
                                 "Develop/rejuvenate Random Generator with long Pass-sentence", wxSize(604, 17), 12,
                                 wxALIGN_CENTRE);
    qv::add_cell(*grid, title_label, centred);

    // Fills the first column, so that the hint lands in the second one under the title.
    qv::add_empty_cell(*grid, centred);

    hint_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "No need to memorize, just type ;-)",
                                wxSize(604, 17), 10, wxALIGN_CENTRE);
    qv::add_cell(*grid, hint_label, centred);

    develop_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Develop and exit", wxSize(111, 30), 8);
    develop_button->SetBackgroundColour(wxColour(245, 204, 243));
    qv::add_cell(*grid, develop_button, centred);

    // The prompt is ordinary content, so whatever part of it the user leaves standing is mixed in
    // with the rest. wxTE_PROCESS_ENTER is needed for the text-enter event connected below.
    sentence_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1",
                                    qv::tr("Type something irregular into this field"), wxSize(604, 23), 8,
                                    wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, sentence_field, centred);

    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(Seedial::OnCloseClick));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(Seedial::OnDevelop));
    Connect(ID_TEXTCTRL1, wxEVT_TEXT_ENTER, wxCommandEventHandler(Seedial::OnDevelop));

    // Text is mixed into a real state: a pool that still needs its first
    // priming is primed before the dialog is shown. Cancelled, the develop
    // asks again.
    if (random_pool.needs_priming()) (void)random_pool.prime_pool();
}

Seedial::~Seedial() {}

void Seedial::OnDevelop(wxCommandEvent&) {
    // The typed text is taken out of the field and wiped once it is mixed in.
    wxString typed = sentence_field->GetLineText(0);
    // ChangeValue empties the field without a text event, and before the mixing starts; from here
    // on the text is held in typed.
    sentence_field->ChangeValue(wxString());
    (void)remix_pool_with_text(random_pool, scratch_lonu, typed);
    show_timed_message(qv::tr("PRNG has been successfully remixed \nwith input string"), 5);
    // Close sends a close event, which a modal wxDialog answers by ending its run with the cancel
    // code.
    Close();
}

void Seedial::OnCloseClick(wxCommandEvent&) { Close(); }
