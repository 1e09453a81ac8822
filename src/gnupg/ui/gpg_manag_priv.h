// The list of GnuPG's secret keys: choose the key for GnuPG signing, delete
// a secret key, make a new key pair, import and export secret keys.
#pragma once
#include <wx/dialog.h>

#include "dialog_context.h"

class wxButton;
class wxListBox;
class wxStaticText;

class gpg_manag_priv : public wxDialog {
public:
    gpg_manag_priv(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~gpg_manag_priv() override;

    // The modal result of "Exit", a double click and "Select for\nsigning";
    // the close box, and a dialog that found no key, give the cancel code.
    static constexpr int chosen = 1;

    int ShowModal() override;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON5;
    static const long ID_LISTBOX1;
    static const long ID_BUTTON4;
    static const long ID_BUTTON3;
    static const long ID_BUTTON6;
    static const long ID_BUTTON2;

    void OnImportKeyFile(wxCommandEvent& event);
    void OnExportKeyFile(wxCommandEvent& event);

private:
    void OnExitOrDoubleClick(wxCommandEvent& event);
    void OnSelectForSigning(wxCommandEvent& event);
    void OnDeleteKey(wxCommandEvent& event);
    void OnMakeNew(wxCommandEvent& event);
    // Stores the selected line as the chosen key: its index, or -1 when no
    // listed key is selected.
    int choose_selected();
    void refill(bool select_last);

    wxButton* exit_button = nullptr;
    wxStaticText* heading = nullptr;
    wxButton* export_button = nullptr;
    wxListBox* key_list = nullptr;
    wxButton* select_button = nullptr;
    wxButton* delete_button = nullptr;
    wxButton* import_button = nullptr;
    wxButton* make_button = nullptr;
    qv::dialog_context context;
    bool no_keys = false;
};
