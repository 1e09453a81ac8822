// Jacobian point arithmetic and scalar multiplication.
#include "jacobian.h"

#include "limbs.h"
#include "messages.h"
#include "mont_field.h"
#include "secure_buffer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/intl.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// field arithmetic mod p on reduced operands, with the temporaries of one
// doubling or addition kept between calls so that the products do not
// allocate.

struct workspace {
    longnumber scratch;
    longnumber a;            // the domain's a, reduced mod p
    const longnumber* p = nullptr;
    bool ready = false;
    longnumber t[12];

    // Gets ready for a domain, once per product: a scratch for the column
    // products sized from the larger of p and q (the values are mod p, but a
    // domain may have a q longer than p, or the other way round), and a
    // reduced copy of a.
    void prepare(const ell_domain& D) {
        if (ready && p == &D.p) return;
        uint32_t L = std::max(D.p.current_len(), D.q.current_len());
        uint32_t need = 2 * L + 8;
        if (scratch.capacity < need) scratch.resize(need, 0);
        a.copy_value(D.a);
        if (longnumber::compare(a, D.p) >= 0) a.lonumodulo_qqq(D.p);
        a.setsize(1);
        p = &D.p;
        ready = true;
    }
    // A later product may bring another domain at the same address.
    void forget() { ready = false; }

    void mul(longnumber& r, const longnumber& x, const longnumber& y) {
        if (&r == &y) {
            r.mulmod_columns(x, *p, &scratch);
        } else {
            if (&r != &x) r.copy_value(x);
            r.mulmod_columns(y, *p, &scratch);
        }
    }
    void sqr(longnumber& r, const longnumber& x) {
        if (&r != &x) r.copy_value(x);
        r.sqrmod_columns(*p, &scratch);
    }
    void add(longnumber& r, const longnumber& y) {   // r := r + y
        // addnum sizes its room from this number alone; make room for the
        // longer operand and the carry.
        uint32_t need = std::max(r.current_len(), y.current_len()) + 2;
        if (r.capacity < need) r.resize(need, 0);
        static_cast<void>(r.addnum(y, 0));
        r.reduce_if_ge(*p);
    }
    void sub(longnumber& r, const longnumber& y) { r.submod(y, *p); }   // r := r - y
    void dbl(longnumber& r) {
        r.shl1();
        r.reduce_if_ge(*p);
    }
};

bool reduced(const longnumber& x, const longnumber& p) { return longnumber::compare(x, p) < 0; }

void affine_form(const ell_point_jac& J, ell_point& out, const ell_domain& D, bool secret);

void reduce_point(ell_point_jac& P, const ell_domain& D) {
    if (D.p.is_zero()) return;
    if (!reduced(P.X, D.p)) P.X.lonumodulo_qqq(D.p);
    if (!reduced(P.Y, D.p)) P.Y.lonumodulo_qqq(D.p);
    if (!reduced(P.Z, D.p)) P.Z.lonumodulo_qqq(D.p);
}

void double_general(ell_point_jac& P, workspace& w) {
    longnumber &XX = w.t[0], &YY = w.t[1], &ZZ = w.t[2], &S = w.t[3], &M = w.t[4], &u = w.t[5];
    w.sqr(XX, P.X);
    w.sqr(YY, P.Y);
    w.sqr(ZZ, P.Z);
    w.mul(S, P.X, YY);                 // S := 4*X*YY
    w.dbl(S);
    w.dbl(S);
    w.sqr(M, ZZ);                      // M := 3*XX + a*ZZ^2
    w.mul(M, M, w.a);
    u.copy_value(XX);
    w.dbl(u);
    w.add(u, XX);
    w.add(M, u);
    w.mul(P.Z, P.Z, P.Y);              // Z' := 2*Y*Z
    w.dbl(P.Z);
    w.sqr(P.X, M);                     // X' := M^2 - 2*S
    w.sub(P.X, S);
    w.sub(P.X, S);
    w.sqr(u, YY);                      // u := 8*YY^2
    w.dbl(u);
    w.dbl(u);
    w.dbl(u);
    P.Y.copy_value(S);                 // Y' := M*(S - X') - 8*YY^2
    w.sub(P.Y, P.X);
    w.mul(P.Y, P.Y, M);
    w.sub(P.Y, u);
}

void double_a3(ell_point_jac& P, workspace& w) {
    longnumber &ZZ = w.t[0], &YY = w.t[1], &XYY = w.t[2], &M = w.t[3], &u = w.t[4], &v = w.t[5];
    w.sqr(ZZ, P.Z);
    w.sqr(YY, P.Y);
    w.mul(XYY, P.X, YY);
    u.copy_value(P.X);                 // M := 3*(X - ZZ)*(X + ZZ)
    w.sub(u, ZZ);
    v.copy_value(P.X);
    w.add(v, ZZ);
    w.mul(M, u, v);
    u.copy_value(M);
    w.dbl(u);
    w.add(M, u);
    w.add(P.Z, P.Y);                   // Z' := (Y + Z)^2 - YY - ZZ
    w.sqr(P.Z, P.Z);
    w.sub(P.Z, YY);
    w.sub(P.Z, ZZ);
    u.copy_value(XYY);                 // u := 8*XYY
    w.dbl(u);
    w.dbl(u);
    w.dbl(u);
    w.sqr(P.X, M);                     // X' := M^2 - 8*XYY
    w.sub(P.X, u);
    u.copy_value(XYY);                 // Y' := M*(4*XYY - X') - 8*YY^2
    w.dbl(u);
    w.dbl(u);
    w.sub(u, P.X);
    w.mul(P.Y, M, u);
    w.sqr(v, YY);
    w.dbl(v);
    w.dbl(v);
    w.dbl(v);
    w.sub(P.Y, v);
}

enum class formula { by_domain, general, a3 };

bool use_a3(const ell_domain& D, formula f) {
    return f == formula::a3 || (f == formula::by_domain && D.a_is_minus3);
}

