// The yes/no question: the question text with "Ok" (modal result 1) and
// "No" (modal result 0). Enter presses "Ok".
#pragma once
#include <wx/wx.h>

class wxButton;
class wxTextCtrl;

class AskDialog : public wxDialog {
public:
    AskDialog(wxWindow* parent, wxString question);
    ~AskDialog() override;

    // Fresh identifiers of this class, not the toolkit's standard OK and
    // Cancel: the dialog gets none of the built-in handling for those.
    // The modal results.
    static constexpr int answered_ok = 1;
    static constexpr int answered_no = 0;

    static const long ID_TEXTCTRL1;
    static const long ID_OK;
    static const long ID_CANCEL;

private:
    void OnOkClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);

    wxTextCtrl* question_box;
    wxButton* ok_button;
    wxButton* no_button;
};
