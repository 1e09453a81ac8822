// The window implementation of the messaging interface, reached through the
// helpers every layer calls.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>

#include "AskDialog.h"
#include "AskInput.h"
#include "file_chooser.h"
#include "freed_text.h"
#include "gui_helpers.h"
#include "line_breaks.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"
#include "secret_field.h"
#include "test_env.h"
#include "thrower.h"
#include "wx_user_interface.h"

using apptest::click;
using apptest::GuiTest;
using apptest::press_enter;
using apptest::text_box;
using apptest::Watcher;

namespace {

class WindowMessages : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        qv::install_window_messages();
    }
    void TearDown() override {
        qv::install_user_interface(nullptr);
        gui_messages = 1;
        qv::stop_capturing_output();
        GuiTest::TearDown();
    }
};

// Acts on a dialog once its modal run has begun, from the run's own events.
void later(wxDialog* dialog, std::function<void(wxDialog*)> act) {
    wxWeakRef<wxDialog> ref(dialog);
    wxTheApp->CallAfter([ref, act]() {
        if (ref && ref->IsModal()) act(ref.get());
    });
}

TEST_F(WindowMessages, InstallingSwitchesMessagesToWindows) {
    gui_messages = 0;
    qv::install_window_messages();
    EXPECT_EQ(gui_messages, 1);
}

TEST_F(WindowMessages, NewsIsTheInformationBoxAndAlwaysGivesOne) {
    for (int closed_with : {wxID_OK, wxID_CANCEL, wxID_NO}) {
        SCOPED_TRACE(closed_with);
        Watcher watcher;
        watcher.answer = [&](wxDialog*) { return closed_with; };
        EXPECT_EQ(show_news("line one\nline two"), 1);
        ASSERT_EQ(watcher.seen.size(), 1u);
        const apptest::SeenDialog& box = watcher.seen[0];
        EXPECT_EQ(box.kind, "message");
        EXPECT_EQ(box.text, "line one\nline two");
        EXPECT_EQ(box.caption, "News:");
        const long wanted = wxOK | wxCENTRE | wxSTAY_ON_TOP | wxICON_INFORMATION;
        EXPECT_EQ(box.style & wanted, wanted);
        EXPECT_EQ(box.style & (wxCANCEL | wxYES_NO), 0);
        EXPECT_EQ(box.thread, std::this_thread::get_id());
    }
}

// Every native message box that opens while `show` runs, read once the
// toolkit has laid it out and its layout has stopped changing, then closed by
// its OK; the screen with the first box is saved to `shot` when one is named.
std::vector<apptest::NativeMessage> boxes_shown(const std::function<void()>& show, const wxString& shot = wxString()) {
    Watcher watcher;
    std::vector<apptest::NativeMessage> boxes;
    watcher.answer = [&](wxDialog* box) {
        auto* poll = new wxTimer();
        auto watch = std::make_shared<wxStopWatch>();
        auto last = std::make_shared<apptest::NativeMessage>();
        poll->Bind(wxEVT_TIMER, [&, box, poll, watch, last](wxTimerEvent&) {
            apptest::NativeMessage now;
            const bool shown = apptest::read_native_message(box, now);
            const bool steady = shown && now.window == last->window && now.chars == last->chars;
            *last = now;
            if (!steady && watch->Time() < 5000) return;
            poll->Stop();
            if (shown) boxes.push_back(now);
            if (!shot.empty() && boxes.size() == 1) apptest::save_screen_area(wxRect(), shot);
            apptest::close_native_message(box);
            wxTheApp->CallAfter([poll] { delete poll; });
        });
        poll->Start(50);
        return int(wxID_NONE);
    };
    show();
    EXPECT_EQ(boxes.size(), watcher.seen.size()) << "a box was never shown";
    return boxes;
}

std::string where(const wxRect& r) {
    return wxString::Format("%d,%d %dx%d", r.x, r.y, r.width, r.height).utf8_string();
}

