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
    const wxFont f11 = qv::sans_font(11);
    const wxFont f10 = qv::sans_font(10);
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);

    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, qv::tr("Select GnuPG"));
    StaticText1->SetFont(f11);
    grid->Add(StaticText1, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    Choice1 = new wxChoice(this, ID_CHOICE1);
    Choice1->SetFont(f10);
    Choice1->Append(qv::tr("disable GnuPG"));
    Choice1->Append(qv::tr("gpg"));
    Choice1->Append(qv::tr("gpg2"));
    Choice1->SetSelection(0);
    grid->Add(Choice1, 1, wxALL | wxEXPAND, 5);
    grid->Add(-1, -1, 1, wxALL, 5);
    grid->Add(-1, -1, 1, wxALL, 5);
    Button1 = new wxButton(this, ID_BUTTON1, qv::tr("OK"));
    Button1->SetFont(f11);
    grid->Add(Button1, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    Button2 = new wxButton(this, ID_BUTTON2, qv::tr("Cancel"));
    Button2->SetFont(f11);
    grid->Add(Button2, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    Bind(wxEVT_CHOICE, &gnupg_select::choice_changed, this, ID_CHOICE1);
    Bind(wxEVT_BUTTON, &gnupg_select::accept_choice, this, ID_BUTTON1);
    Bind(wxEVT_BUTTON, &gnupg_select::OnCancel, this, ID_BUTTON2);

    if (!gpg_path_tested) {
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
        Choice1->SetString(1, qv::tr("GnuPG 1: ") + version);
    } else {
        Choice1->SetString(1, qv::tr("GnuPG 1 not present"));
    }
    if (gpg2_found) {
        (void)probe_gpg2_version(version);
        Choice1->SetString(2, qv::tr("GnuPG 2: ") + version);
    } else {
        Choice1->SetString(2, qv::tr("GnuPG 2 not present"));
    }
    if (gpg_prefix == qv::tr("gpg "))
        Choice1->SetSelection(1);
    else if (gpg_prefix == qv::tr("gpg2 "))
        Choice1->SetSelection(2);
    else
        Choice1->SetSelection(0);

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
}

gnupg_select::~gnupg_select() = default;

void gnupg_select::choice_changed(wxCommandEvent&) {
    const int i = Choice1->GetSelection();
    if (i == wxNOT_FOUND) return;
    if (i == 1 && !gpg_found) {
        show_timed_message(qv::tr("gpg not accressible"), 1);
        Choice1->SetSelection(0);
    } else if (i == 2 && !gpg2_found) {
        show_timed_message(qv::tr("gpg2 not accressible"), 1);
        Choice1->SetSelection(0);
    }
}

void gnupg_select::accept_choice(wxCommandEvent&) {
    switch (Choice1->GetSelection()) {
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
        EndModal(chose_none);
        break;
    default:
        EndModal(cancelled);
        break;
    }
}

void gnupg_select::OnCancel(wxCommandEvent&) { EndModal(cancelled); }
