// Verifying a signature file, the verification worker, and the domain and key
// files the verifying dialog reads.
#include "verify_signature.h"

#include "domain_file.h"
#include "ecc_state.h"
#include "files.h"
#include "hash_names.h"
#include "ops_text.h"
#include "ops_thread.h"
#include "pell_file.h"
#include "verify.h"

#include <wx/filename.h>

namespace {

// A path too long to be one the dialog would hand over is never cut to a
// shorter one, which could name another file: it is treated as missing.
bool usable_file(const wxString& path) {
    // The limit is inclusive: 800 characters pass, 801 do not, and the length is tested before the
    // file system is asked.
    return path.length() <= verify_path_limit && wxFileName::FileExists(path);
}

}  // namespace

verdict prepare_verification(const wxString& document, const wxString& signature_path, const ell_pubkey& key,
                             verification_job& job) {
    if (!usable_file(document)) return verdict::document_missing;
    job.document = document;
    job.document_size = qv::file_size(ops::bytes_of(document));
    // A negative size keeps the job off the worker. The limit itself still counts as small:
    // 2000000 bytes go to the worker, 2000001 stay with the caller.
    job.use_worker = job.document_size >= 0 && job.document_size <= verify_worker_limit;

    if (!usable_file(signature_path)) return verdict::signature_missing;
    switch (read_signature_file(signature_path, job.signature)) {
        case signature_read_result::read: break;
        case signature_read_result::cannot_open: return verdict::signature_unopenable;
        case signature_read_result::domain_unreadable: return verdict::domain_unreadable;
        case signature_read_result::r_unreadable: return verdict::r_unreadable;
        case signature_read_result::s_unreadable: return verdict::s_unreadable;
    }
    job.hash_defaulted = !job.signature.hash_read;
    // This must precede the hash name check below and the run, since both take the name from the
    // job.
    if (job.hash_defaulted) job.signature.hash_name = "Mjifs_0_5";

    // Compared before the lookup, so a key for another domain ends as a conflict even when the
    // signature's domain is unknown too.
    if (!(key.domain_name == job.signature.domain_name)) return verdict::domain_conflict;
    if (!find_known_domain(job.signature.domain_name, job.domain)) return verdict::unknown_domain;
    job.domain.refresh_sizes();
    job.A.assign(key.A);
    // The point is tested against the domain the lookup has just put into the job, so this cannot
    // move above it.
    ell_point probe(job.A);
    if (!is_on_curve(probe, job.domain)) return verdict::key_off_curve;
    // Checked here, so that no worker starts for a name it would refuse.
    if (!qv::is_signature_hash_name(job.signature.hash_name)) return verdict::unknown_hash;
    return verdict::pending;
}

verdict run_verification(const verification_job& job, bool show) {
    const signature_fields& sig = job.signature;
    return ell_verify_file(job.document, job.domain, job.A, sig.r, sig.s, sig.hash_name, show) ? verdict::verified
                                                                                                 : verdict::rejected;
}

verification_worker::verification_worker(thread_use threads) : threads_(threads) {}

// The thread holds plain pointers into job_ and result_, so both must outlive it; joining here
// keeps them from being destroyed under a running verification.
verification_worker::~verification_worker() { (void)wait(); }

// An earlier run is joined first because it still reads job_ and writes result_, which are
// replaced below. The new thread then gets its own copy of the job, so the caller may change or
// drop the original.
bool verification_worker::start(const verification_job& job) {
    (void)wait();
    // Without this reset, a wait() after a failed start would hand out the verdict of an earlier
    // job.
    result_ = verdict::rejected;
    last_start_ = thread_start::started;
    if (threads_ == thread_use::caller_only) return false;
    job_ = std::make_unique<verification_job>(job);
    const verification_job* own = job_.get();
    verdict* result = &result_;
    thread_ = ops::joinable_job::start([own, result] { *result = run_verification(*own, false); }, &last_start_);
    if (!thread_) job_.reset();
    return thread_ != nullptr;
}

// The job is freed only after the join, when the thread can no longer read it. A second call finds
// no thread and returns the stored verdict again.
verdict verification_worker::wait() {
    if (thread_) {
        thread_->Wait(wxTHREAD_WAIT_BLOCK);
        thread_.reset();
        job_.reset();
    }
    return result_;
}

verdict verify_signature(const wxString& document, const wxString& signature_path, const ell_pubkey& key,
                         const std::function<void()>& while_verifying, verification_job* job_out,
                         thread_use threads) {
    verification_job local;
    verification_job& job = job_out ? *job_out : local;
    const verdict checked = prepare_verification(document, signature_path, key, job);
    if (checked != verdict::pending) return checked;
    verification_worker worker(threads);
    // The size rule is asked first, so a large document never starts a thread. A refused thread
    // leaves this false, and the last line then verifies on the caller, with progress shown.
    const bool on_worker = job.use_worker && worker.start(job);
    job.worker_start = job.use_worker ? worker.last_start() : thread_start::started;
    if (while_verifying) while_verifying();
    return on_worker ? worker.wait() : run_verification(job, true);
}

// The result starts as unreadable and changes only for a missing file or a reader that returns 1.
// The summary is filled on every path.
domain_file_result adopt_domain_file(const wxString& path, ell_domain& target, domain_summary& summary) {
    domain_file_result result = domain_file_result::unreadable;
    if (path.empty() || path.length() > verify_path_limit || !wxFileName::FileExists(path))
        result = domain_file_result::missing_file;
    else if (read_elps(target, path) == 1)
        result = domain_file_result::adopted;
    summary.name = target.name;
    summary.order_bytes = target.q.current_len();
    ell_point G(target.G);
    summary.base_point_on_curve = is_on_curve(G, target);
    return result;
}

key_import_result import_signer_key(const wxString& path, ell_pubkey& key) {
    // Reading and both checks work on this scratch key; the assignment at the end is the only
    // place where the caller's key changes.
    ell_pubkey read(key);
    if (path.empty() || !read_pell(read, path)) return key_import_result::unreadable;
    ell_domain domain;
    if (!find_known_domain(read.domain_name, domain)) return key_import_result::unknown_domain;
    ell_point probe(read.A);
    if (!is_on_curve(probe, domain)) return key_import_result::off_curve;
    key = read;
    return key_import_result::imported;
}
