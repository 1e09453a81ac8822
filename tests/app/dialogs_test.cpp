// The message window and the question dialogs, run modally for real and
// driven by events posted while they run.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <optional>
#include <set>

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/image.h>

#include "AskDialog.h"
#include "AskInput.h"
#include "freed_text.h"
#include "guarded_dialog.h"
#include "gui_helpers.h"
#include "messages.h"
#include "secret_field.h"
#include "thrower.h"
#include "wx_user_interface.h"

using apptest::click;
using apptest::GuiTest;
using apptest::press_enter;
using apptest::text_box;
using apptest::WhenModal;

namespace {

// Identifiers: never equal across classes, never the toolkit's standard ones
// (the dialogs must get none of the built-in handling for OK and Cancel).
TEST(DialogIdentifiers, DistinctAndNotTheStandardOnes) {
    const std::vector<std::vector<long>> classes = {
        {thrower::ID_TEXTCTRL1, thrower::ID_BUTTON1, thrower::ID_TIMER1},
        {AskDialog::ID_TEXTCTRL1, AskDialog::ID_OK, AskDialog::ID_CANCEL},
        {AskInput::ID_BUTTON1, AskInput::ID_TEXTCTRL1, AskInput::ID_STATICTEXT2,
         AskInput::ID_TEXTCTRL2, AskInput::ID_BUTTON2, AskInput::ID_TIMER1}};
    std::set<long> all;
    for (const auto& ids : classes) all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(all.count(wxID_OK), 0u);
    EXPECT_EQ(all.count(wxID_CANCEL), 0u);
}

// ---- thrower ----------------------------------------------------------------

// A dialog's own timer that would end it while a window of its own is open
// over it (a dialog running its own loop, a native message box) waits until
// that window has gone, then ends it: the dialog's run returns. Ending it
// under the inner loop instead leaves its run unable to return; the test's
// own deadline then ends the loop left running and the row fails.
class TimedEnd : public GuiTest {};

TEST_F(TimedEnd, WaitsForTheWindowOverTheDialogThenEnds) {
    for (const bool native_box : {false, true}) {
        SCOPED_TRACE(native_box ? "a message box over it" : "a dialog over it");
        wxDialog outer(nullptr, wxID_ANY, "outer");
        const int timer_id = wxWindow::NewControlId();
        wxTimer timer(&outer, timer_id);
        int waited = 0;
        bool inner_open = false;
        bool ended_under_inner = false;
        outer.Bind(
            wxEVT_TIMER,
            [&](wxTimerEvent&) {
                if (!qv::timer_may_end(outer, timer)) {
                    ++waited;
                    return;
                }
                timer.Stop();
                ended_under_inner = inner_open;
                outer.EndModal(7);
            },
            timer_id);
        // The inner window closes once the outer timer has waited twice.
        wxTimer closer;
        wxDialog* inner_window = nullptr;
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (inner_window == nullptr || waited < 2) return;
            if (native_box)
                apptest::close_native_message(inner_window);
            else if (inner_window->IsModal())
                inner_window->EndModal(wxID_OK);
        });
        bool hung = false;
        wxStopWatch since;
        wxTimer deadline;
        deadline.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (since.Time() < 5000) return;
            hung = true;
            if (inner_window != nullptr && native_box) {
                apptest::close_native_message(inner_window);
                return;
            }
            if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) active->ScheduleExit(-99);
        });
        deadline.Start(50);
        WhenModal open(outer, [&] {
            timer.Start(10);
            closer.Start(20);
            inner_open = true;
            if (native_box) {
                wxMessageDialog box(&outer, "over the dialog", "box");
                inner_window = &box;
                (void)box.ShowModal();
            } else {
                wxDialog inner(&outer, wxID_ANY, "inner");
                inner_window = &inner;
                (void)inner.ShowModal();
            }
            inner_window = nullptr;
            inner_open = false;
        });
        EXPECT_EQ(outer.ShowModal(), 7);
        closer.Stop();
        deadline.Stop();
        EXPECT_FALSE(hung) << "the dialog's run did not return";
        EXPECT_GE(waited, 2);
        EXPECT_FALSE(ended_under_inner);
        EXPECT_FALSE(qv::covered(outer));
    }
}

class Thrower : public GuiTest {};

