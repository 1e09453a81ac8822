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
    if (guard_ && guard_()) return true;
    refused_ = true;
    end_refused();
    return false;
}

void guarded_dialog::end_refused() {
    if (IsModal())
        EndModal(refused_code_);
    else
        SetReturnCode(refused_code_);
}

}  // namespace qv
