// The question for the key word of a REZE cap: "intrinsic" keys the cap by
// the recipient's public key, any other word is a password the recipient must
// be given some other way. The answer goes back into two variables of the
// caller, written only when the dialog ends.
//
// Also the REZE explanation of the enciphering dialogs, and the one way the
// program asks the cap question.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "elliptic_cipher.h"

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class Cap_Questn : public wxDialog {
public:
    // `question` is shown as the window's title. `key_word` fills the answer
    // field; both pointers must outlive the dialog.
    Cap_Questn(wxWindow* parent, const wxString& question, wxString* key_word, bool* legacy_kdf, wxWindowID id = -1,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~Cap_Questn() override;

    // The modal results; the close box gives the toolkit's cancel code, which
    // callers take as an answer with the word they preset.
    static constexpr int aborted = 0;
    static constexpr int capped = 1;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON2;
    static const long ID_TEXTCTRL1;
    static const long ID_CHECKBOX1;
    static const long ID_TIMER1;

private:
    void on_abort(wxCommandEvent& event);
    void on_capped_crypt(wxCommandEvent& event);
    void input_timeout(wxTimerEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxCheckBox* CheckBox1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    // Never started: the question waits for the user. Started once for 30
    // seconds, it would give up after two minutes.
    wxTimer timer;
    int timeout_count = 0;
    wxString* reze_key = nullptr;
    bool* legacy_kdf = nullptr;
};

namespace qv {

// Asks the cap question with `parent` as the dialog's parent: the word preset
// to "intrinsic", the legacy choice to false. "Abort" is a refusal; the close
// box answers with the preset word.
cap_answer ask_cap_question(wxWindow* parent, const wxString& question);

// The REZE explanation, in a message that closes itself. The encipher
// dialog's text ends with an empty line, the sign-and-encipher dialog's not.
void show_reze_explanation(bool trailing_empty_line);

}  // namespace qv
