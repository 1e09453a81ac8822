// The session guard at the start of each of a dialog's actions, in one form.
//
// The guard is the lock against a person at a session left unattended: when
// the session sat idle, it asks for the passphrase again. A refused re-login
// ends the action that asked, at once: nothing more of it runs (no further
// window, no key shown, no file read under the placeholder key that
// disarming leaves, nothing written), and the dialog ends. Its caller (the
// main window) then closes as after a refused menu command.
//
// Every dialog that guards its actions derives from guarded_dialog and asks
// through guard_action(), whose answer cannot be ignored:
//
//     if (!guard_action()) return;
//
// at the start of its constructor, of each guarded button, timer or picker,
// and again after a nested window of its own (a picker, whose own guard may
// have been refused) before it goes on.
//
// An accepted re-login lets the action go on with what the dialog shows. The
// re-login follows a disarm, which swapped the current private key for a
// placeholder; a dialog that acts with that key keeps it (keep_key) and the
// guard takes it again before the action goes on.
#pragma once
#include <functional>

#include <wx/dialog.h>
#include <wx/string.h>

class wxTimer;

namespace qv {

// How a dialog takes its key again after a disarm. No secret is kept: only
// what names the key (its id), noted before each guard asks.
struct kept_key {
    // The session's count of disarms so far.
    std::function<unsigned long()> disarms;
    // What names the key in use now; empty while none is (a placeholder).
    std::function<wxString()> note;
    // Takes the key named by the last note again (a key chosen anew meanwhile
    // stays). False: it could not, the reason is told and the action stops.
    std::function<bool(const wxString& noted)> take_again;
};

// A dialog's own timed end (its idle timer, a picker's close timer, a
// question's time-out) never ends its modal run while a window of its own is
// open over it: the re-login its guard asked for, a picker, a chooser, a
// question, a message box. Under the toolkit, ending a dialog's run while a
// window opened from it runs its own modal loop leaves the inner loop instead
// and the dialog's own run never returns: the program freezes.
//
// Every modal window the program opens passes the toolkit's modal hook, where
// the windows open one over the other are followed as they open and close.

// Whether a modal window opened during `dialog`'s modal run is still open over
// it. False for a dialog not in a modal run.
bool covered(const wxDialog& dialog);

// For a timer's handler that would end `dialog`: true when it may end it now.
// While a window of the dialog's own is open over it, false: the handler
// returns, and once the last such window has closed, the timer's event is
// handed to the dialog again (queued on it, so nothing runs for a dialog that
// is gone or no longer in its modal run), which asks anew.
[[nodiscard]] bool timer_may_end(wxDialog& dialog, wxTimer& timer);

class guarded_dialog : public wxDialog {
public:
    using guard_call = std::function<bool()>;

    // A dialog whose guard refused before its modal run (in its constructor)
    // shows nothing: the run ends at once with the refusal's code.
    int ShowModal() override;

    // Whether the guard refused one of this dialog's actions; the dialog is
    // then ending, and every later guard_action() refuses without asking.
    bool refused() const { return refused_; }

protected:
    // `guard` is the session guard (false refuses); `refused_code` the modal
    // result of a dialog ended by a refusal.
    guarded_dialog(guard_call guard, int refused_code);

    // Asks the session guard at the start of an action. True: the action goes
    // on. False: the caller must return at once; either the re-login was
    // refused and the dialog is ending (end_refused), or the key kept
    // through a disarm could not be taken again (told; the dialog stays).
    [[nodiscard]] bool guard_action();

    // The dialog acts with `key`'s key: after a guard that found a disarm
    // since the last one (the re-login's, a nested window's or any other),
    // that key is taken again before the action goes on.
    void keep_key(kept_key key);

    // How the dialog ends after a refusal: by default its modal run ends with
    // the refusal's code (before the run, ShowModal gives it at once). A
    // dialog that holds key material or runs timers overrides this to wipe
    // and stop them as on its other ways out, and then calls this.
    virtual void end_refused();

    int refused_code() const { return refused_code_; }

    // The dialog's own timed end (see timer_may_end): in an idle or close
    // timer's handler, `if (!timer_may_end(timer)) return;` before it ends
    // the dialog.
    [[nodiscard]] bool timer_may_end(wxTimer& timer) { return qv::timer_may_end(*this, timer); }

private:
    guard_call guard_;
    int refused_code_;
    bool refused_ = false;
    kept_key kept_;
    unsigned long disarms_seen_ = 0;
    wxString noted_;
};

}  // namespace qv
