// The decipher dialog: the cipher file (chosen, typed or dropped), the
// private key to decipher with (the one the file's header names, loaded at
// once when it is stored, or one picked by hand), and "Do Decipher", which
// runs the decipher operation and tells its outcome. A check box keeps a
// signed compound from being split.
//
// The dialog works on a context (dialog_context.h): the session calls, the
// settings, the current keys and domain and the key stores.
#pragma once
#include <cstdint>


#include "curve.h"
#include "dialog_context.h"
#include "guarded_dialog.h"
#include "keys.h"

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class wxDropFilesEvent;

class deciph_dialog : public qv::guarded_dialog {
public:
    deciph_dialog(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~deciph_dialog() override;

    static const long ID_BUTTON3;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT3;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT5;
    static const long ID_STATICTEXT6;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL2;
    static const long ID_TEXTCTRL3;
    static const long ID_TEXTCTRL4;
    static const long ID_CHECKBOX1;
    static const long ID_BUTTON4;

    // Reads the plain header of `path` into the header members; false when
    // the file has none to read (missing, capped, or too short).
    bool read_elliptic_header(const wxString& path);
    // Loads the stored private key `id` and makes it the current one (the
    // setting "privkey" follows); false, after the store's own message, when
    // it is not there.
    bool select_private_key_by_id(const wxString& id);

    // The outcome of the last "Do Decipher", for the caller's checks.
    int last_outcome() const { return last_outcome_; }

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button4 = nullptr;
    wxCheckBox* CheckBox1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxStaticText* StaticText4 = nullptr;
    wxStaticText* StaticText5 = nullptr;
    wxStaticText* StaticText6 = nullptr;
    wxTextCtrl* TextCtrl4 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    wxTextCtrl* TextCtrl3 = nullptr;
    wxTextCtrl* TextCtrl2 = nullptr;

private:
    void exit_decipher(wxCommandEvent& event);
    void select_cipher_file(wxCommandEvent& event);
    void select_key_from_store(wxCommandEvent& event);
    void do_decipher(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    void autoload_header_key();
    void show_current_key();
    // The private-key picker, then the key it left shown; false when the
    // guard refused meanwhile (the dialog is ending).
    [[nodiscard]] bool open_picker();

    qv::dialog_context context;
    wxString cipher_file;
    wxString kid;
    wxString domnam;
    wxString algo;
    ell_point B;
    ell_domain domain;
    // Where the body of the last capped file began: past its cap and header.
    std::int32_t cap_length = 0;
    int last_outcome_ = -1;
};
