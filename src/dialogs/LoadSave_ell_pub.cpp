/*
 * Works on one public key record, shown_pubkey, and brings it into the five text fields through
 * fill_texts. The record starts from context.keys.pubkey and can be replaced by an import or by
 * the picker; both then refresh the fields and write the record back to context.keys.pubkey.
 * Saving goes the other way: it reads the fields as they stand, typed edits included, and hands
 * them to save_outside_key. When the guard refuses in the constructor, no control is built and no
 * handler connected.
 */
#include "LoadSave_ell_pub.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "LoadEllKey.h"
#include "dialog_style.h"
#include "messages.h"
#include "public_key_ring.h"
#include "ring_messages.h"

const long LoadSave_ell_pub::ID_BUTTON4 = wxNewId();
const long LoadSave_ell_pub::ID_STATICTEXT1 = wxNewId();
const long LoadSave_ell_pub::ID_STATICTEXT2 = wxNewId();
const long LoadSave_ell_pub::ID_STATICTEXT3 = wxNewId();
const long LoadSave_ell_pub::ID_STATICTEXT4 = wxNewId();
const long LoadSave_ell_pub::ID_TEXTCTRL1 = wxNewId();
const long LoadSave_ell_pub::ID_TEXTCTRL2 = wxNewId();
const long LoadSave_ell_pub::ID_TEXTCTRL3 = wxNewId();
const long LoadSave_ell_pub::ID_STATICTEXT5 = wxNewId();
const long LoadSave_ell_pub::ID_TEXTCTRL4 = wxNewId();
const long LoadSave_ell_pub::ID_STATICTEXT6 = wxNewId();
const long LoadSave_ell_pub::ID_TEXTCTRL5 = wxNewId();
const long LoadSave_ell_pub::ID_BUTTON1 = wxNewId();
const long LoadSave_ell_pub::ID_BUTTON2 = wxNewId();
const long LoadSave_ell_pub::ID_BUTTON3 = wxNewId();

namespace {
// Converts a copy, so that x itself is not touched by to_hex. The success flag is dropped: after a
// failure the caller gets whatever text to_hex left.
wxString hex_of(const longnumber& x) {
    longnumber copy;
    copy.copy_from(x, 0);
    wxString text;
    (void)copy.to_hex(text);
    return text;
}
}  // namespace

LoadSave_ell_pub::LoadSave_ell_pub(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id,
                                   const wxPoint&, const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), closed), context(context_) {
    if (!guard_action()) return;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(204, 249, 204));

    // Three columns, filled row by row in the order of the add calls. The 18 cells below give six
    // rows: title, captions, the three name fields, Ax, Ay, buttons. The empty cells hold the
    // third column open; without the one after Ax, the Ay label would slip into the Ax row.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Cance/Exit", wxSize(113, -1), 11);
    Button4->SetBackgroundColour(wxColour(242, 174, 174));
    qv::add_cell(*grid, Button4, wxALIGN_CENTER);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Load/Save extern public elliptic key",
                                 wxSize(287, 27), 14, wxALIGN_CENTRE);
    StaticText1->SetForegroundColour(wxColour(14, 163, 40));
    qv::add_cell(*grid, StaticText1, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "ID:", wxSize(113, -1), 9, wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText2, wxALIGN_CENTER);
    StaticText3 = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Name:", wxSize(577, -1), 9, wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText3, wxALIGN_CENTER);
    StaticText4 = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Domain Name:", wxDefaultSize, 9);
    qv::add_cell(*grid, StaticText4, wxALIGN_CENTER);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(113, 24), 8);
    qv::add_cell(*grid, TextCtrl1, wxALIGN_CENTER);
    TextCtrl2 = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(577, 24), 8);
    qv::add_cell(*grid, TextCtrl2, wxALIGN_CENTER);
    TextCtrl3 = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), wxSize(100, 24), 7);
    qv::add_cell(*grid, TextCtrl3, wxALIGN_CENTER);
    StaticText5 = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Ax:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText5, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    TextCtrl4 = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", wxString(), wxSize(577, 22), 7);
    qv::add_cell(*grid, TextCtrl4, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER, wxSize(20, 11));
    StaticText6 = qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "Ay:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText6, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    TextCtrl5 = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), wxSize(577, 22), 7);
    qv::add_cell(*grid, TextCtrl5, wxALIGN_CENTER);
    qv::add_empty_cell(*grid, wxALIGN_CENTER, wxSize(87, 12));
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Save Locally", wxSize(113, 32), 8);
    qv::add_cell(*grid, Button1, wxALIGN_CENTER);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Retrieve Locally", wxSize(113, 32), 8);
    qv::add_cell(*grid, Button2, wxALIGN_CENTER);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Import from File", wxSize(113, 32), 8);
    qv::add_cell(*grid, Button3, wxALIGN_CENTER);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(LoadSave_ell_pub::on_exit));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(LoadSave_ell_pub::on_save_locally));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(LoadSave_ell_pub::on_retrieve_locally));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(LoadSave_ell_pub::on_import_from_file));

    // The controls have to exist by now, as fill_texts uses the field pointers without a null
    // test.
    shown_pubkey = context.keys.pubkey;
    fill_texts();
}

