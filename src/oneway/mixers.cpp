// The chained byte mixers. Each mixer has one body, written over a position
// reducer: the general reducer for any length, a mask for powers of two (both
// give the same positions for a power of two, so the choice is only speed).
#include "mixers.h"
#include "further_mixers.h"
#include "oneway_internal.h"

#include "messages.h"
#include <wx/intl.h>

using namespace qv_oneway;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

namespace qv_oneway {

void chain(u8* buf, int n, u32 start, u32 step) {
    if (n < 2) return;
    buf[0] = static_cast<u8>(buf[0] + start);
    bytchain(n, buf, step);
}

}  // namespace qv_oneway

namespace {

// Runs body(reducer) with the mask reducer for powers of two, else the general one.
template <class F>
auto with_reducer(u32 n, F&& body) {
    if (is_pow2_u(n)) return body(ModMask(n));
    return body(ModAny(n));
}

// ---- bytrot ----
template <class R>
void bytrot_core(u8* buf, u32 steps, R md) {
    u8 c = buf[0], h = buf[1];
    u32 p = 1;
    for (u32 i = 0; i < steps; ++i) {
        // The steering byte is read as signed and widened before reduction.
        // The position it gives is the algorithm's own steering by the data
        // (which byte is rotated depends on the secret bytes), and stays.
        u32 v = static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int8_t>(buf[md(i + p)])));
        p = md(v);
        u8 d = buf[p];
        // Both rotations are made and one kept, without a branch on the
        // secret bit.
        const u8 m = mask8((d >> (i & 7u)) & 1u);
        buf[p] = static_cast<u8>((ror8(d, c) & m) | (ror8(d, h) & ~m));
        h = static_cast<u8>(h + (d & m));
        c = static_cast<u8>(c + (d & ~m));
    }
}

// ---- bytadd ----
// Positions of bytadd: one product. Three is the bytadd_f3 form.
template <bool kThree>
struct AddPositions {
    template <class R>
    static u32 pass(const u8* buf, u32 j, u32 x, u32 a, u32 o2, u32 o3, R md) {
        // x is a byte and j + 1 at most n: the cheap reductions give the same.
        u32 v = (a + buf[md.byte(x)]) * buf[md.below_twice(j + 1)];
        if (kThree) v = ((v + 1) * buf[md(j + o2)] + 1) * buf[md(j + o3)] + 1;
        return md(v);
    }
    template <class R>
    static u32 walk(const u8* buf, u32 d, u32 x, u32 s, R md) {
        if (!kThree) return md(s + md.byte(x));
        return md((((s + x) * buf[md(d + 2)] + 1) * buf[md(d + 5)] + 1) * buf[md(d + 7)] + 1);
    }
};

// ---- bytadd and bytmult as lanes ----
// Each mixer is a lane object with the steps of its three passes (forward,
// backward, walk); run_lanes drives one lane or several side by side. A lane's
// steps are a chain of dependent, data-steered loads, so lanes of independent
// blocks stepped together let the processor overlap them; every lane still
// sees exactly its own steps in its own order, so the bytes are those of the
// lanes mixed one after the other.

// The positions p come from the bytes themselves: the algorithm steers by the
// data, so which byte is read and written depends on the secret. That is its
// design and stays; what can go without changing a byte (the branches on
// p == j) goes.
template <class R, bool kThree = false>
struct AddLane {
    using Pos = AddPositions<kThree>;
    u8* buf;
    u32 a;
    u32 s = 0;   // the walk's running sum, kept across rounds
    u32 d = 0;   // the walk's position
    AddLane(u8* b, u32 a_) : buf(b), a(a_) {}
    void fwd(u32 j, R md) {
        u8 x = buf[j];
        u32 p = Pos::pass(buf, j, x, a, 3, 7, md);
        x = static_cast<u8>(x + (ror8(buf[p], j + p) & mask8(p != j)));
        buf[j] = static_cast<u8>(j + x + a);
        if ((j & 2u) == 0) buf[p] = static_cast<u8>(~buf[p]);
    }
    void bwd(u32 c, R md) {
        u8 x = buf[c];
        u32 p = Pos::pass(buf, c, x, a, 2, 6, md);
        x = static_cast<u8>(x + (ror8(buf[p], c + p) & mask8(p != c)));
        buf[c] = static_cast<u8>(a + c + x);
        if ((c & 2u) == 0) buf[p] = static_cast<u8>(~buf[p]);
    }
    void walk_begin(u32 n) { d = n / 2; }
    // km is k mod n.
    void walk(u32 k, u32 km, R md) {
        u8 e = buf[km];
        u8 x = buf[d];
        u32 p = Pos::walk(buf, d, x, s, md);
        x = static_cast<u8>(x + (ror8(buf[p], d + p) & mask8(p != d)));
        buf[d] = static_cast<u8>(a + k + x);
        if (k & 2u) buf[p] = static_cast<u8>(~buf[p]);
        s += a + e;
        d = md(a + k + d + p);
    }
    void walk_end(u32) {}
};

