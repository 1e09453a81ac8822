// Verifying a file signature (r, s) made by ell_sign_file or
// ephemeral_key::sign_file (sign.h gives the form) against a public point.
#pragma once
#include "curve.h"

#include <wx/string.h>

// True exactly when the file exists, hashes under hash_name, 1 <= s <= q - 1,
// r is not zero, and x(u1*G + u2*A) = r with w = s^-1 mod q, u1 = w*e mod q,
// u2 = w*r mod q (r compared as stored, not reduced mod q). u1*G is formed on
// a worker thread while the calling thread forms u2*A; when the worker cannot
// start ("Can't create the thread!"), the caller forms both, with the same
// verdict. A missing file is told only with show set; an unknown hash name
// is told and refused; "Zozud_l" verifies after a warning.
// May run on a worker thread: messages then go through the message
// interface, which never opens a window there.
//
// The road the two products take; every road gives the same verdict:
//  - fastest: both in one pass on the caller where the domain suits the
//    fixed-array arithmetic, else u1*G on a worker as above;
//  - worker: u1*G on a worker whatever the domain;
//  - caller_only: both products on the calling thread, one after the other.
enum class verify_road { fastest, worker, caller_only };
bool ell_verify_file(wxString file, const ell_domain& domain, const ell_point& A, const longnumber& r,
                     const longnumber& s, wxString hash_name, bool show, verify_road road = verify_road::fastest);

// The short form for signatures of ell_sign_file_simple: "Mjifs_0_5" to
// (byte length of q) - 1 bytes, both products on the calling thread in
// affine coordinates.
bool ell_verify_file_simple(wxString file, const ell_domain& domain, const ell_point& A, const longnumber& r,
                            const longnumber& s);

// Self-test of the point key agreement C = k*A, v = x(k*G), regained as
// x(d^-1 * C), on a fixed test key of the current domain: 1 when both sides
// agree ("test ell enciph succeded!"), 0 otherwise ("test ell enciph
// failed!").
int test_ell_enciph();
