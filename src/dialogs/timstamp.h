// The time-stamp maker: the file to stamp and the ".ects" to write, the
// timing text that will be signed (rebuilt from the client, zone and comment
// fields and the stamper key), the stamper's private key and the hash. It
// ends itself a while after it was opened, disarming the session.
#pragma once
#include <wx/datetime.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class timstamp : public qv::guarded_dialog {
public:
    timstamp(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~timstamp() override;

    // Every end of the program's own; the close box gives the toolkit's
    // cancel code.
    static constexpr int ended = 0;

    // Ends at once with `ended` when the guard refused at construction.
    int ShowModal() override;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STAMPEE_CTRL;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT5;
    static const long ID_TIM_SIG_FIL_CTRL;
    static const long ID_STATICTEXT3;
    static const long ID_TIM_INF_CTRL;
    static const long ID_BUTTON4;
    static const long ID_STATICTEXT10;
    static const long ID_CLI_NAM;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT11;
    static const long ID_COMM_CTRL;
    static const long ID_TEXTCTRL3;
    static const long ID_STATICTEXT6;
    static const long ID_BUTTON5;
    static const long ID_STATICTEXT9;
    static const long ID_KYID_CTRL;
    static const long ID_KYFULLNAM_CTRL;
    static const long ID_CHOICE1;
    static const long ID_STATICTEXT7;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_IDLE_TIMER;

    const wxString& stamped_file() const { return stampee_path; }
    const wxString& last_hash_name() const { return hash_name; }
    bool key_was_chosen() const { return key_chosen; }
    int idle_tick_count() const { return idle_ticks; }

    // Builds the timing text from the fields and shows it.
    void refresh_timing_text();
    // The timing field, every line, joined by line feeds, becomes
    // `timing_text` and is written as the timing file at `timefile_path`:
    // what "Do Stamping" hashes and appends. False when it could not be written.
    bool write_timing_file();
    const wxString& timing_file_path() const { return timefile_path; }

private:
    // The timer is stopped first: no tick may end the run a second time.
    void end_refused() override;
    void build_controls();
    void show_key();
    void end(int result);
    // The ".ects" beside a chosen or dropped file.
    void take_file(const wxString& path);

    void OnExit(wxCommandEvent& event);
    void OnSelectFile(wxCommandEvent& event);
    void OnRefreshButton(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnSelectPrivateKey(wxCommandEvent& event);
    void OnDoStamping(wxCommandEvent& event);
    void OnIdleTimer(wxTimerEvent& event);
    void OnDropFile(wxDropFilesEvent& event);

    wxButton* Button1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxTextCtrl* StampeeCtrl = nullptr;
    wxButton* Button3 = nullptr;
    wxStaticText* StaticText5 = nullptr;
    wxTextCtrl* TimSigFilCtrl = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxTextCtrl* TimInfCtrl = nullptr;
    wxButton* Button4 = nullptr;
    wxStaticText* StaticText10 = nullptr;
    wxTextCtrl* CliNam = nullptr;
    wxStaticText* StaticText4 = nullptr;
    wxStaticText* StaticText11 = nullptr;
    wxTextCtrl* CommCtrl = nullptr;
    wxTextCtrl* TextCtrl3 = nullptr;
    wxStaticText* StaticText6 = nullptr;
    wxButton* Button5 = nullptr;
    wxStaticText* StaticText9 = nullptr;
    wxTextCtrl* KyIdCtrl = nullptr;
    wxTextCtrl* KyFullNamCtrl = nullptr;
    wxChoice* Choice1 = nullptr;
    wxStaticText* StaticText7 = nullptr;
    wxButton* Button2 = nullptr;
    wxStaticText* StaticText8 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    wxTextCtrl* TextCtrl2 = nullptr;

    wxTimer idle_timer;
    wxString stampee_path;
    wxString timing_text;
    wxString client_name;
    wxString hash_name;
    // In the private temporary folder; it exists only while a stamp is made.
    wxString timefile_path;
    int idle_ticks = 0;
    bool busy = false;
    bool key_chosen = false;
    wxDateTime stamp_time;

    qv::dialog_context context;
};
