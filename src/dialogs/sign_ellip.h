// The signing dialog: the signing key, the file to sign, another key, the
// hash and the deterministic choice, and the two signing buttons. While it is
// open a worker prepares the next randomised signature; the dialog ends itself
// after a while without signing.
//
// The dialog works on a context (dialog_context.h): the session calls, the
// settings, the current keys and domain. The worker draws on the program's
// random pool.
#pragma once
#include <wx/timer.h>

#include "curve.h"
#include "dialog_context.h"
#include "guarded_dialog.h"
#include "precalc_worker.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class sign_ellip : public qv::guarded_dialog {
public:
    sign_ellip(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~sign_ellip() override;

    // The modal results; the close box gives the toolkit's cancel code.
    static constexpr int exited = 1;          // "Cancel/Exit"
    static constexpr int session_ended = 0;   // idle timeout (the session disarmed) or a refused guard

    // Ends at once with session_ended when the guard refused at construction.
    int ShowModal() override;

    static const long ID_BUTTON4;
    static const long ID_STATICTEXT1;
    static const long ID_CHECKBOX1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL5;
    static const long ID_STATICTEXT6;
    static const long ID_STATICTEXT4;
    static const long ID_STATICBITMAP1;
    static const long ID_CHOICE1;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON3;
    static const long ID_BUTTON5;
    static const long ID_TEXTCTRL4;
    static const long ID_TIMER1;

    bool precalc_running() const { return precalc.registered(); }
    int idle_ticks() const { return idle_ticks_; }
    const ell_domain& domain_for_signing() const { return signing_domain; }

private:
    // The timer and the precalculation are stopped first, silently.
    void end_refused() override;
    void build_controls();
    void load_default_key();
    void show_key();
    void start_precalculation();
    void stop_precalculation();
    bool take_dropped_file(const wxArrayString& files);

    void cancel_exit(wxCommandEvent& event);
    void select_file_to_sign(wxCommandEvent& event);
    void select_other_key(wxCommandEvent& event);
    void create_signature(wxCommandEvent& event);
    void create_multiple_signatures(wxCommandEvent& event);
    void idle_tick(wxTimerEvent& event);
    void OnDropFile(wxDropFilesEvent& event);

    wxButton* exit_button = nullptr;
    wxStaticText* title_label = nullptr;
    wxCheckBox* deterministic_box = nullptr;
    wxStaticText* file_label = nullptr;
    wxTextCtrl* file_field = nullptr;
    wxButton* select_file_button = nullptr;
    wxStaticText* key_id_label = nullptr;
    wxTextCtrl* key_id_field = nullptr;
    wxButton* other_key_button = nullptr;
    wxStaticText* name_label = nullptr;
    wxTextCtrl* name_field = nullptr;
    wxStaticText* hash_label = nullptr;
    wxStaticText* domain_label = nullptr;
    wxStaticBitmap* picture = nullptr;
    wxChoice* hash_choice = nullptr;
    wxTextCtrl* system_domain_field = nullptr;
    wxButton* sign_button = nullptr;
    wxButton* multiple_button = nullptr;
    wxTextCtrl* key_domain_field = nullptr;

    qv::dialog_context context;
    wxTimer idle_timer;
    int idle_ticks_ = 0;
    bool action_busy = false;
    precalc_worker precalc;
    ell_domain signing_domain;
    bool use_deterministic = false;
};