// The read at md(e) and the position q follow the data (the algorithm's own
// steering, kept); the flips on d and q are masks, not branches.
template <class R>
struct MultLane {
    u8* buf;
    u8* T;       // the walk writes into this copy
    u32 a;
    u32 d;       // kept across passes and rounds
    u32 p = 0;   // the walk's position
    MultLane(u8* b, u8* t, u32 a_, u32 n) : buf(b), T(t), a(a_), d(n / 2) {}
    void step(u32 j, R md) {
        u8 e = buf[j];
        d += buf[md.byte(e)];
        e = static_cast<u8>(e ^ mask8(d & 4u));
        buf[j] = e;   // q may be j: the flip is seen below
        u32 g = j + a + d;
        u32 q = md(g);
        u8 v = static_cast<u8>(static_cast<u8>(e * static_cast<u32>(buf[q]) + j + g % 257u) ^ e);
        v = static_cast<u8>(v ^ mask8(q & 1u));
        buf[j] = v;
        buf[q] = ror8(buf[q], j);
    }
    void fwd(u32 j, R md) { step(j, md); }
    void bwd(u32 m, R md) { step(m, md); }
    void walk_begin(u32 n) {
        std::memcpy(T, buf, n);
        p = n / 2;
    }
    // km is k mod n.
    void walk(u32 k, u32 km, R md) {
        d += buf[md.byte(buf[md.below_twice(km + p)])];
        buf[km] = static_cast<u8>(buf[km] ^ mask8(d & 2u));
        u32 g = a + k + d;
        u8 v = static_cast<u8>(static_cast<u32>(buf[md(g)]) * buf[p] + k + g % 257u);
        if (k & 1u) v = static_cast<u8>(~v);
        T[p] = ror8(static_cast<u8>(v ^ T[p]), p);
        p = md(g);
    }
    void walk_end(u32 n) { std::memcpy(buf, T, n); }
};

// `rounds` rounds of the passes over every lane, the lanes stepped side by
// side. The lanes are taken by value so that their state stays in registers.
template <bool kBackwardFirst, class R, class... L>
void run_lanes(u32 n, int rounds, u32 walk, R md, L... l) {
    for (int r = 0; r < rounds; ++r) {
        if (kBackwardFirst)
            for (u32 m = n - 1; m >= 1; --m) (l.bwd(m, md), ...);
        for (u32 j = 0; j < n; ++j) (l.fwd(j, md), ...);
        if (!kBackwardFirst)
            for (u32 m = n - 1; m >= 1; --m) (l.bwd(m, md), ...);
        (l.walk_begin(n), ...);
        for (u32 k = 0, km = 0; k < walk; ++k, km = md.below_twice(km + 1)) (l.walk(k, km, md), ...);
        (l.walk_end(n), ...);
    }
}

template <class R, bool kThree = false>
void bytadd_core(u8* buf, u32 n, int rounds, u32 a, u32 walk, R md) {
    run_lanes<false>(n, rounds, walk, md, AddLane<R, kThree>(buf, a));
}

template <class R>
void bytmult_core(u8* buf, u8* T, u32 n, int rounds, u32 a, u32 walk, bool backward_first, R md) {
    if (backward_first)
        run_lanes<true>(n, rounds, walk, md, MultLane<R>(buf, T, a, n));
    else
        run_lanes<false>(n, rounds, walk, md, MultLane<R>(buf, T, a, n));
}