// Nothing but the timer ends this run: the guard's own limit would give -99.
TEST_F(Thrower, TheTimerClosesItWithZero) {
    thrower window(nullptr, "closing soon", 1);
    WhenModal guard(window, nullptr);
    EXPECT_EQ(window.ShowModal(), 0);
}

TEST_F(Thrower, OkGivesOneBeforeTheTimer) {
    thrower window(nullptr, "press it", 3);
    WhenModal press(window, [&] { click(&window, thrower::ID_BUTTON1); });
    EXPECT_EQ(window.ShowModal(), 1);
}

TEST_F(Thrower, ZeroSecondsWaitsForOk) {
    thrower window(nullptr, "waiting", 0);
    EXPECT_FALSE(window.timer().IsRunning());
    // Still open after a while with no timer behind it; then "Ok" closes it.
    bool was_open_later = false;
    WhenModal press(window, [&] {
        wxTimer* later = new wxTimer();
        later->Bind(wxEVT_TIMER, [&, later](wxTimerEvent&) {
            was_open_later = window.IsModal();
            click(&window, thrower::ID_BUTTON1);
            later->Stop();
            wxTheApp->CallAfter([later] { delete later; });
        });
        later->StartOnce(1300);
    });
    EXPECT_EQ(window.ShowModal(), 1);
    EXPECT_TRUE(was_open_later);
}

