// The time-stamp checker: the stamped document, its ".ects" file and the
// signer's public key; shows the signer name the stamp claims, the verdict
// and, for a valid stamp, the timing text read back. It ends itself a while
// after it was opened, disarming the session.
#pragma once
#include <wx/colour.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"
#include "keys.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class time_verify : public qv::guarded_dialog {
public:
    time_verify(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~time_verify() override;

    // "Cancel/Exit" and the idle end; the close box and a refused guard give
    // the toolkit's cancel code.
    static constexpr int ended = 0;

    static const long ID_BUTTON1;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STAMPEE_CTRL;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT5;
    static const long ID_TIM_SIG_FIL_CTRL;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT3;
    static const long ID_TIM_INF_CTRL;
    static const long ID_TEXTCTRL3;
    static const long ID_BUTTON5;
    static const long ID_STATICTEXT6;
    static const long ID_STATICTEXT7;
    static const long ID_KYID_CTRL;
    static const long ID_KYFULLNAM_CTRL;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT8;
    static const long ID_STATICTEXT9;
    static const long ID_EVALCTRL;
    static const long ID_TEXTCTRL2;
    static const long ID_IDLE_TIMER;

    const ell_pubkey& signer() const { return signer_key; }
    const wxString& stamped_file() const { return stamped_path; }
    int idle_tick_count() const { return idle_ticks; }
    wxColour verdict_colour() const;

    // The verdict backgrounds.
    static const wxColour colour_invalid;
    static const wxColour colour_valid;
    static const wxColour colour_pending;

private:
    // The timer is stopped first: no tick may end the run a second time.
    void end_refused() override;
    void build_controls();
    void end(int result);
    void reset_results();
    void InspectStampedFile();

    void OnExit(wxCommandEvent& event);
    void OnSelectStampedFile(wxCommandEvent& event);
    void OnSelectSignerKey(wxCommandEvent& event);
    void OnVerifyStamping(wxCommandEvent& event);
    void OnIdleTimer(wxTimerEvent& event);
    void OnDropFile(wxDropFilesEvent& event);

    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button5 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText2 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxStaticText* StaticText4 = nullptr;
    wxStaticText* StaticText5 = nullptr;
    wxStaticText* StaticText6 = nullptr;
    wxStaticText* StaticText7 = nullptr;
    wxStaticText* StaticText8 = nullptr;
    wxStaticText* StaticText9 = nullptr;
    wxTextCtrl* TextCtrl2 = nullptr;
    wxTextCtrl* EvalCtrl = nullptr;
    wxTextCtrl* KyFullNamCtrl = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;
    wxTextCtrl* KyIdCtrl = nullptr;
    wxTextCtrl* TextCtrl3 = nullptr;
    wxTextCtrl* StampeeCtrl = nullptr;
    wxTextCtrl* TimInfCtrl = nullptr;
    wxTextCtrl* TimSigFilCtrl = nullptr;

    wxTimer idle_timer;
    int idle_ticks = 0;
    bool busy = false;
    wxString timing_part_path;
    wxString stamped_path;
    ell_pubkey signer_key;

    qv::dialog_context context;
};
