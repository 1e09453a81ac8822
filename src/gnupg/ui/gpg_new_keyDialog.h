// The form from which GnuPG generates a new key pair without further
// questions: user id, algorithm, length, validity and passphrase.
#pragma once
#include <wx/dialog.h>

// Forward declarations suffice because the class holds only pointers to these controls.
class wxButton;
class wxChoice;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// Meant for one modal run: show it with ShowModal and compare the result with key_made. The input
// is not readable from outside, as OnMakeKey passes it on itself.
class gpg_new_keyDialog : public wxDialog {
public:
    gpg_new_keyDialog(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    ~gpg_new_keyDialog() override;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int key_made = 1;
    static constexpr int not_made = 0;  // "Cancel/Exit", or GnuPG made no key

    static const long ID_BUTTON2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL3;
    static const long ID_STATICTEXT5;
    static const long ID_CHOICE1;
    static const long ID_STATICTEXT6;
    static const long ID_CHOICE2;
    static const long ID_STATICTEXT9;
    static const long ID_SLIDER1;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL4;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL5;
    static const long ID_BUTTON1;

private:
    void OnCancel(wxCommandEvent& event);
    // Ends the dialog only after a generation was tried; a failed check before that returns to the
    // form.
    void OnMakeKey(wxCommandEvent& event);

    // The controls are created by the constructor as children of the dialog, and wxWidgets deletes
    // them with it, so they must not be deleted here.
    wxButton* cancel_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* name_label = nullptr;
    wxTextCtrl* name_field = nullptr;
    wxStaticText* comment_label = nullptr;
    wxTextCtrl* comment_field = nullptr;
    wxStaticText* email_label = nullptr;
    wxTextCtrl* email_field = nullptr;
    wxStaticText* algorithm_label = nullptr;
    wxChoice* algorithm_choice = nullptr;
    wxStaticText* length_label = nullptr;
    // Its entries follow the order of key_lengths in the source file.
    wxChoice* length_choice = nullptr;
    wxStaticText* validity_label = nullptr;
    wxSlider* validity_slider = nullptr;
    wxStaticText* passphrase_label = nullptr;
    // Must equal again_field before a key is made; a mismatch empties both.
    wxTextCtrl* passphrase_field = nullptr;
    wxStaticText* again_label = nullptr;
    wxTextCtrl* again_field = nullptr;
    wxButton* make_button = nullptr;
};
