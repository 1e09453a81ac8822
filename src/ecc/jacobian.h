// Points in Jacobian coordinates (x = X/Z^2, y = Y/Z^3) and scalar
// multiplication: every curve multiple k*P of the program goes through here.
//
// Scalars below 1024 are multiplied by plain double-and-add. Larger ones are
// recoded into signed digits and consumed from the least significant end with
// two accumulators, so that each round's doubling does not depend on that
// round's additions. The threaded form may run the doublings on a helper
// thread beside the caller's additions; either way the result is the same
// Jacobian point, bit for bit.
#pragma once
#include "curve.h"

#include <cstdint>
#include <wx/thread.h>

class ell_point_jac {
public:
    longnumber X;
    longnumber Y;
    longnumber Z;
    uint8_t infinity = 1;

    ell_point_jac();                          // O: X = 0, Y = 1, Z = 0
    explicit ell_point_jac(const ell_point& affine);
    static ell_point_jac from_affine(const ell_point& affine);
    ell_point_jac(const ell_point_jac& other);
    ell_point_jac& operator=(const ell_point_jac& other);

    // Writes the affine form into out. A point whose Z has no inverse mod p
    // gives O (x = y = 0, flag 1). Z is inverted in constant time: after a
    // secret scalar's product it tells of the scalar.
    void to_affine(ell_point& out, const ell_domain& domain) const;
    // The same with the faster variable-time inverse, for a point made from
    // public values only (verification's u1 G + u2 A).
    void to_affine_public(ell_point& out, const ell_domain& domain) const;

    void set_infinity();                      // X = 0, Y = 1, Z = 0, flag 1
};

// P := 2*P (the a = -3 formulas when the domain's flag says so). A point with
// Y = 0 (order two) gives O.
void jac_double(ell_point_jac& P, const ell_domain& domain);
void jac_double_a3(ell_point_jac& P, const ell_domain& domain);
// P1 := P1 + P2, P1 := P1 - P2.
void jac_add(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& domain);
void jac_add_a3(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& domain);
void jac_subtract(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& domain);

// P := k*P. k is reduced mod q in place first. threaded = 1 lets the
// doublings run beside the additions (see set_doubling_mode).
void jac_multiply(ell_point_jac& P, longnumber& k, const ell_domain& domain, uint8_t threaded);
void jac_multiply_plain(ell_point_jac& P, const longnumber& k, const ell_domain& domain);
void jac_multiply_dopp(ell_point_jac& P, longnumber& k, const ell_domain& domain);

// point := k*point through Jacobian coordinates; k is reduced mod q in place.
// O comes back with x = y = 0 and the flag set.
void ell_multiply(ell_point& point, longnumber& k, const ell_domain& domain, uint8_t threaded);
void ell_multiply_threaded(ell_point& point, longnumber& k, const ell_domain& domain);

// point := k*point on the calling thread, with k reduced mod q in place and
// one inversion at the end. (Any projective form gives the same affine point;
// this one shares the Jacobian formulas.)
void proj_multiply(ell_point& point, longnumber& k, const ell_domain& domain);

// out := k1*A1 + k2*A2 in one pass of doublings over the signed digits of
// both scalars (each reduced mod q in place first): the same point as the
// two products added. Variable time, for public scalars only (a
// verification's). False, nothing written, when the domain does not suit
// the fixed-array arithmetic or a point is off the curve (the caller then
// forms the two products).
bool ell_multiply_sum(ell_point& out, longnumber& k1, const ell_point& A1, longnumber& k2, const ell_point& A2,
                      const ell_domain& domain);

// Where the threaded form runs its doublings:
//  - on_caller: on the calling thread, interleaved with the additions;
//  - worker:    on a persistent helper thread (one per concurrent product,
//               kept for later products), overlapping the additions.
// Both give identical results. A helper that cannot be started costs only
// speed: the doublings then run on the caller.
enum class doubling_mode { on_caller, worker };
void set_doubling_mode(doubling_mode mode);
doubling_mode get_doubling_mode();

// A whole scalar multiplication on a joinable worker, so that a verification
// can form its two products at the same time. The creator constructs it,
// calls Create() and Run(), does its own work, Wait()s, reads the point and
// deletes the object. The three objects belong to the creator, who touches
// none of them before the wait.
class MyThread : public wxThread {
public:
    MyThread(longnumber* scalar, ell_point* point, const ell_domain* domain);
    longnumber* scalar;
    ell_point* point;
    const ell_domain* domain;

protected:
    ExitCode Entry() override;
};

// For tests: run the general formulas on a domain whose a_is_minus3 is set
// (to compare them with the a = -3 ones).
namespace ecc_detail {
void jac_double_general(ell_point_jac& P, const ell_domain& domain);
void jac_add_general(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& domain);
}  // namespace ecc_detail
