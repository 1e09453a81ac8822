// The private-key list dialog: lists the stored private keys, deletes the
// selected one and imports one from a secret-key export file. An action that
// changed the key files ends the dialog with `changed`, and the menu command
// opens a fresh one, which reads the files again. After two minutes without
// an action it disarms the session and closes.
#pragma once
#include <wx/arrstr.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxListBox;
class wxStaticText;

class Del_imp_priv : public qv::guarded_dialog {
public:
    Del_imp_priv(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~Del_imp_priv() override;

    // The modal results; the close box (and a refused guard) give the
    // toolkit's cancel code.
    static constexpr int exited = 0;    // "Exit" or the inactivity close
    static constexpr int changed = 1;   // a key was deleted or imported: open the list again

    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;
    static const long ID_LISTBOX1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TIMER1;

    const wxArrayString& listed_ids() const { return key_ids; }
    int idle_count() const { return idle_ticks; }

private:
    void fill_list();
    void end(int result);
    void end_refused() override;
    void exit_list(wxCommandEvent& event);
    void delete_private_key(wxCommandEvent& event);
    void import_private_key(wxCommandEvent& event);
    void idle_tick(wxTimerEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxListBox* ListBox1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxTimer Timer1;
    int idle_ticks = 0;
    bool busy = false;

    qv::dialog_context context;
    wxArrayString key_ids;
};
