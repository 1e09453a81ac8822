// Affine points, domain records and the affine arithmetic.
#include "curve.h"

// ---------------------------------------------------------------------------
// points

ell_point::ell_point() : infinity(1) {}

// Stores the coordinates as given, neither reduced nor checked; is_on_curve is the test for
// membership.
ell_point::ell_point(const longnumber& x0, const longnumber& y0) : infinity(0) {
    x.copy_value(x0);
    y.copy_value(y0);
}

ell_point ell_point::from_xy(const longnumber& x0, const longnumber& y0) { return ell_point(x0, y0); }

ell_point::ell_point(const ell_point& other) { assign(other); }

ell_point& ell_point::operator=(const ell_point& other) {
    if (this != &other) assign(other);
    return *this;
}

int ell_point::assign(const ell_point& other) {
    if (this == &other) return 1;
    x.copy_value(other.x);
    y.copy_value(other.y);
    infinity = other.infinity;
    return 1;
}

void ell_point::set_infinity() {
    // The flag alone decides whether a point is O; clearing the coordinates just gives O one
    // stored form.
    x.clear();
    y.clear();
    infinity = 1;
}

// `other` is not const because ell_add reduces its coordinates in place.
int ell_point::add(ell_point& other, const ell_domain& domain) { return ell_add(*this, other, domain); }

namespace {

// r := x^3 + a*x + b mod p, with x reduced in place. Word-wise products: a
// domain list's every record is checked with this when it is read.
void curve_rhs(longnumber& x, const ell_domain& D, longnumber& r) {
    x.lonumodulo_qqq(D.p);
    longnumber a(D.a);
    longnumber b(D.b);
    a.lonumodulo_qqq(D.p);
    b.lonumodulo_qqq(D.p);
    // r collects a*x + b first, then x^3, built in t as x^2 times x, is added. With p = 23, a = b
    // = 1 and x = 3: r is 3, then 4; t is 9, then 27 mod 23 = 4; the result is 8.
    r.copy_value(a);
    longnumber xc(x);
    r.mulmod(xc, D.p, 1);
    static_cast<void>(r.addmod(b, D.p, 1));
    longnumber t(x);
    t.quadmodul_qqq(D.p, 1);
    longnumber xc2(x);
    t.mulmod(xc2, D.p, 1);
    static_cast<void>(r.addmod(t, D.p, 1));
}

}  // namespace

bool is_on_curve(ell_point& P, const ell_domain& domain) {
    // O has no coordinates to test and counts as on the curve. For a finite point P.x comes back
    // reduced mod p, while P.y is left as it was.
    if (P.infinity) return true;
    longnumber l(P.y);
    l.quadmodul_qqq(domain.p, 1);
    // The comparison is between plain numbers, so y^2 must be in its reduced form. For p = 23, a =
    // b = 1 the point (3, 10) passes: 100 mod 23 is 8, as is the right-hand side.
    l.lonumodulo_qqq(domain.p);
    longnumber r;
    curve_rhs(P.x, domain, r);
    return longnumber::compare(l, r) == 0;
}

bool ell_point::solve_y(const ell_domain& domain, int smaller) {
    if (infinity) return true;
    longnumber r;
    curve_rhs(x, domain, r);
    longnumber out(y);
    // No square root means no point has this x; y is then left unchanged. `smaller` chooses which
    // of the two roots is taken.
    if (!r.sqrtmod(domain.p, out, smaller ? 1 : 0)) return false;
    y.copy_value(out);
    return true;
}

// ---------------------------------------------------------------------------
// affine sum and doubling

int ell_double(ell_point& P, const ell_domain& D) {
    // The return value tells whether the doubling formula was used, not success: 0 here and for a
    // point of order two, where P is O and valid.
    if (P.infinity) return 0;
    P.x.lonumodulo_qqq(D.p);
    P.y.lonumodulo_qqq(D.p);
    if (P.y.is_zero()) {   // vertical tangent: a point of order two
        P.set_infinity();
        return 0;
    }
    longnumber t(P.y);
    t.shl1();
    t.cheapmod(D.p);
    longnumber inv;
    // The affine sum and doubling serve verification and the checks of
    // public points only: the fast variable-time inverse.
    t.mod_inverse(inv, D.p);
    // The slope is (3x^2 + a) / 2y. With p = 23, a = 1 and P = (3, 10) it is 28/20 = 6, giving x3
    // = 36 - 6 = 7 and y3 = 6*(3 - 7) - 10 = 12 mod 23.
    longnumber m(P.x);
    m.quadmodul(D.p, 1);
    longnumber three;
    three.set_int(3);
    m.mulmod_bits(three, D.p, 1);
    longnumber a(D.a);
    static_cast<void>(m.addnum(a, 0));
    longnumber lambda(inv);
    lambda.mulmod_bits(m, D.p, 1);
    longnumber x3(lambda);
    x3.quadmodul(D.p, 1);
    x3.submod(P.x, D.p);
    x3.submod(P.x, D.p);
    longnumber y3(P.x);
    y3.submod(x3, D.p);
    y3.mulmod_bits(lambda, D.p, 1);
    y3.submod(P.y, D.p);
    // Swapped in only now, because the old x and y are needed up to the last subtraction.
    P.x.swap(x3);
    P.y.swap(y3);
    return 1;
}

