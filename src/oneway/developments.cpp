// The block, lane and path developments.
#include "developments.h"
#include "memblo.h"
#include "oneway_workers.h"
#include "mixers.h"
#include "oneway_internal.h"
#include "worker_pool.h"

#include "messages.h"
#include <wx/intl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace qv_oneway;
using u8 = std::uint8_t;
using u32 = std::uint32_t;
using qv_oneway::PoolTask;
using qv_oneway::pool_submit;

namespace {

using Mixer = int (*)(int, const unsigned char*, unsigned char*, int);

int rot(int n, const unsigned char* src, unsigned char* dst, int rounds) {
    if (dst != src && n > 0) std::memmove(dst, src, static_cast<size_t>(n));
    return bytrot(n, dst, rounds);
}

size_t alloc_len(int len) { return len > 0 ? static_cast<size_t>(len) : 1; }

void copy_block(u8* dst, const u8* src, int len) {
    if (len > 0) std::memcpy(dst, src, static_cast<size_t>(len));
}

struct TwoCopy {
    u32 step;
    Mixer P, Q;
    const char* texts[6];
};

// Two copies: A chained before its mixing, B (the input) chained after its
// mixing; A := A XOR B. A is worked on in a copy so that buf stays whole on
// any failure.
bool two_copy_development(unsigned char* buf, int len, int rounds, const TwoCopy& t) {
    Scratch A(alloc_len(len)), B(alloc_len(len));
    if (!A || !B) {
        show_news(qv::tr(t.texts[0]));
        return false;
    }
    if (len < 2) {
        show_news(qv::tr(t.texts[1]));
        return false;
    }
    copy_block(B.get(), buf, len);
    copy_block(A.get(), buf, len);
    chain(A.get(), len, 17, t.step);
    if (!t.P(len, A.get(), A.get(), rounds)) {
        show_news(qv::tr(t.texts[2]));
        return false;
    }
    if (!bytrot(len, A.get(), rounds)) {
        show_news(qv::tr(t.texts[3]));
        return false;
    }
    if (!bytrot(len, B.get(), rounds)) {
        show_news(qv::tr(t.texts[4]));
        return false;
    }
    if (!t.Q(len, B.get(), B.get(), rounds)) {
        show_news(qv::tr(t.texts[5]));
        return false;
    }
    chain(B.get(), len, 17, t.step);
    for (int i = 0; i < len; ++i) buf[i] = static_cast<u8>(A.get()[i] ^ B.get()[i]);
    return true;
}

const TwoCopy kDevA{3, bytadd_hop, bytadd_hop,
                    {"error1 in develop_a!", "error 2 in develop_a!", "error 3 in develop_a!",
                     "error 4 in develop_a!", "error 5 in develop_a!", "error 6 in develop_a!"}};
const TwoCopy kDevB{5, bytperm, bytadd_hop,
                    {"error1 in develop_b!", "error 2 in develop_b!", "error 3 in develop_b!",
                     "error 4 in develop_b!", "error 5 in develop_b!", "error 6 in develop_b!"}};
const TwoCopy kDevC{7, bytadd_hop, bytperm,
                    {"error1 in develop_c!", "error 2 in develop_c!", "error 3 in develop_c!",
                     "error 4 in develop_c!", "error 5 in develop_c!", "error 6 in develop_c!"}};
const TwoCopy kDevD{11, bytperm, bytperm,
                    {"error1 in develop_a!", "error 2 in develop_a!", "error 3 in develop_a!",
                     "error 4 in develop_a!", "error 5 in develop_a!", "error 6 in develop_a!"}};

// develop_e and develop_e2: both copies chained first, mixed by perm-like,
// hop-like and bytrot in opposite orders of the first two.
bool develop_e_family(unsigned char* buf, int len, int rounds, Mixer perm, Mixer hop) {
    Scratch A(alloc_len(len)), B(alloc_len(len));
    if (!A || !B) {
        show_news(qv::tr("error1 in develop_e!"));
        return false;
    }
    if (len < 2) {
        show_news(qv::tr("error 2 in develop_e!"));
        return false;
    }
    copy_block(A.get(), buf, len);
    copy_block(B.get(), buf, len);
    chain(A.get(), len, 17, 11);
    struct Step {
        Mixer m;
        const char* text;
    };
    const Step a_steps[] = {{perm, "error 4 in develop_e!"}, {hop, "error 5 in develop_e!"},
                            {rot, "error 6 in develop_e!"}};
    for (const Step& s : a_steps)
        if (!s.m(len, A.get(), A.get(), rounds)) {
            show_news(qv::tr(s.text));
            return false;
        }
    chain(B.get(), len, 19, 7);
    const Step b_steps[] = {{hop, "error 9 in develop_e!"}, {perm, "error 10 in develop_e!"},
                            {rot, "error 11 in develop_e!"}};
    for (const Step& s : b_steps)
        if (!s.m(len, B.get(), B.get(), rounds)) {
            show_news(qv::tr(s.text));
            return false;
        }
    for (int i = 0; i < len; ++i) buf[i] = static_cast<u8>(A.get()[i] ^ B.get()[i]);
    return true;
}

// The path frame of develop_x, develop_o and develop_x_f5: path i is the input
// chained with start i + 3 and step i + 1 and mixed by lane(i, block); the
// result is the XOR of all paths.
struct PathTexts {
    const char* alloc;
    const char* short_len;
};

template <class Lane>
bool path_development(unsigned char* buf, int len, int paths, const PathTexts& texts, Lane lane) {
    if (paths < 2 || paths > 128) {
        show_news(qv::tr("path parameter in develop_x\ndoes not make sense"));
        return false;
    }
    Scratch B(alloc_len(len)), R(alloc_len(len));
    if (!B || !R) {
        show_news(qv::tr(texts.alloc));
        return false;
    }
    if (len < 2) {
        show_news(qv::tr(texts.short_len));
        return false;
    }
    std::memset(R.get(), 0, static_cast<size_t>(len));
    for (int i = 0; i < paths; ++i) {
        copy_block(B.get(), buf, len);
        chain(B.get(), len, static_cast<u32>(i + 3), static_cast<u32>(i + 1));
        if (!lane(i, B.get())) return false;
        xor_into(R.get(), B.get(), static_cast<size_t>(len));
    }
    copy_block(buf, R.get(), len);
    return true;
}

// Runs the mixers of a path in order; a refusal shows its text.
struct PathStep {
    Mixer m;
    const char* text;
};

template <size_t N>
bool run_steps(const PathStep (&steps)[N], int len, u8* blk, int rounds) {
    for (const PathStep& s : steps)
        if (!s.m(len, blk, blk, rounds)) {
            show_news(qv::tr(s.text));
            return false;
        }
    return true;
}

// The allocating frame: src repeated to max(len, n) bytes, developed in place,
// cut to n bytes; nullptr after `message` on failure. Asked for no bytes it
// still develops the source and hands back an empty block.
template <class Dev>
unsigned char* allocating_frame(int len, const unsigned char* src, int n, const char* message, Dev dev) {
    if (len < 1 || n < 0 || !src) {
        show_news(qv::tr(message));
        return nullptr;
    }
    const int size = len > n ? len : n;
    Scratch W(static_cast<size_t>(size));
    if (!W) {
        show_news(qv::tr(message));
        return nullptr;
    }
    u8* w = W.get();
    std::memcpy(w, src, static_cast<size_t>(len));
    for (int i = len; i < size; ++i) w[i] = src[i % len];
    if (!dev(w, size)) {
        show_news(qv::tr(message));
        return nullptr;
    }
    u8* res = malloc_copy(w, static_cast<size_t>(n));
    if (!res) show_news(qv::tr(message));
    return res;
}

bool keyed_development(unsigned char* buf, int buflen, const unsigned char* key, int keylen,
                       int rounds, bool (*dev)(unsigned char*, int, int), const char* text) {
    Scratch k;
    if (buflen < 1 || !key_block(k, buflen, key, keylen)) {
        show_news(qv::tr(text));
        return false;
    }
    xor_into(k.get(), buf, static_cast<size_t>(buflen));
    bool ok = dev(k.get(), buflen, rounds);
    if (ok)
        std::memcpy(buf, k.get(), static_cast<size_t>(buflen));
    else
        show_news(qv::tr(text));
    return ok;
}

}  // namespace

