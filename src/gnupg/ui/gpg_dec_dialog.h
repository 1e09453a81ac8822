// The dialog that deciphers one GnuPG cipher file.
#pragma once
#include <wx/dialog.h>

#include "dialog_context.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxDropFilesEvent;

class gpg_dec_dialog : public wxDialog {
public:
    gpg_dec_dialog(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~gpg_dec_dialog() override;
    int ShowModal() override;

    // The modal result of "Exit/Cancel"; the close box gives the cancel code.
    static constexpr int exited = 0;

    static const long ID_BUTTON3;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL6;
    static const long ID_BUTTON4;

private:
    void OnExitCancel(wxCommandEvent& event);
    void OnSelectCipher(wxCommandEvent& event);
    void OnDoDecipher(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    void take_cipher(const wxString& path);

    wxButton* exit_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* cipher_label = nullptr;
    wxTextCtrl* cipher_field = nullptr;
    wxButton* cipher_button = nullptr;
    wxStaticText* plain_label = nullptr;
    wxTextCtrl* plain_field = nullptr;
    wxButton* decipher_button = nullptr;
    qv::dialog_context context;
    bool cannot_run = false;   // told at opening: the dialog does not run
};
