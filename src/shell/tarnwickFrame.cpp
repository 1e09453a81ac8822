/*
 * Builds the main window and turns the rows of one menu table into commands. A row's index ties
 * together its identifier, its menu item and its handler. The constructor lays out the window
 * first and then, if asked, runs the start-up sequence through hooks that open the dialogs. Most
 * handlers pass through run_dialog or guarded_command, which ask the session before the dialog
 * opens, look for a refused login after it ends and close the window in either case. The random
 * pool is saved before the session is ended, on quitting as well as in the destructor.
 */
#include "tarnwickFrame.h"

#include <cstring>
#include <utility>

#include <wx/bitmap.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/version.h>

#include "AskDialog.h"
#include "Del_imp_priv.h"
#include "DeletePubEllky.h"
#include "LoadSave_ell_pub.h"
#include "DomainSelector.h"
#include "Seedial.h"
#include "dom_mac.h"
#include "time_verify.h"
#include "timstamp.h"
#include "Settings.h"
#include "advancd_symm.h"
#include "get_prime.h"
#include "makehash.h"
#include "app_settings.h"
#include "elliptic_verify.h"
#include "elliptic_encipher.h"
#include "enciph_n_authent.h"
#include "deciph_dialog.h"
#include "sign_ellip.h"
#include "default_domain.h"
#include "ellip_ky_sav.h"
#include "gnupg_select.h"
#include "gnupg_sign.h"
#include "gpg_add_pub.h"
#include "gpg_dec_dialog.h"
#include "gpg_enc_dialog.h"
#include "gpg_manag_priv.h"
#include "gpg_runner.h"
#include "gpg_verify.h"
#include "messages.h"
#include "program_state.h"
#include "session_link.h"
#include "startup.h"

namespace {

// Empty means that no folder was set, and image_folder() falls back to the executable's folder. As
// a function-local static the string is built on first use, whatever the order of initialisation
// between source files.
wxString& image_folder_override() {
    static wxString folder;
    return folder;
}

// The identifiers of the menu rows, drawn once in table order.
const std::array<long, menu_row_count>& menu_ids() {
    // Filled once, on the first call; later calls return the same numbers, so that building the
    // menu, binding the handlers and menu_id() agree on them.
    static const std::array<long, menu_row_count> ids = [] {
        std::array<long, menu_row_count> a{};
        for (long& id : a) id = wxNewId();
        return a;
    }();
    return ids;
}

// These must equal the table's labels letter for letter, since set_gnupg_items_enabled finds the
// rows by comparing text. "Select Version" is left out on purpose of the greying: it has to stay
// usable while the other rows are grey, because it is the command that enables them.
const char* const gnupg_command_labels[6] = {"Manage PubKeys", "Manage Privkeys", "GPG Sign",
                                             "GPG Verify", "GPG Encrypt", "GPG Decrypt"};

// The alarm for a domain list whose MAC does not match: the user's answer.
int domain_mismatch_answer() {
    dom_mac alarm(nullptr, -1);
    return alarm.ShowModal();
}

}  // namespace

// Initialisers at namespace scope run from top to bottom within one source file, so moving any of
// these definitions changes which numbers wxNewId hands to them.
const long tarnwickFrame::ID_STATICBITMAP2 = wxNewId();
// The menu identifiers come between the picture's and the status bar's.
static const bool menu_ids_drawn = (menu_ids(), true);
const long tarnwickFrame::ID_STATUSBAR1 = wxNewId();

