// The dialog in which the user changes the working folders, the default cipher
// and hash and the multithreading setting. It changes the values in memory
// only; "Logout and Quit" writes them to the settings file. Both exit buttons
// end the dialog through a close request; the outcome lies only in the
// program-wide settings.
#pragma once

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxChoice;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class Settings : public qv::guarded_dialog {
public:
    // `context`: its session calls give the guard, as every dialog's.
    Settings(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
             const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
    ~Settings() override;

    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;
    static const long ID_BUTTON4;
    static const long ID_CHOICE1;
    static const long ID_CHOICE2;
    static const long ID_MC_SPIN;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT5;
    static const long ID_STATICTEXT6;
    static const long ID_TEXTCTRL2;
    static const long ID_TEXTCTRL1;

private:
    void on_exit_cancel(wxCommandEvent& event);
    void on_exit_accept(wxCommandEvent& event);
    void on_select_sign_dir(wxCommandEvent& event);
    void on_select_crypt_dir(wxCommandEvent& event);
    // The folder chooser of one row: the chosen folder becomes the setting at
    // once; a cancel keeps it. The row's field then shows the setting.
    void select_directory(wxString& setting, wxTextCtrl* field, const wxString& message);

    wxButton* accept_button = nullptr;    // "Exit/accept"
    wxButton* cancel_button = nullptr;    // "Exit/Cancel"
    wxStaticText* title_label = nullptr;
    wxChoice* cipher_choice = nullptr;    // default cipher
    wxChoice* hash_choice = nullptr;      // default hash
    wxSpinCtrl* MC_Spin = nullptr;        // use_MC
    wxTextCtrl* cryptpath_field = nullptr;
    wxTextCtrl* docpath_field = nullptr;
};
