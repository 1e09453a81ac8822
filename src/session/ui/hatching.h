// The first-run window: a new salt is drawn and stored as soon as it opens;
// the user then chooses the login passphrase.
#pragma once
#include <wx/dialog.h>

#include "hatch.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class hatching : public wxDialog {
public:
    // `answers` answers the questions asked mid-way; by default the user is
    // asked.
    hatching(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, qv::hatch_answers answers = qv::asked_hatch_answers());
    ~hatching() override;

    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT5;
    static const long ID_SALT_INI;
    static const long ID_BUTTON1;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int hatched = 1;
    static constexpr int refused = 0;

    // Clears both passphrase fields on every way out.
    void EndModal(int result) override;

private:
    qv::hatch_answers answers;

    void hatch_and_imprint(wxCommandEvent& event);

    wxStaticText* title_label = nullptr;
    wxStaticText* warning_label = nullptr;
    wxStaticText* passphrase_label = nullptr;
    wxTextCtrl* passphrase_field = nullptr;   // the passphrase
    wxStaticText* again_label = nullptr;
    wxTextCtrl* again_field = nullptr;        // the passphrase again
    wxStaticText* salt_label = nullptr;
    wxTextCtrl* salt_field = nullptr;         // shows the salt; never read back
    wxButton* hatch_button = nullptr;
};