// ---- bytadd_hop ----
template <class R>
void hop_forward(u8* buf, u32 n, R md) {
    for (u32 j = 0; j < n; ++j) {
        u8 x = buf[j];
        u32 p = md(buf[md(static_cast<u32>(buf[md(j + 1)]) * x)]);
        if (p != j) x = static_cast<u8>(x + ror8(buf[p], j + p));
        buf[j] = static_cast<u8>(j + x + 63u);
        if ((j & 1u) == 0) buf[p] = static_cast<u8>(~buf[p]);
    }
}

// The hop pass; leaves in i the position its last step computed, in p that
// step's target.
template <class R>
void hop_pass(u8* buf, u32 n, u32& i, u32& p, R md) {
    i = 0;
    p = 0;
    for (u32 k = 0; k < n; ++k) {
        u8 x = buf[i];
        p = md(x);
        if (p != i) x = static_cast<u8>(x + ror8(buf[p], i + p));
        buf[i] = static_cast<u8>(x + k + 63u);
        if (k & 1u) buf[p] = static_cast<u8>(~buf[p]);
        i = md(i + p + k);
    }
}

template <class R>
void bytadd_hop_core(u8* buf, u32 n, int rounds, R md) {
    for (int r = 0; r < rounds; ++r) {
        hop_forward(buf, n, md);
        u32 i, p;
        hop_pass(buf, n, i, p, md);
    }
}

// ---- bytadd_sum ----
template <class R>
void bytadd_sum_core(u8* buf, u32 n, int rounds, R md) {
    u32 s = 0;
    for (int r = 0; r < rounds; ++r) {
        for (u32 j = 0; j < n; ++j) {
            u8 x = buf[j];
            u32 p = md(static_cast<u32>(buf[md(j + 1)]) * buf[md(x)]);
            if (p != j) x = static_cast<u8>(x + ror8(buf[p], j + p));
            buf[j] = static_cast<u8>(j + x + 63u);
            if ((j & 2u) == 0) buf[p] = static_cast<u8>(~buf[p]);
        }
        u32 i = n / 2;
        for (u32 k = 0; k < n; ++k) {
            u8 e = buf[k];
            u8 x = buf[i];
            u32 p = md(s + md(x));
            if (p != i) x = static_cast<u8>(x + ror8(buf[p], i + p));
            buf[i] = static_cast<u8>(k + x + 63u);
            if (k & 2u) buf[p] = static_cast<u8>(~buf[p]);
            s += e;
            i = md(i + k + p);
        }
    }
}

// ---- bytmult_carry ----
template <class R>
void bytmult_carry_core(u8* buf, u8* T, u32 n, int rounds, R md) {
    u32 t = n / 2;
    for (int r = 0; r < rounds; ++r) {
        for (u32 j = 0; j < n; ++j) {
            u8 c = buf[j];
            t += buf[md(c)];
            if (t & 4u) {
                c = static_cast<u8>(~c);
                buf[j] = c;
            }
            u32 q = md(j + t);
            u32 P = static_cast<u32>(c) * buf[q];
            u8 v = static_cast<u8>(P + j + ((j + P) >> 8));
            if (q & 1u) v = static_cast<u8>(~v);
            buf[j] = v;
            buf[q] = ror8(buf[q], j);
        }
        std::memcpy(T, buf, n);
        u32 p = n / 2;
        for (u32 k = 0; k < n; ++k) {
            t += buf[md(buf[md(k + p)])];
            if (t & 2u) {
                u32 km = md(k);
                buf[km] = static_cast<u8>(~buf[km]);
            }
            u32 g = k + t;
            u32 D = k + static_cast<u32>(buf[md(g)]) * buf[p];
            u8 v = static_cast<u8>(D + (D >> 8));
            if (k & 1u) v = static_cast<u8>(~v);
            T[p] = ror8(v, p);
            p = md(g);
        }
        std::memcpy(buf, T, n);
    }
}

// ---- bytperm ----
template <class R>
void perm_forward(u8* buf, u32 n, R md) {
    for (u32 j = 0; j < n; ++j) {
        u8 x = buf[j];
        u32 q = md(j + md(buf[md(x)]));
        if (q & 4u) {
            x = static_cast<u8>(~x);
            buf[j] = x;
        }
        u8 v = static_cast<u8>(j + (j + static_cast<u32>(buf[q]) * x) % 257u);
        if (q & 1u) v = static_cast<u8>(~v);
        buf[j] = v;
        buf[q] = ror8(buf[q], j);
    }
}

