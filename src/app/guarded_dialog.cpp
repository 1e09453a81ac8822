#include "guarded_dialog.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <wx/modalhook.h>
#include <wx/timer.h>

namespace qv {

guarded_dialog::guarded_dialog(guard_call guard, int refused_code)
    : guard_(std::move(guard)), refused_code_(refused_code) {}

int guarded_dialog::ShowModal() {
    if (refused_) {
        SetReturnCode(refused_code_);
        return refused_code_;
    }
    return wxDialog::ShowModal();
}

bool guarded_dialog::guard_action() {
    // Once refused, the dialog is on its way out: no second re-login.
    if (refused_) return false;
    // The key in use is named before the guard may disarm; a placeholder
    // names none and leaves the earlier note (a disarm under a nested window).
    if (kept_.note) {
        const wxString now = kept_.note();
        if (!now.empty()) noted_ = now;
    }
    if (!guard_ || !guard_()) {
        refused_ = true;
        end_refused();
        return false;
    }
    if (!kept_.disarms) return true;
    const unsigned long disarms = kept_.disarms();
    if (disarms == disarms_seen_) return true;
    disarms_seen_ = disarms;
    // A key that could not be taken again stops this action only: the next
    // ones (choosing another key among them) go on as with no key chosen.
    return !kept_.take_again || kept_.take_again(noted_);
}

void guarded_dialog::keep_key(kept_key key) {
    kept_ = std::move(key);
    disarms_seen_ = kept_.disarms ? kept_.disarms() : 0;
    noted_ = kept_.note ? kept_.note() : wxString();
}

void guarded_dialog::end_refused() {
    if (IsModal())
        EndModal(refused_code_);
    else
        SetReturnCode(refused_code_);
}

}  // namespace qv

// ---- A dialog's own timed end waits for the windows open over it ----

namespace qv {

namespace {

// The modal windows open now, the first opened first, and the timed ends
// waiting for the windows over their dialog to close. Registered before any
// other hook (at start-up), it is asked last: a window another hook answers
// without running never reaches it, so every window it sees opening it also
// sees closing.
class open_windows : public wxModalDialogHook {
public:
    open_windows() { Register(); }

    int Enter(wxDialog* dialog) override {
        // The toolkit's file chooser passes twice as it opens: both count.
        stack_.push_back(dialog);
        return wxID_NONE;
    }

    void Exit(wxDialog* dialog) override {
        auto last = std::find(stack_.rbegin(), stack_.rend(), dialog);
        if (last != stack_.rend()) stack_.erase(std::next(last).base());
        // A dialog whose run ended waits for nothing more.
        if (std::find(stack_.begin(), stack_.end(), dialog) == stack_.end()) waiting_.erase(dialog);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (covers(*it->first)) {
                ++it;
                continue;
            }
            wxDialog* uncovered = it->first;
            wxTimer* timer = it->second;
            it = waiting_.erase(it);
            // Queued on the dialog, whose member the timer is: a dialog
            // destroyed meanwhile takes the call with it.
            uncovered->CallAfter([uncovered, timer] {
                if (!uncovered->IsModal()) return;
                wxTimerEvent again(*timer);
                uncovered->GetEventHandler()->ProcessEvent(again);
            });
        }
    }

    bool covers(const wxDialog& dialog) const {
        auto own = std::find(stack_.rbegin(), stack_.rend(), &dialog);
        if (own == stack_.rend()) return false;
        // Its own run may have passed the hook twice (as a chooser does).
        return std::any_of(stack_.rbegin(), own, [&](const wxDialog* d) { return d != &dialog; });
    }

    void wait(wxDialog& dialog, wxTimer& timer) { waiting_[&dialog] = &timer; }

private:
    std::vector<wxDialog*> stack_;
    std::map<wxDialog*, wxTimer*> waiting_;
};

// Kept to the end of the process (the toolkit's hook list refers to it).
open_windows& windows() {
    static open_windows* const hook = new open_windows;
    return *hook;
}

// Registered as the program starts, before any window or any hook of its own.
[[maybe_unused]] const bool registered_at_start = (windows(), true);

}  // namespace

bool covered(const wxDialog& dialog) { return windows().covers(dialog); }

bool timer_may_end(wxDialog& dialog, wxTimer& timer) {
    if (!covered(dialog)) return true;
    windows().wait(dialog, timer);
    return false;
}

}  // namespace qv
