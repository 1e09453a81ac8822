// The alarm shown when the stored domain list no longer matches its MAC: the
// list was changed outside the program. It only returns the user's choice;
// whoever opened it acts on it.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxStaticText;

class dom_mac : public wxDialog {
public:
    dom_mac(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);
    ~dom_mac() override;

    // The answers (alarm_answer of domain_management.h); the close box gives
    // the toolkit's cancel code, which is none of them.
    static constexpr int accept_changes = 2;   // "Just accept changes ..."
    static constexpr int check_all = 1;        // "Check all domains thoroughly ..."
    static constexpr int minilist = 0;         // "Ignore domain portfolio ..."

    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT3;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;

private:
    void OnAccept(wxCommandEvent& event);
    void OnCheckAll(wxCommandEvent& event);
    void OnMinilist(wxCommandEvent& event);

    wxStaticText* StaticText2 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
};
