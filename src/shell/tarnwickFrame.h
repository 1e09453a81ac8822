// The main window: the whole menu tree of the program, the curve picture, a
// one-field status bar and the About box. Its constructor runs the start-up
// sequence (startup.h); its menu handlers open the commands' dialogs.
//
// A command whose dialog is not part of this build is present in its menu and
// greyed out, with no handler behind it.
#pragma once
#include <wx/frame.h>

#include <array>

class wxMenu;
class wxMenuItem;
class wxStaticBitmap;
class wxStatusBar;

class tarnwickFrame;

// One row of the menu table, in menu order. Submenu rows carry no handler.
struct menu_row {
    const char* menu;     // the menu the row belongs to
    const char* label;    // with "\t" before an accelerator
    const char* help;
    bool submenu;         // a submenu of "ECC-crypto"
    void (tarnwickFrame::*handler)(wxCommandEvent&);   // nullptr: the dialog is not built yet
};
constexpr int menu_row_count = 32;
extern const std::array<menu_row, menu_row_count> main_menu_rows;

class tarnwickFrame : public wxFrame {
public:
    // With run_startup the start-up sequence follows the window's
    // construction; tests build the bare window without it.
    explicit tarnwickFrame(wxWindow* parent, wxWindowID id = -1, bool run_startup = true);
    ~tarnwickFrame() override;

    // True when the start-up sequence asked the window to close.
    bool startup_failed() const { return startup_failed_; }

    // Enables or greys out the six GnuPG command items ("Select Version"
    // excepted); an item whose dialog is not built stays greyed.
    void set_gnupg_items_enabled(bool enable);

    static const long ID_STATICBITMAP2;
    static const long ID_STATUSBAR1;
    // The identifier of row `row` of main_menu_rows.
    static long menu_id(int row);

    // The folder the picture and icon are read from: beside the executable
    // unless a test named another one.
    static wxString image_folder();
    static void set_image_folder(const wxString& folder);

    void on_quit(wxCommandEvent& event);
    void on_about(wxCommandEvent& event);
    void on_change_passphrase(wxCommandEvent& event);
    void on_settings(wxCommandEvent& event);
    void on_seed_rng(wxCommandEvent& event);
    void on_sign(wxCommandEvent& event);
    void on_verify(wxCommandEvent& event);
    void on_ellip_encrypt(wxCommandEvent& event);
    void on_sign_encrypt(wxCommandEvent& event);
    void on_decipher(wxCommandEvent& event);
    void on_create_privkey(wxCommandEvent& event);
    void on_edit_privkey_list(wxCommandEvent& event);
    void on_edit_pubkey_list(wxCommandEvent& event);
    void on_load_save_public(wxCommandEvent& event);
    void on_gpg_select_version(wxCommandEvent& event);
    void on_password_encrypt(wxCommandEvent& event);
    void on_make_hash(wxCommandEvent& event);
    void on_make_prime(wxCommandEvent& event);
    void on_gpg_pubkeys(wxCommandEvent& event);
    void on_gpg_privkeys(wxCommandEvent& event);
    void on_gpg_sign(wxCommandEvent& event);
    void on_gpg_verify(wxCommandEvent& event);
    void on_gpg_encrypt(wxCommandEvent& event);
    void on_gpg_decrypt(wxCommandEvent& event);
    void on_make_timestamp(wxCommandEvent& event);
    void on_check_timestamp(wxCommandEvent& event);
    void on_domain_dialog(wxCommandEvent& event);
    void show_domain_parameters(wxCommandEvent& event);
    void check_domain_safety(wxCommandEvent& event);

private:
    // Every guarded command in one form: the session guard first (a refused
    // re-login opens nothing and closes this window: a dialog on the
    // handler's stack, with this window as its parent, would be destroyed
    // with the window while its modal run still went on); then `show` runs
    // the command's dialog and gives its modal result. A re-login refused
    // inside it (by a button, a picker, the dialog's constructor) ended the
    // dialog; this window then closes too. `refused` after a refusal.
    static constexpr int refused = wxID_CANCEL;
    template <class Run>
    int guarded_command(Run&& show);
    // guarded_command over a dialog made as Dialog(this, context..., -1).
    template <class Dialog, class... Context>
    int run_dialog(Context&&... context);
    // run_dialog over a GnuPG dialog; GnuPG switched off meanwhile greys the
    // GnuPG commands.
    template <class Dialog>
    int run_gnupg_dialog();
    void build_menus();
    void load_images();
    void save_pool_if_armed();
    // The session guard before a command: false after a refused re-login,
    // which asks the window to close.
    [[nodiscard]] bool guard();

    wxMenu* ecc_crypto_menu = nullptr;
    wxMenu* crypto_operations_menu = nullptr;
    wxMenu* ellip_keys_menu = nullptr;
    wxMenu* ellip_domain_menu = nullptr;
    wxMenu* gnupg_menu = nullptr;
    wxMenu* accessories_menu = nullptr;
    std::array<wxMenuItem*, menu_row_count> items{};
    wxStaticBitmap* picture = nullptr;
    wxStatusBar* status_bar = nullptr;
    bool startup_failed_ = false;
    bool pool_saved_ = false;
};

// "wxWidgets 3.2.x", in the long form followed by "-Linux-Unicode build".
wxString build_info_text(bool long_form);
// The About box's text.
wxString about_text();
