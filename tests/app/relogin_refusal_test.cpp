// Every action of a dialog that asks the session guard, in the real program
// (main window, program context, the login window as the guard's re-login):
// the command's dialog is opened from the menu, the session's clock is moved
// past the idle time, and the action is pressed. The re-login the guard asks
// for is refused three ways (cancelled, the close box, a wrong passphrase as
// often as the login allows): nothing more of the action may run. No further
// window opens, no file of the work folder (the secrets folder, the key tray,
// the outputs) is written or changed, no text box of the dialog holds the
// private key's digits when it ends, the dialog ends and the main window
// closes; windows and files are looked at once the program has ended and
// every call it queued has run. Actions run with the re-login accepted must
// complete (the deciphered file equals the plain text, the signature
// verifies, the stamp holds, the passphrase is changed). The rows marked late
// answer the re-login only after the dialog's own idle timer has passed its
// limit under the open login window: the program must end (refused) or the
// action complete (accepted), never hang. Every case has a deadline of its
// own, in seconds: a case that waits on a window past it fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "Del_imp_priv.h"
#include "DeletePubEllky.h"
#include "DomainSelector.h"
#include "LoadSave_ell_pub.h"
#include "Settings.h"
#include "app_settings.h"
#include "changPasphr.h"
#include "dialog_context.h"
#include "elliptic_cipher.h"
#include "login.h"
#include "passphrase_change.h"
#include "time_stamp.h"
#include "verify_signature.h"
#include "captured_output.h"
#include "deciph_dialog.h"
#include "ecc_state.h"
#include "ellip_ky_sav.h"
#include "elliptic_encipher.h"
#include "elliptic_verify.h"
#include "enciph_n_authent.h"
#include "gpg_enc_dialog.h"
#include "gpg_verify.h"
#include "gui_helpers.h"
#include "hatching.h"
#include "messages.h"
#include "mylogin.h"
#include "program_ground.h"
#include "program_values.h"
#include "session_state.h"
#include "sign_files.h"
#include "public_component.h"
#include "key_stores.h"
#include "stored_keys.h"
#include "random_pool_instance.h"
#include "sign_ellip.h"
#include "tarnwickFrame.h"
#include "test_env.h"
#include "thrower.h"
#include "wx_user_interface.h"
#include "time_verify.h"
#include "timstamp.h"

using apptest::click;

