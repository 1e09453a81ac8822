// Greatest common divisors, the extended Euclidean algorithm with its
// coefficients kept modulo the product of the two numbers, the inverse built
// on it, recombination from two residues, and a number held as its residues
// modulo two primes with the power computed through them.
#include "arith.h"
#include "messages.h"
#include "longnumber_extra.h"

#include <memory>
#include <utility>


namespace {

bool is_one(const longnumber& x) { return x.current_len() == 1 && x.digits[0] == 1; }

// a < 2: nothing can be reduced modulo a - 1.
bool below_two(const longnumber& a) { return a.current_len() == 0 || is_one(a); }

// g := gcd(a, b) and u, v with u a + v b = g (mod a b). `by_copies` moves
// the sequences along by copying instead of exchanging buffers.
int extended_euclid(const longnumber& a, const longnumber& b, longnumber& g, longnumber& u, longnumber& v,
                    bool by_copies) {
    if (a.is_zero()) {
        g.copy_value(b);
        u.set_int(0);
        v.set_int(1);
        return 0;
    }
    if (b.is_zero()) {
        g.copy_value(a);
        u.set_int(1);
        v.set_int(0);
        return 0;
    }
    longnumber n, r0, r1, s0, s1, t0, t1, q, rem, p, next;
    n.copy_value(a);
    n.mult_columns(b);
    r0.copy_value(a);
    r1.copy_value(b);
    s0.set_int(1);
    s1.set_int(0);
    t0.set_int(0);
    t1.set_int(1);
    while (true) {
        q.copy_value(r0);
        divnum_qqq_e(q, r1, rem);  // q := r0 / r1, rem := r0 mod r1
        if (rem.is_zero()) break;
        // s2 := s0 - q s1 (mod n), t2 likewise; they replace s1, t1.
        for (int k = 0; k < 2; ++k) {
            longnumber& c0 = k ? t0 : s0;
            longnumber& c1 = k ? t1 : s1;
            p.copy_value(q);
            p.mult_columns(c1);
            next.copy_value(c0);
            next.submod(p, n);
            if (by_copies) {
                c0.copy_value(c1);
                c1.copy_value(next);
            } else {
                c0.swap(c1);
                c1.swap(next);
            }
        }
        if (by_copies) {
            r0.copy_value(r1);
            r1.copy_value(rem);
        } else {
            r0.swap(r1);
            r1.swap(rem);
        }
    }
    g.copy_value(r1);
    u.copy_value(s1);
    v.copy_value(t1);
    return 1;
}

}  // namespace

int gcd(const longnumber& a, const longnumber& b, longnumber& out) {
    // A zero operand would be a division by zero in the loop below.
    if (a.is_zero()) {
        out.copy_value(b);
        return 0;
    }
    if (b.is_zero()) {
        out.copy_value(a);
        return 0;
    }
    longnumber x, y;
    x.copy_value(a);
    y.copy_value(b);
    while (true) {
        if (longnumber::compare(x, y) >= 0) x.full_reduce(y);
        x.setsize(1);
        if (x.is_zero()) break;
        x.swap(y);
    }
    out.copy_value(y);
    return 1;
}

int longnumber::bezout(const longnumber& b, longnumber& g, longnumber& u, longnumber& v) const {
    return extended_euclid(*this, b, g, u, v, false);
}

int bezout_b(const longnumber& a, const longnumber& b, longnumber& g, longnumber& u, longnumber& v) {
    return extended_euclid(a, b, g, u, v, true);
}

int longnumber::get_mod_inv(longnumber& out, const longnumber& m) const {
    longnumber g, u, v;
    int r = bezout(m, g, u, v);
    if (!is_one(g)) {
        show_news(qv::tr("this and modul not relative prime in get_mod_inv,\n invalid result!"));
        out.copy_value(u);
        return 0;
    }
    if (r == 0) {
        show_news(qv::tr("Error in Bezout"));
        out.copy_value(u);
        return 0;
    }
    // u is the inverse modulo this * m; the inverse modulo m is its residue.
    u.reduce_if_ge(m);
    out.copy_value(u);
    return 1;
}

int crt_two(longnumber& out, const longnumber& m1, const longnumber& x1, const longnumber& m2, const longnumber& x2,
            longnumber& n_out) {
    const longnumber *a = &m1, *xa = &x1, *b = &m2, *xb = &x2;
    if (longnumber::compare(m1, m2) < 0) {
        std::swap(a, b);
        std::swap(xa, xb);
    }
    longnumber g, u, v;
    if (a->bezout(*b, g, u, v) == 0) {
        show_news(qv::tr("error in bezout"));
        return 0;
    }
    if (!is_one(g)) {
        show_news(qv::tr("error, submodules are not relative prime!"));
        return 0;
    }
    // x = a u xb + b v xa (mod a b): u a = 1 (mod b) and v b = 1 (mod a).
    longnumber n, x, s;
    n.copy_value(*a);
    n.mult_columns(*b);
    x.copy_value(*a);
    x.mult_columns(u);
    x.mult_columns(*xb);
    s.copy_value(*b);
    s.mult_columns(v);
    s.mult_columns(*xa);
    static_cast<void>(x.addmod(s, n, 1));
    out.copy_value(x);
    n_out.copy_value(n);
    return 1;
}

