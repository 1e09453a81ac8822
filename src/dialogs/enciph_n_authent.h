// The sign-and-encipher dialog: a document signed with the current private
// key and enciphered, with its signature, for the holder of a public key, in
// one step. The dialog ends itself (and disarms the session) a while after it
// was opened, at the first tick that finds no action running.
#pragma once
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"
#include "keys.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class enciph_n_authent : public qv::guarded_dialog {
public:
    enciph_n_authent(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~enciph_n_authent() override;

    // The modal result of "Exit/Cancel" and of the timed close; the close box
    // and a refused guard give the toolkit's cancel code.
    static constexpr int ended = 0;
    // The timed close comes at the first tick after this many.
    static constexpr int tick_limit = 40;

    int ShowModal() override;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL4;
    static const long ID_BUTTON7;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON4;
    static const long ID_CHECKBOX2;
    static const long ID_BUTTON5;
    static const long ID_NADACHECKBOX;
    static const long ID_STATICTEXT10;
    static const long ID_STATICTEXT11;
    static const long ID_BUTTON6;
    static const long ID_CHOICE2;
    static const long ID_CHOICE1;
    static const long ID_TIMER1;

    const ell_pubkey& recipient() const { return recipient_key; }
    int ticks() const { return timer_ticks; }
    bool is_busy() const { return busy; }

private:
    // The timer is stopped first: no tick may end the run a second time.
    void end_refused() override;
    void build_controls();
    void choose_default_keys();

    void on_exit(wxCommandEvent& event);
    void select_file(wxCommandEvent& event);
    void change_output_folder(wxCommandEvent& event);
    void select_recipient_key(wxCommandEvent& event);
    void select_signing_key(wxCommandEvent& event);
    void do_sign_and_encipher(wxCommandEvent& event);
    void on_reze_help(wxCommandEvent& event);
    void on_cipher_choice(wxCommandEvent& event);
    void on_dialog_timer(wxTimerEvent& event);
    void OnDropFile(wxDropFilesEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button4 = nullptr;
    wxButton* Button5 = nullptr;
    wxButton* Button6 = nullptr;
    wxButton* Button7 = nullptr;
    wxCheckBox* NadaCheckBox = nullptr;
    wxCheckBox* CheckBox2 = nullptr;
    wxChoice* Choice1 = nullptr;
    wxChoice* Choice2 = nullptr;
    wxStaticText* StaticText10 = nullptr;
    wxStaticText* StaticText11 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxStaticText* StaticText4 = nullptr;
    wxStaticText* StaticText5 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    wxTextCtrl* TextCtrl4 = nullptr;
    wxTextCtrl* TextCtrl2 = nullptr;
    wxTextCtrl* TextCtrl3 = nullptr;

    wxTimer dialog_timer;
    wxString plain_path;
    ell_pubkey recipient_key;
    int timer_ticks = 0;
    bool busy = false;
    bool deterministic = false;
    qv::dialog_context context;
};
