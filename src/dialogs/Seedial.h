// The small dialog in which the user stirs freely typed text into the random
// pool: the text is mixed one way and mixed into the pool state, which then
// develops a fresh output. The text is wiped once it is mixed in.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

class Seedial : public wxDialog {
public:
    Seedial(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);
    ~Seedial() override;

    static const long ID_BUTTON2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_BUTTON1;
    static const long ID_TEXTCTRL1;

private:
    void OnDevelop(wxCommandEvent& event);
    void OnCloseClick(wxCommandEvent& event);

    wxButton* develop_button;
    wxButton* close_button;
    wxStaticText* title_label;
    wxStaticText* hint_label;
    wxTextCtrl* sentence_field;
};