// The boxes one after the other show the whole `text`, a line of words broken
// only at its blanks, and each box shows every character of its own inside
// itself, on the screen's part `visible`.
void expect_whole_and_readable(const std::vector<apptest::NativeMessage>& boxes, const wxString& text,
                               const wxRect& visible) {
    wxString shown;
    std::vector<wxRect> chars;
    for (const apptest::NativeMessage& box : boxes) {
        if (!shown.empty()) {
            shown += "\n";
            chars.emplace_back();
        }
        shown += box.text;
        chars.insert(chars.end(), box.chars.begin(), box.chars.end());
    }
    wxString whole = shown, expected = text;
    whole.Replace("\n", "");
    expected.Replace("\n", "");
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(apptest::broken_inside_a_word(shown, text, chars), "");
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        SCOPED_TRACE(testing::Message() << "box " << b + 1 << " of " << boxes.size());
        const apptest::NativeMessage& box = boxes[b];
        const wxRect inside = visible.Intersect(box.window);
        ASSERT_EQ(box.chars.size(), box.text.length());
        for (std::size_t i = 0; i < box.chars.size(); ++i) {
            if (box.text[i] == '\n') continue;
            const bool in = inside.Contains(box.chars[i]);
            EXPECT_TRUE(in) << "character " << i << " at " << where(box.chars[i]) << " outside " << where(inside);
            if (!in) break;  // one failure a box
        }
    }
}

// `unit` repeated to `bytes` bytes of UTF-8, the rest filled with "x".
wxString name_of(const std::string& unit, std::size_t bytes) {
    std::string name;
    while (name.size() + unit.size() <= bytes) name += unit;
    name.append(bytes - name.size(), 'x');
    return wxString::FromUTF8(name);
}

wxString refused(const wxString& name) {
    return "Error: the file could not be written:\n/home/user/documents/" + name +
           "\nthe name is too long for the file system";
}

// A News box was as wide as its longest line: a refused name of 255 bytes
// opened a box two screens wide, its caption and the name's end off the
// screen, and a long list ran past the screen's bottom with its OK. The real
// boxes, as the toolkit lays them out: each, with its frame and its OK, lies
// on the screen, with room for a caption where no window manager drew one,
// and shows every character of its part of the text; a line of words is
// broken only at its blanks, and the text is whole once the line breaks are
// taken out. The box with the widest name is saved as a screenshot for a
// reviewer.
TEST_F(WindowMessages, NewsBoxesLieWhollyOnTheScreen) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxString list;
    for (int i = 1; i <= 200; ++i) list += wxString::Format("%d. entry of a long list\n", i);
    wxString names;
    for (int i = 0; i < 12; ++i) names += name_of("W", 255) + "\n";
    const struct {
        const char* what;
        wxString text;
    } rows[] = {
        {"a name without blanks", refused(name_of("W", 255))},
        {"a name of words", refused(name_of("budget review ", 255))},
        {"a name of two-byte letters", refused(name_of("\xc3\xa9", 255))},
        {"a name of three-byte signs", refused(name_of("\xe2\x82\xac", 255))},
        {"a name of wide letters", refused(name_of("\xe6\xbc\xa2", 255))},
        {"two hundred lines", list},
        {"twelve names without blanks", names},
        {"a short text", "Signature is valid!"},
    };
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // A title bar's height at the least.
    const int caption_room = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<apptest::NativeMessage> boxes = boxes_shown(
            [&] { EXPECT_EQ(show_news(row.text), 1); },
            &row == &rows[0] ? apptest::test_output_folder("screenshots") + "/news_box.png" : wxString());
        ASSERT_FALSE(boxes.empty());
        expect_whole_and_readable(boxes, row.text, screen);
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            SCOPED_TRACE(testing::Message() << "box " << b + 1 << " of " << boxes.size());
            const apptest::NativeMessage& box = boxes[b];
            EXPECT_EQ(box.caption, "News:");
            EXPECT_TRUE(screen.Contains(box.frame)) << "the box " << where(box.frame) << " on " << where(screen);
            if (box.frame == box.window) {
                // No window manager framed it: one would need the room.
                EXPECT_LE(box.window.height + caption_room, screen.height)
                    << "no room for a caption over " << where(box.window);
            }
            EXPECT_TRUE(screen.Contains(box.ok)) << "OK at " << where(box.ok);
        }
    }
}