namespace {

const wxString passphrase = "a long enough passphrase for the test";
const wxString new_passphrase = "another passphrase, long enough too";
const std::string plain_text = "The letter that was enciphered for the user's own key.\n";

// Every case ends within this, however it goes: past it, the windows still
// open are ended and the case fails.
constexpr int case_deadline_ms = 20000;

// How the re-login is answered.
// Cancelled: the window's run ends with the toolkit's cancel code before
// anything is typed (the login window has no button of its own for it).
enum class way { cancel, close_box, wrong_passphrase, accept };

const char* way_name(way w) {
    switch (w) {
        case way::cancel: return "Cancelled";
        case way::close_box: return "CloseBox";
        case way::wrong_passphrase: return "WrongPassphrase";
        case way::accept: return "Accepted";
    }
    return "";
}

// What the suite made once: the user's stored key (public part) and the
// files the actions work on.
struct suite_files {
    ell_pubkey user_key;
    wxString user_id;
    std::string cipher;      // a cipher file for the user's key, in its own folder
    std::string deciphered;  // where the decipher puts its plain text
    std::string document;    // a document to sign or stamp
    // Of the case running: the cipher file the sign-and-encipher names, and
    // the current key's id as the command's dialog ended.
    std::string signed_cipher;
    wxString key_at_dialog_end;
};
suite_files& files() {
    static suite_files f;
    return f;
}

// True when `typed` opens the secrets folder (the session is then armed
// under it).
bool opens_with(const wxString& typed) {
    qv::login_check check;
    wxString salt;
    check.load_salt(salt);
    return check.attempt(typed) == qv::login_outcome::logged_in;
}

// A command of the menu and one action of its dialog that asks the guard.
struct row {
    const char* command;   // the menu command's label
    const char* action;    // the action, for the case's name
    const long* control;   // the button pressed (or, with `drop`, the field the cipher file is dropped on)
    // With the re-login accepted: the kind of window the action then opens
    // first (a class name, or "file", "dir", "thrower", "message").
    const char* accepted_opens = nullptr;
    // Fills the dialog before the session's idle time (the file it works on).
    std::function<void(wxDialog*)> prepare = {};
    // With the re-login accepted, once the program has ended: empty when the
    // action completed, else what is missing.
    std::function<std::string()> completed = {};
    // Refused, once the program has ended: empty, else what is wrong.
    std::function<std::string()> refused_check = {};
    bool drop = false;
    // The dialog's idle limit in ticks: the row is also run with the re-login
    // answered only after that many of the dialog's timer's ticks (its
    // periods shortened), refused and accepted.
    int late_ticks = 0;
};

// Sets a text box of the dialog as typing does.
void type_into(wxDialog* d, long id, const wxString& text) { apptest::text_box(d, id)->ChangeValue(text); }

std::string deciphered_as_plain() {
    if (!std::filesystem::exists(files().deciphered)) return "no deciphered file";
    return qvtest::read_file(files().deciphered) == plain_text ? "" : "the deciphered file differs from the plain text";
}

std::string signature_verifies() {
    const wxString doc = wxString::FromUTF8(files().document.c_str());
    if (!std::filesystem::exists(files().document + ".ecsg")) return "no signature file";
    return verify_signature(doc, doc + ".ecsg", files().user_key, {}, nullptr, thread_use::caller_only) ==
                   verdict::verified
               ? ""
               : "the signature does not verify";
}

std::string stamp_holds() {
    const wxString doc = wxString::FromUTF8(files().document.c_str());
    if (!std::filesystem::exists(files().document + ".ects")) return "no stamp file";
    stamp_check_report report;
    return check_time_stamp(doc, doc + ".ects", files().user_key, [] { return true; }, report) ==
                   stamp_verdict::valid
               ? ""
               : "the stamp does not hold";
}

// The new passphrase opens the store and the old one no longer does; then
// the old one is put back for the cases after.
std::string passphrase_changed() {
    const bool old_opens = opens_with(passphrase);
    if (!opens_with(new_passphrase)) return old_opens ? "not changed: the old passphrase still opens" : "no passphrase opens";
    longnumber salt;
    salt.copy_all(passphrase_salt);
    if (qv::change_passphrase(new_passphrase, passphrase, passphrase, salt, stretchfactor, [] { return 1; }) !=
        qv::change_outcome::changed)
        return "changed, but could not be put back";
    return old_opens ? "both passphrases open" : "";
}

// Refused: the old passphrase still opens the store. Should the new one open
// it, the old one is put back for the cases after.
std::string old_passphrase_opens() {
    if (opens_with(passphrase)) return "";
    if (!opens_with(new_passphrase)) return "no passphrase opens the store";
    longnumber salt;
    salt.copy_all(passphrase_salt);
    (void)qv::change_passphrase(new_passphrase, passphrase, passphrase, salt, stretchfactor, [] { return 1; });
    return "the passphrase was changed after the refusal";
}

std::string user_key_loaded() {
    return files().key_at_dialog_end == files().user_key.key_id ? "" : "the dropped file's key was not loaded";
}

std::string signed_cipher_written() {
    std::error_code ec;
    return !files().signed_cipher.empty() && std::filesystem::file_size(files().signed_cipher, ec) > 0 && !ec
               ? ""
               : "no signed cipher file";
}

void drop_cipher(wxDialog* d) { apptest::drop(d, deciph_dialog::ID_TEXTCTRL1, {wxString::FromUTF8(files().cipher.c_str())}); }

const std::vector<row>& rows() {
    static const std::vector<row> all = {
        {"Create Privkey", "ShowPrivateKey", &ellip_ky_sav::ID_BUTTON9, "PWShow", {}, {}, {}, false, 30},
        {"Create Privkey", "ExportSecretKey", &ellip_ky_sav::ID_BUTTON7},
        {"Create Privkey", "LoadStoredKey", &ellip_ky_sav::ID_BUTTON6, "ellky_load1"},
        {"Create Privkey", "MakeNewKey", &ellip_ky_sav::ID_BUTTON5},
        {"Create Privkey", "StoreInternally", &ellip_ky_sav::ID_BUTTON2},
        {"Create Privkey", "ProducePublicEntry", &ellip_ky_sav::ID_BUTTON10},
        {"Create Privkey", "ExportPublicPart", &ellip_ky_sav::ID_BUTTON3},
        {"Create Privkey", "ImportSecretKey", &ellip_ky_sav::ID_BUTTON8},
        {"Create Privkey", "Refresh", &ellip_ky_sav::ID_BUTTON4},
        {"ellip_encrypt", "SelectFile", &elliptic_encipher::ID_BUTTON1},
        {"ellip_encrypt", "KeyFromStore", &elliptic_encipher::ID_BUTTON2, "LoadEllKey"},
        {"ellip_encrypt", "KeyFromFile", &elliptic_encipher::ID_BUTTON3},
        {"ellip_encrypt", "Encipher", &elliptic_encipher::ID_BUTTON5},
        {"ellip_decrypt", "SelectCipherFile", &deciph_dialog::ID_BUTTON1},
        {"ellip_decrypt", "KeyFromStore", &deciph_dialog::ID_BUTTON2, "ellky_load1"},
        // The cipher file dropped (its key taken from the store) before the
        // idle time, deciphered after it.
        {"ellip_decrypt", "Decipher", &deciph_dialog::ID_BUTTON4, nullptr, drop_cipher, deciphered_as_plain},
        // The drop itself after the idle time: refused, no key is read.
        {"ellip_decrypt", "DropCipherFile", &deciph_dialog::ID_TEXTCTRL1, nullptr, {}, user_key_loaded, {}, true},
        {"sign+encrypt", "SelectFile", &enciph_n_authent::ID_BUTTON2},
        {"sign+encrypt", "RecipientPicker", &enciph_n_authent::ID_BUTTON3},
        {"sign+encrypt", "SigningKeyPicker", &enciph_n_authent::ID_BUTTON4},
        {"sign+encrypt", "SignAndEncipher", &enciph_n_authent::ID_BUTTON5, nullptr,
         [](wxDialog* d) {
             apptest::drop(d, enciph_n_authent::ID_TEXTCTRL1, {wxString::FromUTF8(files().document.c_str())});
             files().signed_cipher = apptest::text_box(d, enciph_n_authent::ID_TEXTCTRL4)->GetValue().utf8_string();
         },
         signed_cipher_written, {}, false, enciph_n_authent::tick_limit},
        {"ellip_Sign", "OtherKey", &sign_ellip::ID_BUTTON2},
        {"ellip_Sign", "Sign", &sign_ellip::ID_BUTTON3, nullptr,
         [](wxDialog* d) { type_into(d, sign_ellip::ID_TEXTCTRL1, wxString::FromUTF8(files().document.c_str())); },
         signature_verifies, {}, false, 30},
        {"ellip_Sign", "SignSeveral", &sign_ellip::ID_BUTTON5},
        {"ellip_Verify", "SelectFile", &elliptic_verify::ID_BUTTON1},
        {"ellip_Verify", "StoredKeyPicker", &elliptic_verify::ID_BUTTON2},
        {"ellip_Verify", "StoreTypedKey", &elliptic_verify::ID_BUTTON3},
        {"ellip_Verify", "KeyFile", &elliptic_verify::ID_BUTTON4},
        {"ellip_Verify", "Verify", &elliptic_verify::ID_BUTTON6},
        {"ellip_Verify", "DomainFile", &elliptic_verify::ID_BUTTON7},
        {"Make&Timestamp", "StamperKeyPicker", &timstamp::ID_BUTTON5},
        {"Make&Timestamp", "Stamp", &timstamp::ID_BUTTON2, nullptr,
         [](wxDialog* d) {
             apptest::drop(d, timstamp::ID_STAMPEE_CTRL, {wxString::FromUTF8(files().document.c_str())});
         },
         stamp_holds, {}, false, 10},
        {"Check&Timestamp", "SignerKeyPicker", &time_verify::ID_BUTTON5},
        {"Check&Timestamp", "Check", &time_verify::ID_BUTTON2, "thrower", {}, {}, {}, false, 10},
        {"Edit Privkey List", "Delete", &Del_imp_priv::ID_BUTTON1, "thrower", {}, {}, {}, false, 20},
        {"Edit Privkey List", "Import", &Del_imp_priv::ID_BUTTON3},
        {"Edit Pubkey List", "Delete", &DeletePubEllky::ID_BUTTON1, "thrower", {}, {}, {}, false, 20},
        {"Edit Pubkey List", "MoveUp", &DeletePubEllky::ID_BUTTON4},
        {"Edit Pubkey List", "Import", &DeletePubEllky::ID_BUTTON3},
        {"Edit Pubkey List", "Export", &DeletePubEllky::ID_EXP_BUTTON},
        {"Load/Save_public", "SaveLocally", &LoadSave_ell_pub::ID_BUTTON1},
        {"Load/Save_public", "RingPicker", &LoadSave_ell_pub::ID_BUTTON2},
        {"Load/Save_public", "ImportFile", &LoadSave_ell_pub::ID_BUTTON3},
        {"DomainDialog", "ExitDiscard", &DomainSelector::ID_BUTTON2},
        {"DomainDialog", "MakePermanent", &DomainSelector::ID_BUTTON12},
        {"Settings", "Accept", &Settings::ID_BUTTON1},
        {"Settings", "SigningFolder", &Settings::ID_BUTTON2, "dir"},
        {"Settings", "CipherFolder", &Settings::ID_BUTTON4},
        {"Change Passphrase", "DoChange", &changPasphr::ID_BUTTON2, nullptr,
         [](wxDialog* d) {
             type_into(d, changPasphr::ID_TEXTCTRL1, passphrase);
             type_into(d, changPasphr::ID_TEXTCTRL2, new_passphrase);
             type_into(d, changPasphr::ID_TEXTCTRL3, new_passphrase);
         },
         passphrase_changed, old_passphrase_opens},
        {"GPG Encrypt", "RecipientPicker", &gpg_enc_dialog::ID_BUTTON6},
        {"GPG Verify", "SignerPicker", &gpg_verify::ID_BUTTON6},
    };
    return all;
}

struct refusal_case {
    const row* r;
    way how;
    bool late = false;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.r->command << " / " << c.r->action << " / " << way_name(c.how) << (c.late ? " / late" : "");
}

std::vector<refusal_case> cases() {
    std::vector<refusal_case> out;
    for (const row& r : rows()) {
        for (way w : {way::cancel, way::close_box, way::wrong_passphrase}) out.push_back({&r, w});
        if (r.accepted_opens != nullptr || r.completed) out.push_back({&r, way::accept});
        if (r.late_ticks > 0) {
            out.push_back({&r, way::close_box, true});
            out.push_back({&r, way::accept, true});
        }
    }
    return out;
}

std::string case_name(const testing::TestParamInfo<refusal_case>& info) {
    std::string name;
    for (const char* part : {info.param.r->command, "_", info.param.r->action, "_", way_name(info.param.how),
                             info.param.late ? "_Late" : ""})
        for (const char* c = part; *c != 0; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') name.push_back(*c);
    return name;
}

// What a window is, as the rows name it.
std::string kind_of(wxDialog* d) {
    if (dynamic_cast<wxMessageDialogBase*>(d) != nullptr) return "message";
    if (dynamic_cast<thrower*>(d) != nullptr) return "thrower";
    if (dynamic_cast<wxFileDialogBase*>(d) != nullptr) return "file";
    if (dynamic_cast<wxDirDialogBase*>(d) != nullptr) return "dir";
    return apptest::dialog_class_name(*d);
}

// The answer a window of the desktop or of the program's messages gets
// without running.
int answer_without_running(const std::string& kind) {
    if (kind == "message" || kind == "thrower") return wxID_OK;
    if (kind == "mylogin") return mylogin::not_logged_in;
    return wxID_CANCEL;
}

// Every regular file below `folder`, by its path, with its bytes.
std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) out[it->path().string()] = qvtest::read_file(it->path().string());
    }
    return out;
}

