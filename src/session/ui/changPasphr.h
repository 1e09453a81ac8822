// The window in which the logged-in user changes the login passphrase, and
// if wished the salt and the stretch factor.
#pragma once
#include <functional>


#include "guarded_dialog.h"
#include "passphrase_change.h"

class wxButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class changPasphr : public qv::guarded_dialog {
public:
    // `guard` is the session guard every dialog asks (its caller passes the
    // shell's one, qv::action_guard): asked as the window opens and again at
    // "Do Change". `confirm_empty` is the question for an empty new
    // passphrase; by default the user is asked.
    changPasphr(wxWindow* parent, guard_call guard, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, std::function<int()> confirm_empty = &qv::ask_empty_passphrase);
    ~changPasphr() override;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL5;
    static const long ID_STATICTEXT4;
    static const long ID_SPINCTRL1;

    // The modal results; the close box and a refused guard give the
    // toolkit's cancel code.
    static constexpr int changed = 1;
    static constexpr int not_changed = 0;   // "Cancel/exit" or refused

    // Clears the three passphrase fields on every way out.
    void EndModal(int result) override;

private:
    std::function<int()> confirm_empty;

    void new_salt(wxCommandEvent& event);
    void do_change_passphrase(wxCommandEvent& event);
    void cancel(wxCommandEvent& event);

    wxButton* cancel_button = nullptr;
    wxStaticText* old_label = nullptr;
    wxTextCtrl* old_field = nullptr;        // old passphrase
    wxStaticText* new_label = nullptr;
    wxTextCtrl* new_field = nullptr;        // new passphrase
    wxStaticText* again_label = nullptr;
    wxTextCtrl* again_field = nullptr;      // new passphrase again
    wxButton* change_button = nullptr;      // "Do Change"
    wxButton* salt_button = nullptr;        // "Change Salt"
    wxStaticText* salt_label = nullptr;
    wxTextCtrl* salt_field = nullptr;       // the salt, not editable
    wxStaticText* stretch_label = nullptr;
    wxSpinCtrl* stretch_spin = nullptr;     // the stretch factor
};
