// The fixtures of the dialog tests. Messages are printed and collected,
// questions and file choices take scripted answers, toolkit assertions fail
// the test, and the dialogs work on a context of the test's own: its own
// settings, keys and domain, and session calls that count. The private folders
// (APPDATA, HOME) are the test program's own, made by its main.
#pragma once
#include <wx/listbox.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialog_context.h"
#include "gui_helpers.h"
#include "privkeys_test_util.h"

namespace dlgtest {

// Toolkit assertions fail the test, as in every window test, for fixtures
// that derive from another test class.
class AssertGuard : public apptest::GuiTest {
public:
    void up() { SetUp(); }
    void down() { TearDown(); }
    void TestBody() override {}
};

// What a dialog printed since the test began: every message goes there.
bool saw(const std::string& text);

// Scripted answers start empty and messages are collected; at the end the
// collection stops, no answer is left and the console stands in for the
// windows again.
void begin_messages();
void end_messages();

// Lets every modal window run and acts on the first of kind T once it is in
// its modal run.
template <class T>
struct ActOn : apptest::Watcher {
    explicit ActOn(std::function<void(T&)> act) {
        answer = [act](wxDialog* d) {
            if (auto* t = dynamic_cast<T*>(d)) t->CallAfter([t, act] { act(*t); });
            return static_cast<int>(wxID_NONE);
        };
    }
};

inline wxListBox* list_of(wxWindow* dialog, long id) { return dynamic_cast<wxListBox*>(dialog->FindWindow(id)); }

// Dialogs of the key stores: real key files in a secrets folder of the test
// (blank at the start), the built-in domains known, the default domain
// "p256r1" in use. The session's loads read the stores; the guard answers
// `armed_`, and each disarm is counted.
class StoredKeysTest : public pktest::Fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A context over the values below and the test's key stores.
    qv::dialog_context context();
    // The session guard of that context.
    bool guard();

    static bool saw(const std::string& text) { return dlgtest::saw(text); }
    static wxListBox* list_of(wxWindow* dialog, long id) { return dlgtest::list_of(dialog, id); }

    bool armed_ = true;
    int disarms_ = 0;
    // The session left past its idle time: the next guard disarms it as the
    // session does (the current key and the storage key become placeholders,
    // the disarm is counted) and asks the re-login, which `relogin_accepted_`
    // answers; an accepted one brings the storage key back.
    bool idle_ = false;
    bool relogin_accepted_ = true;
    int tick_ms_ = 6000;        // the signing dialogs' idle timer
    int picker_ms_ = 30000;     // the key pickers close by themselves after this
    int domain_choice_ = -1;    // what the domain selector answers
    // The context's settings.
    wxString docpath_, last_sign_dir_, default_privkey_, default_pubkey_, cryptpath_, last_crypt_dir_;
    std::int32_t def_hash_ = -1;
    std::int32_t def_cip_ = -1;
    wxString tray_;             // the key tray; empty unless the test makes one
    std::vector<wxString> chosen_files_;   // what the chooser of several files gives
    // The keys and domain in use.
    ell_privkey privkey_;
    ell_pubkey pubkey_;
    ell_domain domain_;

private:
    AssertGuard guard_;
};

// Dialogs that keep no key store: the test builds its own context over its
// own values. Messages go to standard output (the windows' setting is put
// back at the end).
class DialogTest : public apptest::GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static bool saw(const std::string& text) { return dlgtest::saw(text); }

private:
    unsigned char saved_gui_ = 0;
};

}  // namespace dlgtest