// A message is laid out for the screen it opens on: on a small screen its
// boxes are narrower and fewer lines tall, each box with its frame no larger
// than the screen (wherever the window manager puts it). A message that fits
// one box is that box's text unchanged.
TEST_F(WindowMessages, MessageBoxesFitTheScreenTheyAreLaidOutFor) {
    wxString list;
    for (int i = 1; i <= 60; ++i) list += wxString::Format("%d. entry of a long list\n", i);
    for (const wxSize small : {wxSize(400, 300), wxSize(640, 480)}) {
        for (const wxString& text : {refused(name_of("W", 255)), refused(name_of("budget review ", 255)), list}) {
            SCOPED_TRACE(testing::Message() << small.x << "x" << small.y << ": " << text.Left(40).utf8_string());
            const std::vector<wxString> pages = qv::message_box_pages(text, wxRect(wxPoint(0, 0), small));
            const std::vector<apptest::NativeMessage> boxes = boxes_shown([&] {
                for (const wxString& page : pages) wxMessageBox(page, "News:", wxOK, nullptr);
            });
            ASSERT_EQ(boxes.size(), pages.size());
            expect_whole_and_readable(boxes, text, wxDisplay(0u).GetGeometry());
            for (const apptest::NativeMessage& box : boxes) {
                EXPECT_LE(box.frame.width, small.x) << where(box.frame);
                EXPECT_LE(box.frame.height, small.y) << where(box.frame);
            }
        }
    }
    for (const wxString& text : {"line one\nline two", "", "ends with a line feed\n", "\nstarts with one",
                                 "a\n\n\nb", "Signature is valid!"}) {
        EXPECT_EQ(qv::message_box_pages(text, qv::message_screen()), std::vector<wxString>{text}) << text;
    }
}

TEST_F(WindowMessages, TimedMessageRunsTheMessageWindow) {
    {
        Watcher watcher;
        EXPECT_EQ(show_timed_message("closes by itself", 1), 0);
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_EQ(watcher.seen[0].kind, "thrower");
        EXPECT_EQ(watcher.seen[0].text, "closes by itself");
        EXPECT_EQ(watcher.seen[0].timer_ms, 1000);
    }
    {
        Watcher watcher;
        watcher.close_throwers = true;
        EXPECT_EQ(show_timed_message("stop the search?", 20), 1);
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_EQ(watcher.seen[0].timer_ms, 20000);
    }
}

TEST_F(WindowMessages, ClearedFlagPrintsInsteadOfShowing) {
    Watcher watcher;
    qv::start_capturing_output();
    gui_messages = 0;
    EXPECT_EQ(show_timed_message("printed\nnot shown", 5), 1);
    EXPECT_EQ(show_news(" and news"), 1);
    EXPECT_EQ(qv::captured_output(), "printed\nnot shown and news");
    EXPECT_TRUE(watcher.seen.empty());
}

TEST_F(WindowMessages, YesNoQuestionRunsAskDialog) {
    const std::pair<long, int> cases[] = {{AskDialog::ID_OK, 1}, {AskDialog::ID_CANCEL, 0}};
    for (const auto& [button, result] : cases) {
        Watcher watcher;
        wxString question;
        watcher.answer = [&, button = button](wxDialog* d) {
            if (auto* ask = dynamic_cast<AskDialog*>(d)) {
                question = text_box(ask, AskDialog::ID_TEXTCTRL1)->GetValue();
                later(d, [button](wxDialog* d) { click(d, button); });
            }
            return int(wxID_NONE);
        };
        EXPECT_EQ(qv::ask_yes_no("Store the private key as well?"), result);
        EXPECT_EQ(question, "Store the private key as well?");
    }
}

TEST_F(WindowMessages, InputQuestionRunsAskInput) {
    Watcher watcher;
    wxString shown;
    watcher.answer = [&](wxDialog* d) {
        if (dynamic_cast<AskInput*>(d)) {
            later(d, [&](wxDialog* d) {
                wxTextCtrl* box = text_box(d, AskInput::ID_TEXTCTRL2);
                shown = box->GetValue();
                box->SetValue("abc");
                press_enter(d, AskInput::ID_TEXTCTRL2);
            });
        }
        return int(wxID_NONE);
    };
    wxString answer = "default";
    EXPECT_EQ(qv::ask_input("Name for your partners?", answer), 1);
    EXPECT_EQ(shown, "default");
    EXPECT_EQ(answer, "abc");
}

