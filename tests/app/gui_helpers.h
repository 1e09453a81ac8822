// Driving modal windows from inside the test process: actions scheduled to run
// once a dialog is in its modal run, a hook that sees every modal window as it
// opens, and toolkit assertions turned into test failures.
#pragma once
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/modalhook.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit_asserts.h"

namespace apptest {

// Runs `act` once `dialog` is in its modal run. If the run is still going
// `limit_ms` after the start, it is ended with -99 so a broken test fails
// instead of hanging.
class WhenModal : public wxTimer {
public:
    WhenModal(wxDialog& dialog, std::function<void()> act, int limit_ms = 8000);
    void Notify() override;
    bool acted() const { return acted_; }

private:
    wxDialog& dialog_;
    std::function<void()> act_;
    int limit_ms_;
    bool acted_ = false;
    wxStopWatch watch_;
};

// Presses a button the way a click does: a button event from the button,
// handed up to its dialog.
void click(wxWindow* dialog, long id);
// The Enter key in a text box that reports it.
void press_enter(wxWindow* dialog, long id);
// A key (a GDK key value) pressed and let go in a text box, as the display
// delivers it: a key event handed to the box's own widget, which goes the
// whole way through the toolkit's key handling (needs no focus; the box must
// be shown).
void press_key(wxTextCtrl* box, unsigned keyval);
// The Return key so.
void press_return_key(wxTextCtrl* box);
// Files dropped on a control, as the desktop drops them.
void drop(wxWindow* dialog, long field_id, const std::vector<wxString>& names);
wxTextCtrl* text_box(wxWindow* dialog, long id);

// What the hook saw of one modal window as it opened.
struct SeenDialog {
    std::string kind;  // "message", "thrower", "file", "dir", "other"
    wxString text;     // message or thrower text
    wxString caption;
    long style = 0;
    wxString wildcard;
    wxString directory;
    int timer_ms = -1;  // thrower: the timer's delay, 0 when not running
    std::thread::id thread;
};

// Sees every modal window before it opens. `answer` decides: wxID_NONE lets
// the window run for real, anything else is returned in its place. Throwers
// are closed with "Ok" shortly after they open when close_throwers is set.
class Watcher : public wxModalDialogHook {
public:
    Watcher();
    ~Watcher() override;
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

    std::function<int(wxDialog*)> answer;
    bool close_throwers = false;
    std::vector<SeenDialog> seen;
    int open = 0;
};

// Answers a real GTK file or folder chooser as a user would, once it is
// shown: in its native widget it selects `names` (the file system's bytes;
// a folder chooser goes into the one folder, a save chooser into the folder
// of the one name and types its last part, which must be UTF-8; several
// names must be all the files of one folder), waits until the chooser holds
// them, then presses its accept button (or, with `accept` false, its cancel
// button). A chooser that never holds them is cancelled and the test fails.
void answer_chooser_natively(wxDialog* chooser, const std::vector<std::string>& names, bool accept = true);

// The program's file-name conversion installed as the toolkit's, as the
// start-up installs it, for the life of the object.
class ProgramFileNames {
public:
    ProgramFileNames();
    ~ProgramFileNames();

private:
    wxMBConv* const before_;
};

// Where the toolkit laid out each character of a multi-line text box's value,
// on the screen: one rectangle per character (as the value counts them). The
// box must be shown.
std::vector<wxRect> character_rects_on_screen(wxTextCtrl* box);

// What the toolkit's native message box (a GTK message dialog, open and
// shown) lays out, on the screen: its window, the frame a window manager put
// round it (the window itself when none did), its OK button, the text its
// message label shows (with any line breaks put into it) and where each
// character of that text lies, as the text counts characters. False while
// the box is not on the screen yet.
struct NativeMessage {
    wxString caption;
    wxRect window;
    wxRect frame;
    wxRect ok;
    wxString text;
    std::vector<wxRect> chars;
};
bool read_native_message(wxDialog* box, NativeMessage& out);
// Closes an open native message box as its OK does.
void close_native_message(wxDialog* box);

// Where a text laid out in lines was broken inside a word although its line
// had a blank to break at: `shown` is the text as laid out (`original` with
// line feeds put in), `chars` where each of its characters lies (a line
// starts where a character lies lower than the one before it, or after a
// line feed). A line that ends where `original` does not end a line must end
// at a blank or be followed by one, when it holds a blank at all. Empty when
// every line ends so; else the line that does not, a bar where it ends.
std::string broken_inside_a_word(const wxString& shown, const wxString& original, const std::vector<wxRect>& chars);

// Saves what the screen shows of the window as a PNG file; true when written.
bool save_screenshot(wxWindow* window, const wxString& path);
// The same for a part of the screen (the whole screen when `area` is empty).
bool save_screen_area(const wxRect& area, const wxString& path);

// The folder of the test program, in the build tree: where a test leaves
// what a reviewer should look at.
wxString test_output_folder(const wxString& name);

// Runs the event loop until `done` holds or `limit_ms` passes; true if done.
bool run_events_until(const std::function<bool()>& done, int limit_ms = 5000);

// Toolkit assertions fail the test instead of opening a window.
class GuiTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::optional<qvtest::ToolkitAssertsFail> asserts_;
};

}  // namespace apptest
