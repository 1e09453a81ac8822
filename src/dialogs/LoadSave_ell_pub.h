// The outside public key dialog: shows one public key (the current one when
// it opens), imports one from a ".pell" file, lets the user type or edit it,
// stores it as the last key of the public-key ring, or takes one out of the
// ring with the public-key picker. A key imported or retrieved that passes
// its checks becomes the current public key. It has no timer.
#pragma once

#include "dialog_context.h"
#include "guarded_dialog.h"
#include "keys.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class LoadSave_ell_pub : public qv::guarded_dialog {
public:
    LoadSave_ell_pub(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~LoadSave_ell_pub() override;

    // Every way out ("Cance/Exit", the close box, a refused guard) gives the
    // toolkit's cancel code; nobody reads it.
    static constexpr int closed = wxID_CANCEL;

    static const long ID_BUTTON4;       // Cance/Exit
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL1;     // key id
    static const long ID_TEXTCTRL2;     // holder's name
    static const long ID_TEXTCTRL3;     // domain name
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL4;     // Ax
    static const long ID_STATICTEXT6;
    static const long ID_TEXTCTRL5;     // Ay
    static const long ID_BUTTON1;       // Save Locally
    static const long ID_BUTTON2;       // Retrieve Locally
    static const long ID_BUTTON3;       // Import from File

    const ell_pubkey& shown() const { return shown_pubkey; }

private:
    void fill_texts();
    void request_close();
    void on_exit(wxCommandEvent& event);
    void on_import_from_file(wxCommandEvent& event);
    void on_save_locally(wxCommandEvent& event);
    void on_retrieve_locally(wxCommandEvent& event);

    wxButton* Button4 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxStaticText* StaticText4 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    wxTextCtrl* TextCtrl2 = nullptr;
    wxTextCtrl* TextCtrl3 = nullptr;
    wxStaticText* StaticText5 = nullptr;
    wxTextCtrl* TextCtrl4 = nullptr;
    wxStaticText* StaticText6 = nullptr;
    wxTextCtrl* TextCtrl5 = nullptr;
    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;

    ell_pubkey shown_pubkey;
    qv::dialog_context context;
};
