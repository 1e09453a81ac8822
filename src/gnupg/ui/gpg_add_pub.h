// The list of GnuPG's public keys: the picker of a recipient or signer key,
// and the manager of the public ring (import from a file or pasted text,
// export, certify, delete).
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include "dialog_context.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class gpg_add_pub : public wxDialog {
public:
    gpg_add_pub(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~gpg_add_pub() override;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int chosen = 1;   // "Exit\nUse sel. key" or a double click
    static constexpr int no_keys = 0;  // no public key listed

    // The most lines of pasted key text taken.
    static constexpr int max_pasted_lines = 2000;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON5;
    static const long ID_LISTBOX1;
    static const long ID_BUTTON4;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON6;
    static const long ID_STATICTEXT3;
    static const long ID_TIMER1;

    void OnImportKeyFile(wxCommandEvent& event);
    void OnExportKeyFile(wxCommandEvent& event);

private:
    void OnUseSelectedKey(wxCommandEvent& event);
    void OnDeleteSelectedKey(wxCommandEvent& event);
    void OnLoadFromTextField(wxCommandEvent& event);
    void OnSignSelectedKey(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    // Stores the selected line as the chosen key: its index, or -1 when no
    // listed key is selected.
    int choose_selected();
    void refill(bool select_last);

    wxButton* use_button = nullptr;
    wxButton* export_button = nullptr;
    wxButton* delete_button = nullptr;
    wxButton* import_button = nullptr;
    wxButton* paste_button = nullptr;
    wxButton* certify_button = nullptr;
    wxListBox* key_list = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* hint = nullptr;
    wxTextCtrl* paste_field = nullptr;
    wxTimer Timer1;
    qv::dialog_context context;
    bool close_requested = false;
};