// The handlers of the commands whose dialogs exist; the others are nullptr
// and their items stay greyed.
const std::array<menu_row, menu_row_count> main_menu_rows = {{
    {"&File", "Logout and Quit\tAlt-F4", "Quit the application", false, &tarnwickFrame::on_quit},
    {"&File", "Change Passphrase", "change to a new Passphrase and/or new Salt", false,
     &tarnwickFrame::on_change_passphrase},
    {"&File", "Settings", "Change default signing and enciphering Directory", false, &tarnwickFrame::on_settings},
    {"&File", "Seed/Rejuvenate RNG",
     "Manually Remix the Pseudo Randum Number Generator(should be done at least once per century ;-)", false,
     &tarnwickFrame::on_seed_rng},
    {"ECC-crypto", "crypto_operations", "", true, nullptr},
    {"crypto_operations", "ellip_Sign", "", false, &tarnwickFrame::on_sign},
    {"crypto_operations", "ellip_Verify", "", false, &tarnwickFrame::on_verify},
    {"crypto_operations", "ellip_encrypt", "", false, &tarnwickFrame::on_ellip_encrypt},
    {"crypto_operations", "ellip_decrypt", "", false, &tarnwickFrame::on_decipher},
    {"crypto_operations", "sign+encrypt", "", false, &tarnwickFrame::on_sign_encrypt},
    {"crypto_operations", "Make&Timestamp", "", false, &tarnwickFrame::on_make_timestamp},
    {"crypto_operations", "Check&Timestamp", "", false, &tarnwickFrame::on_check_timestamp},
    {"ECC-crypto", "ellip_keys", "", true, nullptr},
    {"ellip_keys", "Create Privkey", "mostly used for creating new ECC-Keys ", false,
     &tarnwickFrame::on_create_privkey},
    {"ellip_keys", "Edit Pubkey List", "", false, &tarnwickFrame::on_edit_pubkey_list},
    {"ellip_keys", "Edit Privkey List", "", false, &tarnwickFrame::on_edit_privkey_list},
    {"ellip_keys", "Load/Save_public", "Edit  and select Public ECC-Keys", false,
     &tarnwickFrame::on_load_save_public},
    {"ECC-crypto", "ellip_domain", "", true, nullptr},
    {"ellip_domain", "DomainDialog", "Advanced Domain Editing", false, &tarnwickFrame::on_domain_dialog},
    {"ellip_domain", "Check default domain safety", "Perform Safety Checks on the default Domain", false,
     &tarnwickFrame::check_domain_safety},
    {"ellip_domain", "View default domain parameters", "Show the Parameters of the Elliptic Curve", false,
     &tarnwickFrame::show_domain_parameters},
    {"Invoke GnuPG", "Select Version", "", false, &tarnwickFrame::on_gpg_select_version},
    {"Invoke GnuPG", "Manage PubKeys", "", false, &tarnwickFrame::on_gpg_pubkeys},
    {"Invoke GnuPG", "Manage Privkeys", "", false, &tarnwickFrame::on_gpg_privkeys},
    {"Invoke GnuPG", "GPG Sign", "", false, &tarnwickFrame::on_gpg_sign},
    {"Invoke GnuPG", "GPG Verify", "", false, &tarnwickFrame::on_gpg_verify},
    {"Invoke GnuPG", "GPG Encrypt", "", false, &tarnwickFrame::on_gpg_encrypt},
    {"Invoke GnuPG", "GPG Decrypt", "", false, &tarnwickFrame::on_gpg_decrypt},
    {"Accessories", "Hardened Password Encrypt", "Safest symmetric encryption available anywhere!", false,
     &tarnwickFrame::on_password_encrypt},
    {"Accessories", "Create Hash from File", "Creates a the Hash Value and writes it to a File", false,
     &tarnwickFrame::on_make_hash},
    {"Accessories", "Make Prime", "In case you need large Primes you can use this one :-)", false,
     &tarnwickFrame::on_make_prime},
    {"Help", "About\tF1", "Show info about this application", false, &tarnwickFrame::on_about},
}};

// at() checks the range: a row past the end throws std::out_of_range, and so does -1, which the
// cast turns into a huge index.
long tarnwickFrame::menu_id(int row) { return menu_ids().at(static_cast<size_t>(row)); }