// ---------------------------------------------------------------------------
// residues modulo two primes

namespace {

bool refuse_unset(const crt_context& c) {
    if (!below_two(c.prime_p) && !below_two(c.prime_q)) return false;
    show_news(qv::tr("div by 0 rejected"));
    return true;
}

// r := x mod m (x is copied).
void residue(longnumber& r, const longnumber& x, const longnumber& m) {
    longnumber t;
    t.copy_value(x);
    t.reduce_if_ge(m);
    r.copy_value(t);
}

}  // namespace

int crt_context::setup(const longnumber& x, const longnumber& p1, const longnumber& p2) {
    bool first_smaller = longnumber::compare(p1, p2) < 0;
    const longnumber& p = first_smaller ? p1 : p2;
    const longnumber& q = first_smaller ? p2 : p1;
    if (below_two(p) || below_two(q)) {
        show_news(qv::tr("div by 0 rejected"));
        return 0;
    }
    longnumber t;
    t.copy_value(x);
    prime_p.copy_value(p);
    prime_q.copy_value(q);
    pq.copy_value(prime_p);
    pq.mult_columns(prime_q);
    t.reduce_if_ge(pq);
    longnumber pm1, qm1;
    pm1.copy_value(prime_p);
    pm1.decrpos(0);
    qm1.copy_value(prime_q);
    qm1.decrpos(0);
    phi.copy_value(pm1);
    phi.mult_columns(qm1);
    longnumber g, u, v;
    prime_p.bezout(prime_q, g, u, v);
    residue(q_inv, v, prime_p);
    longnumber check;
    check.copy_value(prime_q);
    check.mulmod_columns(q_inv, prime_p);
    if (!is_one(check)) show_news(qv::tr("error in determining modular inverse"));
    residue(res_p, t, prime_p);
    residue(res_q, t, prime_q);
    return 1;
}

namespace {

int residue_powers(crt_context& c, const longnumber& e, bool secret) {
    if (refuse_unset(c)) return 0;
    for (int k = 0; k < 2; ++k) {
        longnumber& res = k ? c.res_q : c.res_p;
        const longnumber& prime = k ? c.prime_q : c.prime_p;
        // e mod (prime - 1) gives the same power for every residue but 0,
        // which a positive exponent must keep at 0: a positive e that
        // reduces to 0 is taken as prime - 1.
        longnumber pm1, ek;
        pm1.copy_value(prime);
        pm1.decrpos(0);
        ek.copy_value(e);
        ek.reduce_if_ge(pm1);
        if (ek.is_zero() && !e.is_zero()) ek.copy_value(pm1);
        if (secret)
            res.powmod_secret(ek, prime);
        else
            res.powmod_public(ek, prime);
    }
    return 1;
}

}  // namespace

int crt_context::power(const longnumber& e) { return residue_powers(*this, e, true); }

int crt_context::power_public(const longnumber& e) { return residue_powers(*this, e, false); }

int crt_context::combine(longnumber& x) const {
    if (refuse_unset(*this)) return 0;
    // x = res_q + q ((res_p - res_q) q_inv mod p)
    longnumber d;
    d.copy_value(res_p);
    d.submod(res_q, prime_p);
    d.mulmod_columns(q_inv, prime_p);
    d.mult_columns(prime_q);
    static_cast<void>(d.addnum(res_q, 1));
    d.reduce_if_ge(pq);
    x.copy_value(d);
    return 1;
}

int crt_context::mul_residues(const crt_context& other) {
    if (refuse_unset(*this)) return 0;
    res_p.mulmod_columns(other.res_p, prime_p);
    res_q.mulmod_columns(other.res_q, prime_q);
    return 1;
}

int crt_context::sub_residues(const crt_context& other) {
    if (refuse_unset(*this)) return 0;
    res_p.submod(other.res_p, prime_p);
    res_p.reduce_if_ge(prime_p);
    res_q.submod(other.res_q, prime_q);
    res_q.reduce_if_ge(prime_q);
    return 1;
}

int crt_context::add_residues(const crt_context& other) {
    if (refuse_unset(*this)) return 0;
    longnumber b;  // addmod reduces its addend in place: the other context stays
    b.copy_value(other.res_p);
    static_cast<void>(res_p.addmod(b, prime_p, 1));
    b.copy_value(other.res_q);
    static_cast<void>(res_q.addmod(b, prime_q, 1));
    return 1;
}

int crt_context::set_residues(const longnumber& x) {
    if (refuse_unset(*this)) return 0;
    longnumber t;
    residue(t, x, pq);
    residue(res_p, t, prime_p);
    residue(res_q, t, prime_q);
    return 1;
}

namespace {
int power_by_residues(longnumber& x, const longnumber& e, const longnumber& p1, const longnumber& p2, bool secret) {
    auto context = std::make_unique<crt_context>();
    if (!context->setup(x, p1, p2)) return 0;
    if (secret)
        context->power(e);
    else
        context->power_public(e);
    context->combine(x);
    return 1;
}
}  // namespace

int crt_power(longnumber& x, const longnumber& e, const longnumber& p1, const longnumber& p2) {
    return power_by_residues(x, e, p1, p2, true);
}

int crt_power_public(longnumber& x, const longnumber& e, const longnumber& p1, const longnumber& p2) {
    return power_by_residues(x, e, p1, p2, false);
}