// A question for a passphrase opens the dialog with a masked answer box, and
// the typed passphrase reaches the caller.
TEST_F(WindowMessages, PassphraseQuestionMasksTheAnswerBox) {
    Watcher watcher;
    bool masked = false, asked = false;
    watcher.answer = [&](wxDialog* d) {
        if (dynamic_cast<AskInput*>(d)) {
            asked = true;
            masked = text_box(d, AskInput::ID_TEXTCTRL2)->HasFlag(wxTE_PASSWORD);
            later(d, [](wxDialog* d) {
                text_box(d, AskInput::ID_TEXTCTRL2)->WriteText("correct horse");
                click(d, AskInput::ID_BUTTON2);
            });
        }
        return int(wxID_NONE);
    };
    wxString passphrase;
    EXPECT_EQ(qv::ask_input("Password for the export?", passphrase, qv::InputEcho::masked), 1);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(masked);
    EXPECT_EQ(passphrase, "correct horse");
}

// The field of the password entry dialog, the toolkit's entry inside it.
wxTextCtrl* entry_field(wxDialog* dialog) {
    for (wxWindow* w : dialog->GetChildren())
        if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t;
    return nullptr;
}

// The passphrase of an imported key is asked in the toolkit's password entry
// dialog: captioned "Passphrase Dialog", masked, the caller's message shown,
// OK and Cancel; OK gives the typed text, Cancel none.
TEST_F(WindowMessages, PassphraseDialogIsTheToolkitsPasswordEntry) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Watcher watcher;
        wxString caption, message;
        bool masked = false, buttons = false;
        watcher.answer = [&](wxDialog* d) {
            if (auto* entry = dynamic_cast<wxPasswordEntryDialog*>(d)) {
                caption = entry->GetTitle();
                wxTextCtrl* box = entry_field(entry);
                for (wxWindow* w : entry->GetChildren()) {
                    if (auto* l = dynamic_cast<wxStaticText*>(w)) message += l->GetLabel();
                }
                masked = box && box->HasFlag(wxTE_PASSWORD);
                buttons = entry->FindWindow(wxID_OK) && entry->FindWindow(wxID_CANCEL);
                later(d, [ok, box](wxDialog* d) {
                    if (box) box->SetValue("emitting words");
                    wxCommandEvent press(wxEVT_BUTTON, ok ? wxID_OK : wxID_CANCEL);
                    d->GetEventHandler()->ProcessEvent(press);
                });
            }
            return int(wxID_NONE);
        };
        wxString passphrase = "stale";
        EXPECT_EQ(qv::ask_input("Give passphrase of private key emitting instance!", passphrase,
                                qv::InputEcho::passphrase_dialog),
                  ok ? 1 : 0);
        EXPECT_EQ(caption, "Passphrase Dialog");
        EXPECT_EQ(message, "Give passphrase of private key emitting instance!");
        EXPECT_TRUE(masked);
        EXPECT_TRUE(buttons) << "OK and Cancel";
        EXPECT_EQ(passphrase, ok ? "emitting words" : "");
    }
}