// The walk into a copy; returns the target of its last step.
template <class R>
u32 perm_walk(u8* buf, u8* T, u32 n, R md) {
    std::memcpy(T, buf, n);
    u32 p = n / 2, q = 0;
    for (u32 k = 0; k < n; ++k) {
        q = md(k + md(buf[md(buf[md(k + p)])]));
        if (q & 4u) {
            u32 km = md(k);
            buf[km] = static_cast<u8>(~buf[km]);
        }
        u32 r = (k + static_cast<u32>(buf[q]) * buf[p]) % 257u;
        u8 v = static_cast<u8>(k + r + (r >> 8));
        if (q & 1u) v = static_cast<u8>(~v);
        T[p] = ror8(v, p);
        p = q;
    }
    std::memcpy(buf, T, n);
    return q;
}

template <class R>
void bytperm_core(u8* buf, u8* T, u32 n, int rounds, R md) {
    for (int r = 0; r < rounds; ++r) {
        perm_forward(buf, n, md);
        perm_walk(buf, T, n, md);
    }
}

// ---- rotation walk of bytmix_add and bytmix_mul ----
template <class R>
void rotation_walk(u8* buf, u32 n, u32 x, u8 c1, u8 c2, R md) {
    const u32 steps = 2 * n;
    for (u32 t = 0; t < steps; ++t) {
        u32 y = md(buf[md(x + t)]);
        u8 d = buf[y];
        if ((d >> (t & 7u)) & 1u) {
            buf[y] = ror8(d, c1);
            c2 = static_cast<u8>(c2 + d);
        } else {
            buf[y] = ror8(d, c2);
            c1 = static_cast<u8>(c1 + d);
        }
        x = y;
    }
}

// In-place forms of bytmix_add and bytmix_mul on a block of n >= 2 bytes.
bool mix_add_inplace(u8* buf, u32 n) {
    with_reducer(n, [&](auto md) {
        hop_forward(buf, n, md);
        u32 i, p;
        hop_pass(buf, n, i, p, md);
        rotation_walk(buf, n, i, static_cast<u8>(i), static_cast<u8>(p + i), md);
        return 0;
    });
    return true;
}

bool mix_mul_inplace(u8* buf, u32 n) {
    Scratch T(n);
    if (!T) return false;
    with_reducer(n, [&](auto md) {
        perm_forward(buf, n, md);
        u32 q = perm_walk(buf, T.get(), n, md);
        rotation_walk(buf, n, q, static_cast<u8>(q), static_cast<u8>(2 * q), md);
        return 0;
    });
    return true;
}

// Copies src to dst unless they are the same block.
inline void copy_in(u8* dst, const u8* src, u32 n) {
    if (dst != src) std::memmove(dst, src, n);
}

enum class Reduce { automatic, mask };

// The frame shared by the mixers with src and dst: refusal, zero rounds, copy,
// and the choice of reducer.
template <class Body>
int src_dst_mixer(int n, const unsigned char* src, unsigned char* dst, int rounds,
                  Reduce how, bool needs_copy_block, Body body) {
    if (n < 2) return 0;
    const u32 un = static_cast<u32>(n);
    if (rounds <= 0) {
        copy_in(dst, src, un);
        return 1;
    }
    Scratch T;
    if (needs_copy_block && !T.reset(un)) return 0;
    // The working block is dst itself: the result is only ever read after the
    // last round, so working in dst gives the bytes of a private copy.
    Scratch work;
    u8* buf = dst;
    if (dst != src && src + n > dst && dst + n > src) {
        // Partly overlapping blocks: work on a real copy.
        if (!work.reset(un)) return 0;
        buf = work.get();
        std::memcpy(buf, src, un);
    } else {
        copy_in(dst, src, un);
    }
    if (how == Reduce::mask)
        body(buf, T.get(), un, ModMask(un));
    else if (is_pow2_u(un))
        body(buf, T.get(), un, ModMask(un));
    else
        body(buf, T.get(), un, ModAny(un));
    if (buf != dst) std::memcpy(dst, buf, un);
    return 1;
}

u32 pass_factor(u32 b) {
    u32 f = b & 0xFFu;
    return f <= 10 ? f : 3;
}

