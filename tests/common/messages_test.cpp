/*
 * Checks both routes a message can take. With gui_messages at 0, text goes to an output that can
 * be captured and questions take their answers from a scripted queue. With it at 1 and an
 * interface installed, calls reach that object directly from the GUI thread, while a worker's
 * messages arrive through post_from_worker. The flag and the installed pointer outlive a test, so
 * a test that sets them puts them back before its local interface object goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "messages.h"
#include "program_values.h"

namespace {

TEST(Messages, PrintingPathPrintsTextUnchangedWithoutLineEnd) {
    ASSERT_EQ(gui_messages, 0);
    qv::start_capturing_output();
    EXPECT_EQ(show_news("first\nsecond"), 1);
    EXPECT_EQ(show_timed_message("timed", 0), 1);
    EXPECT_EQ(show_timed_message("long", 100), 1);
    EXPECT_EQ(show_news(wxString::FromUTF8("\xC3\xA4")), 1);
    // The four texts run together, which shows that no call adds a line end and that the time
    // value 100 is not printed.
    EXPECT_EQ(qv::captured_output(), "first\nsecondtimedlong\xC3\xA4");
    qv::stop_capturing_output();
}

TEST(Messages, ScriptedAnswers) {
    qv::clear_scripted_answers();
    qv::script_yes_no(1);
    qv::script_yes_no(0);
    EXPECT_EQ(qv::ask_yes_no("overwrite?"), 1);
    EXPECT_EQ(qv::ask_yes_no("overwrite?"), 0);
    // Two answers were scripted, so the third question finds none left and gets 0, the same as a
    // "no".
    EXPECT_EQ(qv::ask_yes_no("nothing scripted"), 0);

    wxString answer = "default";
    qv::script_input(1, "abc");
    EXPECT_EQ(qv::ask_input("name?", answer), 1);
    EXPECT_EQ(answer, "abc");
    answer = "prefilled";
    // The scripted text is dropped when the result is 0: the answer becomes empty, neither
    // "ignored" nor "prefilled".
    qv::script_input(0, "ignored");
    EXPECT_EQ(qv::ask_input("name?", answer), 0);
    EXPECT_EQ(answer, "") << "cancel empties the caller's answer";
    answer = "x";
    EXPECT_EQ(qv::ask_input("none left", answer), 0);
    EXPECT_EQ(answer, "");

    // A masked question prints and answers exactly as a plain one.
    qv::start_capturing_output();
    qv::script_input(1, "pass phrase");
    EXPECT_EQ(qv::ask_input("Passphrase?", answer, qv::InputEcho::masked), 1);
    EXPECT_EQ(answer, "pass phrase");
    EXPECT_EQ(qv::captured_output(), "Passphrase?");
    qv::stop_capturing_output();

    qv::script_path("/tmp/a file");
    EXPECT_EQ(qv::choose_path(qv::FileChoice::open, "pick"), "/tmp/a file");
    // The one scripted path went to the call before, so this one gets an empty path.
    EXPECT_EQ(qv::choose_path(qv::FileChoice::save, "pick"), "");

    auto progress = qv::begin_progress("t", "m", 10, true);
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->update(5));
}

// A stand-in for the window implementation that records what reaches it.
class RecordingUi : public qv::UserInterface {
public:
    std::mutex m;
    std::vector<std::string> windows, handed_over;
    std::vector<qv::InputEcho> echoes;
    void news(const wxString& t) override { add(windows, t); }
    // Returns 0 where printing and handing over give 1, so the result tells a test which route was
    // taken.
    int timed_message(const wxString& t, int) override { add(windows, t); return 0; }
    int ask_yes_no(const wxString&) override { return 1; }
    int ask_input(const wxString&, wxString& a, qv::InputEcho echo) override {
        echoes.push_back(echo);
        a = "typed";
        return 1;
    }
    std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int,
                                                 bool) override { return nullptr; }
    wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                         const wxString&) override { return "chosen"; }
    void post_from_worker(const wxString& t, bool, int) override { add(handed_over, t); }
private:
    // The lock is needed because post_from_worker runs on the worker's thread.
    void add(std::vector<std::string>& v, const wxString& t) {
        std::lock_guard<std::mutex> lock(m);
        v.push_back(t.utf8_string());
    }
};

TEST(Messages, WorkerMessagesAreHandedOverNotShownThere) {
    RecordingUi ui;
    qv::install_user_interface(&ui);
    gui_messages = 1;
    EXPECT_TRUE(qv::is_gui_thread());
    EXPECT_EQ(show_timed_message("on gui", 3), 0);
    // Starts as true so that the check below fails unless the worker really stored false.
    std::atomic<bool> worker_was_gui{true};
    std::thread worker([&] {
        worker_was_gui = qv::is_gui_thread();
        show_news("from worker");
        EXPECT_EQ(show_timed_message("timed from worker", 5), 1);
    });
    // The join must come before the interface is uninstalled and the vectors are read, since the
    // worker uses the local ui.
    worker.join();
    gui_messages = 0;
    qv::install_user_interface(nullptr);
    EXPECT_FALSE(worker_was_gui);
    EXPECT_EQ(ui.windows, std::vector<std::string>{"on gui"});
    EXPECT_EQ(ui.handed_over, (std::vector<std::string>{"from worker", "timed from worker"}));
}

TEST(Messages, WindowsOnlyWhenTheFlagIsSet) {
    RecordingUi ui;
    qv::install_user_interface(&ui);
    // The interface is installed but the flag is 0, so this message must not reach ui.windows.
    gui_messages = 0;
    qv::start_capturing_output();
    show_news("printed");
    qv::stop_capturing_output();
    gui_messages = 1;
    wxString a;
    EXPECT_EQ(qv::ask_input("q", a), 1);
    EXPECT_EQ(a, "typed");
    EXPECT_EQ(qv::ask_input("passphrase?", a, qv::InputEcho::masked), 1);
    gui_messages = 0;
    qv::install_user_interface(nullptr);
    EXPECT_TRUE(ui.windows.empty());
    // The first question named no echo, so its entry shows that the default is shown.
    EXPECT_EQ(ui.echoes, (std::vector<qv::InputEcho>{qv::InputEcho::shown, qv::InputEcho::masked}));
}

}  // namespace
