// The signing precalculation: while the signing dialog waits for the user, one
// worker thread prepares the next signature's values (k, k^-1 mod q and
// r = x(k*G)) on the signing key's domain, so that a signature costs only the
// document hash and s.
//
// The owner starts the worker, and takes the values only after stop(), which
// waits for the worker (blocking): the wait is the only synchronisation, so
// record() may be read only while no worker is registered. The worker works on
// its own copy of the domain and writes only the record; it shows nothing.
#pragma once
#include <memory>

#include <wx/string.h>

#include "curve.h"
#include "ephemeral_key.h"
#include "thread_use.h"

namespace ops {
class joinable_job;
}

class precalc_worker {
public:
    // With thread_use::caller_only no worker ever starts (start() is then
    // false): every signature draws its values on the spot.
    explicit precalc_worker(thread_use threads = thread_use::worker);
    // Waits for a registered worker: none is ever left running.
    ~precalc_worker();
    precalc_worker(const precalc_worker&) = delete;
    precalc_worker& operator=(const precalc_worker&) = delete;

    // Starts a worker for a copy of `domain` (a registered one is stopped
    // first). The record is marked busy and not ready. False when the system
    // refused the thread: then no worker is registered and the record stays
    // not ready, so a signature draws a fresh k.
    [[nodiscard]] bool start(const ell_domain& domain);

    // Waits (blocking) for the registered worker and unregisters it; nothing
    // when none is registered.
    void stop();

    // Why the last start() gave false with thread_use::worker (started when
    // it did not fail, or no thread was asked for).
    thread_start last_start() const { return last_start_; }

    // A worker is registered: from a successful start until stop(), also
    // after it has finished.
    bool registered() const { return job_ != nullptr; }

    // The name of the domain the last worker was given, kept on the owner's
    // thread so it can be compared while the worker runs.
    const wxString& domain_name() const { return given_name_; }

    // The prepared values. Only while no worker is registered.
    ephemeral_key& record() { return record_; }

private:
    ephemeral_key record_;
    std::unique_ptr<ell_domain> domain_;
    std::unique_ptr<ops::joinable_job> job_;
    wxString given_name_;
    thread_use threads_;
    thread_start last_start_ = thread_start::started;
};