double clamp_factor(double f) { return (f < 0.0 || f > 10.0) ? 3.0 : f; }

}  // namespace

int bytchain(int n, unsigned char* buf, u32 step) {
    if (n < 2) return 1;
    const u8 s = static_cast<u8>(step);
    for (int i = 1; i < n; ++i) buf[i] = static_cast<u8>(buf[i - 1] + s + buf[i]);
    for (int i = n - 2; i >= 0; --i) buf[i] = static_cast<u8>(buf[i + 1] + s + buf[i]);
    return 1;
}

int bytrot(int n, unsigned char* buf, int rounds) {
    if (n < 2) return 0;
    if (rounds <= 0) return 1;
    const u32 un = static_cast<u32>(n);
    const u32 steps = static_cast<u32>(rounds) * un;
    with_reducer(un, [&](auto md) {
        bytrot_core(buf, steps, md);
        return 0;
    });
    return 1;
}

int bytrot_mask(int n, unsigned char* buf, int rounds) {
    if (n < 2) return 0;
    const u32 un = static_cast<u32>(n);
    const u32 steps = static_cast<u32>(rounds) * un;
    if (steps == 0) return 1;
    bytrot_core(buf, steps, ModMask(un));
    return 1;
}

int bytadd(int n, const unsigned char* src, unsigned char* dst, int rounds, u32 a, u32 b) {
    const u32 f = pass_factor(b);
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false,
                         [&](u8* buf, u8*, u32 un, auto md) { bytadd_core(buf, un, rounds, a, un * f, md); });
}

int bytmult(int n, const unsigned char* src, unsigned char* dst, int rounds, u32 a, u32 b) {
    const u32 f = pass_factor(b);
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, true,
                         [&](u8* buf, u8* T, u32 un, auto md) {
                             bytmult_core(buf, T, un, rounds, a, un * f, false, md);
                         });
}

int bytmult_f(int n, const unsigned char* src, unsigned char* dst, int rounds, u32 a, double factor) {
    const double f = clamp_factor(factor);
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, true,
                         [&](u8* buf, u8* T, u32 un, auto md) {
                             const u32 walk = static_cast<u32>(static_cast<std::int64_t>(un * f));
                             bytmult_core(buf, T, un, rounds, a, walk, true, md);
                         });
}

namespace {

// Builds the lane object of a lane's kind and hands it to f.
template <class R, class F>
void with_lane(const mixer_lane& lane, u8* T, u32 n, F&& f) {
    if (lane.add)
        f(AddLane<R>(lane.buf, lane.a));
    else
        f(MultLane<R>(lane.buf, T, lane.a, n));
}

// One group of one to three lanes, stepped side by side.
template <class R>
void mix_group(const mixer_lane* s, int count, u8* T, u32 n, int rounds, u32 walk, R md) {
    auto run = [&](auto... l) { run_lanes<false>(n, rounds, walk, md, l...); };
    if (count == 1) {
        with_lane<R>(s[0], T, n, run);
    } else if (count == 2) {
        with_lane<R>(s[0], T, n, [&](auto l0) { with_lane<R>(s[1], T + n, n, [&](auto l1) { run(l0, l1); }); });
    } else {
        with_lane<R>(s[0], T, n, [&](auto l0) {
            with_lane<R>(s[1], T + n, n,
                         [&](auto l1) { with_lane<R>(s[2], T + 2 * n, n, [&](auto l2) { run(l0, l1, l2); }); });
        });
    }
}

}  // namespace

int mix_lanes(int n, const mixer_lane* lanes, int count, int rounds, u32 b) {
    if (n < 2) return 0;
    if (rounds <= 0 || count <= 0) return 1;
    const u32 un = static_cast<u32>(n);
    const u32 walk = un * pass_factor(b);
    Scratch T;
    if (!T.reset(static_cast<size_t>(un) * 3)) return 0;
    // Groups of two or three: more lanes than that no longer gain, as the
    // processor runs out of registers and load slots for them.
    const int groups = (count + 2) / 3;
    int done = 0;
    for (int g = 0; g < groups; ++g) {
        const int size = (count - done) / (groups - g);   // balanced: 4 lanes are 2 + 2, not 3 + 1
        with_reducer(un, [&](auto md) {
            mix_group(lanes + done, size, T.get(), un, rounds, walk, md);
            return 0;
        });
        done += size;
    }
    return 1;
}