int ell_add(ell_point& P1, ell_point& P2, const ell_domain& D) {
    // Reduced first, since the equality tests below compare plain numbers and would miss equal
    // points held as different residues.
    P1.x.lonumodulo_qqq(D.p);
    P1.y.lonumodulo_qqq(D.p);
    P2.x.lonumodulo_qqq(D.p);
    P2.y.lonumodulo_qqq(D.p);
    if (longnumber::compare(P1.x, P2.x) == 0 && longnumber::compare(P1.y, P2.y) == 0) {
        if (P1.infinity == P2.infinity) return ell_double(P1, D);
        // A finite point equal in value to a stored O (0, 0) is not O: let
        // the flag decide below.
    }
    if (P2.infinity) return 0;
    if (P1.infinity) {
        P1.x.copy_value(P2.x);
        P1.y.copy_value(P2.y);
        P1.infinity = 0;
        return 0;
    }
    longnumber dx(P2.x);
    dx.submod(P1.x, D.p);
    // Equal points have gone to ell_double by now, so on the curve an equal x leaves only the
    // opposite y. It must be caught before the inverse, which zero does not have.
    if (dx.is_zero()) {   // P2 = -P1
        P1.set_infinity();
        return 0;
    }
    longnumber s;
    // Public points only (see ell_double): the fast variable-time inverse.
    dx.mod_inverse(s, D.p);
    longnumber dy(P2.y);
    dy.submod(P1.y, D.p);
    // The slope is dy/dx. With p = 23, a = 1, (3, 10) + (7, 12) has slope 2/4 = 12, so x3 = 144 -
    // 10 = 19 and y3 = 12*(3 - 19) - 10 = 5 mod 23.
    longnumber lambda(s);
    lambda.mulmod_bits(dy, D.p, 1);
    longnumber x3(lambda);
    x3.sqrmod_columns(D.p);
    x3.submod(P1.x, D.p);
    x3.submod(P2.x, D.p);
    longnumber y3(P1.x);
    y3.submod(x3, D.p);
    y3.mulmod_columns(lambda, D.p);
    y3.submod(P1.y, D.p);
    P1.x.swap(x3);
    P1.y.swap(y3);
    return 1;
}

int ell_point::multiply_affine(longnumber& k, const ell_domain& D) {
    k.setsize(1);
    // Changes the caller's k. A zero q means the order is not known, and k is then used in full.
    if (!D.q.is_zero() && longnumber::compare(k, D.q) >= 0) k.lonumodulo_qqq(D.q);
    k.setsize(1);
    ell_point base(*this);
    ell_point R;
    // Double and add from the top bit: k = 5, binary 101, goes through P, 2P, 4P and 5P. R starts
    // as O, so a k of zero leaves O.
    for (int32_t i = k.topbit(); i >= 0; --i) {
        ell_double(R, D);
        if (k.testbit(static_cast<uint32_t>(i))) ell_add(R, base, D);
    }
    assign(R);
    if (infinity) set_infinity();
    return 1;
}

// ---------------------------------------------------------------------------
// domain records

ell_domain::ell_domain() { set_p256r1(); }

ell_domain::ell_domain(const ell_domain& other) { assign(other); }

ell_domain& ell_domain::operator=(const ell_domain& other) {
    assign(other);
    return *this;
}

ell_domain::~ell_domain() { p.drop_sparse(); }

uint8_t ell_domain::assign(const ell_domain& other) {
    // Needed for correctness: going on with the same object would drop the sparse form of the very
    // p that is to be copied.
    if (this == &other) return a_is_minus3;
    p.drop_sparse();
    a.copy_value(other.a);
    b.copy_value(other.b);
    p.copy_from(other.p, 1);
    q.copy_value(other.q);
    G.x.copy_value(other.G.x);
    G.y.copy_value(other.G.y);
    G.infinity = other.G.infinity;
    name = other.name;
    a_is_minus3 = other.a_is_minus3;
    return a_is_minus3;
}

namespace {
bool is_a_minus3(const longnumber& a, const longnumber& p) {
    // Works on a copy and compares plain numbers, so a must be stored as p - 3, for example 20 for
    // p = 23.
    longnumber t(a);
    t.increment();
    t.increment();
    t.increment();
    return longnumber::compare(p, t) == 0;
}
}  // namespace

bool ell_domain::update_flags() {
    if (is_a_minus3(a, p)) a_is_minus3 = 1;
    // The result speaks of the sparse form of p only; whether a is -3 is read from a_is_minus3.
    return p.make_sparse() != 0;
}

unsigned ell_domain::order_bits() {
    q.setsize(0);
    // topbit counts from zero, hence the one added: q = 13, binary 1101, has top bit 3 and so 4
    // bits.
    return static_cast<unsigned>(q.topbit() + 1);
}

void ell_domain::refresh_sizes() {
    a.setsize(1);
    b.setsize(1);
    p.setsize(1);
    q.setsize(1);
    G.x.setsize(1);
    G.y.setsize(1);
}

// Shared with the domain list (domain_list.cpp).
bool ecc_a_is_minus3(const longnumber& a, const longnumber& p) { return is_a_minus3(a, p); }
