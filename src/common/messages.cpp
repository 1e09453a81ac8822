/*
 * Sends messages, questions, progress and file choices either to the installed window interface or
 * to a printed, scripted substitute. route() decides from gui_messages, the installed interface
 * and the calling thread. A worker's messages are handed over through post_from_worker, but its
 * questions, progress and file choices use the substitute even while windows are in use. One mutex
 * guards the interface pointer, the scripted answer queues and the capture buffer, and it is not
 * held while an interface call runs.
 */
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <wx/translation.h>

#include "path_text.h"
#include "paths.h"
#include "program_values.h"
#include "secure_memory.h"

namespace qv {

namespace {

std::mutex state_mutex;
UserInterface* installed_ui = nullptr;
// The three queues are first in, first out, and each kind of question draws only from its own, so
// their relative order does not matter.
std::deque<int> yes_no_answers;
std::deque<std::pair<int, wxString>> input_answers;
std::deque<wxString> path_answers;
bool capturing = false;
std::string captured;

// The thread that ran static initialisation is the one that started the program.
const std::thread::id gui_thread_id = std::this_thread::get_id();

UserInterface* current_ui() {
    // Only the read of the pointer is locked. A window call may run an event loop that enters
    // these helpers again, and holding this non-recursive mutex would then deadlock. The interface
    // must therefore outlive calls already under way.
    std::lock_guard<std::mutex> lock(state_mutex);
    return installed_ui;
}

// The printing path: the text as UTF-8, unchanged, no line end added.
void print_text(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // A buffer without data prints as an empty string, since fputs may not be given null.
    const char* s = utf8.data() ? utf8.data() : "";
    std::fputs(s, stdout);
    std::fflush(stdout);
    // Locked only after the output is written, and taken here, so a caller must not already hold
    // state_mutex.
    std::lock_guard<std::mutex> lock(state_mutex);
    if (capturing) captured += s;
}

// Where a message goes: a window on the GUI thread, a hand-over from a worker,
// or the printing path.
enum class Route { window, hand_over, print };

// Sets `*ui` in every case, but it may be null when the result is Route::print, so callers use it
// only for the other two routes.
Route route(UserInterface** ui) {
    *ui = current_ui();
    if (!gui_messages || *ui == nullptr) return Route::print;
    return is_gui_thread() ? Route::window : Route::hand_over;
}

class SilentProgress : public Progress {
public:
    bool update(int, const wxString&) override { return true; }
};

// errno as it was when this was made, put back when it goes: a window (its
// event loop) may change errno, and a failed call's errno must reach the
// caller that reports it.
struct errno_kept {
    const int saved = errno;
    ~errno_kept() { errno = saved; }
};

// A window's progress, which keeps errno as the helpers do.
class KeptErrnoProgress : public Progress {
public:
    explicit KeptErrnoProgress(std::unique_ptr<Progress> p) : p_(std::move(p)) {}
    // The reset is explicit because members are destroyed after this body, when `kept` has already
    // restored errno; the window must close before that.
    ~KeptErrnoProgress() override {
        const errno_kept kept;
        p_.reset();
    }
    bool update(int value, const wxString& message) override {
        const errno_kept kept;
        return p_->update(value, message);
    }

private:
    std::unique_ptr<Progress> p_;
};

}  // namespace

wxString tr(const char* text) {
    const errno_kept kept;
    const wxString t = wxString::FromUTF8(text);
    return is_gui_thread() ? wxGetTranslation(t) : t;
}

wxString failure_cause(int error) {
    switch (error) {
        case 0: return wxString();
        case ENOSPC: return tr("Cause: the disk is full.");
        case EDQUOT: return tr("Cause: no room is left for this user on the disk (quota).");
        case EIO: return tr("Cause: an I/O error of the disk.");
        default: break;
    }
    // strerror_r may itself change errno.
    const errno_kept kept;
    char buf[256] = {};
    // The GNU strerror_r gives its text, which need not be in `buf`.
    const char* text = strerror_r(error, buf, sizeof buf);
    return tr("Cause: the system reported: ") + wxString::FromUTF8(text ? text : "") + ".";
}

wxString with_cause(const wxString& text, int error) {
    // Without an error the text gets no trailing line feed, which an empty cause would otherwise
    // leave.
    return error == 0 ? text : text + "\n" + failure_cause(error);
}

bool is_gui_thread() { return std::this_thread::get_id() == gui_thread_id; }

void install_user_interface(UserInterface* ui) {
    std::lock_guard<std::mutex> lock(state_mutex);
    installed_ui = ui;
}

int ask_yes_no(const wxString& question) {
    const errno_kept kept;
    UserInterface* ui;
    if (route(&ui) == Route::window) return ui->ask_yes_no(question);
    // A worker with windows in use also arrives here: Route::hand_over has no way to bring an
    // answer back. The question is printed before the lock is taken because print_text locks the
    // same mutex.
    print_text(question);
    std::lock_guard<std::mutex> lock(state_mutex);
    if (yes_no_answers.empty()) return 0;
    int a = yes_no_answers.front();
    yes_no_answers.pop_front();
    return a;
}

int ask_input(const wxString& question, wxString& answer, InputEcho echo) {
    const errno_kept kept;
    UserInterface* ui;
    if (route(&ui) == Route::window) return ui->ask_input(question, answer, echo);
    print_text(question);
    std::lock_guard<std::mutex> lock(state_mutex);
    if (input_answers.empty()) {
        answer.clear();
        return 0;
    }
    auto a = input_answers.front();
    input_answers.pop_front();
    // Only result 1 delivers the scripted text: after script_input(0, "abc") the caller gets 0 and
    // an empty answer.
    answer = a.first == 1 ? a.second : wxString();
    return a.first;
}

void show_message_box(const wxString& text, const wxString& caption) {
    const errno_kept kept;
    UserInterface* ui;
    switch (route(&ui)) {
    case Route::window: ui->message_box(text, caption); break;
    case Route::hand_over: ui->post_from_worker(text, false, 0); break;
    case Route::print: print_text(text); break;
    }
}

std::unique_ptr<Progress> begin_progress(const wxString& title, const wxString& message,
                                         int maximum, bool can_abort) {
    const errno_kept kept;
    UserInterface* ui;
    if (route(&ui) == Route::window) {
        // An interface may show no progress at all (a null window): callers
        // look for that, so it is handed on as it is.
        std::unique_ptr<Progress> shown = ui->begin_progress(title, message, maximum, can_abort);
        if (!shown) return shown;
        return std::make_unique<KeptErrnoProgress>(std::move(shown));
    }
    // Workers get this too, so off the window route the result is never null and update() never
    // asks the caller to stop.
    return std::make_unique<SilentProgress>();
}

wxString choose_path(FileChoice kind, const wxString& message, const wxString& default_dir,
                     const wxString& default_name, const wxString& wildcard) {
    const errno_kept kept;
    UserInterface* ui;
    if (route(&ui) == Route::window)
        return ui->choose_path(kind, message, default_dir, default_name, wildcard);
    // Unlike the questions, a file choice prints nothing here; the message and the defaults are
    // ignored.
    std::lock_guard<std::mutex> lock(state_mutex);
    if (path_answers.empty()) return wxString();
    wxString p = path_answers.front();
    path_answers.pop_front();
    return p;
}

void script_yes_no(int answer) {
    std::lock_guard<std::mutex> lock(state_mutex);
    yes_no_answers.push_back(answer);
}

void script_input(int result, const wxString& answer) {
    std::lock_guard<std::mutex> lock(state_mutex);
    input_answers.emplace_back(result, answer);
}

void script_path(const wxString& path) {
    std::lock_guard<std::mutex> lock(state_mutex);
    path_answers.push_back(path);
}

void clear_scripted_answers() {
    // Drops answers left unused, so that they cannot reach a later question; the capture state
    // stays as it is.
    std::lock_guard<std::mutex> lock(state_mutex);
    yes_no_answers.clear();
    input_answers.clear();
    path_answers.clear();
}

void start_capturing_output() {
    std::lock_guard<std::mutex> lock(state_mutex);
    capturing = true;
    // Starting again while capturing discards what was collected so far.
    captured.clear();
}

std::string captured_output() {
    std::lock_guard<std::mutex> lock(state_mutex);
    // Returned as a copy made under the lock, so later printing does not alter it.
    return captured;
}

void stop_capturing_output() {
    std::lock_guard<std::mutex> lock(state_mutex);
    capturing = false;
    // The text is dropped as well, so captured_output() has to be read before stopping.
    captured.clear();
}

}  // namespace qv

