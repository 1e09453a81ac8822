// The prime search tool: one long number in a hexadecimal and a decimal
// field, conversions between them, a random start of a chosen number of
// bytes, and the search upward for the next probable prime from either field
// (prime_search.h). It reads and writes no file: its results are the texts of
// its fields.
#pragma once
#include <cstdint>

#include <wx/dialog.h>

#include "dialog_context.h"

class longnumber;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class get_prime : public wxDialog {
public:
    get_prime(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~get_prime() override;

    // The modal result of "Exit"; the close box gives the toolkit's cancel code.
    static constexpr int exited = 0;

    static const long ID_BUTTON2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON5;
    static const long ID_BUTTON6;
    static const long ID_BUTTON1;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON3;
    static const long ID_BUTTON4;
    static const long ID_CHECKBOX1;

private:
    void build_controls();
    // Searches upward from `start`; `from_decimal` picks the field roles and
    // the seconds of the progress question.
    void search_from(longnumber& start, bool from_decimal, const wxString& source_text);

    void OnExit(wxCommandEvent& event);
    void OnHexToDec(wxCommandEvent& event);
    void OnDecToHex(wxCommandEvent& event);
    void OnRandomStart(wxCommandEvent& event);
    void OnNextFromHex(wxCommandEvent& event);
    void OnNextFromDecimal(wxCommandEvent& event);

    wxButton* exit_button = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* hex_label = nullptr;
    wxTextCtrl* hex_field = nullptr;
    wxStaticText* dec_label = nullptr;
    wxTextCtrl* dec_field = nullptr;
    wxButton* hex_to_dec_button = nullptr;
    wxButton* dec_to_hex_button = nullptr;
    wxButton* random_button = nullptr;
    wxTextCtrl* byte_count_field = nullptr;
    wxButton* next_hex_button = nullptr;
    wxButton* next_dec_button = nullptr;
    wxCheckBox* mod4_box = nullptr;

    qv::dialog_context context;
};