void do_double(ell_point_jac& P, const ell_domain& D, workspace& w, formula f = formula::by_domain) {
    if (P.infinity) return;
    w.prepare(D);
    reduce_point(P, D);
    // A point of order two (Y = 0) has a vertical tangent; a Z of 0 is no
    // finite point. Both double to O.
    if (P.Y.is_zero() || P.Z.is_zero()) {
        P.set_infinity();
        return;
    }
    if (use_a3(D, f))
        double_a3(P, w);
    else
        double_general(P, w);
    if (P.Z.is_zero()) P.set_infinity();
}

void do_add(ell_point_jac& P1, const ell_point_jac& P2in, const ell_domain& D, workspace& w,
            formula f = formula::by_domain) {
    if (P2in.infinity) return;
    if (P1.infinity) {
        P1 = P2in;
        reduce_point(P1, D);
        return;
    }
    if (&P1 == &P2in) {
        do_double(P1, D, w, f);
        return;
    }
    w.prepare(D);
    reduce_point(P1, D);
    const ell_point_jac* p2 = &P2in;
    ell_point_jac copy;
    if (!reduced(P2in.X, D.p) || !reduced(P2in.Y, D.p) || !reduced(P2in.Z, D.p)) {
        copy = P2in;
        reduce_point(copy, D);
        p2 = &copy;
    }
    const ell_point_jac& P2 = *p2;
    longnumber &Z1Z1 = w.t[0], &Z2Z2 = w.t[1], &U1 = w.t[2], &U2 = w.t[3], &S1 = w.t[4], &S2 = w.t[5];
    w.sqr(Z1Z1, P1.Z);
    w.sqr(Z2Z2, P2.Z);
    w.mul(U1, P1.X, Z2Z2);
    w.mul(U2, P2.X, Z1Z1);
    w.mul(S1, P1.Y, P2.Z);
    w.mul(S1, S1, Z2Z2);
    w.mul(S2, P2.Y, P1.Z);
    w.mul(S2, S2, Z1Z1);
    if (longnumber::compare(U1, U2) == 0) {
        if (longnumber::compare(S1, S2) == 0)
            do_double(P1, D, w, f);
        else
            P1.set_infinity();
        return;
    }
    longnumber &H = w.t[6], &I = w.t[7], &J = w.t[8], &r = w.t[9], &V = w.t[10], &u = w.t[11];
    H.copy_value(U2);
    w.sub(H, U1);
    r.copy_value(S2);
    w.sub(r, S1);
    if (use_a3(D, f)) {
        I.copy_value(H);               // I := (2*H)^2, J := H*I, r := 2*(S2 - S1)
        w.dbl(I);
        w.sqr(I, I);
        w.mul(J, H, I);
        w.dbl(r);
        w.mul(V, U1, I);
        w.sqr(P1.X, r);                // X3 := r^2 - J - 2*V
        w.sub(P1.X, J);
        w.sub(P1.X, V);
        w.sub(P1.X, V);
        w.mul(u, S1, J);               // Y3 := r*(V - X3) - 2*S1*J
        w.dbl(u);
        w.sub(V, P1.X);
        w.mul(P1.Y, r, V);
        w.sub(P1.Y, u);
        w.add(P1.Z, P2.Z);             // Z3 := ((Z1 + Z2)^2 - Z1Z1 - Z2Z2)*H
        w.sqr(P1.Z, P1.Z);
        w.sub(P1.Z, Z1Z1);
        w.sub(P1.Z, Z2Z2);
        w.mul(P1.Z, P1.Z, H);
    } else {
        w.sqr(I, H);                   // I := HH, J := HHH
        w.mul(J, H, I);
        w.mul(V, U1, I);
        w.sqr(P1.X, r);                // X3 := r^2 - HHH - 2*V
        w.sub(P1.X, J);
        w.sub(P1.X, V);
        w.sub(P1.X, V);
        w.mul(u, S1, J);               // Y3 := r*(V - X3) - S1*HHH
        w.sub(V, P1.X);
        w.mul(P1.Y, r, V);
        w.sub(P1.Y, u);
        w.mul(P1.Z, P1.Z, P2.Z);       // Z3 := Z1*Z2*H
        w.mul(P1.Z, P1.Z, H);
    }
    if (P1.Z.is_zero()) P1.set_infinity();
}

// k := k mod q; its top-bit index afterwards.
int32_t reduce_scalar(longnumber& k, const ell_domain& D) {
    k.setsize(1);
    if (!D.q.is_zero() && longnumber::compare(k, D.q) >= 0) k.lonumodulo_qqq(D.q);
    k.setsize(1);
    return k.topbit();
}

void plain_loop(ell_point_jac& P, const longnumber& k, int32_t t, const ell_domain& D, workspace& w) {
    ell_point_jac A(P);
    for (int32_t i = t - 1; i >= 0; --i) {
        do_double(A, D, w);
        if (k.testbit(static_cast<uint32_t>(i))) do_add(A, P, D, w);
    }
    P = A;
}

// ---------------------------------------------------------------------------
// Products on fixed limb arrays: the field in Montgomery form, the points in
// Jacobian coordinates, no allocation inside the loop. Used for scalars from
// 1024 up on domains whose p fits; the same affine point comes out as from
// the signed-digit loop below, and the Jacobian coordinates are stored with
// the capacities that loop leaves.

using limb = uint64_t;

template <size_t N>
struct fpoint {
    limb X[N], Y[N], Z[N];
    limb inf;   // all ones for O, else 0
};

template <size_t N>
struct fast_curve {
    lnum::MontField<N> F;
    limb a[N];   // Montgomery form
    bool a3 = false;

    bool init(const ell_domain& D, const longnumber& a_reduced) {
        if (!lnum::mont_init(F, D.p)) return false;
        limb t[N];
        if (!lnum::load_limbs(a_reduced, t, N)) return false;
        F.to_mont(a, t);
        a3 = D.a_is_minus3 != 0;
        return true;
    }

