// The public-key picker: lists the keys of the public-key ring and copies the
// chosen one into a record of the opening dialog, after checking its domain
// and point; a refused key leaves the record as it was. The opener reads its
// record afterwards, whatever the result. It closes by itself after a while.
#pragma once
#include <wx/arrstr.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class ell_pubkey;
class wxButton;
class wxListBox;
class wxStaticText;

class LoadEllKey : public qv::guarded_dialog {
public:
    LoadEllKey(wxWindow* parent, ell_pubkey* key, const qv::dialog_context& context, wxWindowID id = -1,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~LoadEllKey() override;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_BUTTON2;
    static const long ID_LISTBOX1;
    static const long ID_TIMER1;

    const wxArrayString& listed() const { return listed_ids; }

private:
    void fill_list();
    void request_close();
    void end_refused() override;
    void on_exit(wxCommandEvent& event);
    void on_load(wxCommandEvent& event);
    void time_out(wxTimerEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxListBox* ListBox1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxTimer close_timer;
    wxArrayString listed_ids;
    ell_pubkey* target_key = nullptr;

    qv::dialog_context context;
};