// A passphrase typed into the password entry dialog leaves no freed block
// holding any part of it once the dialog has closed: accepted by OK or by
// Return, or cancelled. The watch is on before the first character goes in.
// The control rows read the field the toolkit's way as well, by GetValue or
// by the dialog's own OK handling: the watch finds those copies.
TEST_F(WindowMessages, PassphraseDialogLeavesNoFreedCopy) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    static const char typed[] = "Import-7f3a1c-DISTINCT passphrase, past any short-string buffer";
    const wxString secret = typed;
    enum class way { ok, by_return, cancel };
    enum class read { ours, plain, toolkits_ok };
    const struct row {
        const char* what;
        way confirm;
        read how;
    } rows[] = {
        {"accepted by OK", way::ok, read::ours},
        {"accepted by Return", way::by_return, read::ours},
        {"cancelled", way::cancel, read::ours},
        {"field read by GetValue", way::ok, read::plain},
        {"field read by the toolkit's OK handling", way::ok, read::toolkits_ok},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The caller's answer is no freed block: it lives past the watch.
        wxString answer;
        std::optional<qvtest::FreedText> watch;
        Watcher watcher;
        watcher.answer = [&](wxDialog* d) {
            if (dynamic_cast<wxPasswordEntryDialog*>(d)) {
                later(d, [&](wxDialog* d) {
                    wxTextCtrl* box = entry_field(d);
                    ASSERT_NE(box, nullptr);
                    watch.emplace(secret);
                    qv::put_secret_field(*box, typed, sizeof typed - 1);
                    if (r.how == read::plain) (void)box->GetValue();
                    if (r.how == read::toolkits_ok)
                        (void)static_cast<wxTextEntryDialog*>(d)->wxTextEntryDialog::TransferDataFromWindow();
                    if (r.confirm == way::by_return)
                        apptest::press_return_key(box);
                    else
                        click(d, r.confirm == way::ok ? wxID_OK : wxID_CANCEL);
                });
            }
            return int(wxID_NONE);
        };
        const int result = qv::ask_input("Give private key export passwd!", answer, qv::InputEcho::passphrase_dialog);
        ASSERT_TRUE(watch.has_value());
        const int blocks = watch->stop();
        EXPECT_EQ(result, r.confirm == way::cancel ? 0 : 1);
        EXPECT_EQ(answer, r.confirm == way::cancel ? wxString() : secret);
        if (r.how == read::ours)
            EXPECT_EQ(blocks, 0);
        else
            EXPECT_GT(blocks, 0);
    }
}

// A message box with a caption of its own is the toolkit's standard box.
TEST_F(WindowMessages, MessageBoxKeepsItsCaption) {
    Watcher watcher;
    watcher.answer = [](wxDialog*) { return int(wxID_OK); };
    qv::show_message_box("file doesn't exist!\nDo nothing!", "Message");
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].kind, "message");
    EXPECT_EQ(watcher.seen[0].text, "file doesn't exist!\nDo nothing!");
    EXPECT_EQ(watcher.seen[0].caption, "Message");
    EXPECT_EQ(watcher.seen[0].style & wxSTAY_ON_TOP, 0);
}

// A worker's message is queued: the worker returns at once, no window opens
// on it, and the GUI thread shows the message when it next handles events.
TEST_F(WindowMessages, WorkerMessagesAreShownOnTheGuiThread) {
    Watcher watcher;
    watcher.close_throwers = true;
    watcher.answer = [](wxDialog* d) {
        return dynamic_cast<wxMessageDialogBase*>(d) ? int(wxID_OK) : int(wxID_NONE);
    };
    std::atomic<bool> worker_done{false};
    int news_result = -1, timed_result = -1;
    std::thread worker([&] {
        news_result = show_news("news from a worker");
        timed_result = show_timed_message("note from a worker", 30);
        worker_done = true;
    });
    // The worker must finish without this thread handling any event.
    wxStopWatch watch;
    while (!worker_done && watch.Time() < 3000) wxMilliSleep(5);
    ASSERT_TRUE(worker_done) << "the worker waited for the GUI thread";
    worker.join();
    EXPECT_EQ(news_result, 1);
    EXPECT_EQ(timed_result, 1);
    EXPECT_TRUE(watcher.seen.empty());

    EXPECT_TRUE(apptest::run_events_until(
        [&] { return watcher.seen.size() == 2 && watcher.open == 0; }, 5000));
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0].kind, "message");
    EXPECT_EQ(watcher.seen[0].text, "news from a worker");
    EXPECT_EQ(watcher.seen[0].caption, "News:");
    EXPECT_EQ(watcher.seen[1].kind, "thrower");
    EXPECT_EQ(watcher.seen[1].text, "note from a worker");
    EXPECT_EQ(watcher.seen[1].timer_ms, 30000);
    for (const auto& s : watcher.seen) EXPECT_EQ(s.thread, std::this_thread::get_id());
}

