// A dialog's busy flag, set for the life of an action whatever way it leaves,
// so that the dialog's idle timer cannot end the dialog (and disarm the
// session) under an action whose nested windows are open. An action run
// inside another one leaves the flag as the outer action set it.
#pragma once

namespace qv {

class busy_while {
public:
    explicit busy_while(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~busy_while() { flag_ = before_; }
    busy_while(const busy_while&) = delete;
    busy_while& operator=(const busy_while&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace qv