    // P := 2P. Branches only on O and the point of order two (Y = 0).
    void dbl(fpoint<N>& P) const {
        if (P.inf) return;
        if (F.is_zero(P.Y)) {
            P.inf = ~limb(0);
            return;
        }
        // Both forms: S = 4 X YY, X' = M^2 - 2S, Y' = M (S - X') - 8 YY^2;
        // they differ in M and Z'.
        limb yy[N], s[N], m[N], t0[N], t1[N];
        F.sqr(yy, P.Y);
        F.mul(s, P.X, yy);
        F.dbl(s, s);
        F.dbl(s, s);
        if (a3) {
            // M = 3 (X - ZZ)(X + ZZ), Z' = (Y + Z)^2 - YY - ZZ
            F.sqr(t0, P.Z);
            F.sub(m, P.X, t0);
            F.add(t1, P.X, t0);
            F.mul(m, m, t1);
            F.dbl(t1, m);
            F.add(m, m, t1);
            F.add(P.Z, P.Z, P.Y);
            F.sqr(P.Z, P.Z);
            F.sub(P.Z, P.Z, yy);
            F.sub(P.Z, P.Z, t0);
        } else {
            // M = 3 XX + a ZZ^2, Z' = 2 Y Z
            F.sqr(t0, P.X);
            F.sqr(t1, P.Z);
            F.mul(P.Z, P.Z, P.Y);
            F.dbl(P.Z, P.Z);
            F.sqr(t1, t1);
            F.mul(t1, t1, a);
            F.dbl(m, t0);
            F.add(m, m, t0);
            F.add(m, m, t1);
        }
        F.sqr(P.X, m);
        F.sub(P.X, P.X, s);
        F.sub(P.X, P.X, s);
        F.sub(s, s, P.X);
        F.mul(P.Y, m, s);
        F.sqr(yy, yy);
        F.dbl(yy, yy);
        F.dbl(yy, yy);
        F.dbl(yy, yy);
        F.sub(P.Y, P.Y, yy);
        if (F.is_zero(P.Z)) P.inf = ~limb(0);
    }

    // P := P + Q by the sum formulas alone (P, Q finite, distinct objects);
    // *same and *opposite come back all ones where Q = P (the formulas then
    // give Z = 0: the sum is the doubling) or Q = -P.
    void sum(fpoint<N>& P, const fpoint<N>& Q, limb* same, limb* opposite) const {
        limb z1z1[N], z2z2[N], u1[N], u2[N], s1[N], s2[N], h[N], r[N], i[N], j[N], v[N];
        F.sqr(z1z1, P.Z);
        F.sqr(z2z2, Q.Z);
        F.mul(u1, P.X, z2z2);
        F.mul(u2, Q.X, z1z1);
        F.mul(s1, P.Y, Q.Z);
        F.mul(s1, s1, z2z2);
        F.mul(s2, Q.Y, P.Z);
        F.mul(s2, s2, z1z1);
        F.sub(h, u2, u1);
        F.sub(r, s2, s1);
        const limb hz = zero_mask_of(h), rz = zero_mask_of(r);
        *same = hz & rz;
        *opposite = hz & ~rz;
        F.dbl(r, r);
        F.dbl(i, h);
        F.sqr(i, i);                   // I = (2H)^2
        F.mul(j, h, i);                // J = H I
        F.mul(v, u1, i);               // V = U1 I
        F.sqr(P.X, r);                 // X3 = r^2 - J - 2V
        F.sub(P.X, P.X, j);
        F.sub(P.X, P.X, v);
        F.sub(P.X, P.X, v);
        F.mul(s1, s1, j);              // Y3 = r (V - X3) - 2 S1 J
        F.dbl(s1, s1);
        F.sub(v, v, P.X);
        F.mul(P.Y, r, v);
        F.sub(P.Y, P.Y, s1);
        F.add(P.Z, P.Z, Q.Z);          // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H
        F.sqr(P.Z, P.Z);
        F.sub(P.Z, P.Z, z1z1);
        F.sub(P.Z, P.Z, z2z2);
        F.mul(P.Z, P.Z, h);
    }

    // P := P + Q, for P and Q distinct objects. Branches on O and on equal
    // or opposite points.
    void add(fpoint<N>& P, const fpoint<N>& Q) const {
        if (Q.inf) return;
        if (P.inf) {
            P = Q;
            return;
        }
        fpoint<N> before = P;
        limb same, opposite;
        sum(P, Q, &same, &opposite);
        if (same) {
            P = before;
            dbl(P);
        } else if (opposite || F.is_zero(P.Z)) {
            P.inf = ~limb(0);
        }
    }

    // P := P + Q with the same field operations whatever the points are,
    // equal or opposite ones included (both finite): the steps of a secret
    // product where such a sum can come up.
    void add_full(fpoint<N>& P, const fpoint<N>& Q) const {
        if (P.inf || Q.inf) {
            add(P, Q);
            return;
        }
        fpoint<N> twice = P;
        dbl(twice);
        limb same, opposite;
        sum(P, Q, &same, &opposite);
        P.inf = zero_mask_of(P.Z);   // H = 0: P = -Q gives O
        F.select(P.X, twice.X, same);
        F.select(P.Y, twice.Y, same);
        F.select(P.Z, twice.Z, same);
        P.inf = (P.inf & ~same) | (twice.inf & same);
        qv::secure_wipe(&twice, sizeof twice);
    }

    static limb zero_mask_of(const limb* a) {
        limb x = 0;
        for (size_t j = 0; j < N; ++j) x |= a[j];
        return lnum::mont_detail::zero_mask(x);
    }

};

// w bits of K from bit `pos` (pos is public).
inline limb window_bits(const limb* K, size_t kn, size_t pos, unsigned w) {
    size_t i = pos / 64, off = pos % 64;
    limb v = i < kn ? K[i] >> off : 0;
    if (off + w > 64 && i + 1 < kn) v |= K[i + 1] << (64 - off);
    return v & ((limb(1) << w) - 1);
}

// Digit i of the nd signed odd digits of W bits that spell an odd K below
// 2^(W nd): for i < nd - 1, 2b + 1 - 2^W for the W bits b from bit W i + 1;
// the top digit is 2b + 1 for the bits above.
inline int64_t odd_digit(const limb* K, size_t kn, unsigned W, size_t i, size_t nd) {
    limb b = window_bits(K, kn, W * i + 1, i + 1 < nd ? W : W - 1);
    int64_t d = static_cast<int64_t>(2 * b + 1);
    return i + 1 < nd ? d - (int64_t(1) << W) : d;
}