wxGenericProgressDialog* open_progress_window() {
    for (wxWindow* w : wxTopLevelWindows) {
        if (auto* p = dynamic_cast<wxGenericProgressDialog*>(w)) {
            if (p->IsShown()) return p;
        }
    }
    return nullptr;
}

TEST_F(WindowMessages, ProgressReportsTheUsersAbort) {
    std::unique_ptr<qv::Progress> progress = qv::begin_progress("Searching", "start", 10, true);
    EXPECT_TRUE(progress->update(1, "first step"));
    wxGenericProgressDialog* window = open_progress_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Searching");
    EXPECT_EQ(window->GetMessage(), "first step");
    EXPECT_TRUE(progress->update(2));
    EXPECT_EQ(window->GetMessage(), "first step");  // an empty message keeps the old one

    wxCommandEvent abort(wxEVT_BUTTON, wxID_CANCEL);
    abort.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(abort);
    EXPECT_FALSE(progress->update(3));
    progress.reset();
}

TEST_F(WindowMessages, ProgressOutOfRangeValuesAreHeldInRange) {
    std::unique_ptr<qv::Progress> progress = qv::begin_progress("Hashing", "file", 0, false);
    EXPECT_TRUE(progress->update(-5));
    EXPECT_TRUE(progress->update(500));
    progress.reset();
}

TEST(ChooserWildcard, EveryAllFilesPatternBecomesAStar) {
    const std::pair<const char*, const char*> cases[] = {
        {"*.*", "*"},
        {"*", "*"},
        {"*.txt", "*.txt"},
        {"Cipher files (*.cph)|*.cph|All files (*.*)|*.*",
         "Cipher files (*.cph)|*.cph|All files (*.*)|*"},
        {"Keys|*.pell;*.*", "Keys|*.pell;*"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qv::wildcard_for_chooser(in), out) << in;
}

TEST_F(WindowMessages, FileChoosersGetTheirSettingsAndCancelGivesNothing) {
    const std::string folder = qvtest::fresh_dir("chooser");
    struct Case {
        qv::FileChoice kind;
        const char* wildcard;
        const char* kind_seen;
        const char* wildcard_seen;
    };
    const Case cases[] = {
        {qv::FileChoice::open, "*.*", "file", "*"},
        {qv::FileChoice::save, "Signatures|*.ecsg|All|*.*", "file", "Signatures|*.ecsg|All|*"},
        {qv::FileChoice::directory, "*", "dir", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind_seen);
        Watcher watcher;
        watcher.answer = [](wxDialog*) { return int(wxID_CANCEL); };
        EXPECT_EQ(qv::choose_path(c.kind, "Choose one", folder, "name.txt", c.wildcard), "");
        ASSERT_EQ(watcher.seen.size(), 1u);
        const apptest::SeenDialog& seen = watcher.seen[0];
        EXPECT_EQ(seen.kind, c.kind_seen);
        EXPECT_EQ(seen.text, "Choose one");
        if (seen.kind == "file") {
            // (The folder chooser tells its folder only once it has been shown.)
            EXPECT_EQ(seen.directory, wxString::FromUTF8(folder));
            EXPECT_EQ(seen.wildcard, c.wildcard_seen);
            EXPECT_EQ((seen.style & wxFD_OPEN) != 0, c.kind == qv::FileChoice::open);
            EXPECT_EQ((seen.style & wxFD_SAVE) != 0, c.kind == qv::FileChoice::save);
            EXPECT_EQ((seen.style & wxFD_OVERWRITE_PROMPT) != 0, c.kind == qv::FileChoice::save);
        }
    }
}

// The real GTK choosers, answered in their native widgets. The chosen name
// reaches the program as the very file's bytes: a Latin-1 name, a folder
// whose name is not UTF-8 (to open in, to save in, to choose), and bytes that
// spell a stand-in character's UTF-8, which a strict UTF-8 reading would turn
// into the name of another file.
class NativeChoosers : public WindowMessages {
protected:
    void SetUp() override {
        WindowMessages::SetUp();
        folder_ = qvtest::fresh_dir("native") + "/caf\xe9 folder";
        ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((folder_ + "/sub\xe9").c_str(), 0700), 0);
        for (const char* name : {"caf\xe9 latin.txt", "x\xf4\x80\x83\xa9y", "caf\xc3\xa9.txt", "plain.txt"})
            qvtest::write_file(folder_ + "/" + name, name);
    }

    apptest::ProgramFileNames names_;
    std::string folder_;
};