TEST_F(Thrower, DelayIsCappedAtThirtyOneSeconds) {
    struct Case {
        int seconds;
        int delay_ms;  // 0: no timer
    };
    const Case cases[] = {{0, 0},      {-1, 0},     {-40, 0},     {1, 1000},   {3, 3000},
                          {30, 30000}, {31, 31000}, {32, 31000}, {90, 31000}, {100, 31000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        thrower window(nullptr, "t", c.seconds);
        EXPECT_EQ(window.timer().IsRunning(), c.delay_ms != 0);
        if (c.delay_ms != 0) {
            EXPECT_EQ(window.timer().GetInterval(), c.delay_ms);
            EXPECT_TRUE(window.timer().IsOneShot());
        }
    }
}

TEST_F(Thrower, ShowsTheTextWithItsLinesInAFixedWindow) {
    const wxString text = "first line\nsecond line\n";
    thrower window(nullptr, text, 0);
    wxTextCtrl* box = text_box(&window, thrower::ID_TEXTCTRL1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue(), text);
    EXPECT_EQ(box->GetNumberOfLines(), 3);
    EXPECT_FALSE(box->IsEditable());
    EXPECT_EQ(box->GetForegroundColour(), wxColour(15, 48, 210));
    EXPECT_EQ(window.GetClientSize(), wxSize(348, 265));
    EXPECT_TRUE(window.HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(window.GetTitle(), "");
    EXPECT_EQ(window.FindWindow(thrower::ID_BUTTON1)->GetLabel(), "Ok");
}

// A kept name stands alone on the notice's last line; a long one ran past the
// window's right edge unread. Every character of names up to the longest the
// file system takes, one to three bytes each, wide ones and blanks among them,
// must lie inside the window as the toolkit lays the notice out, the opening
// words unchanged and the name whole once the line breaks are taken out; a
// name of words is broken only at its blanks. The widest is saved as a
// screenshot for a reviewer.
TEST_F(Thrower, LongKeptNamesLieWhollyInsideTheWindow) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    // `unit` repeated to `bytes` bytes of UTF-8, the rest filled with "x".
    auto name_of = [](const std::string& unit, std::size_t bytes) {
        std::string name;
        while (name.size() + unit.size() <= bytes) name += unit;
        name.append(bytes - name.size(), 'x');
        return wxString::FromUTF8(name);
    };
    struct Case {
        const char* unit;
        std::size_t bytes;
        bool locked_form = false;  // the unlocking's notice: the plaintext's name, then its kept name
    };
    const Case cases[] = {{"n", 60},
                          {"W", 120},
                          {"W", 255},
                          {"budget review ", 255},
                          {"quarterly budget ", 255},
                          {"\xc3\xa9", 60},
                          {"\xc3\x89", 120},
                          {"\xc3\x89", 255},
                          {"\xe6\xbc\xa2", 60},
                          {"\xe6\xbc\xa2", 120},
                          {"\xe2\x82\xac", 255},
                          {"\xe6\xbc\xa2", 255},
                          {"W", 255, true}};
    const wxString opening = "The earlier hash file was kept as \n";
    // One screenshot a run (later windows are not captured fresh): the
    // widest 255-byte name, or the case QV_KEPT_SHOT numbers.
    const long shot_case = getenv("QV_KEPT_SHOT") ? std::atol(getenv("QV_KEPT_SHOT")) : 2;
    for (const Case& c : cases) {
        const wxString name = name_of(c.unit, c.bytes);
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes of " << c.unit << (c.locked_form ? ", locked form" : ""));
        ASSERT_EQ(name.utf8_string().size(), c.bytes);
        const wxString plain = name_of(c.unit, c.bytes - 4);
        const wxString text = c.locked_form ? "Uups!?!  Plaintext already exists 8-O\n" + plain + "\n" +
                                                  " was kept as " + "\n" + plain + "_old"
                                            : opening + name;
        thrower window(nullptr, text, 5);
        wxTextCtrl* box = text_box(&window, thrower::ID_TEXTCTRL1);
        ASSERT_NE(box, nullptr);
        const wxString shown = box->GetValue();
        wxString whole = shown, expected = text;
        whole.Replace("\n", "");
        expected.Replace("\n", "");
        EXPECT_EQ(whole, expected);
        if (!c.locked_form) {
            EXPECT_TRUE(shown.StartsWith(opening)) << shown;
        }
        EXPECT_EQ(window.GetClientSize().x, 348);

        std::vector<wxRect> chars;
        WhenModal look(window, [&] {
            apptest::run_events_until(
                [&] {
                    chars = apptest::character_rects_on_screen(box);
                    return chars.size() == shown.length() && !chars.empty() && chars.back().height > 0;
                },
                3000);
            if (&c - cases == shot_case) {
                // Painted before it is taken: a moment for the window to draw.
                window.Refresh();
                window.Update();
                apptest::run_events_until([] { return false; }, 300);
                apptest::save_screenshot(&window, apptest::test_output_folder("screenshots") + "/kept_notice.png");
            }
            click(&window, thrower::ID_BUTTON1);
        });
        EXPECT_EQ(window.ShowModal(), thrower::acknowledged);
        ASSERT_EQ(chars.size(), shown.length());
        EXPECT_EQ(apptest::broken_inside_a_word(shown, text, chars), "");
        // What the window shows of the box: its client area, on the screen.
        const wxRect client(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize());
        const wxRect seen = client.Intersect(box->GetScreenRect());
        for (std::size_t i = 0; i < shown.length(); ++i) {
            if (shown[i] == '\n') continue;
            const bool inside = seen.Contains(chars[i]);
            EXPECT_TRUE(inside) << "character " << i << " at " << chars[i].x << "," << chars[i].y
                                                 << " " << chars[i].width << "x" << chars[i].height
                                                 << " outside " << seen.x << "," << seen.y << " " << seen.width
                                                 << "x" << seen.height;
            if (!inside) break;  // one failure a name
        }
    }
}

// The window grows downwards for a notice of many lines, never past the
// screen: a notice taller than the screen kept its "Ok" beyond the bottom,
// out of reach (where the window manager leaves it so), or its first lines
// above the window's top (where the window is cut to the screen). The window
// with its frame and its "Ok" lie on the screen, the text box from top to
// bottom inside the window, its first line shown; the lines it cannot show are reached by
// scrolling.
TEST_F(Thrower, ATallNoticeKeepsItsWindowAndOkOnTheScreen) {
    wxString text;
    for (int i = 1; i <= 200; ++i) text += wxString::Format("line %d of a tall notice\n", i);
    thrower window(nullptr, text, 0);
    wxTextCtrl* box = text_box(&window, thrower::ID_TEXTCTRL1);
    ASSERT_NE(box, nullptr);
    wxRect screen, frame, client, ok, box_rect, first_char;
    WhenModal look(window, [&] {
        std::vector<wxRect> chars;
        apptest::run_events_until(
            [&] {
                chars = apptest::character_rects_on_screen(box);
                return !chars.empty() && chars.front().height > 0;
            },
            3000);
        if (!chars.empty()) first_char = chars.front();
        screen = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(&window)))).GetClientArea();
        frame = window.GetScreenRect();
        client = wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize());
        ok = window.FindWindow(thrower::ID_BUTTON1)->GetScreenRect();
        box_rect = box->GetScreenRect();
        click(&window, thrower::ID_BUTTON1);
    });
    EXPECT_EQ(window.ShowModal(), thrower::acknowledged);
    auto where = [](const wxRect& r) {
        return testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height;
    };
    EXPECT_GT(client.height, 265) << "the window did not grow";
    EXPECT_TRUE(screen.Contains(frame)) << "the window " << where(frame) << " on " << where(screen);
    EXPECT_TRUE(screen.Contains(ok)) << "Ok " << where(ok) << " on " << where(screen);
    // (The box reaches past the window's right edge by its design.)
    EXPECT_TRUE(box_rect.y >= client.y && box_rect.GetBottom() <= client.GetBottom())
        << "the text box " << where(box_rect) << " in " << where(client);
    EXPECT_TRUE(client.Intersect(screen).Contains(first_char))
        << "the first line at " << where(first_char) << " outside " << where(client);
    EXPECT_EQ(box->GetValue(), text);
}

