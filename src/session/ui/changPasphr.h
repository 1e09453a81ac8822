// The window in which the logged-in user changes the login passphrase, and
// if wished the salt and the stretch factor.
#pragma once
#include <functional>

#include <wx/dialog.h>

class wxButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class changPasphr : public wxDialog {
public:
    changPasphr(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~changPasphr() override;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL5;
    static const long ID_STATICTEXT4;
    static const long ID_SPINCTRL1;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int changed = 1;
    static constexpr int not_changed = 0;   // "Cancel/exit" or refused

    // Clears the three passphrase fields on every way out.
    void EndModal(int result) override;

    // The question for an empty new passphrase; tests may answer it.
    std::function<int()> confirm_empty;

private:
    void new_salt(wxCommandEvent& event);
    void do_change_passphrase(wxCommandEvent& event);
    void cancel(wxCommandEvent& event);

    wxButton* Button1;      // "Cancel/exit"
    wxStaticText* StaticText1;
    wxTextCtrl* TextCtrl1;  // old passphrase
    wxStaticText* StaticText2;
    wxTextCtrl* TextCtrl2;  // new passphrase
    wxStaticText* StaticText3;
    wxTextCtrl* TextCtrl3;  // new passphrase again
    wxButton* Button2;      // "Do Change"
    wxButton* Button3;      // "Change Salt"
    wxStaticText* StaticText5;
    wxTextCtrl* TextCtrl5;  // the salt, not editable
    wxStaticText* StaticText4;
    wxSpinCtrl* SpinCtrl1;  // the stretch factor
};
