/*
 * Builds the chooser for the gpg command and stores the answer in the shared gpg_prefix, the text
 * that its other users see as the selected program. The constructor probes the path once, labels
 * the entries with what it found and preselects the one matching gpg_prefix. After that
 * choice_changed turns away a program that was not found, and accept_choice turns the entry's
 * index into a prefix and a modal result.
 */
#include "gnupg_select.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gpg_locate.h"
#include "gpg_runner.h"
#include "dialog_style.h"
#include "messages.h"

const long gnupg_select::ID_STATICTEXT1 = wxNewId();
const long gnupg_select::ID_CHOICE1 = wxNewId();
const long gnupg_select::ID_BUTTON1 = wxNewId();
const long gnupg_select::ID_BUTTON2 = wxNewId();


gnupg_select::gnupg_select(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE, _T("id"));
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);

    title_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Select GnuPG", wxDefaultSize, 11);
    qv::add_cell(*grid, title_label, wxALIGN_CENTER_VERTICAL);
    choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                           "ID_CHOICE1");
    choice->SetFont(qv::sans_font(10));
    // The positions are the contract here: 0 is off, 1 is gpg, 2 is gpg2. Later code replaces the
    // texts in place, and the handlers look at the index alone.
    choice->Append(qv::tr("disable GnuPG"));
    choice->Append(qv::tr("gpg"));
    choice->Append(qv::tr("gpg2"));
    choice->SetSelection(0);
    qv::add_cell(*grid, choice, wxEXPAND);
    qv::add_empty_cell(*grid, 0);
    qv::add_empty_cell(*grid, 0);
    ok_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "OK", wxDefaultSize, 11);
    qv::add_cell(*grid, ok_button, wxALIGN_CENTER_HORIZONTAL);
    cancel_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Cancel", wxDefaultSize, 11);
    qv::add_cell(*grid, cancel_button, wxALIGN_CENTER_HORIZONTAL);

    Connect(ID_CHOICE1, wxEVT_CHOICE, wxCommandEventHandler(gnupg_select::choice_changed));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gnupg_select::accept_choice));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gnupg_select::OnCancel));

    if (!gpg_path_tested) {
        // gpg wins over gpg2: with both found the prefix is "gpg ", and "gpg2 " is set only when
        // gpg is absent. With neither found the prefix keeps its earlier value.
        gpg_found = probe_in_path("gpg");
        if (gpg_found) gpg_prefix = qv::tr("gpg ");
        gpg2_found = probe_in_path("gpg2");
        if (gpg2_found && !gpg_found) gpg_prefix = qv::tr("gpg2 ");
        gpg_path_tested = true;
        if (!gpg_found && !gpg2_found)
            show_timed_message(qv::tr("no GnuPG in Path!\ncannot access gpg!\ncannot use gpg!\n"
                                      "if gpg was installed -> update Path-variable"),
                               20);
    }
    wxString version;
    if (gpg_found) {
        (void)probe_gpg_version(version);
        choice->SetString(1, qv::tr("GnuPG 1: ") + version);
    } else {
        choice->SetString(1, qv::tr("GnuPG 1 not present"));
    }
    if (gpg2_found) {
        (void)probe_gpg2_version(version);
        choice->SetString(2, qv::tr("GnuPG 2: ") + version);
    } else {
        choice->SetString(2, qv::tr("GnuPG 2 not present"));
    }
    // The comparison needs the exact stored text, with its trailing blank. Any other value, such
    // as the "none " of accept_choice, selects entry 0.
    if (gpg_prefix == qv::tr("gpg "))
        choice->SetSelection(1);
    else if (gpg_prefix == qv::tr("gpg2 "))
        choice->SetSelection(2);
    else
        choice->SetSelection(0);

    // Fitting waits until the entries have their final texts, since a version line can be longer
    // than the first label.
    qv::fit_dialog(*this, grid);
}

gnupg_select::~gnupg_select() = default;

void gnupg_select::choice_changed(wxCommandEvent&) {
    const int i = choice->GetSelection();
    if (i == wxNOT_FOUND) return;
    if (i == 1 && !gpg_found) {
        show_timed_message(qv::tr("gpg not accressible"), 1);
        // Setting the selection from code sends no choice event, so the handler does not call
        // itself.
        choice->SetSelection(0);
    } else if (i == 2 && !gpg2_found) {
        show_timed_message(qv::tr("gpg2 not accressible"), 1);
        choice->SetSelection(0);
    }
}

void gnupg_select::accept_choice(wxCommandEvent&) {
    switch (choice->GetSelection()) {
    case 2:
        gpg_prefix = qv::tr("gpg2 ");
        EndModal(chose_gpg2);
        break;
    case 1:
        gpg_prefix = qv::tr("gpg ");
        EndModal(chose_gpg);
        break;
    case 0:
        gpg_prefix = qv::tr("none ");
        // The result is chose_none (10) and not the index 0, which as a modal result means
        // cancelled.
        EndModal(chose_none);
        break;
    default:
        EndModal(cancelled);
        break;
    }
}

void gnupg_select::OnCancel(wxCommandEvent&) { EndModal(cancelled); }