// R := the entry of T (odd multiples P, 3P, 5P, ...) for the odd signed digit
// d, reading every entry.
template <size_t N>
void lookup(const fast_curve<N>& C, const fpoint<N>* table, size_t T, int64_t d, fpoint<N>& R) {
    limb neg = static_cast<limb>(d >> 63);               // all ones for d < 0
    limb mag = (static_cast<limb>(d) ^ neg) - neg;       // |d|
    limb idx = mag >> 1;
    std::memset(&R, 0, sizeof R);
    for (size_t e = 0; e < T; ++e) {
        limb m = lnum::mont_detail::zero_mask(static_cast<limb>(e) ^ idx);
        for (size_t j = 0; j < N; ++j) {
            R.X[j] |= table[e].X[j] & m;
            R.Y[j] |= table[e].Y[j] & m;
            R.Z[j] |= table[e].Z[j] & m;
        }
        R.inf |= table[e].inf & m;
    }
    limb zero[N] = {}, ny[N];
    C.F.sub(ny, zero, R.Y);
    C.F.select(R.Y, ny, neg);
}

// R := K P for an odd K below 2^(W nd), by nd signed odd digits of W bits:
// the same doublings, additions and table reads whatever K is.
template <size_t N, unsigned W>
void multiply_odd(const fast_curve<N>& C, const fpoint<N>& P, const limb* K, size_t kn, size_t nd,
                  fpoint<N>& R) {
    constexpr size_t T = size_t(1) << (W - 1);
    fpoint<N> table[T];
    table[0] = P;
    fpoint<N> twice = P;
    C.dbl(twice);
    for (size_t e = 1; e < T; ++e) {
        table[e] = table[e - 1];
        C.add(table[e], twice);
    }
    auto digit = [&](size_t i) { return odd_digit(K, kn, W, i, nd); };
    lookup(C, table, T, digit(nd - 1), R);
    fpoint<N> Q;
    for (size_t i = nd - 1; i-- > 0;) {
        for (unsigned s = 0; s < W; ++s) C.dbl(R);
        lookup(C, table, T, digit(i), Q);
        // Only the last sum can meet R = Q or R = -Q (for k near q).
        if (i == 0)
            C.add_full(R, Q);
        else
            C.add(R, Q);
    }
    qv::secure_wipe(table, sizeof table);
    qv::secure_wipe(&Q, sizeof Q);
}

// Multiples of a domain's G for products without doublings: row i holds
// (2j + 1) 16^i G for j = 0 .. 7, so that K G is the sum of one entry of
// each row for the signed odd digits of K.
struct base_table_any {
    virtual ~base_table_any() = default;
    size_t limbs = 0;
};

template <size_t N>
struct base_table : base_table_any {
    static constexpr unsigned W = 4;
    size_t nd = 0;
    std::vector<fpoint<N>> rows;

    void build(const fast_curve<N>& C, const fpoint<N>& G, size_t digits) {
        limbs = N;
        nd = digits;
        rows.resize(8 * nd);
        fpoint<N> base = G;
        for (size_t i = 0; i < nd; ++i) {
            fpoint<N>* row = &rows[8 * i];
            row[0] = base;
            fpoint<N> twice = base;
            C.dbl(twice);
            for (size_t j = 1; j < 8; ++j) {
                row[j] = row[j - 1];
                C.add(row[j], twice);
            }
            for (unsigned s = 0; s < W; ++s) C.dbl(base);
        }
    }

    // R := K G for an odd K below 2^(4 nd): one table read (every entry of
    // the row) and one sum per digit, the same whatever K is.
    void multiply(const fast_curve<N>& C, const limb* K, size_t kn, fpoint<N>& R) const {
        lookup(C, &rows[0], 8, odd_digit(K, kn, W, 0, nd), R);
        fpoint<N> Q;
        for (size_t i = 1; i < nd; ++i) {
            lookup(C, &rows[8 * i], 8, odd_digit(K, kn, W, i, nd), Q);
            // Only the top row's sum can meet an equal or opposite point.
            if (i + 1 == nd)
                C.add_full(R, Q);
            else
                C.add(R, Q);
        }
        qv::secure_wipe(&Q, sizeof Q);
    }
};

// The table of the domain whose G was multiplied last: built at the second
// product on the same domain (a single product would not pay for it), and
// dropped when products come for another domain.
class base_table_cache {
public:
    template <size_t N>
    std::shared_ptr<const base_table<N>> get(const fast_curve<N>& C, const ell_domain& D, const fpoint<N>& G,
                                             size_t nd) {
        std::string key = domain_key(D);
        std::lock_guard<std::mutex> lock(m_);
        if (key != key_) {
            key_ = key;
            uses_ = 0;
            table_.reset();
        }
        ++uses_;
        if (!table_ && uses_ >= 2) {
            auto t = std::make_shared<base_table<N>>();
            t->build(C, G, nd);
            table_ = t;
        }
        if (!table_ || table_->limbs != N) return nullptr;
        return std::static_pointer_cast<const base_table<N>>(table_);
    }

private:
    static void append(std::string& key, const longnumber& x) {
        longnumber c(x);
        c.setsize(1);
        key.append(reinterpret_cast<const char*>(&c.len), sizeof c.len);
        key.append(reinterpret_cast<const char*>(c.digits), c.len);
    }
    static std::string domain_key(const ell_domain& D) {
        std::string key;
        append(key, D.p);
        append(key, D.a);
        append(key, D.q);
        append(key, D.G.x);
        append(key, D.G.y);
        key.push_back(static_cast<char>(D.a_is_minus3));
        return key;
    }
    std::mutex m_;
    std::string key_;
    int uses_ = 0;
    std::shared_ptr<const base_table_any> table_;
};

base_table_cache& base_tables() {
    static base_table_cache c;
    return c;
}