bool develop_a(unsigned char* buf, int len, int rounds) { return two_copy_development(buf, len, rounds, kDevA); }
bool develop_b(unsigned char* buf, int len, int rounds) { return two_copy_development(buf, len, rounds, kDevB); }
bool develop_c(unsigned char* buf, int len, int rounds) { return two_copy_development(buf, len, rounds, kDevC); }
bool develop_d(unsigned char* buf, int len, int rounds) { return two_copy_development(buf, len, rounds, kDevD); }

bool develop_e(unsigned char* buf, int len, int rounds) {
    return develop_e_family(buf, len, rounds, bytperm, bytadd_hop);
}

bool develop_e2(unsigned char* buf, int len, int rounds) {
    return develop_e_family(buf, len, rounds, bytmult_carry, bytadd_sum);
}

bool develop_x(unsigned char* buf, int len, int rounds, int paths) {
    static const PathStep steps[] = {{bytadd_sum, "error 2 in develop_x!"},
                                     {bytmult_carry, "error 3 in develop_x!"},
                                     {rot, "error 4 in develop_x!"}};
    return path_development(buf, len, paths, {"error1 in develop_e!", "error 1 in develop_x!"},
                            [&](int, u8* b) { return run_steps(steps, len, b, rounds); });
}

bool develop_x_f5(unsigned char* buf, int len, int rounds, int p) {
    static const PathStep steps[] = {{bytadd_hop, "error 2 in develop_x!"},
                                     {bytperm, "error 3 in develop_x!"},
                                     {rot, "error 4 in develop_x!"}};
    return path_development(buf, len, p, {"error1 in develop_x!", "error 1 in develop_x!"},
                            [&](int, u8* b) { return run_steps(steps, len, b, rounds); });
}

