// The encipher dialog: one file enciphered for the holder of a public key.
// The recipient's key is shown field by field (its point can be edited), the
// cipher is chosen from ten, and the cipher file may get a REZE cap. The
// dialog stays open across any number of runs.
#pragma once

#include "curve.h"
#include "dialog_context.h"
#include "guarded_dialog.h"
#include "keys.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class elliptic_encipher : public qv::guarded_dialog {
public:
    elliptic_encipher(wxWindow* parent, const qv::dialog_context& context);
    ~elliptic_encipher() override;

    static const long ID_BUTTON4;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT3;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL2;
    static const long ID_TEXTCTRL7;
    static const long ID_STATICTEXT9;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL4;
    static const long ID_NADABOX;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL5;
    static const long ID_BUTTON6;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL6;
    static const long ID_STATICTEXT6;
    static const long ID_BUTTON5;
    static const long ID_CHOICE1;

    const ell_pubkey& recipient() const { return recipient_key; }

private:
    void build_controls();
    void choose_default_key();
    void show_recipient();

    void on_exit(wxCommandEvent& event);
    void select_file(wxCommandEvent& event);
    void load_key_from_store(wxCommandEvent& event);
    void load_key_from_file(wxCommandEvent& event);
    void on_reze_help(wxCommandEvent& event);
    void do_encipher(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button4 = nullptr;
    wxButton* Button5 = nullptr;
    wxButton* Button6 = nullptr;
    wxCheckBox* NadaBox = nullptr;
    wxChoice* Choice1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxStaticText* StaticText4 = nullptr;
    wxStaticText* StaticText5 = nullptr;
    wxStaticText* StaticText6 = nullptr;
    wxStaticText* StaticText7 = nullptr;
    wxStaticText* StaticText8 = nullptr;
    wxStaticText* StaticText9 = nullptr;
    wxTextCtrl* TextCtrl4 = nullptr;
    wxTextCtrl* TextCtrl5 = nullptr;
    wxTextCtrl* TextCtrl6 = nullptr;
    wxTextCtrl* TextCtrl7 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    wxTextCtrl* TextCtrl3 = nullptr;
    wxTextCtrl* TextCtrl2 = nullptr;

    wxString plain_path;
    ell_pubkey recipient_key;
    ell_domain recipient_domain;
    qv::dialog_context context;
};

namespace qv {

// The start folder of the cipher side's file choosers: the folder of the
// file last chosen there, else the settings' folder.
wxString crypt_start_folder(const dialog_context& context);

// Shows `text` in the toolkit's plain message box captioned "Message";
// printed like every other message when the program shows no windows.
void message_box(const wxString& text);

// Hexadecimal text of a coordinate, most significant byte first.
wxString coordinate_hex(const longnumber& x);

// The one file of a drop on the file field of an enciphering dialog, or an
// empty text after telling why the drop was refused; a folder is refused with
// the archive hint where `folder_hint`. The busy notice stays up meanwhile.
wxString dropped_file_to_encipher(wxDropFilesEvent& event, bool folder_hint);

// A chosen or dropped file goes into the file field, its folder becomes the
// cipher side's last folder, and a cipher-file name is proposed beside it.
void take_file_to_encipher(const wxString& path, wxTextCtrl& file_field, wxTextCtrl& name_field,
                           const dialog_context& context);

// The domain named `name` when the program knows it: the context's current
// domain (same name exactly), else the first of that name in the domain list.
bool find_cipher_domain(const dialog_keys& keys, const wxString& name, ell_domain& out);

}  // namespace qv
