// The key-pair dialog: shows the current private key (id, holder's name,
// domain, the hidden secret scalar) and its public point, and makes, loads,
// shows, stores, exports and imports key pairs. Everything it does lands in
// the context's current private key, the key files, the key tray and the
// files the user names. After three minutes without an action it disarms the
// session and closes; an action under way holds that off.
#pragma once
#include <wx/timer.h>

#include "curve.h"
#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

class ellip_ky_sav : public qv::guarded_dialog {
public:
    ellip_ky_sav(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ellip_ky_sav() override;

    // Every way out (Cancel/Exit, the inactivity close, a refused guard)
    // ends with the toolkit's cancel code, which the menu command ignores.
    static constexpr int closed = wxID_CANCEL;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT11;
    static const long ID_STATICTEXT10;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL3;
    static const long ID_STATICTEXT9;
    static const long ID_TEXTCTRL7;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL4;
    static const long ID_BUTTON9;
    static const long ID_BUTTON6;
    static const long ID_BUTTON4;
    static const long ID_STATICTEXT6;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL5;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL6;
    static const long ID_BUTTON5;
    static const long ID_CHECKBOX1;
    static const long ID_BUTTON2;
    static const long ID_CHECKBOX2;
    static const long ID_BUTTON3;
    static const long ID_BUTTON8;
    static const long ID_BUTTON10;
    static const long ID_BUTTON7;
    static const long ID_TIMER1;

    const wxString& suffix_of_id() const { return id_suffix; }
    const ell_domain& working_domain() const { return domain; }
    int idle_count() const { return idle_ticks; }

private:
    void build_controls();
    void request_close();
    // A refused re-login: the secret-key box is emptied, the timer stopped
    // and the dialog closed.
    void end_refused() override;
    // The key's domain: the current domain when it has that name, else the
    // domain list's; an unknown one is told and the current domain used.
    void settle_domain(const wxString& name, const char* unknown_message);
    // The current key's texts and d into the boxes.
    void show_current_key();
    // The current key's d from the secret-key box; false (told) when the box
    // holds no hex digit.
    bool take_typed_d();
    bool take_typed_key(wxString& typed_id);
    // After a disarm swapped the current key for the placeholder: the key the
    // boxes show (d, id, name, domain) made current again, its point made
    // anew; false (told) when the secret-key box holds no hex digit.
    bool take_shown_key();
    int ask_enforce_extension(const wxString& typed_id);
    void show_public_point();

    void cancel_exit(wxCommandEvent& event);
    void idle_tick(wxTimerEvent& event);
    void refresh_public_component(wxCommandEvent& event);
    void export_public_part(wxCommandEvent& event);
    void import_secret_key(wxCommandEvent& event);
    void store_internally(wxCommandEvent& event);
    void produce_public_entry(wxCommandEvent& event);
    void make_new_key(wxCommandEvent& event);
    void load_stored_key(wxCommandEvent& event);
    void export_secret_key(wxCommandEvent& event);
    void show_private_key(wxCommandEvent& event);
    [[nodiscard]] bool refresh();

    wxTextCtrl* TextCtrl1 = nullptr;   // key id
    wxTextCtrl* TextCtrl2 = nullptr;   // holder's name
    wxTextCtrl* TextCtrl3 = nullptr;   // key domain
    wxTextCtrl* TextCtrl4 = nullptr;   // secret key (hex), masked
    wxTextCtrl* TextCtrl5 = nullptr;   // A.x
    wxTextCtrl* TextCtrl6 = nullptr;   // A.y
    wxTextCtrl* TextCtrl7 = nullptr;   // default domain
    wxCheckBox* CheckBox1 = nullptr;   // allow other domains for new key
    wxCheckBox* CheckBox2 = nullptr;   // store public part also

    qv::dialog_context context;
    wxTimer Timer1;
    int idle_ticks = 0;
    bool busy = false;
    int domain_index = -1;
    ell_domain domain;
    wxString id_suffix;
    int export_stretch = 50;
};