// develop_o's mixers read and write at positions that the bytes themselves
// choose, so which bytes of a block are touched, and in what order, follows
// the passphrase in the stretching's first step; a timing harness on the
// same machine sees it. Their choices on secret bytes are already masks and
// their reductions use a reciprocal: only the positions remain.
// Touching every cache line of the block at each step does not help: the
// blocks here are one or two lines long, so it hides nothing that matters.
// Measured on develop_o_malloc(33 bytes, 2, 5, 64, 2), it cost about a third
// more time (54 to 73 us) and did not lower the leak. What removes it is a
// pass over the whole block at every access, as the long-number mixers do
// for keys and nonces; there it doubled the time of 64-byte blocks. Here
// that would be well under a millisecond per stretching, beside its scalar
// products, but the mixer cores are shared with the developments of long
// blocks (up to megabytes), where a pass per access, a cost growing with the
// square of the block, is out of the question: it needs a short-block form
// of each core, giving the same bytes.
// Until then the positions stay data-steered, open only to a program that
// times the passphrase's stretching on this machine.
bool develop_o(unsigned char* buf, int len, int rounds, int p, int q) {
    const int variant = q & 0xFF;
    return path_development(buf, len, p, {"error1 in develop_o!", "error 1 in develop_o!"}, [&](int i, u8* b) {
        const u32 a = static_cast<u32>(i);
        if (variant != 1 && !bytadd(len, b, b, rounds, a, 3)) {
            show_news(qv::tr("error 2 in develop_o!"));
            return false;
        }
        if (variant != 0 && !bytmult(len, b, b, rounds, a, 3)) {
            show_news(qv::tr("error 3 in develop_o!"));
            return false;
        }
        if (!bytrot(len, b, rounds)) {
            show_news(qv::tr("error 4 in develop_o!"));
            return false;
        }
        return true;
    });
}

