// Verifying an ".ecsg" signature of a document against a signer's public key,
// and the two ways the verifying dialog changes what a verification can use:
// a curve domain from an ".elps" file and a public key from a ".pell" file.
//
// Nothing here opens a window or asks a question. The dialog turns each
// verdict into its texts; the curve core's verification still tells its own
// reasons (an unknown hash name, a missing document with show on) through the
// message interface, which never opens a window on a worker thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <wx/string.h>

#include "curve.h"
#include "keys.h"
#include "signature_file.h"
#include "thread_use.h"

namespace ops {
class joinable_job;
}

enum class [[nodiscard]] verdict : int {
    pending = -1,            // every check passed; run_verification gives the outcome
    verified = 0,            // the holder of the key signed exactly this file
    rejected = 1,            // the signature does not belong to this file under this key: an altered
                             // file, an altered signature and another key all end here
    document_missing = 2,    // also a document path of more than 800 characters
    signature_missing = 3,   // also a signature path of more than 800 characters
    signature_unopenable = 4,
    domain_unreadable = 5,
    r_unreadable = 6,
    s_unreadable = 7,
    unknown_hash = 8,        // the signature names a hash no verification knows
    domain_conflict = 9,     // the key claims another domain than the signature
    unknown_domain = 10,     // neither the current domain nor one in known_domains
    key_off_curve = 11,      // the public point is not on the domain's curve
};

// Documents up to this size are verified on a worker while the dialog shows
// its notice; larger ones on the caller, with the hashing progress shown.
constexpr std::int64_t verify_worker_limit = 2000000;
// The longest document and signature path a verification takes.
constexpr std::size_t verify_path_limit = 800;

// Everything one verification needs, gathered and checked before it starts.
struct verification_job {
    wxString document;
    std::int64_t document_size = 0;
    bool use_worker = false;          // document_size <= verify_worker_limit
    signature_fields signature;       // the hash name is "Mjifs_0_5" when none could be read
    bool hash_defaulted = false;      // no hash name could be read
    ell_domain domain;                // the signature's domain, copied
    ell_point A;                      // the signer's public point
    // How the worker's start went (verify_signature fills it before
    // `while_verifying` runs): not_created or not_run when the system refused
    // the thread and the verification runs on the caller.
    thread_start worker_start = thread_start::started;
};

// Reads and checks in the dialog's order: the document, its size, the
// signature file, its four items, the key's domain against the signature's,
// the domain itself, the point on its curve, the hash name. `pending` when the
// job is ready to run; any other verdict ends the verification (the job then
// holds what was found up to that point).
verdict prepare_verification(const wxString& document, const wxString& signature_path, const ell_pubkey& key,
                             verification_job& job);

// Verifies a prepared job on the calling thread: verified or rejected.
verdict run_verification(const verification_job& job, bool show);

// One verification on a worker thread of its own. The worker works on its own
// copy of the job and shows nothing; its verdict goes back to the caller,
// which takes it with wait().
class verification_worker {
public:
    // With thread_use::caller_only start() is always false.
    explicit verification_worker(thread_use threads = thread_use::worker);
    ~verification_worker();   // waits for a started worker
    verification_worker(const verification_worker&) = delete;
    verification_worker& operator=(const verification_worker&) = delete;

    // False when the system refused the thread: the caller then verifies on
    // its own thread.
    [[nodiscard]] bool start(const verification_job& job);
    // Why the last start() gave false (started when no thread was asked for).
    thread_start last_start() const { return last_start_; }
    // Waits (blocking) for the worker and gives its verdict; rejected when
    // none was started.
    verdict wait();

private:
    std::unique_ptr<verification_job> job_;
    std::unique_ptr<ops::joinable_job> thread_;
    verdict result_ = verdict::rejected;
    thread_use threads_;
    thread_start last_start_ = thread_start::started;
};

// The whole verification: prepare_verification, then the worker for small
// documents (the caller's thread when the worker cannot start, or for large
// ones). `while_verifying` runs once on the calling thread when the checks
// have passed: while the worker runs, or before the verification on the
// caller. `job`, when given, receives what was found. With
// thread_use::caller_only every verification runs on the caller.
verdict verify_signature(const wxString& document, const wxString& signature_path, const ell_pubkey& key,
                         const std::function<void()>& while_verifying = {}, verification_job* job = nullptr,
                         thread_use threads = thread_use::worker);

// A domain from an ".elps" file made the current one. The file is read into a
// scratch record and `target` replaced only when the file was read whole and
// sound; a path of more than 800 characters or one that names no file is
// refused before reading.
enum class [[nodiscard]] domain_file_result : int {
    adopted = 0,
    missing_file = 1,
    unreadable = 2,   // the reader said why; `target` is as it was
};
struct domain_summary {
    wxString name;
    std::uint32_t order_bytes = 0;   // significant bytes of q
    bool base_point_on_curve = false;
};
// `summary` describes `target` afterwards, adopted or not.
domain_file_result adopt_domain_file(const wxString& path, ell_domain& target, domain_summary& summary);

// A signer's key from a ".pell" file for this verification. `key` is replaced
// only by a key that was read whole, whose domain is the current one or in
// known_domains, and whose point lies on that curve.
enum class [[nodiscard]] key_import_result : int {
    imported = 0,
    unreadable = 1,       // missing, malformed, or not chosen (the reader said why)
    unknown_domain = 2,
    off_curve = 3,
};
key_import_result import_signer_key(const wxString& path, ell_pubkey& key);