// Every text box below `w`.
void text_boxes(wxWindow* w, std::vector<wxTextCtrl*>& out) {
    for (wxWindow* child : w->GetChildren()) {
        if (auto* box = dynamic_cast<wxTextCtrl*>(child)) out.push_back(box);
        text_boxes(child, out);
    }
}

// Runs `act` on `dialog` at a tick once the dialog is in its modal run (not
// before: on a loaded machine a tick or a queued call can come while the
// window is still being shown), once, or with `repeat` at every tick while
// the run goes on; the timer ends with the run. With `ready`, a tick acts
// only once it holds.
void on_its_run(wxDialog* dialog, std::function<void(wxDialog*)> act, bool repeat = false,
                std::function<bool()> ready = {}) {
    wxWeakRef<wxDialog> ref(dialog);
    auto* timer = new wxTimer;
    auto seen = std::make_shared<bool>(false);
    timer->Bind(wxEVT_TIMER, [ref, timer, seen, act, repeat, ready](wxTimerEvent&) {
        const bool running = ref && ref->IsModal();
        if (running && (repeat || !*seen) && (!ready || ready())) {
            *seen = true;
            act(ref.get());
            return;
        }
        if (ref && !*seen) return;  // not in its run yet, or not ready
        if (running) return;        // acted once, still running
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->Start(30);
}

// Types the passphrase into the login window once it runs and presses its
// button.
void log_in(mylogin* l, const wxString& typed, std::function<bool()> ready = {}) {
    on_its_run(
        l,
        [typed](wxDialog* d) {
            apptest::text_box(d, mylogin::ID_TEXTCTRL1)->ChangeValue(typed);
            click(d, mylogin::ID_BUTTON1);
        },
        false, std::move(ready));
}

// The re-login refused or accepted as the case says, once its window runs
// and `ready` holds (a cancel needs no run: see CaseWatcher).
void answer_login(mylogin* l, way how, std::function<bool()> ready) {
    switch (how) {
        case way::close_box:
            on_its_run(l, [](wxDialog* d) { d->Close(); }, false, std::move(ready));
            break;
        case way::wrong_passphrase:
            // Typed wrong as often as the window lets; each press returns
            // once the try has been told.
            on_its_run(
                l,
                [](wxDialog* d) {
                    apptest::text_box(d, mylogin::ID_TEXTCTRL1)->ChangeValue("not the passphrase");
                    click(d, mylogin::ID_BUTTON1);
                },
                true, std::move(ready));
            break;
        case way::accept:
            log_in(l, passphrase, std::move(ready));
            break;
        case way::cancel:
            break;
    }
}

class ReloginRefusal : public apptest::GuiTest, public testing::WithParamInterface<refusal_case> {
protected:
    // The program's folders and its first run, once for the cases of this
    // process: each case then starts as a new process that logs in.
    static void SetUpTestSuite() {
        ground_ = apptest::prepare_program_ground();
        apptest::Watcher watcher;
        watcher.answer = [](wxDialog* d) -> int {
            if (auto* h = dynamic_cast<hatching*>(d)) {
                on_its_run(h, [](wxDialog* w) {
                    apptest::text_box(w, hatching::ID_TEXTCTRL1)->ChangeValue(passphrase);
                    apptest::text_box(w, hatching::ID_TEXTCTRL2)->ChangeValue(passphrase);
                    click(w, hatching::ID_BUTTON1);
                });
                return wxID_NONE;
            }
            return answer_without_running(kind_of(d));
        };
        qv::clear_scripted_answers();
        qv::script_yes_no(1);
        qv::script_yes_no(1);  // the first key pair
        qv::script_path(wxString::FromUTF8(ground_.seed.c_str()));
        for (int i = 0; i < 4; ++i) qv::script_input(1, "typed characters for the pool");
        qv::script_input(1, "Test Holder");
        qvtest::CapturedOutput out;
        auto* frame = new tarnwickFrame(nullptr, -1);
        first_run_ok_ = !frame->startup_failed() && armed == 1;
        if (first_run_ok_) make_files();
        if (!first_run_ok_) ADD_FAILURE() << "the first run or the suite's files failed:\n" << out.text();
        wxWeakRef<tarnwickFrame> alive(frame);
        frame->Close(false);
        apptest::run_events_until([&] { return !alive; }, 3000);
        qv::clear_scripted_answers();
    }
    static void TearDownTestSuite() {
        login_refused = 0;
        EXPECT_EQ(chdir(ground_.here.c_str()), 0);
        tarnwickFrame::set_image_folder(wxString());
    }

    // The user's key as the first run made and stored it, a cipher file for
    // it (made from a plain file elsewhere) and a document.
    static void make_files() {
        std::vector<key_name_record> names;
        if (read_key_names(secrets_directory, storage_key, true, names) != store_read::ok || names.empty()) {
            first_run_ok_ = false;
            return;
        }
        files().user_id = names.front().id;
        ell_privkey k;
        if (!read_stored_privkey_in(secrets_directory, storage_key, k, files().user_id)) {
            first_run_ok_ = false;
            return;
        }
        // The stored form holds d: the point is made on the key's domain.
        ell_domain domain;
        if (k.domain_name == current_domain.name)
            domain.assign(current_domain);
        else if (known_domains.find(domain, k.domain_name) < 0) {
            first_run_ok_ = false;
            return;
        }
        (void)compute_public_component(k, domain);
        files().user_key = ell_pubkey(k.A, k.domain_name, k.key_id, k.holder_name);
        const std::string originals = qvtest::fresh_dir("originals");
        const std::string ciphers = ground_.work + "/ciphers";
        std::filesystem::create_directories(ciphers);
        qvtest::write_file(originals + "/letter.txt", plain_text);
        encipher_request r;
        r.plain_path = wxString::FromUTF8((originals + "/letter.txt").c_str());
        r.cipher_path = wxString::FromUTF8((ciphers + "/letter.ell").c_str());
        r.algorithm = "Zozud_l";
        r.recipient = files().user_key;
        r.show_progress = false;
        const encipher_outcome made = encipher_for_key(r, [] { return cap_answer(); });
        first_run_ok_ = made == encipher_outcome::enciphered;
        files().cipher = ciphers + "/letter.ell";
        files().deciphered = ciphers + "/letter.txt";
        files().document = ground_.work + "/documents/report.txt";
        std::filesystem::create_directories(ground_.work + "/documents");
        qvtest::write_file(files().document, "A report to sign and to stamp.\n");
    }

    static apptest::ProgramGround ground_;
    static bool first_run_ok_;
};

apptest::ProgramGround ReloginRefusal::ground_;
bool ReloginRefusal::first_run_ok_ = false;

// Sees every window of a case. `after` lists what opened once the re-login
// window had closed.
struct CaseWatcher : apptest::Watcher {
    enum class phase { starting, opening, pressed, after_login };
    phase at = phase::starting;
    way how = way::cancel;
    const row* r = nullptr;
    bool late = false;
    std::string work;
    wxDialog* command_dialog = nullptr;
    bool stayed_open = false;
    bool login_asked = false;
    int ticks_seen = 0;   // the command dialog's timer events since the press
    std::map<std::string, std::string> files_at_login;
    std::vector<std::string> after;
    std::string key_digits;             // the private key's digits as the press began
    std::vector<std::string> key_shown; // text boxes holding them as the dialog ended
    std::vector<wxDialog*> running;     // the windows in their modal run, the innermost last

    CaseWatcher() {
        answer = [this](wxDialog* d) {
            const int rc = enter(d);
            if (rc == wxID_NONE) running.push_back(d);
            return rc;
        };
    }

    int enter(wxDialog* d) {
        const std::string kind = kind_of(d);
        if (at == phase::after_login) {
            const wxString text = kind == "thrower"
                                      ? apptest::text_box(d, thrower::ID_TEXTCTRL1)->GetValue()
                                      : (dynamic_cast<wxMessageDialogBase*>(d) != nullptr
                                             ? dynamic_cast<wxMessageDialogBase*>(d)->GetMessage()
                                             : wxString());
            after.push_back(kind + (text.empty() ? "" : " \"" + text.utf8_string() + "\""));
            return answer_without_running(kind);
        }
        if (auto* l = dynamic_cast<mylogin*>(d)) {
            if (at != phase::pressed) {
                log_in(l, passphrase);
                return wxID_NONE;
            }
            login_asked = true;
            // The guard has disarmed the session (the pool is saved then):
            // from here on nothing may change.
            files_at_login = files_below(work);
            if (how == way::cancel) {
                // Ended before it runs: Exit is not called for it.
                login_closed();
                return wxID_CANCEL;
            }
            // A late answer waits until the dialog's own timer has passed its
            // limit under the open login window.
            std::function<bool()> ready;
            if (late) ready = [this] { return ticks_seen > r->late_ticks + 1; };
            answer_login(l, how, ready);
            return wxID_NONE;
        }
        if (at == phase::opening && command_dialog == nullptr && kind != "message" && kind != "thrower" &&
            kind != "file" && kind != "dir") {
            command_dialog = d;
            // Counted before the dialog's own handler sees it.
            d->Bind(wxEVT_TIMER, [this](wxTimerEvent& e) {
                if (at != phase::starting && at != phase::opening) ++ticks_seen;
                e.Skip();
            });
            on_its_run(d, [this](wxDialog* w) { press(w); });
            return wxID_NONE;
        }
        return answer_without_running(kind);
    }

    void press(wxDialog* d) {
        if (r->prepare) r->prepare(d);
        wxString digits;
        current_privkey.d.to_hex(digits);
        key_digits = digits.Lower().utf8_string();
        last_activity -= inactivity_timeout + 100;
        at = phase::pressed;
        if (r->drop)
            apptest::drop(d, *r->control, {wxString::FromUTF8(files().cipher.c_str())});
        else
            click(d, *r->control);
        // Accepted: the action went on; the test ends the dialog. An action
        // that asked no re-login is ended too (the case fails).
        if ((how == way::accept || !login_asked) && d->IsModal()) d->EndModal(wxID_CANCEL);
    }

    // The re-login has closed: a refused action must have ended its dialog
    // by the time the calls queued now run.
    void login_closed() {
        at = phase::after_login;
        if (how == way::accept) return;
        wxTheApp->CallAfter([this] {
            if (command_dialog != nullptr && command_dialog->IsModal()) {
                stayed_open = true;
                command_dialog->EndModal(-99);
            }
        });
    }

    void Exit(wxDialog* d) override {
        apptest::Watcher::Exit(d);
        auto it = std::find(running.rbegin(), running.rend(), d);
        if (it != running.rend()) running.erase(std::next(it).base());
        if (d == command_dialog) files().key_at_dialog_end = current_privkey.key_id;
        if (dynamic_cast<mylogin*>(d) != nullptr && at == phase::pressed) login_closed();
        if (d == command_dialog) {
            std::vector<wxTextCtrl*> boxes;
            text_boxes(d, boxes);
            for (wxTextCtrl* box : boxes) {
                const std::string value = box->GetValue().Lower().utf8_string();
                if (key_digits.size() >= 16 && value.find(key_digits) != std::string::npos)
                    key_shown.push_back(box->GetName().utf8_string());
            }
            command_dialog = nullptr;
        }
    }
};

// Ends a case that outlives its deadline: the innermost window in its modal
// run, else the event loop a dialog's ended run left running (the toolkit
// left the wrong loop). `hung` tells the case.
class Deadline : public wxTimer {
public:
    Deadline(CaseWatcher& watcher, int limit_ms) : watcher_(watcher), limit_ms_(limit_ms) {
        base_ = wxEventLoopBase::GetActive();
        Start(50);
    }
    void Notify() override {
        if (watch_.Time() < limit_ms_) return;
        hung = true;
        for (auto it = watcher_.running.rbegin(); it != watcher_.running.rend(); ++it) {
            if ((*it)->IsModal()) {
                (*it)->EndModal(-99);
                return;
            }
        }
        wxEventLoopBase* active = wxEventLoopBase::GetActive();
        if (active != nullptr && active != base_ && active->IsRunning()) active->ScheduleExit(-99);
    }
    bool hung = false;

private:
    CaseWatcher& watcher_;
    int limit_ms_;
    wxStopWatch watch_;
    wxEventLoopBase* base_ = nullptr;
};

// Runs the events until every call queued so far has run.
bool drain_queued_calls() {
    auto done = std::make_shared<bool>(false);
    wxTheApp->CallAfter([done] { *done = true; });
    return apptest::run_events_until([done] { return *done; }, 3000);
}

TEST_P(ReloginRefusal, NothingMoreOfTheActionRuns) {
    ASSERT_TRUE(first_run_ok_);
    const refusal_case& c = GetParam();
    // As a new process begins: it logs in.
    apptest::begin_as_new_process();
    std::error_code ec;
    std::filesystem::remove(files().deciphered, ec);
    std::filesystem::remove(files().document + ".ecsg", ec);
    std::filesystem::remove(files().document + ".ects", ec);
    if (!files().signed_cipher.empty()) std::filesystem::remove(files().signed_cipher, ec);
    files().signed_cipher.clear();
    files().key_at_dialog_end.clear();
    // Late: the dialogs' own timers tick fast, so that their limit passes
    // while the login window is open.
    struct periods_again {
        ~periods_again() { qv::program_timer_periods() = qv::timer_periods{}; }
    } periods_at_end;
    if (c.late) qv::program_timer_periods() = qv::timer_periods{20, 30000, 20};

    // Messages, questions and choosers are windows, as in the program.
    qv::install_window_messages();
    struct console_again {
        ~console_again() { qv::install_user_interface(nullptr); }
    } console_at_end;
    CaseWatcher watcher;
    watcher.how = c.how;
    watcher.r = c.r;
    watcher.late = c.late;
    watcher.work = ground_.work;
    qvtest::CapturedOutput out;
    // From the start-up's login to the command's end.
    auto deadline = std::make_unique<Deadline>(watcher, case_deadline_ms);
    auto* frame = new tarnwickFrame(nullptr, -1);
    ASSERT_FALSE(frame->startup_failed()) << out.text();
    ASSERT_EQ(armed, 1);
    // The user's key, as chosen earlier in the session and in the settings.
    privkey = files().user_id;
    pubkey = files().user_id;
    ASSERT_TRUE(read_stored_privkey_in(secrets_directory, storage_key, current_privkey, files().user_id));
    wxWeakRef<tarnwickFrame> alive(frame);
    frame->Show();
    apptest::run_events_until([] { return false; }, 50);

    watcher.at = CaseWatcher::phase::opening;
    apptest::run_menu_command(frame, c.r->command);
    const bool hung = deadline->hung;
    deadline.reset();
    EXPECT_FALSE(hung) << "the case was still waiting on a window after " << case_deadline_ms / 1000 << " s";
    EXPECT_TRUE(watcher.login_asked) << "the action asked for no re-login";

    if (c.how == way::accept) {
        EXPECT_TRUE(alive) << "an accepted re-login closed the main window";
        EXPECT_EQ(login_refused, 0);
        if (alive) {
            frame->Close(false);
            apptest::run_events_until([&] { return !alive; }, 3000);
        }
        EXPECT_TRUE(drain_queued_calls());
        qv::install_user_interface(nullptr);
        if (c.r->accepted_opens != nullptr) {
            ASSERT_FALSE(watcher.after.empty()) << "the action opened nothing after the login";
            EXPECT_EQ(watcher.after.front().substr(0, watcher.after.front().find(' ')), c.r->accepted_opens)
                << testing::PrintToString(watcher.after);
        }
        if (c.r->completed) {
            const std::string missing = c.r->completed();
            EXPECT_TRUE(missing.empty()) << "the action did not complete: " << missing << "; after the login: "
                                         << testing::PrintToString(watcher.after);
        }
        return;
    }
    EXPECT_FALSE(watcher.stayed_open) << "the dialog stayed open after the refusal";
    EXPECT_TRUE(apptest::run_events_until([&] { return !alive; }, 3000)) << "the main window stays";
    if (alive) {
        frame->Close(false);
        apptest::run_events_until([&] { return !alive; }, 3000);
    }
    // The program has ended: what it queued at the refusal has run too.
    EXPECT_TRUE(drain_queued_calls());
    EXPECT_TRUE(watcher.after.empty()) << "opened after the refusal: " << testing::PrintToString(watcher.after);
    EXPECT_TRUE(watcher.key_shown.empty()) << "text boxes holding the private key: "
                                           << testing::PrintToString(watcher.key_shown);
    const std::map<std::string, std::string> now = files_below(ground_.work);
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : now) {
        auto was = watcher.files_at_login.find(path);
        if (was == watcher.files_at_login.end() || was->second != bytes) changed.push_back(path);
    }
    for (const auto& [path, bytes] : watcher.files_at_login)
        if (now.count(path) == 0) changed.push_back(path + " (removed)");
    EXPECT_TRUE(changed.empty()) << "written after the refusal: " << testing::PrintToString(changed);
    if (c.r->drop) {
        EXPECT_TRUE(is_placeholder_key(current_privkey)) << "a key was read for the dropped file";
    }
    if (c.r->refused_check) {
        qv::install_user_interface(nullptr);
        const std::string wrong = c.r->refused_check();
        EXPECT_TRUE(wrong.empty()) << wrong;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGuardedAction, ReloginRefusal, testing::ValuesIn(cases()), case_name);

}  // namespace
