// The private-key picker: lists the stored private keys and makes the chosen
// one the current private key of the context. Every dialog that needs a
// stored private key opens it on its stack and reads the current key
// afterwards, whatever the result. It closes by itself after half a minute.
#pragma once
#include <wx/arrstr.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxListBox;
class wxStaticText;

class ellky_load1 : public qv::guarded_dialog {
public:
    ellky_load1(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ellky_load1() override;

    // The modal results; a refused guard (opening, or in the load) ends
    // with the toolkit's cancel code, and nothing is listed or loaded.
    static constexpr int not_loaded = 0;   // "Exit/Cancel" or the timeout
    static constexpr int loaded = 1;       // a key was made the current one

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_BUTTON2;
    static const long ID_LISTBOX1;
    static const long ID_TIMER1;

    const wxArrayString& listed_ids() const { return key_ids; }

private:
    void fill_list();
    // Ends the modal run (or sets the result of a dialog not shown).
    void end(int result);
    void end_refused() override;
    void exit_picker(wxCommandEvent& event);
    void load_selected_key(wxCommandEvent& event);
    void picker_timeout(wxTimerEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxListBox* ListBox1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxTimer Timer1;
    wxArrayString key_ids;
    int load_result = not_loaded;

    qv::dialog_context context;
    // A tick during the load's own messages waits for the load to end.
    bool loading = false;
    bool timed_out = false;
};