LoadSave_ell_pub::~LoadSave_ell_pub() = default;

// ChangeValue sets a text without sending a text event, unlike SetValue. Whatever the user has
// typed into the fields is overwritten.
void LoadSave_ell_pub::fill_texts() {
    TextCtrl1->ChangeValue(shown_pubkey.key_id);
    TextCtrl2->ChangeValue(shown_pubkey.holder_name);
    TextCtrl3->ChangeValue(shown_pubkey.domain_name);
    TextCtrl4->ChangeValue(hex_of(shown_pubkey.A.x));
    TextCtrl5->ChangeValue(hex_of(shown_pubkey.A.y));
}

void LoadSave_ell_pub::request_close() {
    if (IsModal())
        EndModal(closed);
    else
        SetReturnCode(closed);
}

void LoadSave_ell_pub::on_exit(wxCommandEvent&) { request_close(); }

// A key from a ".pell" file becomes the shown and the current public key
// once its domain is in the domain list and its point on that curve; the
// ring itself is changed only by "Save Locally".
void LoadSave_ell_pub::on_import_from_file(wxCommandEvent&) {
    if (!guard_action()) return;
    // key_tray may be null; the file choice then starts with an empty folder name. The path that
    // comes back is not tested here: import_outside_key judges it, and its outcome decides.
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to open"),
                                          context.key_tray ? *context.key_tray : wxString(), wxEmptyString,
                                          qv::tr("regular pell|*.pell|anyfile|*"));
    const outside_import outcome = import_outside_key(path, shown_pubkey);
    qv::show_ring_notice(notice_of(outcome));
    // With any other outcome the fields and the current key stay as they are.
    if (outcome != outside_import::imported) return;
    fill_texts();
    context.keys.pubkey = shown_pubkey;
}

void LoadSave_ell_pub::on_save_locally(wxCommandEvent&) {
    if (!guard_action()) return;
    // Same order as in fill_texts: id, holder, domain, Ax, Ay. All five come from the fields and
    // not from shown_pubkey, so typed changes count.
    const outside_key_texts texts{TextCtrl1->GetValue(), TextCtrl2->GetValue(), TextCtrl3->GetValue(),
                                  TextCtrl4->GetValue(), TextCtrl5->GetValue()};
    const outside_save outcome =
        save_outside_key(context.keys.secrets_directory, context.keys.storage_key, texts, shown_pubkey);
    // shown_pubkey was handed to the save, so its id is read after that call has returned.
    // context.keys.pubkey is not assigned here, unlike after an import or a retrieval.
    qv::show_ring_notice(notice_of(outcome, shown_pubkey.key_id));
}

void LoadSave_ell_pub::on_retrieve_locally(wxCommandEvent&) {
    {
        // The picker gets the address of a member that outlives it. The inner block destroys the
        // picker, and its timer with it, before the steps below run. The modal result is dropped
        // because it is the cancel code with or without a loaded key.
        LoadEllKey picker(this, &shown_pubkey, context, -1);
        (void)picker.ShowModal();
    }
    if (!guard_action()) return;
    // Also reached after the user left the picker without loading, with the record as it was. A
    // record that accept turns down changes neither the fields nor the current key.
    if (!shown_pubkey.accept(1)) {
        show_timed_message(qv::tr("invalid public key\nwill not use!"), 2);
        return;
    }
    fill_texts();
    context.keys.pubkey = shown_pubkey;
}
