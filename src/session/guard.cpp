/*
 * Lets user actions through only while the session is armed and recently used, and drops its
 * secrets otherwise. check_armed measures the idle time, calls disarm when it is over the limit
 * and then depends on request_login, which runs the installed prompt or the windowless one. disarm
 * and the pool saving are tied together by armed and storage_key: the save needs both intact, so
 * it comes before either is reset.
 */
#include "guard.h"

#include <utility>
#include <vector>

#include "ecc_state.h"
#include "login.h"
#include "messages.h"
#include "passphrase_files.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "secret_text.h"
#include "session_state.h"
#include "stretch.h"

namespace qv {

namespace {
// A local static is built at the first call, so a prompt can be installed even during another
// file's static initialisation.
login_prompt& prompt_slot() {
    static login_prompt prompt;
    return prompt;
}
std::vector<std::function<void()>>& wipers() {
    static std::vector<std::function<void()>> list;
    return list;
}
unsigned long disarms = 0;
}  // namespace

unsigned long disarm_count() { return disarms; }

void set_login_prompt(login_prompt prompt) { prompt_slot() = std::move(prompt); }

// Gives 1 after a login, 0 when the check is closed or refuses, and -1 when the input is
// abandoned; a wrong try that is not yet refused asks again.
int ask_login_without_window() {
    login_check check;
    wxString salt_text;
    check.load_salt(salt_text);
    if (check.close_pending) return 0;
    while (true) {
        secret_text answer;
        const int r = ask_input(tr("Type your Passphrase:"), answer.str(), InputEcho::masked);
        if (r != 1) return -1;
        const login_outcome outcome = check.attempt(answer.str());
        if (outcome == login_outcome::logged_in) return 1;
        if (outcome == login_outcome::refused) return 0;
    }
}

void add_disarm_wiper(std::function<void()> wiper) { wipers().push_back(std::move(wiper)); }

bool storage_key_is_placeholder() {
    longnumber word;
    // The very bytes the start-up sequence puts into the storage key: the
    // word is a protocol literal, never translated.
    word.from_string_bytes(kyprep_placeholder_word);
    const ell_privkey placeholder;
    return storage_key.is_zero() || longnumber::compare(storage_key, word) == 0 ||
           longnumber::compare(storage_key, placeholder.d) == 0;
}

bool save_pool_if_armed() {
    if (armed != 1 || storage_key_is_placeholder() || random_pool.needs_priming()) return false;
    return random_pool.save_pool(random_pool.pool_file_path());
}

}  // namespace qv

bool request_login() {
    if (!qv::is_regular_file(qv::session_file(secrets_directory, check_file_name))) return false;
    const qv::login_prompt& prompt = qv::prompt_slot();
    const int result = prompt ? prompt() : qv::ask_login_without_window();
    if (result != 1) return false;
    armed = 1;
    last_activity = qv::session_time_now();
    return true;
}

bool check_armed() {
    // Unsigned subtraction stays right across a 32-bit wrap: from 0xFFFFFFF0 to 0x10 is 32
    // seconds. A clock set back from 105 to 100 gives 4294967291, which counts as a very long idle
    // time.
    const uint32_t idle = static_cast<uint32_t>(qv::session_time_now()) - static_cast<uint32_t>(last_activity);
    if (idle > static_cast<uint32_t>(inactivity_timeout)) {
        // Disarming comes first, so the secrets are already gone while the message and the login
        // wait for the user.
        disarm();
        show_timed_message(qv::tr("unarmed because of long inactivity"), 5);
        if (request_login()) {
            login_refused = 0;
            last_activity = qv::session_time_now();
            return true;
        }
        login_refused = 1;
        return false;
    }
    if (armed == 1) {
        last_activity = qv::session_time_now();
        return true;
    }
    show_news(qv::tr("unarmed because of long inactivity\ndon't do that again! \nAlway close Quorvane properly ;-)"));
    if (request_login()) {
        last_activity = qv::session_time_now();
        return true;
    }
    login_refused = 1;
    return false;
}

bool disarm() {
    // The pool's progress is kept while its file can still be written under
    // the passphrase key; after this it could not be.
    qv::save_pool_if_armed();
    // storage_key_is_placeholder compares with this same default d, so save_pool_if_armed refuses
    // until another key is set.
    const ell_privkey placeholder;
    storage_key.lock_in_memory();
    storage_key.clear();
    storage_key.copy_from(placeholder.d, 0);
    current_privkey.d.clear();
    current_privkey.assign(placeholder);
    for (const auto& wipe : qv::wipers()) wipe();
    armed = 0;
    ++qv::disarms;
    return true;
}