int bytadd_hop(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false,
                         [&](u8* buf, u8*, u32 un, auto md) { bytadd_hop_core(buf, un, rounds, md); });
}

int bytadd_sum(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false,
                         [&](u8* buf, u8*, u32 un, auto md) { bytadd_sum_core(buf, un, rounds, md); });
}

int bytmult_carry(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, true,
                         [&](u8* buf, u8* T, u32 un, auto md) { bytmult_carry_core(buf, T, un, rounds, md); });
}

int bytperm(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, true,
                         [&](u8* buf, u8* T, u32 un, auto md) { bytperm_core(buf, T, un, rounds, md); });
}

int bytadd_hop_mask(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::mask, false,
                         [&](u8* buf, u8*, u32 un, auto md) { bytadd_hop_core(buf, un, rounds, md); });
}

int bytadd_sum_mask(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::mask, false,
                         [&](u8* buf, u8*, u32 un, auto md) { bytadd_sum_core(buf, un, rounds, md); });
}

int bytmult_carry_mask(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::mask, true,
                         [&](u8* buf, u8* T, u32 un, auto md) { bytmult_carry_core(buf, T, un, rounds, md); });
}

int bytperm_mask(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::mask, true,
                         [&](u8* buf, u8* T, u32 un, auto md) { bytperm_core(buf, T, un, rounds, md); });
}

// ---------------------------------------------------------------------------
// bytmix and its relatives

int bytmix_add(int n, const unsigned char* src, unsigned char* dst) {
    if (n < 2) return 0;
    const u32 un = static_cast<u32>(n);
    Scratch w(un);
    if (!w) return 0;
    std::memcpy(w.get(), src, un);
    mix_add_inplace(w.get(), un);
    std::memcpy(dst, w.get(), un);
    return 1;
}

int bytmix_mul(int n, const unsigned char* src, unsigned char* dst) {
    if (n < 2) return 0;
    const u32 un = static_cast<u32>(n);
    Scratch w(un);
    if (!w) return 0;
    std::memcpy(w.get(), src, un);
    if (!mix_mul_inplace(w.get(), un)) return 0;
    std::memcpy(dst, w.get(), un);
    return 1;
}

namespace {

// `rounds` rounds of copy A (start 127, step 1, mul then add) of bytmix.
bool bytmix_copy_a(u8* A, u32 n, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        A[0] = static_cast<u8>(A[0] + 127);
        bytchain(static_cast<int>(n), A, 1);
        if (!mix_mul_inplace(A, n)) return false;
        mix_add_inplace(A, n);
    }
    return true;
}

// Copy B: start 63, step 7, add then mul.
bool bytmix_copy_b(u8* B, u32 n, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        B[0] = static_cast<u8>(B[0] + 63);
        bytchain(static_cast<int>(n), B, 7);
        mix_add_inplace(B, n);
        if (!mix_mul_inplace(B, n)) return false;
    }
    return true;
}

}  // namespace

int bytmix_rounds(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    if (rounds <= 0) {
        if (n > 0) std::memset(dst, 0, static_cast<size_t>(n));
        return 1;
    }
    if (n < 2) return 0;
    const u32 un = static_cast<u32>(n);
    Scratch A(un), B(un);
    if (!A || !B) return 0;
    std::memcpy(A.get(), src, un);
    std::memcpy(B.get(), src, un);
    if (!bytmix_copy_a(A.get(), un, rounds) || !bytmix_copy_b(B.get(), un, rounds)) return 0;
    for (u32 i = 0; i < un; ++i) dst[i] = static_cast<u8>(A.get()[i] ^ B.get()[i]);
    return 1;
}

int bytmix(int n, const unsigned char* src, unsigned char* dst) {
    if (n == 1) {
        dst[0] = src[0];
        return 0;
    }
    if (n < 2) return 0;
    return bytmix_rounds(n, src, dst, 1);
}

int bytmix_single(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    if (n > 0) copy_in(dst, src, static_cast<u32>(n));
    if (rounds <= 0) return 1;
    if (n < 2) return 0;
    return bytmix_copy_a(dst, static_cast<u32>(n), rounds) ? 1 : 0;
}