// P (reduced, Jacobian) is the domain's G with Z = 1.
bool is_base_point(const ell_point_jac& P, const ell_domain& D) {
    if (P.infinity || D.G.infinity) return false;
    longnumber one;
    one.set_int(1);
    if (longnumber::compare(P.Z, one) != 0) return false;
    longnumber gx(D.G.x), gy(D.G.y);
    if (!reduced(gx, D.p)) gx.lonumodulo_qqq(D.p);
    if (!reduced(gy, D.p)) gy.lonumodulo_qqq(D.p);
    return longnumber::compare(P.X, gx) == 0 && longnumber::compare(P.Y, gy) == 0;
}

// The capacity the signed-digit loop leaves in a coordinate of capacity
// `cap`: that of its products, whose scratch ends sized for two full-length
// factors.
uint32_t loop_capacity(uint32_t cap, const ell_domain& D) {
    uint32_t lp = D.p.current_len();
    uint32_t L = std::max(lp, D.q.current_len());
    uint32_t S = std::max(2 * L + 8, ((2 * lp + 2) & ~3u) + 12);
    return lnum::copy_cap(cap, S);
}

void store_coordinate(longnumber& x, const limb* v, size_t n, const ell_domain& D) {
    uint32_t want = loop_capacity(x.capacity, D);
    if (want != x.capacity) x.resize(want, 0);
    x.drop_sparse();
    lnum::put(x, v, n);
}

// P := k P (k reduced, 1024 <= k < 2^(8 len q) or so; P finite and reduced)
// on N limbs; false when the domain does not suit.
template <size_t N>
bool fast_multiply_n(ell_point_jac& P, const longnumber& k, const ell_domain& D, const longnumber& a_reduced) {
    fast_curve<N> C;
    if (!C.init(D, a_reduced)) return false;
    constexpr unsigned W = N <= 4 ? 4 : 5;
    constexpr size_t KN = N + 2;
    limb K[KN];
    if (!lnum::load_limbs(k, K, KN)) return false;
    // The digit count comes from q, not from k, so that every scalar takes
    // as many steps.
    int32_t qbits = D.q.topbit() + 1;
    int32_t bits = std::max<int32_t>(qbits, k.topbit() + 1);   // k + 1 <= q too
    size_t nd = (static_cast<size_t>(bits) + W - 1) / W;
    if (nd * W > 64 * KN) return false;
    // An even k is made odd by taking 1 away, and P added at the end: then
    // no step meets O for a point of order q (k - 1 is neither 1 nor q - 1).
    limb even = (K[0] & 1) ^ 1;
    limb borrow = even;
    for (size_t i = 0; i < KN; ++i) {
        limb s = K[i] - borrow;
        borrow = K[i] < borrow;
        K[i] = s;
    }
    fpoint<N> B;
    limb t[N];
    if (!lnum::load_limbs(P.X, t, N)) return false;
    C.F.to_mont(B.X, t);
    if (!lnum::load_limbs(P.Y, t, N)) return false;
    C.F.to_mont(B.Y, t);
    if (!lnum::load_limbs(P.Z, t, N)) return false;
    C.F.to_mont(B.Z, t);
    B.inf = 0;
    fpoint<N> R;
    std::shared_ptr<const base_table<N>> table;
    if (is_base_point(P, D)) table = base_tables().get(C, D, B, (static_cast<size_t>(bits) + 3) / 4);
    if (table)
        table->multiply(C, K, KN, R);
    else
        multiply_odd<N, W>(C, B, K, KN, nd, R);
    fpoint<N> more = R;
    C.add_full(more, B);
    limb m = static_cast<limb>(0) - even;
    C.F.select(R.X, more.X, m);
    C.F.select(R.Y, more.Y, m);
    C.F.select(R.Z, more.Z, m);
    R.inf = (R.inf & ~m) | (more.inf & m);
    qv::secure_wipe(K, sizeof K);
    qv::secure_wipe(&more, sizeof more);
    if (R.inf) {
        P.set_infinity();
        return true;
    }
    C.F.from_mont(t, R.X);
    store_coordinate(P.X, t, N, D);
    C.F.from_mont(t, R.Y);
    store_coordinate(P.Y, t, N, D);
    C.F.from_mont(t, R.Z);
    store_coordinate(P.Z, t, N, D);
    P.infinity = 0;
    qv::secure_wipe(&R, sizeof R);
    return true;
}

// Width-5 signed digits of k (k < 2^(64 kn - 1)), least significant first:
// every nonzero digit odd and below 16 in size, followed by at least four
// zeros. Variable time: for public scalars only.
size_t wnaf5(limb* k, size_t kn, int8_t* out, size_t room) {
    size_t n = 0;
    auto nonzero = [&] {
        for (size_t i = 0; i < kn; ++i)
            if (k[i]) return true;
        return false;
    };
    while (nonzero() && n < room) {
        int d = 0;
        if (k[0] & 1) {
            d = static_cast<int>(k[0] & 31);
            if (d >= 16) d -= 32;
            // k -= d
            if (d > 0) {
                limb borrow = static_cast<limb>(d);
                for (size_t i = 0; i < kn && borrow; ++i) {
                    limb s = k[i] - borrow;
                    borrow = k[i] < borrow;
                    k[i] = s;
                }
            } else {
                limb carry = static_cast<limb>(-d);
                for (size_t i = 0; i < kn && carry; ++i) {
                    limb s = k[i] + carry;
                    carry = s < carry;
                    k[i] = s;
                }
            }
        }
        out[n++] = static_cast<int8_t>(d);
        for (size_t i = 0; i < kn; ++i) k[i] = (k[i] >> 1) | (i + 1 < kn ? k[i + 1] << 63 : 0);
    }
    return nonzero() ? 0 : n;
}

// A finite point (Z = 1, Montgomery form) satisfies y^2 = x^3 + a x + b.
template <size_t N>
bool on_curve(const fast_curve<N>& C, const fpoint<N>& A, const ell_domain& D) {
    longnumber b(D.b);
    if (!reduced(b, D.p)) b.lonumodulo_qqq(D.p);
    limb t[N], bm[N], l[N], r[N];
    if (!lnum::load_limbs(b, t, N)) return false;
    C.F.to_mont(bm, t);
    C.F.sqr(l, A.Y);
    C.F.sqr(r, A.X);
    C.F.add(r, r, C.a);
    C.F.mul(r, r, A.X);
    C.F.add(r, r, bm);
    return lnum::MontField<N>::equal(l, r);
}