bool k_develop_a(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds) {
    return keyed_development(buf, buflen, key, keylen, rounds, develop_a, "error in k_develop_a");
}
bool k_develop_b(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds) {
    return keyed_development(buf, buflen, key, keylen, rounds, develop_b, "error in k_develop_b");
}
bool k_develop_c(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds) {
    return keyed_development(buf, buflen, key, keylen, rounds, develop_c, "error in k_develop_c");
}
bool k_develop_d(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds) {
    return keyed_development(buf, buflen, key, keylen, rounds, develop_d, "error in k_develop_d");
}

bool kdevelop_b_f3(int len, unsigned char* buf, int srclen, const unsigned char* src, int rounds,
                   int minlen, int keylen, const unsigned char* key) {
    if (len < 0 || srclen < 0) {
        show_news(qv::tr("warning, something wrong in develop_b"));
        return false;
    }
    const u32 total = static_cast<u32>(len) + static_cast<u32>(srclen);
    const u32 size = total >= static_cast<u32>(minlen) ? total : static_cast<u32>(minlen);
    if (size > 0x7fffffffu) {
        show_news(qv::tr("warning, something wrong in develop_b"));
        return false;
    }
    Scratch W(size ? size : 1);
    if (!W) {
        show_news(qv::tr("warning, something wrong in develop_b"));
        return false;
    }
    u8* w = W.get();
    if (keylen != 0 && key && keylen > 0) {
        for (int i = 0; i < len; ++i) w[i] = static_cast<u8>(buf[i] + key[i % keylen]);
    } else {
        copy_block(w, buf, len);
    }
    if (srclen > 0) std::memcpy(w + len, src, static_cast<size_t>(srclen));
    for (u32 i = total; i < size; ++i) w[i] = static_cast<u8>(i);
    if (!develop_b(w, static_cast<int>(size), rounds)) {
        show_news(qv::tr("warning, something wrong in develop_b"));
        return false;
    }
    copy_block(buf, w + srclen / 2, len);
    return true;
}

unsigned char* develop_b_malloc(int len, const unsigned char* src, int rounds, int n) {
    return allocating_frame(len, src, n, "error in bytmixmalloc",
                            [&](u8* w, int size) { return develop_b(w, size, rounds); });
}

unsigned char* develop_x_malloc(int len, const unsigned char* src, int rounds, int paths, int n) {
    return allocating_frame(len, src, n, "error in bytmixmalloc",
                            [&](u8* w, int size) { return develop_x(w, size, rounds, paths); });
}

unsigned char* develop_o_malloc(int len, const unsigned char* src, int rounds, int p, int n, int q) {
    return allocating_frame(len, src, n, "error in bytmixmalloc",
                            [&](u8* w, int size) { return develop_o(w, size, rounds, p, q); });
}

unsigned char* develop_l_malloc(int len, const unsigned char* src, int rounds, int n) {
    return allocating_frame(len, src, n, "error in develop_l_malloc",
                            [&](u8* w, int size) { return develop_l(w, size, rounds, nullptr); });
}

// ---------------------------------------------------------------------------
// Lane developments l, ls and ln

namespace {

bool develop_l_lanes(unsigned char* buf, int len, int rounds, u8* A, u8* B) {
    if (len < 2) {
        show_news(qv::tr("error add in develop_l!"));
        return false;
    }
    copy_block(A, buf, len);
    chain(A, len, 3, 1);
    copy_block(B, A, len);
    // A by additions, B by multiplications, side by side (only the latter
    // needs memory, so a failure is the multiplying lane's).
    const mixer_lane lanes[] = {{A, 1, true}, {B, 7, false}};
    if (!mix_lanes(len, lanes, 2, rounds, 2)) {
        show_news(qv::tr("error mult in develop_l!"));
        return false;
    }
    for (int i = 0; i < len; ++i) buf[i] = static_cast<u8>(A[i] ^ B[i]);
    return true;
}

}  // namespace