int kbytmixx(int len, const unsigned char* buf, unsigned char* out, int datalen,
             const unsigned char* data, int rounds, int minlen, int keylen,
             const unsigned char* key) {
    if (len < 0 || datalen < 0) {
        show_news(qv::tr("warning, something wrong in kbytmixx"));
        return 0;
    }
    const u32 g = static_cast<u32>(len) + static_cast<u32>(datalen);
    const u32 size = g > static_cast<u32>(minlen) ? g : static_cast<u32>(minlen);
    Scratch W, T;
    if (size > 0x7fffffffu || !W.reset(size) || !T.reset(size)) {
        show_news(qv::tr("warning, something wrong in kbytmixx"));
        return 0;
    }
    u8* w = W.get();
    if (keylen > 0 && key) {
        for (int i = 0; i < len; ++i) w[i] = static_cast<u8>(buf[i] + key[i % keylen]);
    } else if (len > 0) {
        std::memcpy(w, buf, static_cast<size_t>(len));
    }
    if (datalen > 0) std::memcpy(w + len, data, static_cast<size_t>(datalen));
    for (u32 i = g; i < size; ++i) w[i] = static_cast<u8>(i);
    if (!bytmix_rounds(static_cast<int>(size), w, T.get(), rounds)) {
        show_news(qv::tr("warning, something wrong in kbytmixx"));
        return 0;
    }
    if (len > 0) std::memcpy(out, T.get() + datalen / 2, static_cast<size_t>(len));
    return 1;
}

namespace {

int kbytmixx_xor_impl(int n, const unsigned char* data, unsigned char* out, int keylen,
                      const unsigned char* key, int rounds, bool plain) {
    // A block of no bytes goes through like any other: its key block is
    // empty, and bytmix_rounds with no rounds succeeds on it.
    if (n < 0 || keylen < 1 || !key) {
        show_news(qv::tr("warning, something wrong in kbytmixx"));
        return 0;
    }
    const u32 un = static_cast<u32>(n);
    Scratch k;
    if (!key_block(k, n, key, keylen)) {
        show_news(qv::tr("warning, something wrong in kbytmixx"));
        return 0;
    }
    xor_into(k.get(), data, un);
    int r = plain ? bytmix(n, k.get(), out) : bytmix_rounds(n, k.get(), out, rounds);
    if (!r) show_news(qv::tr("warning, something wrong in kbytmixx"));
    return r;
}

// The frame of bytmixmalloc and bytmixmalloc1: src repeated to
// max(len, n) bytes and mixed into `out`; false after "error in bytmixmalloc".
// Asked for no bytes it still mixes the source: it fails only when the mixer
// does.
bool bytmix_frame(Scratch& out, int len, const unsigned char* src, int n, int rounds, bool plain) {
    if (len < 1 || n < 0 || !src) {
        show_news(qv::tr("error in bytmixmalloc"));
        return false;
    }
    const int size = len > n ? len : n;
    Scratch W(static_cast<size_t>(size));
    if (!W || !out.reset(static_cast<size_t>(size))) {
        show_news(qv::tr("error in bytmixmalloc"));
        return false;
    }
    u8* w = W.get();
    std::memcpy(w, src, static_cast<size_t>(len));
    for (int i = len; i < size; ++i) w[i] = src[i % len];
    int r = plain ? bytmix(size, w, out.get()) : bytmix_rounds(size, w, out.get(), rounds);
    if (!r) {
        show_news(qv::tr("error in bytmixmalloc"));
        return false;
    }
    return true;
}

unsigned char* bytmix_malloc_frame(int len, const unsigned char* src, int n, int rounds, bool plain) {
    Scratch out;
    if (!bytmix_frame(out, len, src, n, rounds, plain)) return nullptr;
    u8* res = malloc_copy(out.get(), static_cast<size_t>(n));
    if (!res) show_news(qv::tr("error in bytmixmalloc"));
    return res;
}

}  // namespace

namespace qv_oneway {

bool key_block(Scratch& k, int n, const u8* key, int keylen) {
    if (n < 0 || keylen < 1 || !key) return false;
    // A key not shorter than the block is mixed down by bytmix.
    if (keylen >= n) return bytmix_frame(k, keylen, key, n, 1, true);
    if (!k.reset(static_cast<size_t>(n))) return false;
    u8* b = k.get();
    std::memcpy(b, key, static_cast<size_t>(keylen));
    for (int i = keylen; i < n; ++i) b[i] = static_cast<u8>(static_cast<u8>(i) ^ key[i % keylen]);
    return true;
}

}  // namespace qv_oneway