int show_news(const wxString& text) {
    const qv::errno_kept kept;
    qv::UserInterface* ui;
    switch (qv::route(&ui)) {
    case qv::Route::window: ui->news(text); break;
    case qv::Route::hand_over: ui->post_from_worker(text, false, 0); break;
    case qv::Route::print: qv::print_text(text); break;
    }
    return 1;
}

void qv::show_kept_notice(const wxString& opening, const std::string& kept) {
    // "dir/a.key" is shown as "a.key"; a name without a slash is shown whole.
    if (!kept.empty()) show_timed_message(opening + "\n" + qv::path_text(kept).AfterLast('/'), 5);
}

bool qv::output_name_fits(const std::string& path, const wxString& failure) {
    if (!qv::name_too_long(path)) return true;
    show_news(failure + qv::path_text(path) + "\n" + qv::tr("the name is too long for the file system"));
    return false;
}

bool qv::output_name_fits(const std::string& path) {
    return output_name_fits(path, qv::tr("Error: the file could not be written:\n"));
}

int show_timed_message(const wxString& text, int seconds) {
    const qv::errno_kept kept;
    qv::UserInterface* ui;
    switch (qv::route(&ui)) {
    case qv::Route::window: return ui->timed_message(text, seconds);
    // Passes on the timed flag and the seconds, where show_news passes false and 0; 1 is returned
    // at once, before the window's outcome is known.
    case qv::Route::hand_over: ui->post_from_worker(text, true, seconds); return 1;
    case qv::Route::print: qv::print_text(text); return 1;
    }
    return 1;
}