bool develop_l(unsigned char* buf, int len, int rounds, memblo* blocks) {
    if (blocks) {
        u8* A = blocks->get_block(0);
        u8* B = blocks->get_block(1);
        if (!A || !B) {
            show_news(qv::tr("error1 in develop_l!"));
            return false;
        }
        // Blocks smaller than the development would be overrun: fall back to
        // blocks of our own, which give the same bytes.
        if (blocks->size >= len) return develop_l_lanes(buf, len, rounds, A, B);
    }
    return develop_l(buf, len, rounds);
}

bool develop_l(unsigned char* buf, int len, int rounds) {
    Scratch A(alloc_len(len)), B(alloc_len(len));
    if (!A || !B) {
        show_news(qv::tr("error1 in develop_l!"));
        return false;
    }
    return develop_l_lanes(buf, len, rounds, A.get(), B.get());
}

namespace {

// Mixes the lanes side by side; false after the development's message.
// A block under two bytes is refused by the adding mixer, which runs first;
// otherwise only the multiplying one can fail (for want of memory).
bool mix_or_tell(int len, const mixer_lane* lanes, int count, int rounds) {
    if (mix_lanes(len, lanes, count, rounds, 2)) return true;
    show_news(qv::tr(len < 2 && lanes[0].add ? "error add in develop_l!" : "error mult in develop_l!"));
    return false;
}

// The first two lanes before their development: A is buf chained from
// (s0, st), B is A chained once more.
void chain_two_lanes(const u8* buf, int len, u32 s0, u32 st, u8* A, u8* B) {
    copy_block(A, buf, len);
    chain(A, len, s0, st);
    copy_block(B, A, len);
    chain(B, len, s0, st);
}

}  // namespace

bool develop_ls(unsigned char* buf, int len, int rounds, int lanes, int start, int step) {
    Scratch As(alloc_len(len)), Bs(alloc_len(len)), Cs(alloc_len(len));
    if (!As || !Bs || !Cs) {
        show_news(qv::tr("error1 in develop_l!"));
        return false;
    }
    u8 *A = As.get(), *B = Bs.get(), *C = Cs.get();
    const u32 s0 = static_cast<u32>(start) & 0xFFu;
    const u32 st = static_cast<u32>(step);
    // The first pair: A by additions, B by multiplications; C := A ^ B.
    chain_two_lanes(buf, len, s0, st, A, B);
    {
        const mixer_lane pair[] = {{A, s0, true}, {B, s0 + 6, false}};
        if (!mix_or_tell(len, pair, 2, rounds)) return false;
    }
    for (int i = 0; i < len; ++i) C[i] = static_cast<u8>(A[i] ^ B[i]);
    if (lanes >= 4) {
        for (int k = 1; k <= lanes / 2 - 1; ++k) {
            const u32 uk = static_cast<u32>(k);
            copy_block(A, buf, len);
            chain(A, len, s0 + uk, st + uk);
            copy_block(B, A, len);
            // An even count adds a multiplying lane B, chained once more.
            const bool both = lanes % 2 == 0;
            if (both) chain(B, len, s0 + uk, st + uk);
            const mixer_lane pair[] = {{A, s0 + uk, true}, {B, s0 + uk + 6, false}};
            if (!mix_or_tell(len, pair, both ? 2 : 1, rounds)) return false;
            xor_into(C, A, static_cast<size_t>(len));
            if (both) xor_into(C, B, static_cast<size_t>(len));
        }
    }
    copy_block(buf, C, len);
    return true;
}