template <size_t N>
bool load_point(const fast_curve<N>& C, const ell_point& A, const ell_domain& D, fpoint<N>& out) {
    longnumber x(A.x), y(A.y);
    if (!reduced(x, D.p)) x.lonumodulo_qqq(D.p);
    if (!reduced(y, D.p)) y.lonumodulo_qqq(D.p);
    limb t[N];
    if (!lnum::load_limbs(x, t, N)) return false;
    C.F.to_mont(out.X, t);
    if (!lnum::load_limbs(y, t, N)) return false;
    C.F.to_mont(out.Y, t);
    lnum::MontField<N>::copy(out.Z, C.F.one);
    out.inf = A.infinity ? ~limb(0) : 0;
    return true;
}

// out := k1 A1 + k2 A2 (both scalars reduced mod q in place first) by one
// pass of doublings over the signed digits of both. Variable time.
template <size_t N>
bool multiply_sum_n(ell_point& out, longnumber& k1, const ell_point& A1, longnumber& k2, const ell_point& A2,
                    const ell_domain& D, const longnumber& a_reduced) {
    fast_curve<N> C;
    if (!C.init(D, a_reduced)) return false;
    constexpr size_t KN = N + 2;
    constexpr size_t ROOM = 64 * KN + 1;
    limb K1[KN], K2[KN];
    if (!lnum::load_limbs(k1, K1, KN) || !lnum::load_limbs(k2, K2, KN)) return false;
    if ((K1[KN - 1] >> 62) || (K2[KN - 1] >> 62)) return false;
    int8_t d1[ROOM] = {}, d2[ROOM] = {};
    size_t n1 = wnaf5(K1, KN, d1, ROOM), n2 = wnaf5(K2, KN, d2, ROOM);
    fpoint<N> B1, B2;
    if (!load_point(C, A1, D, B1) || !load_point(C, A2, D, B2)) return false;
    // Points off the curve lie on other curves, where one pass would mix
    // two group laws: they keep the two separate products.
    if ((!B1.inf && !on_curve(C, B1, D)) || (!B2.inf && !on_curve(C, B2, D))) return false;
    fpoint<N> T1[8], T2[8];
    auto table = [&](const fpoint<N>& B, fpoint<N>* T) {
        T[0] = B;
        fpoint<N> twice = B;
        C.dbl(twice);
        for (size_t e = 1; e < 8; ++e) {
            T[e] = T[e - 1];
            C.add(T[e], twice);
        }
    };
    if (n1) table(B1, T1);
    if (n2) table(B2, T2);
    auto add_digit = [&](fpoint<N>& R, const fpoint<N>* T, int d) {
        if (d > 0) {
            C.add(R, T[(d - 1) / 2]);
        } else {
            fpoint<N> neg = T[(-d - 1) / 2];
            limb zero[N] = {};
            C.F.sub(neg.Y, zero, neg.Y);
            C.add(R, neg);
        }
    };
    fpoint<N> R;
    R.inf = ~limb(0);
    for (size_t i = std::max(n1, n2); i-- > 0;) {
        C.dbl(R);
        if (d1[i]) add_digit(R, T1, d1[i]);
        if (d2[i]) add_digit(R, T2, d2[i]);
    }
    if (R.inf) {
        out.set_infinity();
        return true;
    }
    ell_point_jac J;
    limb t[N];
    C.F.from_mont(t, R.X);
    store_coordinate(J.X, t, N, D);
    C.F.from_mont(t, R.Y);
    store_coordinate(J.Y, t, N, D);
    C.F.from_mont(t, R.Z);
    store_coordinate(J.Z, t, N, D);
    J.infinity = 0;
    // k1, k2, A1 and A2 are public here (verification): the fast inverse.
    J.to_affine_public(out, D);
    return true;
}

bool fast_domain(const ell_domain& D) {
    uint32_t lp = D.p.current_len();
    return lp >= 8 && lp <= 256 && D.p.digits[lp - 1] >= 4 && (D.p.digits[0] & 1) && !D.q.is_zero();
}

// The fixed-array product where the domain suits it: p odd, of 8 to 256
// bytes, its top byte not tiny (so the capacities the loop would leave are
// the ones store_coordinate gives).
bool fast_multiply(ell_point_jac& P, const longnumber& k, const ell_domain& D, const longnumber& a_reduced) {
    if (!fast_domain(D)) return false;
    size_t n = lnum::limbs_for_bytes(D.p.current_len());
    if (n <= 4) return fast_multiply_n<4>(P, k, D, a_reduced);
    if (n <= 6) return fast_multiply_n<6>(P, k, D, a_reduced);
    if (n <= 8) return fast_multiply_n<8>(P, k, D, a_reduced);
    if (n <= 12) return fast_multiply_n<12>(P, k, D, a_reduced);
    if (n <= 16) return fast_multiply_n<16>(P, k, D, a_reduced);
    if (n <= 24) return fast_multiply_n<24>(P, k, D, a_reduced);
    return fast_multiply_n<32>(P, k, D, a_reduced);
}

// ---------------------------------------------------------------------------
// the persistent doubling helper

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins for a short while before blocking: a round's doubling or additions
// take microseconds, a sleep and wake-up costs more than that.
template <class Ready>
bool spin_until(Ready ready) {
    using clock = std::chrono::steady_clock;
    auto until = clock::now() + std::chrono::microseconds(40);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpu_relax();
        }
        if (clock::now() > until) return ready();
    }
}

