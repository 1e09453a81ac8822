// The one small interface through which every layer talks to the user: the two
// message helpers, the two question dialogs, progress windows and file choosers.
//
// With `gui_messages` clear (and in every program without a display) messages
// are printed to standard output, progress is silent, and questions and file
// choices take the answers a test has scripted. The application installs the
// window implementation at start-up.
//
// Messages raised on a thread other than the GUI thread never open a window
// there: they are handed to the GUI thread (shown later) or printed, and the
// calling thread does not wait for them.
#pragma once
#include <wx/string.h>
#include <memory>
#include <string>

// The information box captioned "News:". Always returns 1. Like the other
// helpers that show or ask something (and qv::tr), it leaves errno as it found
// it: a caller that reports a failed call and then returns may still hand the
// call's errno to its own caller.
int show_news(const wxString& text);

// The self-closing message window: 1 when the user pressed "Ok", 0 when the
// timer closed it; 1 on the printing path and when handed to the GUI thread.
int show_timed_message(const wxString& text, int seconds);

namespace qv {

// Tells the user where an earlier file was kept aside: `opening` (its words
// as the caller gives them), then the kept file's name alone on a line of its
// own, for 5 seconds. `kept` is the kept path's bytes; the folder is left out,
// as the kept file stands beside the new one. Nothing is shown when it is "".
void show_kept_notice(const wxString& opening, const std::string& kept);

// Checks an output's path before anything is written: when its name is longer
// than its folder's file system takes, tells the user `failure` (the words of
// the failed write, ending in a line feed), the path and the reason, the same
// for every output, and gives false.
bool output_name_fits(const std::string& path, const wxString& failure);
bool output_name_fits(const std::string& path);  // "Error: the file could not be written:\n"

// The cause of a failed system call, in the words the user reads wherever a
// step failed for it: "Cause: the disk is full." (ENOSPC), "Cause: no room is
// left for this user on the disk (quota)." (EDQUOT), "Cause: an I/O error of
// the disk." (EIO), and for any other error the system's own description.
// "" for 0: the failure had no cause in the system (the content was wrong).
wxString failure_cause(int error);
// `text`, then the cause of `error` on a line of its own; `text` alone when
// `error` is 0.
wxString with_cause(const wxString& text, int error);

// The translation lookup for a text of the program (UTF-8). Only the GUI
// thread consults the catalogue: the toolkit keeps a table per thread that it
// never frees, so on a worker the text comes back as written.
wxString tr(const char* text);

// A yes/no question ("Ok" / "No"): 1 for Ok, 0 for No.
int ask_yes_no(const wxString& question);

// How the answer box shows what the user types: in clear, or masked, for
// every question that asks for a passphrase or password. `passphrase_dialog`
// is masked too, in the toolkit's password entry dialog captioned
// "Passphrase Dialog" (OK and Cancel, no time-out, starting empty) rather
// than the program's own question window. Every answer is read from the
// field's own buffer into wiped storage: no copy of a passphrase is left
// behind unwiped.
enum class InputEcho { shown, masked, passphrase_dialog };

// A one-line answer that gives up after 90 seconds. `answer` holds the default
// on entry. 1 when accepted (answer holds the text), 0 on cancel or time-out
// (answer emptied). The printing path treats both echoes alike. The caller of
// a masked question wipes the answer (qv::wipe_text) once it has used it.
int ask_input(const wxString& question, wxString& answer, InputEcho echo = InputEcho::shown);

// A plain message box with OK and its own caption (where the program shows
// the toolkit's standard box rather than "News:"). On the printing path, and
// where the installed interface has no such box, it is shown as news.
void show_message_box(const wxString& text, const wxString& caption);

// A progress window. update() returns false once the user asked to stop.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool update(int value, const wxString& message = wxString()) = 0;
};
std::unique_ptr<Progress> begin_progress(const wxString& title, const wxString& message,
                                         int maximum, bool can_abort);

enum class FileChoice { open, save, directory };
// Lets the user choose a file or folder; "" when cancelled.
wxString choose_path(FileChoice kind, const wxString& message,
                     const wxString& default_dir = wxString(),
                     const wxString& default_name = wxString(),
                     const wxString& wildcard = "*");

// What the application installs to show real windows.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void news(const wxString& text) = 0;
    virtual int timed_message(const wxString& text, int seconds) = 0;
    virtual int ask_yes_no(const wxString& question) = 0;
    virtual int ask_input(const wxString& question, wxString& answer, InputEcho echo) = 0;
    virtual void message_box(const wxString& text, const wxString& /*caption*/) { news(text); }
    virtual std::unique_ptr<Progress> begin_progress(const wxString& title,
                                                     const wxString& message,
                                                     int maximum, bool can_abort) = 0;
    virtual wxString choose_path(FileChoice kind, const wxString& message,
                                 const wxString& default_dir,
                                 const wxString& default_name,
                                 const wxString& wildcard) = 0;
    // Hands a message raised on a worker thread to the GUI thread. Must not
    // block and must not create a window on the calling thread.
    virtual void post_from_worker(const wxString& text, bool timed, int seconds) = 0;
};

// Installs (or, with nullptr, removes) the window implementation. Not owned.
void install_user_interface(UserInterface* ui);

// True on the thread that started the program (the GUI thread).
bool is_gui_thread();

// Answers for the printing path, for tests: each question or file choice takes
// the next scripted answer; with none left, questions get "No"/cancel and file
// choices get "". Thread-safe.
void script_yes_no(int answer);
void script_input(int result, const wxString& answer);
void script_path(const wxString& path);
void clear_scripted_answers();

// The texts printed so far while capturing (for tests); capture also keeps
// printing. Thread-safe.
void start_capturing_output();
std::string captured_output();
void stop_capturing_output();

}  // namespace qv
