// The dialog that makes a GnuPG detached signature of one file with one of
// the user's GnuPG secret keys.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "dialog_context.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxDropFilesEvent;

class gnupg_sign : public wxDialog {
public:
    gnupg_sign(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~gnupg_sign() override;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int exited = 1;         // "Exit/Cancel"
    static constexpr int gnupg_stopped = 0;  // no secret key, or signing failed: GnuPG is off

    static const long ID_BUTTON3;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL6;
    static const long ID_BUTTON4;
    static const long ID_TIMER1;

private:
    void OnExitCancel(wxCommandEvent& event);
    void OnSelectKey(wxCommandEvent& event);
    void OnSelectFile(wxCommandEvent& event);
    void OnDoSign(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    void take_file(const wxString& path);

    wxButton* exit_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* key_caption = nullptr;
    wxStaticText* info_caption = nullptr;
    wxTextCtrl* key_field = nullptr;
    wxTextCtrl* info_field = nullptr;
    wxButton* key_button = nullptr;
    wxStaticText* file_caption = nullptr;
    wxTextCtrl* file_field = nullptr;
    wxButton* file_button = nullptr;
    wxStaticText* signature_caption = nullptr;
    wxTextCtrl* signature_field = nullptr;
    wxButton* sign_button = nullptr;
    wxTimer Timer1;
    qv::dialog_context context;
    bool close_requested = false;
};