bool develop_ln(unsigned char* buf, int len, int rounds, int lanes, int start, int step) {
    // Up to three lanes are developed at a time: X[0..2], then C ^= each.
    Scratch Xs(alloc_len(len) * 3), Ns(alloc_len(len)), Cs(alloc_len(len));
    if (!Xs || !Ns || !Cs) {
        show_news(qv::tr("error1 in develop_ln!"));
        return false;
    }
    u8* X[3] = {Xs.get(), Xs.get() + alloc_len(len), Xs.get() + 2 * alloc_len(len)};
    u8 *N = Ns.get(), *C = Cs.get();
    const u32 s0 = static_cast<u32>(start) & 0xFFu;
    const u32 st = static_cast<u32>(step);
    // Lanes 1 and 2 add from s0 and multiply from s0 + 6; lane j from 3 on is
    // N chained once more from (s0 + j, st + j), N starting as lane 2 before
    // its mixing, and multiplies (odd j) or adds (even j) from s0 + j.
    chain_two_lanes(buf, len, s0, st, X[0], X[1]);
    if (lanes > 2) copy_block(N, X[1], len);
    mixer_lane group[3] = {{X[0], s0, true}, {X[1], s0 + 6, false}, {X[2], 0, false}};
    int count = 2;
    bool first = true;
    for (int j = 3;; ++j) {
        if (j <= lanes) {
            const u32 uj = static_cast<u32>(j);
            chain(N, len, s0 + uj, st + uj);
            copy_block(X[count], N, len);
            group[count] = {X[count], s0 + uj, j % 2 == 0};
            ++count;
        }
        if (count == 3 || (j > lanes && count > 0)) {
            if (!mix_or_tell(len, group, count, rounds)) return false;
            if (first) {
                for (int i = 0; i < len; ++i) C[i] = static_cast<u8>(X[0][i] ^ X[1][i]);
                for (int t = 2; t < count; ++t) xor_into(C, X[t], static_cast<size_t>(len));
                first = false;
            } else {
                for (int t = 0; t < count; ++t) xor_into(C, X[t], static_cast<size_t>(len));
            }
            count = 0;
        }
        if (j > lanes) break;
    }
    copy_block(buf, C, len);
    return true;
}

bool develop_l_mt(unsigned char* buf, int len, int rounds, int lanes, int start, int step) {
    Scratch As(alloc_len(len)), Bs(alloc_len(len)), Cs(alloc_len(len));
    if (!As || !Bs || !Cs) {
        show_news(qv::tr("error1 in develop_l!"));
        return false;
    }
    u8 *A = As.get(), *B = Bs.get(), *C = Cs.get();
    const u32 s0 = static_cast<u32>(start) & 0xFFu;
    const u32 st = static_cast<u32>(step) & 0xFFu;
    chain_two_lanes(buf, len, s0, st, A, B);
    unsigned char ra = 0, rb = 0;
    badd_thr ta;
    bmul_thr tb;
    for (badd_thr* t : {&ta, static_cast<badd_thr*>(&tb)}) {
        t->len = len;
        t->rounds = rounds;
        t->a = s0;
        t->b = 2;
    }
    ta.src = ta.dst = A;
    ta.result = &ra;
    tb.src = tb.dst = B;
    tb.result = &rb;
    const bool started_a = ta.Create() && ta.Run();
    const bool started_b = started_a && tb.Create() && tb.Run();
    ta.Wait();
    tb.Wait();
    if (!started_a || !started_b) {
        show_timed_message(qv::tr("Can't create the thread!"), 3);
        return false;
    }
    if (!ra || !rb) {
        show_news(qv::tr("error mult in develop_l!"));
        return false;
    }
    for (int i = 0; i < len; ++i) C[i] = static_cast<u8>(A[i] ^ B[i]);
    if (lanes >= 3) {
        for (int k = 1; k < (lanes + 1) / 2; ++k) {
            const u32 uk = static_cast<u32>(k);
            copy_block(A, buf, len);
            chain(A, len, s0 + uk, st + uk);
            copy_block(B, A, len);
            const bool both = lanes % 2 == 0;
            if (both) chain(B, len, s0 + uk, st + uk);
            const mixer_lane pair[] = {{A, s0 + uk, true}, {B, s0 + uk + 6, false}};
            if (!mix_or_tell(len, pair, both ? 2 : 1, rounds)) return false;
            xor_into(C, A, static_cast<size_t>(len));
            if (both) xor_into(C, B, static_cast<size_t>(len));
        }
    }
    copy_block(buf, C, len);
    return true;
}