TEST_F(NativeChoosers, TheChosenNameIsTheFilesBytes) {
    const struct {
        qv::FileChoice kind;
        const char* what;
        std::string name;
    } rows[] = {
        {qv::FileChoice::open, "Latin-1", "/caf\xe9 latin.txt"},
        {qv::FileChoice::open, "a stand-in's UTF-8", "/x\xf4\x80\x83\xa9y"},
        {qv::FileChoice::open, "UTF-8", "/caf\xc3\xa9.txt"},
        {qv::FileChoice::save, "a new name in the folder", "/new name.txt"},
        {qv::FileChoice::directory, "a folder", "/sub\xe9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string wanted = folder_ + row.name;
        Watcher watcher;
        watcher.answer = [&](wxDialog* d) {
            apptest::answer_chooser_natively(d, {wanted});
            return int(wxID_NONE);
        };
        EXPECT_EQ(qv::path_bytes(qv::choose_path(row.kind, "Choose one", qv::path_text(folder_))), wanted);
    }
}

// Chosen and accepted, every name keeps its bytes; cancelled, nothing is
// chosen, whatever the chooser held when it was cancelled.
TEST_F(NativeChoosers, ManyChosenFilesKeepTheirBytesAndCancelChoosesNone) {
    // A folder of its own, as the chooser selects all of it.
    const std::string many = folder_ + "/many\xe9";
    ASSERT_EQ(::mkdir(many.c_str(), 0700), 0);
    const std::vector<std::string> wanted = {many + "/caf\xe9 latin.txt", many + "/plain.txt",
                                             many + "/x\xf4\x80\x83\xa9y"};
    for (const std::string& name : wanted) qvtest::write_file(name, name);
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        wxFileDialog chooser(nullptr, "Choose some", qv::path_text(many), wxEmptyString, "*",
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
        Watcher watcher;
        watcher.answer = [&](wxDialog* d) {
            apptest::answer_chooser_natively(d, wanted, accept);
            return int(wxID_NONE);
        };
        std::vector<std::string> chosen;
        for (const wxString& name : qv::run_chooser(chooser)) chosen.push_back(qv::path_bytes(name));
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, accept ? wanted : std::vector<std::string>());
    }
}

}  // namespace

namespace {

// The toolkit's message box's natural height for a text: the height a box
// of that text needs on the screen.
int message_box_height(const wxString& text) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                            static_cast<const char*>(text.utf8_str()));
    GtkRequisition natural;
    gtk_widget_get_preferred_size(box, nullptr, &natural);
    gtk_widget_destroy(box);
    return natural.height;
}

// The boundary of the height: a text whose box takes exactly the screen's
// share for a box (nine tenths of its height, the rest left for the frame and
// the caption) is one box; a line more, or a pixel less of screen, makes two.
TEST_F(WindowMessages, ATextThatExactlyFitsTheScreensHeightIsOneBox) {
    for (const int lines : {1, 2, 7}) {
        SCOPED_TRACE(testing::Message() << lines << " lines");
        wxString text = "a line of the text";
        for (int i = 2; i <= lines; ++i) text += wxString::Format("\nline %d of the text", i);
        const wxString longer = text + "\none line more";
        const int needed = message_box_height(text);
        ASSERT_LT(needed, message_box_height(longer));
        int height = needed;
        while (height * 9 / 10 < needed) ++height;
        ASSERT_EQ(height * 9 / 10, needed);
        const wxRect exact(0, 0, 1280, height), less(0, 0, 1280, height - 2);
        EXPECT_EQ(qv::message_box_pages(text, exact), std::vector<wxString>{text});
        EXPECT_EQ(qv::message_box_pages(longer, exact).size(), 2u);
        EXPECT_EQ(qv::message_box_pages(text, less).size(), lines == 1 ? 1u : 2u);
    }
}

}  // namespace
