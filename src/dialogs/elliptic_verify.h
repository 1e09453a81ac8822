// The verifying dialog: the document, its ".ecsg" signature file and the
// signer's public key, and the verdict. Small documents are verified on a
// worker while the user reads the trust notice; the worker is joined before
// the handler returns, so the dialog may be closed at any time.
//
// The dialog works on a context (dialog_context.h): the session calls, the
// settings, the current keys and domain and the key stores.
#pragma once
#include <wx/colour.h>

#include "dialog_context.h"
#include "guarded_dialog.h"
#include "keys.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class elliptic_verify : public qv::guarded_dialog {
public:
    elliptic_verify(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~elliptic_verify() override;

    static const long ID_BUTTON5;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT11;
    static const long ID_TEXTCTRL9;
    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT10;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT5;
    static const long ID_STATICTEXT6;
    static const long ID_TEXTCTRL2;
    static const long ID_TEXTCTRL3;
    static const long ID_TEXTCTRL4;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL5;
    static const long ID_STATICTEXT9;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL6;
    static const long ID_TEXTCTRL7;
    static const long ID_BUTTON4;
    static const long ID_BUTTON6;
    static const long ID_BUTTON7;
    static const long ID_BUTTON3;
    static const long ID_TEXTCTRL8;

    const ell_pubkey& key_of_signer() const { return signer_key; }

private:
    void build_controls();
    void show_key();
    void reset_result();
    void show_result(bool good);
    void take_document();

    void cancel_exit(wxCommandEvent& event);
    void file_name_entered(wxCommandEvent& event);
    void select_file_to_prove(wxCommandEvent& event);
    void get_stored_pubkey(wxCommandEvent& event);
    void import_pubkey_file(wxCommandEvent& event);
    void prove_signature(wxCommandEvent& event);
    void load_domain_file(wxCommandEvent& event);
    void add_key_to_local_storage(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);

    qv::dialog_context context;
    wxTextCtrl* file_field = nullptr;
    wxTextCtrl* signature_field = nullptr;
    wxTextCtrl* key_id_field = nullptr;
    wxTextCtrl* holder_field = nullptr;
    wxTextCtrl* key_domain_field = nullptr;
    wxTextCtrl* ax_field = nullptr;
    wxTextCtrl* ay_field = nullptr;
    wxTextCtrl* system_domain_field = nullptr;
    wxTextCtrl* result_field = nullptr;

    wxString file_to_prove;
    wxString signature_file;
    ell_pubkey signer_key;
    wxColour colour_bad;
    wxColour colour_good;
    wxColour colour_neutral;
};
