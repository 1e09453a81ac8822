// The signing precalculation worker.
#include "precalc_worker.h"

#include "ops_thread.h"

precalc_worker::precalc_worker(thread_use threads) : threads_(threads) {}

precalc_worker::~precalc_worker() { stop(); }

bool precalc_worker::start(const ell_domain& domain) {
    stop();
    domain_ = std::make_unique<ell_domain>(domain);
    domain_->refresh_sizes();
    given_name_ = domain.name;
    record_.busy = 1;
    record_.ready = 0;
    last_start_ = thread_start::started;
    if (threads_ == thread_use::worker) {
        ephemeral_key* record = &record_;
        const ell_domain* own = domain_.get();
        job_ = ops::joinable_job::start([record, own] {
            // A failed precalculation may leave values of an earlier domain
            // in the record: marked empty, they are never signed with.
            if (record->precompute(*own, 1) != 1) record->empty = 1;
            record->busy = 0;
            record->ready = 1;
        }, &last_start_);
    }
    if (!job_) {
        domain_.reset();
        return false;
    }
    return true;
}

void precalc_worker::stop() {
    if (!job_) return;
    job_->Wait(wxTHREAD_WAIT_BLOCK);
    job_.reset();
    domain_.reset();
}
