#include "wx_user_interface.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>
#include <wx/tokenzr.h>

#include "AskDialog.h"
#include "AskInput.h"
#include "file_chooser.h"
#include "line_breaks.h"
#include "messages.h"
#include "program_values.h"
#include "secret_field.h"
#include "secret_text.h"
#include "thrower.h"

namespace qv {

namespace {

class WxProgress : public Progress {
public:
    WxProgress(const wxString& title, const wxString& message, int maximum, bool can_abort)
        : maximum_(std::max(maximum, 1)),
          dialog_(title, message, maximum_, nullptr,
                  wxPD_APP_MODAL | wxPD_AUTO_HIDE | (can_abort ? wxPD_CAN_ABORT : 0)) {}

    bool update(int value, const wxString& message) override {
        value = std::clamp(value, 0, maximum_);
        // An empty message keeps the one shown.
        return dialog_.Update(value, message);
    }

private:
    int maximum_;
    wxProgressDialog dialog_;
};

wxString first_chosen(wxDialog& chooser) {
    const std::vector<wxString> chosen = run_chooser(chooser);
    return chosen.empty() ? wxString() : chosen.front();
}

// The toolkit's password entry dialog with its field read in place: OK (the
// button, or Return, which presses it) moves the typed text from the entry's
// own buffer into the caller's string through wiped storage. The toolkit's
// own OK handling reads the field with GetValue, through conversion buffers
// it frees unwiped, into a value the dialog keeps until it goes and hands
// out as a copy.
class PassphraseEntry : public wxPasswordEntryDialog {
public:
    PassphraseEntry(const wxString& question, wxString& answer)
        : wxPasswordEntryDialog(nullptr, question, qv::tr("Passphrase Dialog"), wxEmptyString,
                                wxOK | wxCANCEL | wxCENTRE, wxDefaultPosition),
          answer_(answer) {}

    // The entry's buffer overwrites what it deletes: the passphrase does not
    // wait in the box until the window is freed.
    ~PassphraseEntry() override {
        if (m_textctrl) empty_secret_field(*m_textctrl);
    }

    bool TransferDataFromWindow() override {
        secret_text typed;
        read_secret_field(*m_textctrl, typed);
        // The caller's earlier text goes into `typed`, wiped as it goes.
        answer_.swap(typed.str());
        return wxDialog::TransferDataFromWindow();
    }

private:
    wxString& answer_;
};

}  // namespace

// A line wider than the screen allows is broken (a long file name, a path),
// and a text taller than the screen goes on in the next box: every box, its
// caption and its OK stay on the screen, and every character is read.
void WxUserInterface::news(const wxString& text) {
    for (const wxString& page : message_box_pages(text, message_screen()))
        wxMessageBox(page, qv::tr("News:"), wxOK | wxCENTRE | wxSTAY_ON_TOP, nullptr, wxDefaultCoord,
                     wxDefaultCoord);
}

int WxUserInterface::timed_message(const wxString& text, int seconds) {
    thrower window(nullptr, text, seconds, -1, wxDefaultPosition, wxDefaultSize);
    return window.ShowModal();
}

int WxUserInterface::ask_yes_no(const wxString& question) {
    AskDialog dialog(nullptr, question);
    return dialog.ShowModal();
}

void WxUserInterface::message_box(const wxString& text, const wxString& caption) {
    for (const wxString& page : message_box_pages(text, message_screen()))
        wxMessageBox(page, caption, wxOK | wxCENTRE, nullptr, wxDefaultCoord, wxDefaultCoord);
}

int WxUserInterface::ask_input(const wxString& question, wxString& answer, InputEcho echo) {
    if (echo == InputEcho::passphrase_dialog) {
        // The window starts empty, and Cancel leaves no answer.
        wipe_text(answer);
        PassphraseEntry dialog(question, answer);
        return dialog.ShowModal() == wxID_OK ? 1 : 0;
    }
    AskInput dialog(nullptr, question, &answer, -1, echo);
    return dialog.ShowModal();
}

std::unique_ptr<Progress> WxUserInterface::begin_progress(const wxString& title,
                                                          const wxString& message, int maximum,
                                                          bool can_abort) {
    return std::make_unique<WxProgress>(title, message, maximum, can_abort);
}

wxString wildcard_for_chooser(const wxString& wildcard) {
    // "description|pattern|description|pattern…", or a bare pattern list.
    // Patterns inside one entry are separated by ';'.
    const bool paired = wildcard.Find('|') != wxNOT_FOUND;
    wxArrayString parts = wxSplit(wildcard, '|', '\0');
    for (size_t i = paired ? 1 : 0; i < parts.size(); i += paired ? 2 : 1) {
        wxArrayString patterns = wxSplit(parts[i], ';', '\0');
        for (wxString& p : patterns) {
            if (p.Strip(wxString::both) == "*.*") p = "*";
        }
        parts[i] = wxJoin(patterns, ';', '\0');
    }
    return wxJoin(parts, '|', '\0');
}

wxString WxUserInterface::choose_path(FileChoice kind, const wxString& message,
                                      const wxString& default_dir,
                                      const wxString& default_name,
                                      const wxString& wildcard) {
    if (kind == FileChoice::directory) {
        wxDirDialog dialog(nullptr, message, default_dir, wxDD_DEFAULT_STYLE);
        return first_chosen(dialog);
    }
    // A file to be written asks before it replaces one that exists.
    const long style =
        kind == FileChoice::open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    wxFileDialog dialog(nullptr, message, default_dir, default_name,
                        wildcard_for_chooser(wildcard), style);
    return first_chosen(dialog);
}

void WxUserInterface::post_from_worker(const wxString& text, bool timed, int seconds) {
    // A plain copy of the characters: wxString's buffers are not meant to be
    // shared between threads.
    std::wstring copy = text.ToStdWstring();
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app == nullptr) {
        const std::string utf8 = wxString(copy).utf8_string();
        std::fputs(utf8.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    // Shown through the helpers on the GUI thread, so the window or printing
    // choice is made there, when the message is shown.
    app->CallAfter([copy, timed, seconds]() {
        if (timed)
            show_timed_message(wxString(copy), seconds);
        else
            show_news(wxString(copy));
    });
}

void install_window_messages() {
    static WxUserInterface window_interface;
    install_user_interface(&window_interface);
    gui_messages = 1;
}

}  // namespace qv
