/*
 * Asks for the key word of a cap in a modal dialog and returns the answer through two pointers
 * into the caller's variables. The constructor fills the field from the caller's word, the
 * handlers write the variables and end the dialog with a result code, and the destructor clears
 * the field. ask_cap_question wraps this sequence: it presets the answer, runs the dialog and
 * turns the code into a yes or no.
 */
#include "Cap_Questn.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "messages.h"
#include "secret_text.h"
#include "guarded_dialog.h"

// The ids are drawn once at program start and shared by every instance; the Connect calls tie
// events to handlers through them.
const long Cap_Questn::ID_BUTTON1 = wxNewId();
const long Cap_Questn::ID_STATICTEXT1 = wxNewId();
const long Cap_Questn::ID_BUTTON2 = wxNewId();
const long Cap_Questn::ID_TEXTCTRL1 = wxNewId();
const long Cap_Questn::ID_CHECKBOX1 = wxNewId();
const long Cap_Questn::ID_TIMER1 = wxNewId();

// The position and size arguments are ignored; the client area is fixed at 624 by 99.
Cap_Questn::Cap_Questn(wxWindow* parent, const wxString& question, wxString* key_word, bool* legacy, wxWindowID id,
                       const wxPoint&, const wxSize&) {
    Create(parent, id, question, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetClientSize(wxSize(624, 99));
    Move(wxDefaultPosition);
    // Cells fill three columns row by row, so the empty cells are placeholders: leaving one out
    // would move each later control one column to the left or up a row.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;

    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Abort", wxDefaultSize, 9);
    Button1->SetBackgroundColour(wxColour(251, 179, 179));
    qv::add_cell(*grid, Button1, centred);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1",
                                 "Replace \"intrinsic\" by Passwd for extrinsic Capping", wxDefaultSize, 9);
    qv::add_cell(*grid, StaticText1, centred);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Do Capped crypt", wxSize(132, 28), 9);
    Button2->SetDefault();
    Button2->SetBackgroundColour(wxColour(137, 228, 252));
    qv::add_cell(*grid, Button2, left);

    qv::add_empty_cell(*grid, centred);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("intrinsic"), wxSize(314, 20), 9,
                               wxTE_PROCESS_ENTER);
    TextCtrl1->SetBackgroundColour(wxColour(255, 200, 180));
    qv::add_cell(*grid, TextCtrl1, centred);
    qv::add_empty_cell(*grid, centred);

    qv::add_empty_cell(*grid, centred);
    qv::add_empty_cell(*grid, centred);
    CheckBox1 = qv::make_check_box(this, ID_CHECKBOX1, "ID_CHECKBOX1", "use legacy KDF", wxSize(137, 21), 7);
    CheckBox1->SetValue(false);
    qv::add_cell(*grid, CheckBox1, left);

    SetSizer(grid);
    Layout();
    SetClientSize(wxSize(624, 99));

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(Cap_Questn::on_abort));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(Cap_Questn::on_capped_crypt));
    // With wxTE_PROCESS_ENTER the field receives the Enter key itself instead of passing it to the
    // default button, so Enter needs its own connection to the same handler.
    Connect(ID_TEXTCTRL1, wxEVT_TEXT_ENTER, wxCommandEventHandler(Cap_Questn::on_capped_crypt));
    timer.SetOwner(this, ID_TIMER1);
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(Cap_Questn::input_timeout));
    timeout_count = 0;

    StaticText1->SetLabel(qv::tr("Replace \"intrinsic\" by Password for extrinsic Capping"));
    reze_key = key_word;
    legacy_kdf = legacy;
    // Reads the caller's word at once, so it must be preset before construction. ChangeValue,
    // unlike SetValue, sends no text event.
    TextCtrl1->ChangeValue(*reze_key);
}

Cap_Questn::~Cap_Questn() {
    // The child controls still exist here, because wxWidgets destroys them in the base class
    // destructors after this body has run.
    timer.Stop();
    // The field may hold a password.
    wxString typed = TextCtrl1->GetValue();
    TextCtrl1->ChangeValue(wxString());
    qv::wipe_text(typed);
}

// Serves both the button and the Enter key. An empty field is accepted and returned as an empty
// word.
void Cap_Questn::on_capped_crypt(wxCommandEvent&) {
    *reze_key = TextCtrl1->GetValue();
    *legacy_kdf = CheckBox1->GetValue();
    EndModal(capped);
}

void Cap_Questn::on_abort(wxCommandEvent&) {
    // Only the word is cleared; the legacy choice keeps the caller's value.
    reze_key->clear();
    EndModal(aborted);
}

void Cap_Questn::input_timeout(wxTimerEvent&) {
    // Counts 0, 1 and 2 each start another 30 seconds; the fourth event finds 3 and goes on to
    // give up.
    if (timeout_count <= 2) {
        timer.Start(30000, wxTIMER_ONE_SHOT);
        ++timeout_count;
        return;
    }
    if (!qv::timer_may_end(*this, timer)) return;
    reze_key->clear();
    EndModal(aborted);
    show_timed_message(qv::tr("timeout\ncancelling dialog!"), 2);
}

namespace qv {

cap_answer ask_cap_question(wxWindow* parent, const wxString& question) {
    cap_answer answer;
    answer.keyword = tr("intrinsic");
    answer.legacy = false;
    int result = Cap_Questn::aborted;
    {
        // The inner scope destroys the dialog, and so clears its field, before the answer is
        // returned. The answer is declared outside it because the dialog holds pointers into it.
        Cap_Questn dialog(parent, question, &answer.keyword, &answer.legacy, -1);
        result = dialog.ShowModal();
    }
    // The close box yields wxID_CANCEL, which is not 0, so it counts as given, with the preset
    // word and legacy false.
    answer.given = result != Cap_Questn::aborted;
    return answer;
}

void show_reze_explanation(bool trailing_empty_line) {
    wxString text = tr(" \nREZE stands for No Access Data Available\n");
    text += tr("A REZE Cap conceals all formatting info \nand renders the cipher \nindistinguishable from noise in toto.\n\n");
    text += tr("The adversary cannot extract ANY information.\n");
    text += tr("In fact he doesn't even know \nif it is a cipher at all. REZE!!\n");
    text += tr("If you leave \"intrinsic\" as REZE key, the \nREZE-cap key is calculated from public key info.\n");
    text += tr("On \"intrinsic\" the recipient must guess, \nwhat key the file was enciphered for.\n");
    text += trailing_empty_line
                ? tr("If using other REZE keywords, you need \nto transmit the REZE key via alternate means.\n\n")
                : tr("If using other REZE keywords, you need \nto transmit the REZE key via alternate means.\n");
    (void)show_timed_message(text, 100);
}

}  // namespace qv
