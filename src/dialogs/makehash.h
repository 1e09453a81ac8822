// The hash file tool: one file (typed, chosen or dropped), one of 17 hash
// names, and "Make Hash", which writes the hash value as text to a hash file
// beside the file (hash_file.h) and shows it.
#pragma once
#include <wx/dialog.h>

#include "dialog_context.h"

class wxButton;
class wxChoice;
class wxDropFilesEvent;
class wxStaticText;
class wxTextCtrl;

class makehash : public wxDialog {
public:
    makehash(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~makehash() override;

    // The modal result of "Exit/Cancel"; the close box gives the toolkit's cancel code.
    static constexpr int exited = 0;

    static const long ID_BUTTON2;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL2;
    static const long ID_CHOICE1;

private:
    void build_controls();

    void exit_cancel(wxCommandEvent& event);
    void select_file(wxCommandEvent& event);
    void OnDropFile(wxDropFilesEvent& event);
    void make_hash(wxCommandEvent& event);

    wxButton* select_button = nullptr;
    wxButton* exit_button = nullptr;
    wxButton* hash_button = nullptr;
    wxChoice* algorithm_choice = nullptr;
    wxStaticText* heading = nullptr;
    wxStaticText* file_label = nullptr;
    wxStaticText* explanation = nullptr;
    wxStaticText* choice_label = nullptr;
    wxStaticText* value_label = nullptr;
    wxTextCtrl* file_field = nullptr;
    wxTextCtrl* value_field = nullptr;
    wxString file_name;

    qv::dialog_context context;
};
