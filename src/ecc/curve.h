// Affine points and curve domains: the two plain records every elliptic-curve
// routine works on, and the arithmetic that works on affine points directly
// (a single sum, the membership test, completing a point from its x).
//
// A domain is a short Weierstrass curve y^2 = x^3 + a*x + b over the prime
// field of p, with a base point G of prime order q, known by its name.
// Scalar multiplication does not use these affine routines; it runs in
// Jacobian coordinates (jacobian.h).
#pragma once
#include "longnumber.h"

#include <cstdint>
#include <wx/string.h>

class ell_domain;

// An affine point. Only `infinity` marks the neutral element O; whenever an
// operation here produces O it also sets x = y = 0.
class ell_point {
public:
    longnumber x;
    longnumber y;
    uint8_t infinity = 1;

    ell_point();                                   // O
    ell_point(const longnumber& x, const longnumber& y);   // a finite point (values only)
    static ell_point from_xy(const longnumber& x, const longnumber& y);
    ell_point(const ell_point& other);
    ell_point& operator=(const ell_point& other);
    ~ell_point() = default;

    // Copies x and y (values only) and the flag. Returns 1.
    int assign(const ell_point& other);

    // this := this + other (see ell_add). Both operands end reduced mod p.
    int add(ell_point& other, const ell_domain& domain);

    // Sets y from x by a modular square root: with `smaller` set the root in
    // 0 .. (p-1)/2, else the one above. 1 on success and for O; 0 when
    // x^3 + a*x + b has no root or p is not 3 mod 4 (y unchanged). x is
    // left reduced below p.
    bool solve_y(const ell_domain& domain, int smaller);

    // this := k*this by left-to-right double-and-add in affine coordinates
    // on the calling thread (slow: one inversion per step); k is reduced mod
    // q in place first. Returns 1.
    int multiply_affine(longnumber& k, const ell_domain& domain);

    // Sets the neutral element: flag 1, x = y = 0.
    void set_infinity();
};

// A curve domain; copies are deep.
class ell_domain {
public:
    wxString name;
    longnumber a;
    longnumber b;
    longnumber p;          // may carry its sparse form
    longnumber q;          // the prime order of G
    ell_point G;
    uint8_t a_is_minus3 = 0;

    ell_domain();          // the built-in default domain "p256r1"
    ell_domain(const ell_domain& other);
    ell_domain& operator=(const ell_domain& other);
    ~ell_domain();

    // Copies every field (p with its sparse form); returns the copied flag.
    uint8_t assign(const ell_domain& other);

    // Raises a_is_minus3 when p = a + 3 (never clears it), then builds p's
    // sparse form; true when p carries one afterwards.
    bool update_flags();

    // The bit length of q; 0 for q = 0.
    unsigned order_bits();

    // The built-in domains: each overwrites every field of this record.
    void set_p256r1();
    void set_stretchdom_1024();
    void set_brennick_768_1();
    void set_stretchdom_253();

    // Brings the cached sizes of every number up to date, so that threads
    // that share the domain only ever read it.
    void refresh_sizes();
};

// P1 := P1 + P2. All four coordinates are reduced mod p in place first (so
// P2 ends reduced too). 1 when the chord formula made the sum, the doubling's
// result for equal operands, 0 otherwise.
int ell_add(ell_point& P1, ell_point& P2, const ell_domain& domain);

// P := 2*P; 1 when the tangent formula made the result, 0 otherwise (O, or
// y = 0, which gives O).
int ell_double(ell_point& P, const ell_domain& domain);

// 1 when P is O or satisfies the curve equation mod p. x is left reduced.
bool is_on_curve(ell_point& P, const ell_domain& domain);
