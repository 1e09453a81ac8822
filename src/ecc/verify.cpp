// Verifying a file signature.
#include "verify.h"

#include "jacobian.h"
#include "messages.h"
#include "sign.h"
#include "zozud_file_hash.h"

#include <atomic>
#include <wx/filename.h>

namespace {

// The checks every form makes before it hashes: r not zero, s in [1, q - 1].
// An s of 0 or q has no inverse, and one above q is no signature this
// program makes.
bool values_in_range(const longnumber& r, const longnumber& s, const longnumber& q) {
    if (r.current_len() == 0 || s.current_len() == 0) return false;
    return longnumber::compare(s, q) < 0;
}

// u1 := w*e mod q and u2 := w*r mod q with w = s^-1 mod q.
bool verification_scalars(const longnumber& e_raw, const longnumber& r, const longnumber& s, const longnumber& q,
                          longnumber& u1, longnumber& u2, bool bitwise) {
    longnumber e(e_raw);
    e.reduce_if_ge(q);
    longnumber w;
    // s is part of the signature, public: the fast variable-time inverse.
    if (s.mod_inverse(w, q) != 1) return false;
    w.reduce_if_ge(q);
    u1.copy_value(w);
    u2.copy_value(w);
    longnumber rr(r);
    if (bitwise) {
        if (u1.mulmod_bits(e, q, 1) < 0 || u2.mulmod_bits(rr, q, 1) < 0) return false;
    } else {
        if (u1.mulmod_columns(e, q) < 0 || u2.mulmod_columns(rr, q) < 0) return false;
    }
    return true;
}

bool x_matches(const ell_point& P, const longnumber& r) {
    return !P.infinity && longnumber::compare(P.x, r) == 0;
}

}  // namespace


bool ell_verify_file(wxString file, const ell_domain& domain, const ell_point& A, const longnumber& r,
                     const longnumber& s, wxString hash_name, bool show, verify_road road) {
    if (!wxFileName::FileExists(file)) {
        if (show) show_timed_message(qv::tr("File does not exist error\ncannot verify"), 4);
        return false;
    }
    if (!values_in_range(r, s, domain.q)) return false;
    longnumber e;
    // Without a digest there is nothing to check: a stale or zero e would let
    // anyone make a signature that passes.
    if (sig_file_hash(e, file, hash_name, show, sig_hash_use::verifying) != sig_hash_result::hashed) return false;

    longnumber u1, u2;
    if (!verification_scalars(e, r, s, domain.q, u1, u2, false)) return false;

    // Both products in one pass on the caller where the domain allows.
    if (road == verify_road::fastest) {
        ell_point R;
        if (ell_multiply_sum(R, u1, domain.G, u2, A, domain)) return x_matches(R, r);
    }
    // u1*G on a worker with its own copy of the domain, so the two threads
    // share nothing while they run.
    ell_domain worker_domain(domain);
    worker_domain.refresh_sizes();
    ell_point P1(domain.G);
    MyThread* worker = nullptr;
    if (road != verify_road::caller_only) {
        worker = new MyThread(&u1, &P1, &worker_domain);
        if (worker->Create() != wxTHREAD_NO_ERROR || worker->Run() != wxTHREAD_NO_ERROR) {
            delete worker;
            worker = nullptr;
        }
    }
    if (!worker && road != verify_road::caller_only) show_timed_message(qv::tr("Can't create the thread!"), 3);

    ell_point P2(A);
    ell_multiply_threaded(P2, u2, domain);

    if (worker) {
        worker->Wait();
        delete worker;
    } else {
        ell_multiply_threaded(P1, u1, domain);
    }
    P1.add(P2, domain);
    return x_matches(P1, r);
}

bool ell_verify_file_simple(wxString file, const ell_domain& domain, const ell_point& A, const longnumber& r,
                            const longnumber& s) {
    if (!wxFileName::FileExists(file)) {
        show_timed_message(qv::tr("File does not exist error\ncannot verify"), 4);
        return false;
    }
    if (!values_in_range(r, s, domain.q)) return false;
    const uint32_t L = domain.q.current_len();
    longnumber e;
    if (L < 3 || !mjifs_0_5_file_hash(e, file, L - 1, true, 0)) return false;
    longnumber u1, u2;
    if (!verification_scalars(e, r, s, domain.q, u1, u2, true)) return false;
    ell_point P1(domain.G);
    P1.multiply_affine(u1, domain);
    ell_point P2(A);
    P2.multiply_affine(u2, domain);
    P1.add(P2, domain);
    return x_matches(P1, r);
}
