// A stand-in for the windows: records every message, timed message and
// progress update, so tests can check what the user would have been shown.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "messages.h"
#include "program_values.h"

namespace hashtest {

// Construction saves gui_messages, sets it to 1 and installs the object as the interface;
// destruction undoes both, so a recorder works for the scope it is declared in. When two overlap,
// the end of the inner one installs nullptr and does not bring the outer one back.
class RecordingUi : public qv::UserInterface {
public:
    struct Message {
        std::string text;
        int seconds;  // -1 for show_news
    };
    std::vector<Message> messages;
    std::vector<std::string> progress_titles;
    std::vector<int> progress_values;
    // Raised by Window's constructor and lowered by its destructor, so 0 after a run means that no
    // progress window was left open.
    int progress_open = 0;

    RecordingUi() : saved_gui_(gui_messages) {
        gui_messages = 1;
        qv::install_user_interface(this);
    }
    ~RecordingUi() override {
        qv::install_user_interface(nullptr);
        gui_messages = saved_gui_;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& m : messages) t.push_back(m.text);
        return t;
    }

    void news(const wxString& text) override { messages.push_back({text.utf8_string(), -1}); }
    int timed_message(const wxString& text, int seconds) override {
        messages.push_back({text.utf8_string(), seconds});
        return 0;
    }
    // Questions get a fixed 0 and are not recorded.
    int ask_yes_no(const wxString&) override { return 0; }
    int ask_input(const wxString&, wxString& answer, qv::InputEcho) override {
        answer.clear();
        return 0;
    }
    // Title and message are joined with a bar, so one string comparison checks both.
    std::unique_ptr<qv::Progress> begin_progress(const wxString& title, const wxString& message, int,
                                                 bool) override {
        progress_titles.push_back(title.utf8_string() + "|" + message.utf8_string());
        return std::make_unique<Window>(*this);
    }
    wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                         const wxString&) override {
        return wxString();
    }
    // An untimed post is stored with -1, just like news, whatever value came in seconds.
    void post_from_worker(const wxString& text, bool timed, int seconds) override {
        messages.push_back({text.utf8_string(), timed ? seconds : -1});
    }

private:
    class Window : public qv::Progress {
    public:
        explicit Window(RecordingUi& ui) : ui_(ui) { ++ui_.progress_open; }
        ~Window() override { --ui_.progress_open; }
        bool update(int value, const wxString&) override {
            ui_.progress_values.push_back(value);
            return true;
        }

    private:
        // A reference, so the window must be destroyed before its recorder.
        RecordingUi& ui_;
    };
    unsigned char saved_gui_;
};

}  // namespace hashtest