namespace {

// Developer of the joint-development frame.
template <class Dev>
bool joint_frame(unsigned char* buf, int buflen, const unsigned char* src, int srclen, Dev dev) {
    if (srclen < 0) srclen = 0;  // a negative source length would be copied as a huge one
    if (static_cast<u32>(buflen) + static_cast<u32>(srclen) >= 32001u) srclen = 32000 - buflen;
    // An empty buf still develops the source behind it; a negative length
    // would be copied as a huge one, so it goes to the development, which
    // refuses it.
    if (srclen <= 0 || buflen < 0) return dev(buf, buflen);
    const size_t total = static_cast<size_t>(buflen) + static_cast<size_t>(srclen);
    Scratch J(total + 2);
    if (!J) return false;
    copy_block(J.get(), buf, buflen);
    std::memcpy(J.get() + buflen, src, static_cast<size_t>(srclen));
    const bool ok = dev(J.get(), static_cast<int>(total));
    copy_block(buf, J.get(), buflen);
    return ok;
}

}  // namespace

bool co_develop_l(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds) {
    return joint_frame(buf, buflen, src, srclen,
                       [&](u8* b, int n) { return develop_l(b, n, rounds, nullptr); });
}

bool co_develop_ls(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds,
                   int lanes, int start) {
    return joint_frame(buf, buflen, src, srclen,
                       [&](u8* b, int n) { return develop_ls(b, n, rounds, lanes, start & 0xFF, 1); });
}

bool co_develop_ls2(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds,
                    int lanes, int start) {
    return co_develop_ls(buf, buflen, src, srclen, rounds, lanes, start);
}

// ---------------------------------------------------------------------------
// Lane development ln2

namespace {

// The lanes of develop_ln2 in one allocation: lane j at lanes + j * len.
struct Ln2Lanes {
    Scratch mem;
    u32 count = 0;
    size_t len = 0;
    u8* lane(u32 j) const { return mem.get() + j * len; }
};

// Allocates and chains the lanes; false after the timed message.
bool build_ln2_lanes(Ln2Lanes& L, const unsigned char* buf, int len, u32 lanes, int start, u8 step) {
    if (lanes == 0) {  // no lanes would leave the result block unwritten
        show_timed_message(qv::tr("allocation error  (0) in developln2"), 5);
        return false;
    }
    L.count = lanes;
    L.len = len > 0 ? static_cast<size_t>(len) : 0;
    if ((L.len && lanes > (SIZE_MAX - 1) / L.len) || !L.mem.reset(L.len * lanes + 1)) {
        show_timed_message(qv::tr("allocation error  (1) in developln2"), 5);
        return false;
    }
    const u32 s0 = static_cast<u32>(start) & 0xFFu;
    copy_block(L.lane(0), buf, len);
    chain(L.lane(0), len, s0, step);
    for (u32 j = 1; j < lanes; ++j) {
        copy_block(L.lane(j), L.lane(j - 1), len);
        chain(L.lane(j), len, s0 + j, static_cast<u32>(step) + j);
    }
    return true;
}

// Mixer parameters of lane j: even lanes bytmult with a = s0 + 6, odd lanes
// bytadd with a = s0.
inline bool ln2_is_add(u32 j) { return (j & 1u) != 0; }
inline u32 ln2_addend(u32 j, int start) {
    const u32 s0 = static_cast<u32>(start) & 0xFFu;
    return ln2_is_add(j) ? s0 : s0 + 6;
}

void fold_ln2(const Ln2Lanes& L, unsigned char* buf) {
    u8* acc = L.lane(0);
    for (u32 j = 1; j < L.count; ++j) xor_into(acc, L.lane(j), L.len);
    if (L.len) std::memcpy(buf, acc, L.len);
}

}  // namespace

