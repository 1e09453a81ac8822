// The dialog in which the user switches GnuPG on (with gpg or gpg2) or off.
// Its first opening in a run searches for both programs; every opening shows
// the version line of each program found.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxChoice;
class wxStaticText;

class gnupg_select : public wxDialog {
public:
    gnupg_select(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~gnupg_select() override;

    static const long ID_STATICTEXT1;
    static const long ID_CHOICE1;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;

    // Modal results.
    enum : int { cancelled = 0, chose_gpg = 1, chose_gpg2 = 2, chose_none = 10 };

private:
    void choice_changed(wxCommandEvent& event);
    void accept_choice(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxStaticText* title_label = nullptr;
    wxChoice* choice = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

};