// Without an override, GetPath cuts the program's name off its full path: "/opt/tools/prog" gives
// "/opt/tools", without a trailing slash. load_images therefore puts "/" before each file name.
wxString tarnwickFrame::image_folder() {
    if (!image_folder_override().empty()) return image_folder_override();
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

// The frame reads the folder in its constructor, so an override must be set before the frame is
// made. An empty string brings back the executable's folder.
void tarnwickFrame::set_image_folder(const wxString& folder) { image_folder_override() = folder; }

// The version is that of the wxWidgets headers used for the build, fixed at compile time and not
// asked of the library at run time.
wxString build_info_text(bool long_form) {
    wxString text = wxVERSION_STRING;
    if (long_form) text << "-Linux" << "-Unicode build";
    return text;
}

wxString about_text() {
    return build_info_text(true) +
           qv::tr("\nQuorvane b58 \nsigner and verifier\n and pubkey-enciphering\n version \"Vossel\" including "
                  "Timestamping\nwritten by T.Brennick in October 2025\n build_11_10_25, b58");
}

// With `run_startup` false only the window is built: no folder is searched, no session installed
// and nobody asked to log in. A failed start-up does not throw; the caller must ask
// startup_failed() before showing the frame.
tarnwickFrame::tarnwickFrame(wxWindow* parent, wxWindowID id, bool run_startup)
    : wxFrame(parent, id, qv::tr("Crypto Tools"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "id") {
    SetClientSize(wxSize(532, 323));
    SetBackgroundColour(wxColour(209, 187, 245));
    SetFont(wxFont(9, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Sans",
                   wxFONTENCODING_DEFAULT));
    load_images();
    build_menus();
    status_bar = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
    // A negative width is a share of the free room and not a number of pixels, so the single field
    // of -1 spans the whole bar.
    const int widths[1] = {-1};
    const int styles[1] = {wxSB_NORMAL};
    status_bar->SetFieldsCount(1, widths);
    status_bar->SetStatusStyles(1, styles);
    SetStatusBar(status_bar);
    // The menu bar and the status bar take their room from the client area:
    // the drawing area keeps its size.
    SetClientSize(wxSize(532, 323));
    gui_messages = 1;
    // Must follow build_menus, which fills `items`. The GnuPG commands start grey until
    // on_gpg_select_version reports a chosen program.
    set_gnupg_items_enabled(false);

    if (!run_startup) return;
    shell::startup_hooks hooks;
    hooks.make_blank_stores = shell::make_blank_key_stores;
    hooks.prime_pool = [] { return random_pool.prime_pool(); };
    // The sequence passes true when the passphrase file exists in the secrets folder. A false
    // result ends the start-up before the settings and the domain list are read.
    hooks.login = [this](bool has_passphrase) { return shell::run_login_or_first_run(this, has_passphrase); };
    hooks.ask_domain_mismatch = [this] {
        dom_mac alarm(this, -1);
        return alarm.ShowModal();
    };
    // The session gets the plain function and not the hook above: it holds no pointer to this
    // frame, so it does not depend on the frame's lifetime.
    shell::install_session(domain_mismatch_answer);
    if (!shell::run_startup_sequence(hooks)) {
        // A constructor has no result to return, so the failure is kept here for OnInit. Close()
        // does not delete a frame on the spot, which is why the caller can still ask it.
        startup_failed_ = true;
        Close(false);
    }
}

// Also serves closings that did not come through on_quit; the settings are not written here. After
// on_quit both calls happen a second time: a successful save is skipped through pool_saved_, and
// end_session must bear being repeated.
tarnwickFrame::~tarnwickFrame() {
    save_pool_if_armed();
    shell::end_session();
}

// Does nothing for a pool that was never primed, as when the start-up was aborted during the
// folder search.
void tarnwickFrame::save_pool_if_armed() {
    // The pool file is only ever written under the passphrase key.
    if (pool_saved_ || random_pool.needs_priming()) return;
    // Keeps the result and not simply true: after a save that did not take place the flag stays
    // false, and the destructor tries once more.
    pool_saved_ = shell::save_pool_if_armed();
}

void tarnwickFrame::load_images() {
    // Mutes the wxWidgets log until the end of this function, so a missing or damaged picture
    // leaves the window plainer but raises no message.
    wxLogNull quiet;
    const wxString folder = image_folder();
    const wxString icon_path = folder + "/quorvn_icon.png";
    if (wxFileExists(icon_path)) {
        wxImage image;
        if (image.LoadFile(icon_path, wxBITMAP_TYPE_ANY) && image.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            SetIcon(icon);
        }
    }
    const wxString picture_path = folder + "/elliptic_m5_p4_360e_a.png";
    wxBitmap bitmap;
    if (wxFileExists(picture_path)) {
        // make_images already writes this picture at 536 x 328, so the scaling only changes a file
        // of another size.
        wxImage image;
        if (image.LoadFile(picture_path, wxBITMAP_TYPE_ANY) && image.IsOk())
            bitmap = wxBitmap(image.Scale(536, 328, wxIMAGE_QUALITY_NORMAL));
    }
    // Made even when no picture could be read; `bitmap` is then still empty and the control shows
    // nothing.
    picture = new wxStaticBitmap(this, ID_STATICBITMAP2, bitmap, wxPoint(0, 0), wxSize(536, 328),
                                 wxBORDER_SIMPLE, "ID_STATICBITMAP2");
    // Read after the PNG icon, so when both files are present this one replaces it.
    const wxString xpm_path = folder + "/quorvn_icon.xpm";
    if (wxFileExists(xpm_path)) {
        wxIcon icon(xpm_path, wxBITMAP_TYPE_XPM);
        if (icon.IsOk()) SetIcon(icon);
    }
}

// Works in three passes over the table: plain items, submenus, handlers. Once SetMenuBar has run,
// the frame owns the bar, the bar its menus and the menus their items; the pointers kept in the
// members and in `items` are borrowed and must not be deleted.
void tarnwickFrame::build_menus() {
    wxMenuBar* bar = new wxMenuBar();
    wxMenu* file_menu = new wxMenu();
    ecc_crypto_menu = new wxMenu();
    crypto_operations_menu = new wxMenu();
    ellip_keys_menu = new wxMenu();
    ellip_domain_menu = new wxMenu();
    gnupg_menu = new wxMenu();
    accessories_menu = new wxMenu();
    wxMenu* help_menu = new wxMenu();
    // Keys for the lookup, compared in their untranslated form; only the text shown to the user
    // goes through qv::tr.
    const std::pair<const char*, wxMenu*> menus[] = {
        {"&File", file_menu},
        {"ECC-crypto", ecc_crypto_menu},
        {"crypto_operations", crypto_operations_menu},
        {"ellip_keys", ellip_keys_menu},
        {"ellip_domain", ellip_domain_menu},
        {"Invoke GnuPG", gnupg_menu},
        {"Accessories", accessories_menu},
        {"Help", help_menu},
    };
    // Each row's menu name, and each submenu row's label, must be one of the eight keys above,
    // because the passes below use the result without testing for nullptr.
    auto menu_named = [&menus](const char* name) -> wxMenu* {
        for (const auto& m : menus)
            if (std::strcmp(m.first, name) == 0) return m.second;
        return nullptr;
    };
    // Submenus are appended to "ECC-crypto" once their items are in place.
    for (int row = 0; row < menu_row_count; ++row) {
        const menu_row& r = main_menu_rows[static_cast<size_t>(row)];
        if (r.submenu) continue;
        wxMenuItem* item = new wxMenuItem(menu_named(r.menu), menu_id(row), qv::tr(r.label), qv::tr(r.help),
                                          wxITEM_NORMAL);
        // Items are appended in table order, so the order of the rows is the order the user sees
        // within a menu.
        menu_named(r.menu)->Append(item);
        items[static_cast<size_t>(row)] = item;
    }
    for (int row = 0; row < menu_row_count; ++row) {
        const menu_row& r = main_menu_rows[static_cast<size_t>(row)];
        if (!r.submenu) continue;
        // In a submenu row the label names the menu to attach: the row with "ellip_keys" hangs
        // ellip_keys_menu under ECC-crypto. The row's own menu name is not read here, so a submenu
        // meant for another parent would need a change in this call.
        items[static_cast<size_t>(row)] =
            ecc_crypto_menu->Append(menu_id(row), qv::tr(r.label), menu_named(r.label), wxString());
    }
    // Only the five top menus go onto the bar; the three submenus already belong to ECC-crypto.
    bar->Append(file_menu, qv::tr("&File"));
    bar->Append(ecc_crypto_menu, qv::tr("ECC-crypto"));
    bar->Append(gnupg_menu, qv::tr("Invoke GnuPG"));
    bar->Append(accessories_menu, qv::tr("Accessories"));
    bar->Append(help_menu, qv::tr("Help"));
    SetMenuBar(bar);

    for (int row = 0; row < menu_row_count; ++row) {
        const menu_row& r = main_menu_rows[static_cast<size_t>(row)];
        if (r.submenu) continue;
        if (r.handler == nullptr) {
            items[static_cast<size_t>(row)]->Enable(false);
            continue;
        }
        // Bound by identifier, so a click reaches exactly the handler of its own row.
        Bind(wxEVT_MENU, r.handler, this, menu_id(row));
    }
}

// Looks for each label in the whole table, so these labels must not be used again in another menu.
// A row without a handler stays grey even when `enable` is true.
void tarnwickFrame::set_gnupg_items_enabled(bool enable) {
    for (const char* label : gnupg_command_labels) {
        for (int row = 0; row < menu_row_count; ++row) {
            const menu_row& r = main_menu_rows[static_cast<size_t>(row)];
            if (std::strcmp(r.label, label) != 0) continue;
            items[static_cast<size_t>(row)]->Enable(enable && r.handler != nullptr);
        }
    }
}

// False means that the window has already been asked to close; the caller then only has to return
// without doing its work.
bool tarnwickFrame::guard() {
    if (shell::guard_session()) return true;
    Close(false);
    return false;
}

// `show` runs only when the guard agrees. The login can also be refused while the dialog is open,
// hence the second check, which throws away the dialog's result and closes the window.
template <class Run>
int tarnwickFrame::guarded_command(Run&& show) {
    if (!guard()) return refused;
    const int result = show();
    if (!shell::login_refused()) return result;
    Close(false);
    // `refused` must differ from the results that handlers test for, such as `changed` or
    // `reopen`; otherwise their loops would go on after a refusal.
    return refused;
}

// Puts the context between the parent and the identifier: run_dialog<Settings>(context) builds
// Settings(this, context, -1), while run_dialog<gnupg_select>() builds gnupg_select(this, -1). The
// dialog is built only after the guard has agreed, and it is destroyed before the login is checked
// again.
template <class Dialog, class... Context>
int tarnwickFrame::run_dialog(Context&&... context) {
    return guarded_command([&] {
        Dialog dialog(this, std::forward<Context>(context)..., -1);
        return dialog.ShowModal();
    });
}

// The settings and the pool are written first, while the session still exists; ending it comes
// next and closing last. The result of writing the settings does not hold up the quit.
void tarnwickFrame::on_quit(wxCommandEvent&) {
    (void)write_settings_file(settings_file_path());
    save_pool_if_armed();
    shell::end_session();
    Close(false);
}

void tarnwickFrame::on_about(wxCommandEvent&) {
    wxMessageBox(about_text(), qv::tr("Welcome to..."), wxOK | wxCENTRE, nullptr);
}

// Only a result of 1 is announced as a success; after any other this handler stays silent.
void tarnwickFrame::on_change_passphrase(wxCommandEvent&) {
    if (guarded_command([this] { return shell::run_change_passphrase(this); }) == 1)
        show_timed_message(qv::tr("Passphrase change successful!"), 2);
}

void tarnwickFrame::on_settings(wxCommandEvent&) { (void)run_dialog<Settings>(qv::program_dialog_context()); }

// Opened directly and not through run_dialog, so this handler neither asks the session first nor
// closes the window afterwards.
void tarnwickFrame::on_seed_rng(wxCommandEvent&) {
    Seedial dialog(this, -1);
    (void)dialog.ShowModal();
}

void tarnwickFrame::on_sign(wxCommandEvent&) {
    // The dialog's own idle end has disarmed the session: this window closes too.
    if (run_dialog<sign_ellip>(qv::program_dialog_context()) == sign_ellip::session_ended) Close(false);
}

void tarnwickFrame::on_verify(wxCommandEvent&) { (void)run_dialog<elliptic_verify>(qv::program_dialog_context()); }

void tarnwickFrame::on_ellip_encrypt(wxCommandEvent&) {
    (void)guarded_command([this] {
        // Calls guarded_command itself because this dialog is built from parent and context alone,
        // whereas run_dialog would add the identifier -1.
        elliptic_encipher dialog(this, qv::program_dialog_context());
        return dialog.ShowModal();
    });
}

void tarnwickFrame::on_sign_encrypt(wxCommandEvent&) {
    (void)run_dialog<enciph_n_authent>(qv::program_dialog_context());
}

void tarnwickFrame::on_decipher(wxCommandEvent&) { (void)run_dialog<deciph_dialog>(qv::program_dialog_context()); }

void tarnwickFrame::on_create_privkey(wxCommandEvent&) {
    (void)run_dialog<ellip_ky_sav>(qv::program_dialog_context());
}

// The list is shown afresh after each deletion or import.
void tarnwickFrame::on_edit_privkey_list(wxCommandEvent&) {
    // Each turn passes the guard again and builds a new dialog. Any result but `changed`, a
    // refusal included, ends the loop.
    while (run_dialog<Del_imp_priv>(qv::program_dialog_context()) == Del_imp_priv::changed) {
    }
}

// The public-key ring is shown afresh after each change.
void tarnwickFrame::on_edit_pubkey_list(wxCommandEvent&) {
    while (run_dialog<DeletePubEllky>(qv::program_dialog_context()) == DeletePubEllky::changed) {
    }
}

void tarnwickFrame::on_load_save_public(wxCommandEvent&) {
    (void)run_dialog<LoadSave_ell_pub>(qv::program_dialog_context());
}

// A result that is none of the three choices, such as a refusal, leaves the items as they were.
void tarnwickFrame::on_gpg_select_version(wxCommandEvent&) {
    const int result = run_dialog<gnupg_select>();
    if (result == gnupg_select::chose_none)
        set_gnupg_items_enabled(false);
    else if (result == gnupg_select::chose_gpg || result == gnupg_select::chose_gpg2)
        set_gnupg_items_enabled(true);
}

void tarnwickFrame::on_password_encrypt(wxCommandEvent&) {
    (void)run_dialog<advancd_symm>(qv::program_dialog_context());
}

void tarnwickFrame::on_make_hash(wxCommandEvent&) { (void)run_dialog<makehash>(qv::program_dialog_context()); }

void tarnwickFrame::on_make_prime(wxCommandEvent&) { (void)run_dialog<get_prime>(qv::program_dialog_context()); }

// gpg_prefix is program-wide and can be "none" once a dialog has ended, so it is read after each
// of them. This only greys the items and never enables them; the dialog's result is handed on
// unchanged.
template <class Dialog>
int tarnwickFrame::run_gnupg_dialog() {
    const int result = run_dialog<Dialog>(qv::program_dialog_context());
    if (gpg_prefix == "none") set_gnupg_items_enabled(false);
    return result;
}

void tarnwickFrame::on_gpg_pubkeys(wxCommandEvent&) { (void)run_gnupg_dialog<gpg_add_pub>(); }
void tarnwickFrame::on_gpg_privkeys(wxCommandEvent&) { (void)run_gnupg_dialog<gpg_manag_priv>(); }
void tarnwickFrame::on_gpg_verify(wxCommandEvent&) { (void)run_gnupg_dialog<gpg_verify>(); }
void tarnwickFrame::on_gpg_encrypt(wxCommandEvent&) { (void)run_gnupg_dialog<gpg_enc_dialog>(); }
void tarnwickFrame::on_gpg_decrypt(wxCommandEvent&) { (void)run_gnupg_dialog<gpg_dec_dialog>(); }
void tarnwickFrame::on_gpg_sign(wxCommandEvent&) {
    // The signing dialog can also report a stop through its result, so the items are greyed then
    // whatever gpg_prefix holds.
    if (run_gnupg_dialog<gnupg_sign>() == gnupg_sign::gnupg_stopped) set_gnupg_items_enabled(false);
}

void tarnwickFrame::on_make_timestamp(wxCommandEvent&) { (void)run_dialog<timstamp>(qv::program_dialog_context()); }

void tarnwickFrame::on_check_timestamp(wxCommandEvent&) {
    (void)run_dialog<time_verify>(qv::program_dialog_context());
}

// Shown afresh as long as the list was reordered or grew.
void tarnwickFrame::on_domain_dialog(wxCommandEvent&) {
    // As with the key lists, every turn is guarded anew, and a refusal ends the loop.
    while (run_dialog<DomainSelector>(qv::program_dialog_context()) == DomainSelector::reopen) {
    }
}

// Reads current_domain at the moment of the click, so a default changed earlier in the run is the
// one shown.
void tarnwickFrame::show_domain_parameters(wxCommandEvent&) {
    wxMessageBox(domain_parameters_text(current_domain), domain_parameters_caption(), wxOK | wxCENTRE, nullptr);
}

// The leading :: in the call is needed: inside the class the bare name finds this member first,
// and the free function that does the check would not be considered.
void tarnwickFrame::check_domain_safety(wxCommandEvent&) {
    (void)::check_domain_safety(current_domain);
}