int kbytmixx_xor(int n, const unsigned char* data, unsigned char* out, int keylen,
                 const unsigned char* key) {
    return kbytmixx_xor_impl(n, data, out, keylen, key, 1, true);
}

int kbytmixx_xor_rounds(int n, const unsigned char* data, unsigned char* out, int keylen,
                        const unsigned char* key, int rounds) {
    return kbytmixx_xor_impl(n, data, out, keylen, key, rounds, false);
}

unsigned char* bytmixmalloc(int len, const unsigned char* src, int rounds, int n) {
    return bytmix_malloc_frame(len, src, n, rounds, false);
}

unsigned char* bytmixmalloc1(int len, const unsigned char* src, int n) {
    return bytmix_malloc_frame(len, src, n, 1, true);
}

int bytmix_add65(const byte_record65& src, byte_record65& dst) {
    return bytmix_add(65, src.bytes, dst.bytes);
}

int bytmix_mul65(const byte_record65& src, byte_record65& dst) {
    return bytmix_mul(65, src.bytes, dst.bytes);
}

int bytmix65(const byte_record65& src, byte_record65& dst) {
    dst = src;
    bytmix_single(65, dst.bytes, dst.bytes, 2);
    return 1;
}

// ---------------------------------------------------------------------------
// Further variants

int bytadd_f(int n, const unsigned char* src, unsigned char* dst, int rounds, u32 a, double factor) {
    const double f = clamp_factor(factor);
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false, [&](u8* buf, u8*, u32 un, auto md) {
        bytadd_core(buf, un, rounds, a, static_cast<u32>(static_cast<std::int64_t>(un * f)), md);
    });
}

int bytadd_f3(int n, const unsigned char* src, unsigned char* dst, int rounds, u32 a, double factor) {
    const double f = clamp_factor(factor);
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false, [&](u8* buf, u8*, u32 un, auto md) {
        bytadd_core<decltype(md), true>(buf, un, rounds, a, static_cast<u32>(static_cast<std::int64_t>(un * f)), md);
    });
}

int bytmix_add_rounds(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    return src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false, [&](u8* buf, u8*, u32 un, auto) {
        for (int r = 0; r < rounds; ++r) mix_add_inplace(buf, un);
    });
}

int bytmix_mul_rounds(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    bool ok = true;
    int r0 = src_dst_mixer(n, src, dst, rounds, Reduce::automatic, false, [&](u8* buf, u8*, u32 un, auto) {
        for (int r = 0; r < rounds && ok; ++r) ok = mix_mul_inplace(buf, un);
    });
    return ok ? r0 : 0;
}

namespace {

int co_bytmix(int len, const unsigned char* src, unsigned char* dst, int srclen, const unsigned char* src2,
              int rounds, bool add) {
    if (srclen < 0) srclen = 0;
    const size_t total = static_cast<size_t>(len) + static_cast<size_t>(srclen);
    Scratch J(total);
    if (!J) return 0;
    std::memcpy(J.get(), src, static_cast<size_t>(len));
    if (srclen) std::memcpy(J.get() + len, src2, static_cast<size_t>(srclen));
    const int n = static_cast<int>(total);
    const int r = add ? bytmix_add_rounds(n, J.get(), J.get(), rounds) : bytmix_mul_rounds(n, J.get(), J.get(), rounds);
    if (r) std::memcpy(dst, J.get() + srclen / 2, static_cast<size_t>(len));
    return r;
}

}  // namespace

int co_bytmix_add_rounds(int len, const unsigned char* src, unsigned char* dst, int srclen,
                         const unsigned char* src2, int rounds) {
    if (len < 2) return 0;
    return co_bytmix(len, src, dst, srclen, src2, rounds, true);
}

int co_bytmix_mul_rounds(int len, const unsigned char* src, unsigned char* dst, int srclen,
                         const unsigned char* src2, int rounds) {
    if (len < 2) return 1;
    return co_bytmix(len, src, dst, srclen, src2, rounds, false);
}