// ---- AskDialog --------------------------------------------------------------

class AskDialogTest : public GuiTest {};

TEST_F(AskDialogTest, OkGivesOneAndNoGivesZero) {
    const std::pair<long, int> cases[] = {{AskDialog::ID_OK, 1}, {AskDialog::ID_CANCEL, 0}};
    for (const auto& [button, result] : cases) {
        AskDialog dialog(nullptr, "Overwrite the file?");
        EXPECT_EQ(text_box(&dialog, AskDialog::ID_TEXTCTRL1)->GetValue(), "Overwrite the file?");
        WhenModal press(dialog, [&, button = button] { click(&dialog, button); });
        EXPECT_EQ(dialog.ShowModal(), result);
    }
}

TEST_F(AskDialogTest, EnterPressesOk) {
    AskDialog dialog(nullptr, "Go on?");
    wxWindow* ok = dialog.FindWindow(AskDialog::ID_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "Ok");
    EXPECT_EQ(dialog.FindWindow(AskDialog::ID_CANCEL)->GetLabel(), "No");
    EXPECT_EQ(dialog.GetDefaultItem(), ok);
    // The toolkit activates the default button on Enter as a click on it.
    WhenModal enter(dialog, [&] {
        EXPECT_EQ(dialog.GetDefaultItem(), ok);
        click(&dialog, dialog.GetDefaultItem()->GetId());
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
}

// ---- AskInput ---------------------------------------------------------------

class AskInputTest : public GuiTest {
protected:
    void TearDown() override {
        qv::install_user_interface(nullptr);
        GuiTest::TearDown();
    }
};

TEST_F(AskInputTest, TypedTextAndEnterGiveOneAndTheText) {
    wxString answer;
    AskInput dialog(nullptr, "Your name?", &answer, -1);
    WhenModal type(dialog, [&] {
        text_box(&dialog, AskInput::ID_TEXTCTRL2)->WriteText("abc");
        press_enter(&dialog, AskInput::ID_TEXTCTRL2);
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(answer, "abc");
}

TEST_F(AskInputTest, OkWithAnEmptyBoxGivesOneAndAnEmptyAnswer) {
    wxString answer;
    AskInput dialog(nullptr, "Anything?", &answer, -1);
    WhenModal press(dialog, [&] { click(&dialog, AskInput::ID_BUTTON2); });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(answer, "");
}

TEST_F(AskInputTest, DefaultAnswerIsShownAndReturnedUnchanged) {
    wxString answer = "preset word";
    AskInput dialog(nullptr, "Word?", &answer, -1);
    wxString shown;
    WhenModal press(dialog, [&] {
        shown = text_box(&dialog, AskInput::ID_TEXTCTRL2)->GetValue();
        click(&dialog, AskInput::ID_BUTTON2);
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(shown, "preset word");
    EXPECT_EQ(answer, "preset word");
}

TEST_F(AskInputTest, CancelGivesZeroAndEmptiesTheAnswer) {
    for (qv::InputEcho echo : {qv::InputEcho::shown, qv::InputEcho::masked})
    for (const char* start : {"", "preset"}) {
        SCOPED_TRACE(start);
        SCOPED_TRACE(echo == qv::InputEcho::masked);
        wxString answer = start;
        AskInput dialog(nullptr, "Word?", &answer, -1, echo);
        WhenModal press(dialog, [&] {
            text_box(&dialog, AskInput::ID_TEXTCTRL2)->WriteText("typed");
            click(&dialog, AskInput::ID_BUTTON1);
        });
        EXPECT_EQ(dialog.ShowModal(), 0);
        EXPECT_EQ(answer, "");
    }
}

// A passphrase is typed into a masked box; the answer comes back all the same.
TEST_F(AskInputTest, MaskedBoxHidesTheTextAndGivesTheAnswer) {
    for (qv::InputEcho echo : {qv::InputEcho::shown, qv::InputEcho::masked}) {
        const bool masked = echo == qv::InputEcho::masked;
        SCOPED_TRACE(masked);
        wxString answer;
        AskInput dialog(nullptr, "Passphrase?", &answer, -1, echo);
        wxTextCtrl* box = text_box(&dialog, AskInput::ID_TEXTCTRL2);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->HasFlag(wxTE_PASSWORD), masked);
        EXPECT_TRUE(box->HasFlag(wxTE_PROCESS_ENTER));
        WhenModal type(dialog, [&] {
            box->WriteText(wxString::FromUTF8("s3cret \xc3\xa4"));
            press_enter(&dialog, AskInput::ID_TEXTCTRL2);
        });
        EXPECT_EQ(dialog.ShowModal(), 1);
        EXPECT_EQ(answer, wxString::FromUTF8("s3cret \xc3\xa4"));
    }
}

// A question that takes a secret leaves no freed block holding any part of
// it once it has closed: typed and accepted by OK or by Return, typed and
// cancelled, or handed in as the default and accepted. The watch is on
// before the first character goes in. The control row reads the box the
// toolkit's plain way as well: the watch finds that copy. A default that
// begins with a character of several bytes goes into the box and comes back
// whole.
//
// A shown question (the first run's random characters are typed into one)
// is read the same way. Its box lays the text out as it is shown, in copies
// the toolkit frees unwiped, as many as the characters typed: accepting it
// adds none to those that a cancelled one leaves.
TEST_F(AskInputTest, SecretAnswerLeavesNoFreedCopy) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    static const char ascii[] = "Masked-9d2c4b-DISTINCT answer, past any short-string buffer";
    // Each begins with a character of two, three or four bytes.
    static const char two[] = "\xc3\xa4pfel-5e0b-DISTINCT answer, past any short-string buffer";
    static const char three[] = "\xe2\x82\xacuro-5e0b-DISTINCT answer, past any short-string buffer";
    static const char four[] = "\xf0\x9f\x94\x91key-5e0b-DISTINCT answer, past any short-string buffer";
    enum class way { button, by_return };
    enum class freed { none, some, as_cancelled };
    struct row {
        const char* what;
        const char* text;
        qv::InputEcho echo;
        bool preset;       // handed in as the default, not typed
        long button;
        way confirm;
        bool plain_read;
        freed expected;
    } rows[] = {
        {"typed and accepted", ascii, qv::InputEcho::masked, false, AskInput::ID_BUTTON2, way::button, false, freed::none},
        {"typed and accepted by Return", ascii, qv::InputEcho::masked, false, AskInput::ID_BUTTON2, way::by_return, false, freed::none},
        {"typed and cancelled", ascii, qv::InputEcho::masked, false, AskInput::ID_BUTTON1, way::button, false, freed::none},
        {"default accepted", ascii, qv::InputEcho::masked, true, AskInput::ID_BUTTON2, way::button, false, freed::none},
        {"default of a two-byte start accepted", two, qv::InputEcho::masked, true, AskInput::ID_BUTTON2, way::button, false, freed::none},
        {"default of a three-byte start accepted", three, qv::InputEcho::masked, true, AskInput::ID_BUTTON2, way::button, false, freed::none},
        {"default of a four-byte start accepted", four, qv::InputEcho::masked, true, AskInput::ID_BUTTON2, way::button, false, freed::none},
        {"typed, box read the plain way", ascii, qv::InputEcho::masked, false, AskInput::ID_BUTTON2, way::button, true, freed::some},
        // The first sets the count the others are held to.
        {"shown, typed and cancelled", ascii, qv::InputEcho::shown, false, AskInput::ID_BUTTON1, way::button, false, freed::as_cancelled},
        {"shown, typed and accepted", ascii, qv::InputEcho::shown, false, AskInput::ID_BUTTON2, way::button, false, freed::as_cancelled},
        {"shown, typed and accepted by Return", ascii, qv::InputEcho::shown, false, AskInput::ID_BUTTON2, way::by_return, false, freed::as_cancelled},
    };
    int laid_out = -1;  // by the shown box, cancelled
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const wxString secret = wxString::FromUTF8(r.text);
        // The caller's answer is no freed block: it lives past the watch.
        wxString answer = r.preset ? wxString(secret.wc_str()) : wxString();
        std::optional<qvtest::FreedText> watch;
        if (r.preset) watch.emplace(secret);
        {
            AskInput dialog(nullptr, "Passphrase?", &answer, -1, r.echo);
            wxTextCtrl* box = text_box(&dialog, AskInput::ID_TEXTCTRL2);
            WhenModal act(dialog, [&] {
                if (!r.preset) {
                    watch.emplace(secret);
                    qv::put_secret_field(*box, r.text, std::strlen(r.text));
                }
                if (r.plain_read) (void)box->GetValue();
                if (r.confirm == way::by_return)
                    apptest::press_return_key(box);
                else
                    click(&dialog, r.button);
            });
            EXPECT_EQ(dialog.ShowModal(), r.button == AskInput::ID_BUTTON2 ? 1 : 0);
        }
        ASSERT_TRUE(watch.has_value());
        const int blocks = watch->stop();
        EXPECT_EQ(answer, r.button == AskInput::ID_BUTTON2 ? secret : wxString());
        if (r.expected == freed::some) {
            EXPECT_GT(blocks, 0);
        } else if (r.expected == freed::none) {
            EXPECT_EQ(blocks, 0);
        } else if (laid_out < 0) {
            laid_out = blocks;
        } else {
            EXPECT_EQ(blocks, laid_out);
        }
    }
}

TEST_F(AskInputTest, LooksAsDescribed) {
    wxString answer;
    AskInput dialog(nullptr, "The question", &answer, -1);
    EXPECT_EQ(dialog.GetTitle(), "Answer in 90 seconds");
    wxTextCtrl* question = text_box(&dialog, AskInput::ID_TEXTCTRL1);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetValue(), "The question");
    EXPECT_FALSE(question->IsEnabled());
    EXPECT_TRUE(text_box(&dialog, AskInput::ID_TEXTCTRL2)->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_EQ(dialog.FindWindow(AskInput::ID_STATICTEXT2)->GetLabel(), "Input:");
    EXPECT_EQ(dialog.FindWindow(AskInput::ID_BUTTON1)->GetLabel(), "Cancel");
    EXPECT_EQ(dialog.FindWindow(AskInput::ID_BUTTON2)->GetLabel(), "OK");
    EXPECT_FALSE(dialog.HasFlag(wxSTAY_ON_TOP));
}

TEST_F(AskInputTest, TimerRepeatsEveryThirtySecondsByDefault) {
    wxString answer;
    AskInput dialog(nullptr, "q", &answer, -1);
    EXPECT_TRUE(dialog.timer().IsRunning());
    EXPECT_EQ(dialog.timer().GetInterval(), 30000);
    EXPECT_FALSE(dialog.timer().IsOneShot());
}

TEST_F(AskInputTest, GivesUpOnTheThirdFiringEvenWhileTheUserTypes) {
    const int period = 150;
    qv::install_window_messages();
    apptest::Watcher watcher;
    watcher.close_throwers = true;

    wxString answer = "preset";
    // The dialog's timer starts as it is made: the watch starts before, or a
    // loaded machine's time between the two counts against the dialog.
    wxStopWatch watch;
    AskInput dialog(nullptr, "Slow question", &answer, -1, qv::InputEcho::shown, period);
    // Typing after the first firing does not restart the countdown.
    WhenModal type(dialog, [&] {
        wxTimer* later = new wxTimer();
        later->Bind(wxEVT_TIMER, [&, later](wxTimerEvent&) {
            if (dialog.IsModal())
                text_box(&dialog, AskInput::ID_TEXTCTRL2)->WriteText(" more");
            later->Stop();
            wxTheApp->CallAfter([later] { delete later; });
        });
        later->StartOnce(period + period / 2);
    });
    EXPECT_EQ(dialog.ShowModal(), 0);
    const long elapsed = watch.Time();
    EXPECT_EQ(answer, "");
    // Not before the third firing; a slow run may take any time longer.
    EXPECT_GE(elapsed, 3 * period - 20);

    // The dialog itself, then the time-out message.
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0].kind, "other");
    EXPECT_EQ(watcher.seen[1].kind, "thrower");
    EXPECT_EQ(watcher.seen[1].text, "timeout\ncancelling dialog!");
    EXPECT_EQ(watcher.seen[1].timer_ms, 2000);
}

}  // namespace