namespace {

// Mixes lanes j0 .. j1 - 1 of L, up to three side by side at a time, in
// groups as even as they come (4 lanes are 2 + 2).
bool mix_ln2_lanes(const Ln2Lanes& L, u32 j0, u32 j1, int rounds, int start) {
    const int len = static_cast<int>(L.len);
    u32 left = j1 - j0;
    u32 groups = (left + 2) / 3;
    for (u32 j = j0; j < j1; --groups) {
        const u32 size = left / groups;
        mixer_lane group[3];
        for (u32 t = 0; t < size; ++t)
            group[t] = {L.lane(j + t), ln2_addend(j + t, start), ln2_is_add(j + t)};
        if (!mix_lanes(len, group, static_cast<int>(size), rounds, 2)) return false;
        j += size;
        left -= size;
    }
    return true;
}

// The work (block length times rounds) from which a lane is worth a worker:
// below it, handing a lane to another thread and waiting for it costs more
// than it saves, and the lanes side by side on this thread are faster.
constexpr long long lane_work_for_a_worker = 16384;

}  // namespace

bool develop_ln2(unsigned char* buf, int len, int rounds, u32 lanes, int start, unsigned char step) {
    Ln2Lanes L;
    if (!build_ln2_lanes(L, buf, len, lanes, start, step)) return false;
    if (!mix_ln2_lanes(L, 0, lanes, rounds, start)) {
        show_timed_message(qv::tr("bytadd error in develop_ln2"), 5);
        return false;
    }
    fold_ln2(L, buf);
    return true;
}

bool develop_ln2_mt(unsigned char* buf, int len, int rounds, u32 lanes, int start, unsigned char step) {
    Ln2Lanes L;
    if (!build_ln2_lanes(L, buf, len, lanes, start, step)) return false;
    // Lanes too short to pay for a thread run side by side here; long ones
    // are shared out, each share of lanes to a worker and the first here.
    const long long work = static_cast<long long>(len) * (rounds > 0 ? rounds : 0);
    u32 shares = work >= lane_work_for_a_worker ? lanes : 1;
    const u32 cores = std::max(2u, std::thread::hardware_concurrency());
    if (shares > cores) shares = cores;
    std::vector<std::shared_ptr<PoolTask>> tasks;
    std::vector<unsigned char> results(shares, 1);
    u32 j = 0, left = lanes;
    u32 first_end = 0;
    bool started = true;
    for (u32 s = 0; s < shares; ++s) {
        const u32 size = left / (shares - s);
        const u32 j0 = j, j1 = j + size;
        if (s == 0) {
            first_end = j1;
        } else {
            unsigned char* result = &results[s];
            auto task = std::make_shared<PoolTask>(
                [&L, j0, j1, rounds, start, result] { *result = mix_ln2_lanes(L, j0, j1, rounds, start) ? 1 : 0; });
            if (!pool_submit(task)) {
                show_timed_message(qv::tr("Can't Run the thread!"), 3);
                started = false;
                break;
            }
            tasks.push_back(std::move(task));
        }
        j = j1;
        left -= size;
    }
    if (started) results[0] = mix_ln2_lanes(L, 0, first_end, rounds, start) ? 1 : 0;
    for (auto& t : tasks) t->wait();
    if (!started) return false;
    for (unsigned char r : results)
        if (!r) {
            show_timed_message(qv::tr("bytadd error in develop_ln2"), 5);
            return false;
        }
    fold_ln2(L, buf);
    return true;
}

bool co_develop_ln2(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds,
                    int lanes, unsigned char start) {
    if (buflen <= 0 || srclen < 0) return false;
    return joint_frame(buf, buflen, src, srclen, [&](u8* b, int n) {
        return develop_ln2_mt(b, n, rounds, static_cast<u32>(lanes), start, 1);
    });
}