class doubling_helper {
public:
    doubling_helper() : thread_([this] { run(); }) {}
    ~doubling_helper() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_.store(true);
        }
        job_cv_.notify_one();
        thread_.join();
    }
    doubling_helper(const doubling_helper&) = delete;
    doubling_helper& operator=(const doubling_helper&) = delete;

    // out := 2*in on the helper. The caller leaves out alone, and writes
    // neither in nor the domain, until wait() returns.
    void post(const ell_point_jac* in, ell_point_jac* out, const ell_domain* domain, bool first) {
        in_ = in;
        out_ = out;
        domain_ = domain;
        first_ = first;
        {
            std::lock_guard<std::mutex> lock(m_);
            posted_.store(posted_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        job_cv_.notify_one();
    }

    void wait() {
        uint64_t target = posted_.load(std::memory_order_relaxed);
        auto done = [&] { return finished_.load(std::memory_order_acquire) == target; };
        if (spin_until(done)) return;
        std::unique_lock<std::mutex> lock(m_);
        done_cv_.wait(lock, done);
    }

private:
    void run() {
        uint64_t seen = 0;
        for (;;) {
            auto has_job = [&] {
                return stop_.load(std::memory_order_acquire) ||
                       posted_.load(std::memory_order_acquire) != seen;
            };
            if (!spin_until(has_job)) {
                std::unique_lock<std::mutex> lock(m_);
                job_cv_.wait(lock, has_job);
            }
            uint64_t job = posted_.load(std::memory_order_acquire);
            if (job == seen) return;   // stopped with nothing to do
            seen = job;
            if (first_) work_.forget();
            *out_ = *in_;
            do_double(*out_, *domain_, work_);
            {
                std::lock_guard<std::mutex> lock(m_);
                finished_.store(seen, std::memory_order_release);
            }
            done_cv_.notify_one();
        }
    }

    std::mutex m_;
    std::condition_variable job_cv_;
    std::condition_variable done_cv_;
    std::atomic<uint64_t> posted_{0};
    std::atomic<uint64_t> finished_{0};
    std::atomic<bool> stop_{false};
    const ell_point_jac* in_ = nullptr;
    ell_point_jac* out_ = nullptr;
    const ell_domain* domain_ = nullptr;
    bool first_ = false;
    workspace work_;
    std::thread thread_;   // last: starts once everything above exists
};

// Idle helpers wait here for the next product; one is made whenever every
// helper is busy (products on several threads at once).
class helper_pool {
public:
    std::unique_ptr<doubling_helper> acquire() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!idle_.empty()) {
                auto h = std::move(idle_.back());
                idle_.pop_back();
                return h;
            }
        }
        try {
            return std::make_unique<doubling_helper>();
        } catch (...) {
            return nullptr;
        }
    }
    void release(std::unique_ptr<doubling_helper> h) {
        std::lock_guard<std::mutex> lock(m_);
        idle_.push_back(std::move(h));
    }

private:
    std::mutex m_;
    std::vector<std::unique_ptr<doubling_helper>> idle_;
};

helper_pool& pool() {
    static helper_pool p;
    return p;
}

// A round's doubling takes a few microseconds, about what it costs to hand
// it to another core and back, so the helper gains little or nothing (see
// the benchmark): the doublings run on the caller unless asked otherwise.
std::atomic<doubling_mode> g_mode{doubling_mode::on_caller};

// The signed-digit loop: P := (plus - minus)*P. The doublings run on the
// helper when one is given, else on the calling thread; the points are the
// same either way.
void signed_digit_loop(ell_point_jac& P, const longnumber& plus, const longnumber& minus,
                       const ell_domain& D, workspace& w, doubling_helper* helper) {
    int32_t m = std::max(plus.topbit(), minus.topbit());
    ell_point_jac B[2];
    B[0] = P;
    ell_point_jac Aplus, Aminus;
    for (int32_t i = 0; i <= m; ++i) {
        ell_point_jac& T = B[i & 1];
        ell_point_jac& next = B[(i + 1) & 1];
        bool more = i < m;   // the last round's doubling would go unused
        if (more && helper) helper->post(&T, &next, &D, i == 0);
        if (plus.testbit(static_cast<uint32_t>(i))) do_add(Aplus, T, D, w);
        if (minus.testbit(static_cast<uint32_t>(i))) do_add(Aminus, T, D, w);
        if (more) {
            if (helper) {
                helper->wait();
            } else {
                next = T;
                do_double(next, D, w);
            }
        }
    }
    P = Aplus;
    if (!Aminus.infinity) {
        ell_point_jac neg(Aminus);
        if (!neg.Y.is_zero()) {
            longnumber y(D.p);
            y.submod(neg.Y, D.p);
            neg.Y.copy_value(y);
        }
        do_add(P, neg, D, w);
    }
}

void multiply(ell_point_jac& P, longnumber& k, const ell_domain& D, bool threaded) {
    int32_t t = reduce_scalar(k, D);
    if (t < 0) {
        P.set_infinity();
        return;
    }
    if (t == 0 || P.infinity) return;
    workspace w;
    w.prepare(D);
    reduce_point(P, D);
    if (t <= 9) {
        plain_loop(P, k, t, D, w);
        return;
    }
    std::unique_ptr<doubling_helper> helper;
    if (threaded && g_mode.load() == doubling_mode::worker) {
        helper = pool().acquire();
        if (!helper) show_timed_message(qv::tr("Can't create the thread!"), 3);
    }
    // The fixed-array product leaves the helper idle: its doublings take
    // less time than handing them over would.
    if (!fast_multiply(P, k, D, w.a)) {
        // The signed digits spell the scalar, which may be secret.
        longnumber plus, minus;
        plus.lock_in_memory();
        minus.lock_in_memory();
        k.split_signed(plus, minus);
        plus.setsize(1);
        minus.setsize(1);
        signed_digit_loop(P, plus, minus, D, w, helper.get());
    }
    if (helper) pool().release(std::move(helper));
}

}  // namespace

namespace ecc_detail {
void jac_double_general(ell_point_jac& P, const ell_domain& D) {
    workspace w;
    do_double(P, D, w, formula::general);
}
void jac_add_general(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& D) {
    workspace w;
    do_add(P1, P2, D, w, formula::general);
}
}  // namespace ecc_detail

// ---------------------------------------------------------------------------
// Jacobian points

ell_point_jac::ell_point_jac() {
    Y.set_int(1);
    infinity = 1;
}

ell_point_jac::ell_point_jac(const ell_point& affine) {
    X.copy_value(affine.x);
    Y.copy_value(affine.y);
    Z.set_int(1);
    infinity = affine.infinity;
}

ell_point_jac ell_point_jac::from_affine(const ell_point& affine) { return ell_point_jac(affine); }

