// The dialog that checks a GnuPG detached signature of a document against
// the public key of a presumed signer, and shows a coloured verdict.
#pragma once
#include <wx/colour.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxDropFilesEvent;

class gpg_verify : public qv::guarded_dialog {
public:
    gpg_verify(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
               const wxPoint& pos = wxDefaultPosition);
    ~gpg_verify() override;

    // The modal results; the close box, and a refused session, give the
    // toolkit's cancel code.
    static constexpr int exited = 1;   // "Exit"
    static constexpr int no_keys = 0;  // no public key listed

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON5;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL4;
    static const long ID_TEXTCTRL5;
    static const long ID_BUTTON6;
    static const long ID_BUTTON3;
    static const long ID_TEXTCTRL3;
    static const long ID_TIMER1;

private:
    void OnExit(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSelectDocument(wxCommandEvent& event);
    void OnSelectSignature(wxCommandEvent& event);
    void OnSelectSignerKey(wxCommandEvent& event);
    void OnVerifySignature(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    void OnPathEntered(wxCommandEvent& event);
    void ResetVerdict();
    // Takes the document at `path`; `fill_field` when the field does not
    // show it yet.
    void AcceptDocument(const wxString& path, bool fill_field);
    void show_signer();

    wxButton* exit_button = nullptr;
    wxButton* verify_button = nullptr;
    wxButton* signature_button = nullptr;
    wxButton* document_button = nullptr;
    wxButton* signer_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* signature_label = nullptr;
    wxStaticText* document_label = nullptr;
    wxStaticText* warning = nullptr;
    wxTextCtrl* document_field = nullptr;
    wxTextCtrl* signer_field = nullptr;
    wxTextCtrl* signer_id_field = nullptr;
    wxTextCtrl* verdict_field = nullptr;
    wxTextCtrl* signature_field = nullptr;
    wxTimer Timer1;
    wxColour colour_rejected{255, 120, 120};
    wxColour colour_accepted{120, 255, 120};
    wxColour colour_neutral{200, 200, 200};
    qv::dialog_context context;
    bool close_requested = false;
};
