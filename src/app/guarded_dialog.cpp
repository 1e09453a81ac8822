#include "guarded_dialog.h"

#include <utility>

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