ell_point_jac::ell_point_jac(const ell_point_jac& other) { *this = other; }

ell_point_jac& ell_point_jac::operator=(const ell_point_jac& other) {
    if (this != &other) {
        X.copy_value(other.X);
        Y.copy_value(other.Y);
        Z.copy_value(other.Z);
        infinity = other.infinity;
    }
    return *this;
}

void ell_point_jac::set_infinity() {
    X.clear();
    Y.set_int(1);
    Z.clear();
    infinity = 1;
}

void ell_point_jac::to_affine(ell_point& out, const ell_domain& D) const { affine_form(*this, out, D, true); }

void ell_point_jac::to_affine_public(ell_point& out, const ell_domain& D) const { affine_form(*this, out, D, false); }

namespace {

void affine_form(const ell_point_jac& J, ell_point& out, const ell_domain& D, bool secret) {
    const longnumber &X = J.X, &Y = J.Y, &Z = J.Z;
    if (J.infinity) {
        out.set_infinity();
        return;
    }
    longnumber z(Z);
    z.lock_in_memory();
    if (!D.p.is_zero() && !reduced(z, D.p)) z.lonumodulo_qqq(D.p);
    longnumber zi;
    zi.lock_in_memory();
    // No inverse (Z = 0, or a Z sharing a factor with a p that is not
    // prime): no finite point; check the inverse rather than trust it.
    bool ok = !z.is_zero() && (secret ? z.mod_inverse_secret(zi, D.p) : z.mod_inverse(zi, D.p)) == 1;
    if (ok) {
        longnumber check(z);
        check.mulmod_columns(zi, D.p);
        check.setsize(1);
        ok = check.len == 1 && check.digits[0] == 1;
    }
    if (!ok) {
        out.set_infinity();
        return;
    }
    workspace w;
    w.prepare(D);
    longnumber X1(X), Y1(Y);
    if (!reduced(X1, D.p)) X1.lonumodulo_qqq(D.p);
    if (!reduced(Y1, D.p)) Y1.lonumodulo_qqq(D.p);
    longnumber zi2, zi3;
    w.sqr(zi2, zi);
    w.mul(zi3, zi2, zi);
    w.mul(out.x, X1, zi2);
    w.mul(out.y, Y1, zi3);
    out.infinity = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// public operations

void jac_double(ell_point_jac& P, const ell_domain& D) {
    workspace w;
    do_double(P, D, w);
}

void jac_double_a3(ell_point_jac& P, const ell_domain& D) {
    workspace w;
    do_double(P, D, w, formula::a3);
}

void jac_add(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& D) {
    workspace w;
    do_add(P1, P2, D, w);
}

void jac_add_a3(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& D) {
    workspace w;
    do_add(P1, P2, D, w, formula::a3);
}

void jac_subtract(ell_point_jac& P1, const ell_point_jac& P2, const ell_domain& D) {
    if (P2.infinity) return;
    ell_point_jac neg(P2);
    if (!reduced(neg.Y, D.p)) neg.Y.lonumodulo_qqq(D.p);
    if (!neg.Y.is_zero()) {
        longnumber y(D.p);
        y.submod(neg.Y, D.p);
        neg.Y.copy_value(y);
    }
    jac_add(P1, neg, D);
}

void jac_multiply(ell_point_jac& P, longnumber& k, const ell_domain& D, uint8_t threaded) {
    multiply(P, k, D, threaded != 0);
}

void jac_multiply_dopp(ell_point_jac& P, longnumber& k, const ell_domain& D) { multiply(P, k, D, true); }

void jac_multiply_plain(ell_point_jac& P, const longnumber& k, const ell_domain& D) {
    longnumber kk;
    kk.lock_in_memory();
    kk.copy_value(k);
    kk.setsize(1);
    int32_t t = kk.topbit();
    if (t < 0) {
        P.set_infinity();
        return;
    }
    if (t == 0 || P.infinity) return;
    workspace w;
    w.prepare(D);
    reduce_point(P, D);
    plain_loop(P, kk, t, D, w);
}

void ell_multiply(ell_point& point, longnumber& k, const ell_domain& D, uint8_t threaded) {
    ell_point_jac J(point);
    jac_multiply(J, k, D, threaded);
    J.to_affine(point, D);
}

void ell_multiply_threaded(ell_point& point, longnumber& k, const ell_domain& D) {
    ell_multiply(point, k, D, 1);
}

void proj_multiply(ell_point& point, longnumber& k, const ell_domain& D) { ell_multiply(point, k, D, 0); }

bool ell_multiply_sum(ell_point& out, longnumber& k1, const ell_point& A1, longnumber& k2, const ell_point& A2,
                      const ell_domain& D) {
    if (!fast_domain(D)) return false;
    reduce_scalar(k1, D);
    reduce_scalar(k2, D);
    workspace w;
    w.prepare(D);
    size_t n = lnum::limbs_for_bytes(D.p.current_len());
    if (n <= 4) return multiply_sum_n<4>(out, k1, A1, k2, A2, D, w.a);
    if (n <= 6) return multiply_sum_n<6>(out, k1, A1, k2, A2, D, w.a);
    if (n <= 8) return multiply_sum_n<8>(out, k1, A1, k2, A2, D, w.a);
    if (n <= 12) return multiply_sum_n<12>(out, k1, A1, k2, A2, D, w.a);
    if (n <= 16) return multiply_sum_n<16>(out, k1, A1, k2, A2, D, w.a);
    if (n <= 24) return multiply_sum_n<24>(out, k1, A1, k2, A2, D, w.a);
    return multiply_sum_n<32>(out, k1, A1, k2, A2, D, w.a);
}

void set_doubling_mode(doubling_mode mode) { g_mode.store(mode); }
doubling_mode get_doubling_mode() { return g_mode.load(); }

// ---------------------------------------------------------------------------
// MyThread

MyThread::MyThread(longnumber* k, ell_point* P, const ell_domain* D)
    : wxThread(wxTHREAD_JOINABLE), scalar(k), point(P), domain(D) {}

wxThread::ExitCode MyThread::Entry() {
    ell_multiply(*point, *scalar, *domain, 1);
    return 0;
}
