// Jacobian point arithmetic and scalar multiplication.
#include "jacobian.h"

#include "messages.h"
#include "test_hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
        if (ecc_test_hooks::fail_multiply_helper.load()) return nullptr;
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
    // The signed digits spell the scalar, which may be secret.
    longnumber plus, minus;
    plus.lock_in_memory();
    minus.lock_in_memory();
    k.split_signed(plus, minus);
    plus.setsize(1);
    minus.setsize(1);
    std::unique_ptr<doubling_helper> helper;
    if (threaded && g_mode.load() == doubling_mode::worker) {
        helper = pool().acquire();
        if (!helper) show_timed_message(qv::tr("Can't create the thread!"), 3);
    }
    signed_digit_loop(P, plus, minus, D, w, helper.get());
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

void ell_point_jac::to_affine(ell_point& out, const ell_domain& D) const {
    if (infinity) {
        out.set_infinity();
        return;
    }
    longnumber z(Z);
    if (!D.p.is_zero() && !reduced(z, D.p)) z.lonumodulo_qqq(D.p);
    longnumber zi;
    // No inverse (Z = 0, or a Z sharing a factor with a p that is not
    // prime): no finite point; check the inverse rather than trust it.
    bool ok = !z.is_zero() && z.mod_inverse(zi, D.p) == 1;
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
