#include "Settings.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app_settings.h"
#include "dialog_style.h"
#include "messages.h"
#include "program_values.h"
#include "session_link.h"

const long Settings::ID_BUTTON1 = wxNewId();
const long Settings::ID_BUTTON2 = wxNewId();
const long Settings::ID_BUTTON3 = wxNewId();
const long Settings::ID_BUTTON4 = wxNewId();
const long Settings::ID_CHOICE1 = wxNewId();
const long Settings::ID_CHOICE2 = wxNewId();
const long Settings::ID_MC_SPIN = wxNewId();
const long Settings::ID_STATICTEXT1 = wxNewId();
const long Settings::ID_STATICTEXT2 = wxNewId();
const long Settings::ID_STATICTEXT3 = wxNewId();
const long Settings::ID_STATICTEXT4 = wxNewId();
const long Settings::ID_STATICTEXT5 = wxNewId();
const long Settings::ID_STATICTEXT6 = wxNewId();
const long Settings::ID_TEXTCTRL2 = wxNewId();
const long Settings::ID_TEXTCTRL1 = wxNewId();

namespace {
constexpr int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
constexpr int left_centred = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
constexpr int right_centred = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
}  // namespace

Settings::Settings(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    // A refused guard does not keep the dialog from opening.
    (void)shell::guard_session();
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 3, 0, 0);

    // Row 1.
    Button3 = new wxButton(this, ID_BUTTON3, qv::tr("Exit/Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON3");
    Button3->SetFont(qv::sans_font(11));
    Button3->SetBackgroundColour(wxColour(250, 207, 207));
    qv::add_cell(*grid, Button3, left_centred);
    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, qv::tr("Set some  permanent defaults here"),
                                   wxDefaultPosition, wxSize(364, 29), wxALIGN_CENTRE, "ID_STATICTEXT2");
    StaticText2->SetFont(qv::sans_font(14));
    StaticText2->SetBackgroundColour(wxColour(247, 196, 247));
    qv::add_cell(*grid, StaticText2, centred);
    qv::add_empty_cell(*grid, centred);

    // Row 2.
    qv::add_empty_cell(*grid, centred, wxSize(79, 20));
    Button1 = new wxButton(this, ID_BUTTON1, qv::tr("Exit/accept"), wxDefaultPosition, wxSize(97, 28), 0,
                           wxDefaultValidator, "ID_BUTTON1");
    Button1->SetFont(qv::sans_font(11));
    Button1->SetBackgroundColour(wxColour(200, 240, 213));
    qv::add_cell(*grid, Button1, centred);
    qv::add_empty_cell(*grid, centred);

    // Rows 3 and 4: the signing and the enciphering folder, each a label, its
    // field and its chooser button.
    auto folder_row = [&](long label_id, const char* label, const char* label_name, long field_id,
                          const char* field_name, long button_id, const char* button_name, wxStaticText*& text,
                          wxTextCtrl*& field, wxButton*& button) {
        text = new wxStaticText(this, label_id, qv::tr(label), wxDefaultPosition, wxDefaultSize, 0, label_name);
        text->SetFont(qv::sans_font(8));
        qv::add_cell(*grid, text, centred);
        field = new wxTextCtrl(this, field_id, wxEmptyString, wxDefaultPosition, wxSize(437, 26), 0,
                               wxDefaultValidator, field_name);
        field->SetFont(qv::sans_font(8));
        qv::add_cell(*grid, field, centred);
        button = new wxButton(this, button_id, qv::tr("Select Directory"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, button_name);
        button->SetFont(qv::sans_font(8));
        qv::add_cell(*grid, button, centred);
    };
    folder_row(ID_STATICTEXT1, "Directory for Signing", "ID_STATICTEXT1", ID_TEXTCTRL1, "ID_TEXTCTRL1", ID_BUTTON2,
               "ID_BUTTON2", StaticText1, TextCtrl1, Button2);
    folder_row(ID_STATICTEXT3, "Directory for En/Deciphering", "ID_STATICTEXT3", ID_TEXTCTRL2, "ID_TEXTCTRL2",
               ID_BUTTON4, "ID_BUTTON4", StaticText3, TextCtrl2, Button4);

    // Row 5: the default cipher.
    StaticText4 = new wxStaticText(this, ID_STATICTEXT4, qv::tr("Default Cipher"), wxDefaultPosition,
                                   wxDefaultSize, 0, "ID_STATICTEXT4");
    StaticText4->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, StaticText4, centred);
    Choice1 = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(168, 29), 0, nullptr, 0,
                           wxDefaultValidator, "ID_CHOICE1");
    for (int i = 0; i < qv_cipher::settings_cipher_count; ++i) Choice1->Append(qv::tr(qv_cipher::settings_cipher_word(i)));
    Choice1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, Choice1, left_centred);
    qv::add_empty_cell(*grid, centred);

    // Row 6: the default hash.
    StaticText5 = new wxStaticText(this, ID_STATICTEXT5, qv::tr("Default Hash"), wxDefaultPosition,
                                   wxDefaultSize, 0, "ID_STATICTEXT5");
    StaticText5->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, StaticText5, centred);
    Choice2 = new wxChoice(this, ID_CHOICE2, wxDefaultPosition, wxSize(164, 29), 0, nullptr, 0,
                           wxDefaultValidator, "ID_CHOICE2");
    for (int i = 0; i < qv::settings_hash_count; ++i) Choice2->Append(qv::tr(qv::settings_hash_word(i)));
    Choice2->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, Choice2, left_centred);
    qv::add_empty_cell(*grid, centred, wxSize(20, 30));

    // Row 7: the multithreading setting.
    qv::add_empty_cell(*grid, centred, wxSize(20, 30));
    StaticText6 = new wxStaticText(
        this, ID_STATICTEXT6,
        qv::tr("With newer processors small scale multithreading overhead -> may slow down calculations -> "
               "multithreading use (0-10):   "),
        wxDefaultPosition, wxSize(433, 34), wxALIGN_RIGHT, "ID_STATICTEXT6");
    qv::add_cell(*grid, StaticText6, right_centred);
    MC_Spin = new wxSpinCtrl(this, ID_MC_SPIN, "5", wxDefaultPosition, wxSize(123, 27), wxALIGN_CENTRE_HORIZONTAL, 0, 10,
                             5, "ID_MC_SPIN");
    qv::add_cell(*grid, MC_Spin, left_centred);

    qv::fit_dialog(*this, grid);

    Bind(wxEVT_BUTTON, &Settings::on_exit_cancel, this, ID_BUTTON3);
    Bind(wxEVT_BUTTON, &Settings::on_exit_accept, this, ID_BUTTON1);
    Bind(wxEVT_BUTTON, &Settings::on_select_sign_dir, this, ID_BUTTON2);
    Bind(wxEVT_BUTTON, &Settings::on_select_crypt_dir, this, ID_BUTTON4);

    TextCtrl2->ChangeValue(cryptpath);
    TextCtrl1->ChangeValue(docpath);
    MC_Spin->SetValue(use_MC);
    Choice1->SetSelection(def_cip >= 0 && def_cip < qv_cipher::settings_cipher_count ? def_cip : wxNOT_FOUND);
    Choice2->SetSelection(def_hash >= 0 && def_hash < qv::settings_hash_count ? def_hash : wxNOT_FOUND);
}

Settings::~Settings() {}

void Settings::on_exit_cancel(wxCommandEvent&) { Close(false); }

void Settings::on_exit_accept(wxCommandEvent&) {
    if (!shell::guard_session()) Close(false);
    cryptpath = TextCtrl2->GetLineText(0);
    docpath = TextCtrl1->GetLineText(0);
    def_cip = Choice1->GetSelection();
    def_hash = Choice2->GetSelection();
    use_MC = MC_Spin->GetValue();
    Close(true);
}

void Settings::select_directory(wxString& setting, wxTextCtrl* field, const wxString& message) {
    if (!shell::guard_session()) Close(false);
    const wxString chosen = qv::choose_path(qv::FileChoice::directory, message, setting);
    if (!chosen.empty())
        setting = chosen;
    else
        show_timed_message(qv::tr("cancelled, old value retained"), 3);
    field->ChangeValue(setting);
}

void Settings::on_select_sign_dir(wxCommandEvent&) {
    select_directory(docpath, TextCtrl1, qv::tr("select the working directory for signing and proving"));
}

void Settings::on_select_crypt_dir(wxCommandEvent&) {
    select_directory(cryptpath, TextCtrl2, qv::tr("select the working directory for enciphering or deciphering"));
}
