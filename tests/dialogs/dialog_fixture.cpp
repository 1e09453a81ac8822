/*
 * Builds the surroundings a dialog test runs in and undoes them in reverse order afterwards. Both
 * fixtures start their base class first, then output capture with an empty answer queue. The
 * context handed to a dialog calls back into the fixture, so guard results, disarm counts and key
 * loads come from members the test can change midway.
 */
#include "dialog_fixture.h"

#include <vector>

#include "messages.h"
#include "program_values.h"
#include "stored_keys.h"

namespace dlgtest {

bool saw(const std::string& text) { return qv::captured_output().find(text) != std::string::npos; }

void begin_messages() {
    qv::clear_scripted_answers();
    qv::start_capturing_output();
}

void end_messages() {
    qv::stop_capturing_output();
    qv::clear_scripted_answers();
    qv::install_user_interface(nullptr);
}

void StoredKeysTest::SetUp() {
    pktest::Fixture::SetUp();
    guard_.up();
    domain_.set_p256r1();
    begin_messages();
}

void StoredKeysTest::TearDown() {
    end_messages();
    guard_.down();
    pktest::Fixture::TearDown();
}

// The callbacks capture this and the tray is passed by address, so the context must not outlive
// the fixture.
qv::dialog_context StoredKeysTest::context() {
    qv::session_calls session{
        [this] { return guard(); }, [this] { ++disarms_; },
        [this](ell_privkey& out, const wxString& id) { return read_stored_privkey_in(folder, key, out, id); },
        [this](ell_pubkey& out, const wxString& id) { return read_stored_pubkey_in(folder, key, out, id); }};
    session.disarms = [this] { return static_cast<unsigned long>(disarms_); };
    qv::dialog_context c{session,
                         {docpath_, last_sign_dir_, default_privkey_, default_pubkey_, def_hash_, cryptpath_,
                          last_crypt_dir_, def_cip_},
                         {privkey_, pubkey_, domain_, folder, key, stretch_domain},
                         [this](wxWindow*, const wxString&) { return chosen_files_; }};
    c.idle_tick_milliseconds = tick_ms_;
    c.picker_close_milliseconds = picker_ms_;
    c.key_tray = &tray_;
    c.choose_domain = [this](wxWindow*) { return domain_choice_; };
    return c;
}

bool StoredKeysTest::guard() {
    if (!idle_) return armed_;
    // Cleared first, so one idle period costs one disarm; later calls just return armed_.
    idle_ = false;
    // Copied before the wipe below, since an accepted re-login restores the storage key from it.
    // The current private key stays a placeholder either way.
    const longnumber passphrase_key(key);
    const ell_privkey placeholder;
    key.clear();
    key.copy_from(placeholder.d, 0);
    privkey_.assign(placeholder);
    ++disarms_;
    if (!relogin_accepted_) return false;
    key.copy_from(passphrase_key, 0);
    return armed_;
}

void DialogTest::SetUp() {
    apptest::GuiTest::SetUp();
    // Saved before being zeroed, so TearDown can put it back.
    saved_gui_ = gui_messages;
    gui_messages = 0;
    begin_messages();
}

void DialogTest::TearDown() {
    end_messages();
    gui_messages = saved_gui_;
    apptest::GuiTest::TearDown();
}

}  // namespace dlgtest
