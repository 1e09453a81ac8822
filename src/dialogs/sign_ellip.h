// The signing dialog: the signing key, the file to sign, another key, the
// hash and the deterministic choice, and the two signing buttons. While it is
// open a worker prepares the next randomised signature; the dialog ends itself
// after a while without signing.
//
// Modal results: 1 after "Cancel/Exit"; 0 after the idle timeout (the session
// is then disarmed) or a refused session guard; the toolkit's cancel code
// after the close box.
#pragma once
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "curve.h"
#include "precalc_worker.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

// The session calls of the signing-side dialogs, kept replaceable so that the
// dialogs can be driven without a session.
namespace signing_session {
extern std::function<bool()> guard;    // the armed guard: false refuses
extern std::function<void()> disarm;   // wipes the session's secrets
// Loads the stored private key `id` into current_privkey; false when it
// could not (the reason is told).
extern std::function<bool(const wxString& id)> load_privkey;
// The chooser of "Multiple Signatures": the chosen paths, none on cancel.
extern std::function<std::vector<wxString>(wxWindow* parent, const wxString& start_folder)> choose_many;
}  // namespace signing_session

class sign_ellip : public wxDialog {
public:
    sign_ellip(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~sign_ellip() override;

    // Ends at once with 0 when the session guard refused at construction.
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

    // The hash name recorded for a position of the hash choice; "" for none.
    static wxString hash_name_at(int position);
    // The idle timer's period (6 seconds); tests shorten it.
    static void set_tick_period_for_tests(int milliseconds);

    bool precalc_running() const { return precalc.registered(); }
    int idle_ticks() const { return idle_ticks_; }
    const ell_domain& domain_for_signing() const { return signing_domain; }

private:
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

    wxTimer idle_timer;
    int idle_ticks_ = 0;
    bool action_busy = true;
    precalc_worker precalc;
    ell_domain signing_domain;
    bool use_deterministic = false;
    bool refused_at_start = false;
};
