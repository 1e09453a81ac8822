// The dialog that enciphers one file for the holder of one GnuPG public key.
#pragma once
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxDropFilesEvent;

// The chosen recipient is not a member: it lives in the shared public key lists and index, so it
// outlasts the dialog and a new one opens with the same key as long as the index still names it.
class gpg_enc_dialog : public qv::guarded_dialog {
public:
    gpg_enc_dialog(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~gpg_enc_dialog() override;

    // The modal results; the close box, and a refused session, give the
    // toolkit's cancel code.
    static constexpr int exited = 1;   // "Exit"
    // Also the result when GnuPG cannot run, because both cases set close_requested and OnTimer
    // ends with this one code.
    static constexpr int no_keys = 0;  // no public key listed

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON5;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL4;
    static const long ID_TEXTCTRL5;
    static const long ID_BUTTON6;
    static const long ID_BUTTON3;
    static const long ID_TIMER1;

private:
    void OnExit(wxCommandEvent& event);
    void OnSelectPlainfile(wxCommandEvent& event);
    void OnSelectRecipientKey(wxCommandEvent& event);
    void OnMakeGnuPGCipher(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    // Takes a path already known to exist, from the chooser or from a drop.
    void take_plain_file(const wxString& path);
    void show_chosen_key();

    wxButton* exit_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* document_label = nullptr;
    wxTextCtrl* document_field = nullptr;
    wxButton* plain_button = nullptr;
    wxStaticText* cipher_label = nullptr;
    wxTextCtrl* cipher_field = nullptr;
    wxStaticText* warning = nullptr;
    wxTextCtrl* key_id_field = nullptr;
    wxTextCtrl* key_line_field = nullptr;
    wxButton* key_button = nullptr;
    wxButton* encipher_button = nullptr;
    // Ticks through the whole life of the dialog, even when no close is requested.
    wxTimer Timer1;
    qv::dialog_context context;
    // Set only in the constructor; OnTimer reads it.
    bool close_requested = false;
};
