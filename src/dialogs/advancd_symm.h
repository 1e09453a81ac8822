// Hardened password encryption: one file, a password typed twice, a salt, a
// stretch factor and one of eighteen ciphers. "Do symmetric" (or Enter in a
// password field) deciphers a file whose name ends in "ciph" and enciphers
// any other; the two force buttons choose the direction regardless of the
// name. The work is the password cipher's (password_cipher.h); the dialog
// gathers its inputs, asks the one question it may need and keeps the salt.
//
// The password fields are masked and emptied once a run has used what they
// held; every copy of the password the dialog makes is wiped. The key preview
// shows a short fingerprint of the derived key, never the key itself: it is
// enough to see that two typings stretch to the same key.
#pragma once
#include <wx/dialog.h>

#include "dialog_context.h"
#include "longnumber.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxDropFilesEvent;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class advancd_symm : public wxDialog {
public:
    advancd_symm(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~advancd_symm() override;

    // The modal result of "Abort/Exit"; the close box gives the toolkit's cancel code.
    static constexpr int exited = 0;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL4;
    static const long ID_LEGACY_BOX;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL5;
    static const long ID_BUTTON7;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON4;
    static const long ID_STATICTEXT4;
    static const long ID_SPINCTRL1;
    static const long ID_STATICTEXT5;
    static const long ID_CHOICE1;
    static const long ID_STATICTEXT6;
    static const long ID_PLSC;
    static const long ID_BUTTON2;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON5;
    static const long ID_STATICTEXT9;
    static const long ID_BUTTON6;
    // The second typing of the password and its label.
    static const long ID_STATICTEXT10;
    static const long ID_TEXTCTRL6;

private:
    void build_controls();
    void preselect_cipher();
    void show_salt();
    void take_salt();
    void run_encipher();
    void run_decipher();
    void clear_passwords();

    void abort_exit(wxCommandEvent& event);
    void select_file(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    void preview_kdf(wxCommandEvent& event);
    void new_salt(wxCommandEvent& event);
    void do_symmetric(wxCommandEvent& event);
    void encipher_salted_file(wxCommandEvent& event);
    void OnDecipher(wxCommandEvent& event);

    wxButton* exit_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* file_label = nullptr;
    wxTextCtrl* file_field = nullptr;
    wxButton* select_button = nullptr;
    wxStaticText* password_label = nullptr;
    wxTextCtrl* password_field = nullptr;
    wxCheckBox* legacy_box = nullptr;
    wxStaticText* again_label = nullptr;
    wxTextCtrl* again_field = nullptr;
    wxStaticText* key_label = nullptr;
    wxTextCtrl* key_field = nullptr;
    wxButton* preview_button = nullptr;
    wxStaticText* salt_label = nullptr;
    wxTextCtrl* salt_field = nullptr;
    wxButton* salt_button = nullptr;
    wxStaticText* stretch_label = nullptr;
    wxSpinCtrl* stretch_spin = nullptr;
    wxStaticText* cipher_label = nullptr;
    wxChoice* cipher_choice = nullptr;
    wxStaticText* domain_label = nullptr;
    wxCheckBox* plsc_box = nullptr;
    wxButton* do_button = nullptr;
    wxTextCtrl* domain_field = nullptr;
    wxButton* force_encipher_button = nullptr;
    wxStaticText* force_hint = nullptr;
    wxButton* force_decipher_button = nullptr;

    qv::dialog_context context;
    wxString salt_text;
    longnumber salt_number;
};
