// The word mixer and the flight developments.
#include "flight.h"
#include "mixers.h"
#include "oneway_internal.h"

#include "messages.h"
#include <wx/intl.h>

using namespace qv_oneway;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

namespace {

// Implements the word mixer and the in-place flight transforms. The flight kernels and wordmix
// copy their input into a zero-padded scratch block, wrap it in a WordBlock, run forward and
// backward word passes and then a word walk and a byte walk; the long-block kernel and
// dev_flight's own pass use single bytes without padding. Every step reads the bytes that earlier
// steps changed, so the order of steps is part of the result. The running sum s goes from the word
// walk into the byte walk and on to the next round. The dev_* functions combine such results by
// XOR, and write to the caller's block only once the steps they check have succeeded.
inline u32 low16(u32 v) { return v & 0xFFFFu; }

// A block of n bytes seen as overlapping little-endian words at any offset;
// m = n - 4 is the modulus of every word offset.
struct WordBlock {
    // Borrowed, not owned: the scratch block behind it must outlive the WordBlock.
    u8* B;
    u32 n;
    ModAny mm;  // reduces modulo m
    u32 a;

    // n_ must be at least 8, since 4 would make the modulus 0; the callers refuse shorter blocks
    // first.
    WordBlock(u8* b, u32 n_, u32 a_) : B(b), n(n_), mm(n_ - 4), a(a_) {}

    // Reads o to o + 3, so o may be at most n - 4. Reduced offsets end at n - 5; only the passes
    // reach the last word, by direct offset. Assembling from bytes allows odd offsets.
    u32 W(u32 o) const {
        return u32(B[o]) | (u32(B[o + 1]) << 8) | (u32(B[o + 2]) << 16) | (u32(B[o + 3]) << 24);
    }
    void setW(u32 o, u32 v) {
        B[o] = u8(v);
        B[o + 1] = u8(v >> 8);
        B[o + 2] = u8(v >> 16);
        B[o + 3] = u8(v >> 24);
    }
    u32 H(u32 o) const { return u32(B[o]) | (u32(B[o + 1]) << 8); }
    void notW(u32 o) { setW(o, ~W(o)); }

    // The steering product of the word passes at offset x.
    u32 steer(u32 x) const { return u32(B[mm(low16(x) + 1)]) * (a + W(mm(H(x)))); }

    // A forward-pass step: the partner word is always complemented.
    void forward_step(u32 x) {
        u32 p = steer(x);
        // Only 16 bits of the product choose the partner, so it starts within the first 65536
        // bytes. With n = 1024 (modulus 1020), p = 0x12345 keeps 0x2345 = 9029 and gives j = 869.
        u32 j = mm(low16(p));
        u32 v = W(x) + x + a + p;
        if (j != low16(x)) v += ror32(W(j), x + j);
        setW(x, v);
        // Must follow setW: when j equals or overlaps x, the complement has to act on the bytes
        // just stored.
        notW(j);
    }

    // A backward-pass step; the partner is complemented when bit 1 of x is
    // clear. low16_compare: offsets compared by their low 16 bits.
    void backward_step(u32 x, bool low16_compare) {
        u32 p = steer(x);
        u32 j = mm(low16(p));
        u32 v = W(x) + x + a + p;
        if (j != (low16_compare ? low16(x) : x)) v += ror32(W(j), p + x);
        setW(x, v);
        // The passes move x by 4, so this bit stays the same for a whole pass and depends on the
        // length alone: starting from length - 4, lengths of 4k or 4k + 1 complement at each step,
        // 4k + 2 and 4k + 3 at none.
        if ((x & 2u) == 0) notW(j);
    }

    // The step on word 0; complements nothing.
    void word0_step() {
        // Equals steer(0), because the modulus is at least 4 and leaves offset 1 as it is.
        u32 p = u32(B[1]) * (a + W(mm(H(0))));
        u32 j = mm(low16(p));
        u32 v = W(0) + a + p;
        if (j != 0) v += ror32(W(j), p);
        setW(0, v);
    }

    // The word walk; returns the final offset. kLow16: the walk offset is
    // taken by its low 16 bits (flight kernel); the word mixer uses it whole.
    template <bool kLow16>
    u32 word_walk(u32 count, u32& s) {
        // The middle of the offset range, half the modulus: n = 1024 starts at 510.
        u32 x = n / 2 - 2;
        for (u32 k = 0; k < count; ++k) {
            u32 o = W(mm(k));
            u32 xl = kLow16 ? low16(x) : x;
            // Uses s before this step's word is added, so the partner depends on the words
            // gathered by earlier steps.
            u32 v = s + W(mm(H(xl)));
            s += a + o;
            u32 j = mm(low16(v));
            u32 val = W(xl) + k + a + v;
            if (j != xl) val += ror32(W(j), v + k);
            setW(xl, val);
            if (k & 3u) notW(j);
            x = mm(xl + j + low16(k) + low16(a));
        }
        // The offset is below n - 4, and padding adds at most 3 bytes, so it is also below L and
        // can start the byte walk unreduced.
        return x;
    }

    // The byte walk over the first L bytes, from offset d with the sum s.
    template <bool kLow16>
    void byte_walk(u32 count, u32 d, u32& s, u32 L) {
        const ModAny ml(L);
        u32 e = a;
        for (u32 i = 0; i < count; ++i) {
            u32 dl = kLow16 ? low16(d) : d;
            u8 add = B[ml(i)];
            u8 v = B[dl];
            // As in the word walk, the position comes from the sum before this step's byte goes
            // in.
            u32 pos = ml(low16(s + ml(v)));
            s += a + add;
            u8 val = u8(v + e);
            if ((kLow16 ? low16(pos) : pos) != dl) val = u8(val + ror8(B[pos], dl + pos));
            B[dl] = val;
            // Complements in steps 2 and 3 of each four. It comes after the store, so if pos is
            // the current byte the new value is inverted.
            if (i & 2u) B[pos] = u8(~B[pos]);
            d = ml(dl + pos + e);
            ++e;
        }
    }
};

// Both 0 and 10 are accepted; a factor of 0 gives a count of 0, which drops both walks.
double clamp_factor(double f) { return (f < 0.0 || f > 10.0) ? 3.0 : f; }

// (L × factor) truncated toward zero, taken modulo 2^32.
u32 scaled_count(u32 L, double f) { return static_cast<u32>(static_cast<std::int64_t>(double(L) * f)); }

// Rounds up to a multiple of 4: 1021 becomes 1024 and 1024 stays. Lengths above 0xFFFFFFFC wrap to
// 0, which flight_kernel refuses through its n < 8 test.
u32 padded(u32 len) { return (len + 3u) & ~3u; }

// One round of the flight kernel on a padded block; s carries the walk sum.
void flight_round(WordBlock& wb, u32 L, u32 count, u32& s) {
    // Offsets 0, 4, 8 and so on while a whole word fits in L. For L = 1023 the last is 1016, and
    // the step at L - 4 = 1019 covers the remaining bytes.
    u32 x = 0;
    do {
        wb.forward_step(x);
        x += 4;
    } while (x < L - 3);
    // The last word is stepped once with the low-16 comparison, then the
    // backward pass starts at the same word again.
    wb.backward_step(L - 4, true);
    // Stops after an offset of 4 to 7, so the unsigned subtraction can't wrap; word 0 has its own
    // step.
    for (x = L - 4; x > 3; x -= 4) wb.backward_step(x, false);
    wb.word0_step();
    if (count) {
        u32 d = wb.word_walk<true>(count, s);
        wb.byte_walk<true>(count, d, s, L);
    }
}

}  // namespace

// Runs one round. dst is written only at the end from the scratch copy, so src and dst may be the
// same block, as padded_flight's callers need. A length of 1024 with factor 1.5 gives 1536 / 2 =
// 768 steps in each walk.
bool flight_kernel(u32 len, const unsigned char* src, unsigned char* dst, u32 a, double factor) {
    const u32 n = padded(len);
    if (len < 5 || n < 8) return false;
    const double f = clamp_factor(factor);
    Scratch blk(n);
    if (!blk) return false;
    std::memcpy(blk.get(), src, len);
    std::memset(blk.get() + len, 0, n - len);
    WordBlock wb(blk.get(), n, a);
    u32 s = 0;
    flight_round(wb, len, scaled_count(len, f) / 2, s);
    std::memcpy(dst, blk.get(), len);
    return true;
}

// The rounds share one padded block and one sum, so two rounds are not the same as two calls of
// flight_kernel, which would start again with s = 0 and fresh zero padding.
int flight_kernel_rounds(int len, const unsigned char* src, unsigned char* dst, int rounds,
                         u32 a, double factor) {
    if (len < 5) return 0;
    const u32 L = static_cast<u32>(len), n = padded(L);
    if (rounds <= 0) {
        // memmove, because src and dst may overlap here without a scratch copy between them.
        if (dst != src) std::memmove(dst, src, L);
        return 1;
    }
    const double f = clamp_factor(factor);
    Scratch blk(n);
    if (!blk) return 0;
    std::memcpy(blk.get(), src, L);
    std::memset(blk.get() + L, 0, n - L);
    WordBlock wb(blk.get(), n, a);
    const u32 count = scaled_count(L, f) / 2;
    u32 s = 0;
    for (int r = 0; r < rounds; ++r) flight_round(wb, L, count, s);
    std::memcpy(dst, blk.get(), L);
    return 1;
}

// Works like the flight kernel but runs the backward pass before the forward one, and its walks
// use whole offsets instead of their low 16 bits.
int wordmix(int len, const unsigned char* src, unsigned char* dst, int rounds, u32 a, double factor) {
    if (len < 5) return 0;
    const u32 L = static_cast<u32>(len), n = padded(L), M = n - 4;
    const double f = clamp_factor(factor);
    const u32 c = scaled_count(L, f) / 2;
    Scratch blk(n);
    if (!blk) return 0;
    std::memcpy(blk.get(), src, L);
    std::memset(blk.get() + L, 0, n - L);
    WordBlock wb(blk.get(), n, a);
    // Done once, ahead of the rounds. For lengths that aren't a multiple of 4 this also fills the
    // zero padding in the last word.
    wb.setW(M, wb.W(M) ^ wb.W(0));
    u32 s = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int o = len - 4; o > 3; o -= 4) wb.backward_step(static_cast<u32>(o), false);
        wb.word0_step();
        for (int o = 0;; o += 4) {
            wb.forward_step(static_cast<u32>(o));
            // Tested after the step, so offset 0 is always stepped; the offsets are those of
            // flight_round's forward pass.
            if (o + 4 >= len - 3) break;
        }
        wb.backward_step(L - 4, true);
        if (c == 0) continue;
        u32 h = wb.word_walk<false>(c, s);
        wb.byte_walk<false>(c, h, s, L);
    }
    std::memcpy(dst, blk.get(), L);
    return 1;
}

// A length of 4 passes this test but still returns 0, since wordmix needs 5.
int wordmix_checked(int len, const unsigned char* src, unsigned char* dst, int rounds, u32 a,
                    double factor) {
    if (len < 4) return 0;
    return wordmix(len, src, dst, rounds, a, factor);
}

bool longblock_kernel(u32 len, const unsigned char* src, unsigned char* dst, u32 a) {
    if (len < 2) return false;
    const u32 L = len;
    Scratch blk(L);
    if (!blk) return false;
    u8* b = blk.get();
    std::memcpy(b, src, L);
    const ModAny ml(L);
    for (u32 i = 0; i < L; ++i) {
        u8 v = b[i];
        // The + 1 terms keep a zero byte from wiping out the products inside it. With a = 1,
        // b[ml(v)] = 5 and the bytes at i + 1, i + 3, i + 7 being 2, 3, 4: 13, then 40, then q =
        // 161. No 16-bit cut is made, so partners can lie far into a large block.
        u32 q = b[ml(i + 7)] * (b[ml(i + 3)] * (b[ml(i + 1)] * (a + b[ml(v)]) + 1) + 1) + 1;
        u32 j = ml(q);
        u8 val = u8(i + a + v);
        if (j != i) val = u8(val + ror8(b[j], i + j));
        b[i] = val;
        if ((i & 2u) == 0) b[j] = u8(~b[j]);
    }
    // Steps byte L - 1 a second time at once and leaves out byte 0; ending at 1 also keeps the
    // unsigned index from wrapping.
    for (u32 i = L - 1; i >= 1; --i) {
        u8 v = b[i];
        u32 q = b[ml(i + 6)] * (b[ml(i + 2)] * (b[ml(i + 1)] * (a + b[ml(v)]) + 1) + 1) + 1;
        u32 j = ml(q);
        u8 val = u8(i + a + v);
        if (j != i) val = u8(val + ror8(b[j], i + j));
        b[i] = val;
        if ((i & 2u) == 0) b[j] = u8(~b[j]);
    }
    const u32 count = scaled_count(L, 1.5);
    u32 d = L / 2, c = 0;
    for (u32 i = 0; i < count; ++i) {
        u8 f = b[d];
        u32 pos = ml(b[ml(d + 7)] * (b[ml(d + 5)] * (b[ml(d + 2)] * (f + c) + 1) + 1) + 1);
        c += a + b[ml(i)];
        u8 val = u8(f + a + i);
        if (pos != d) val = u8(val + ror8(b[pos], d + pos));
        b[d] = val;
        if (i & 2u) b[pos] = u8(~b[pos]);
        d = ml(d + i + a + pos);
    }
    std::memcpy(dst, b, L);
    return true;
}

namespace {

// The byte pass of dev_flight on L >= 2 bytes.
template <class R>
void flight_byte_pass(u8* b, u32 L, u32 a, R ml) {
    // One step for both directions. It has a single product where longblock_kernel chains three,
    // so a zero byte at i + 1 makes byte 0 the partner.
    auto step = [&](u32 i) {
        u8 v = b[i];
        u32 q = u32(b[ml(i + 1)]) * (a + b[ml(v)]);
        u32 j = ml(q);
        u8 val = u8(i + a + v);
        if (j != i) val = u8(val + ror8(b[j], i + j));
        b[i] = val;
        if ((i & 2u) == 0) b[j] = u8(~b[j]);
    };
    for (u32 i = 0; i < L; ++i) step(i);
    for (u32 i = L - 1; i >= 1; --i) step(i);
    const u32 count = scaled_count(L, 1.5);
    u32 d = L / 2, g = 0;
    for (u32 k = 0; k < count; ++k) {
        u8 v = b[d];
        u32 pos = ml(g + ml(v));
        g += a + b[ml(k)];
        u8 val = u8(k + a + v);
        if (pos != d) val = u8(val + ror8(b[pos], d + pos));
        b[d] = val;
        if (k & 2u) b[pos] = u8(~b[pos]);
        d = ml(d + k + a + pos);
    }
}

// The frame of dev_flight_fixed and dev_flightx: a padded work copy, the
// kernel steps, XOR back.
template <class Steps>
bool padded_flight(unsigned char* buf, int len, Steps steps) {
    if (len <= 0) return false;
    const u32 L = static_cast<u32>(len), n = padded(L);
    Scratch w(n);
    if (!w) {
        show_news(qv::tr("error in dev_flight!\naborting! "));
        return false;
    }
    std::memcpy(w.get(), buf, L);
    std::memset(w.get() + L, 0, n - L);
    if (n < 8) return false;  // no room for word offsets
    // The kernels receive n as their length, so the padding is mixed as data. A failure returns
    // before the XOR, leaving buf as it was.
    if (!steps(w.get(), n)) return false;
    xor_into(buf, w.get(), L);
    return true;
}

}  // namespace

bool dev_flight(unsigned char* buf, int len, unsigned char a) {
    Scratch B(len > 0 ? static_cast<size_t>(len) : 1);
    if (!B) {
        show_news(qv::tr("error in dev_flight!\naborting! "));
        return false;
    }
    if (len <= 1) return false;
    const u32 L = static_cast<u32>(len);
    std::memcpy(B.get(), buf, L);
    // For a power of two, masking gives the same remainder as dividing: 1030 & 1023 and 1030 mod
    // 1024 are both 6.
    if (is_pow2_u(L))
        flight_byte_pass(B.get(), L, a, ModMask(L));
    else
        flight_byte_pass(B.get(), L, a, ModAny(L));
    Scratch A(L);
    if (!A) {
        show_news(qv::tr("error in dev_flight!\naborting! "));
        return false;
    }
    // Reads buf, which must still hold the original input. The addend is widened first, so a = 255
    // gives 256 and not 0.
    if (!bytmult_f(len, buf, A.get(), 1, u32(a) + 1u, 1.5)) return false;
    for (u32 i = 0; i < L; ++i) buf[i] = u8(A.get()[i] ^ B.get()[i]);
    return true;
}

bool dev_flight_fixed(unsigned char* buf, int len, unsigned char a) {
    return padded_flight(buf, len, [&](u8* w, u32 n) { return flight_kernel(n, w, w, a, 1.5); });
}

bool dev_flightx(unsigned char* buf, int len, unsigned char a, float factor) {
    const double f = factor;
    return padded_flight(buf, len, [&](u8* w, u32 n) {
        // The order matters: wordmix mixes the kernel's output in place, and is skipped if the
        // kernel fails.
        return flight_kernel(n, w, w, a, f) && wordmix(static_cast<int>(n), w, w, 1, a, f) == 1;
    });
}

// The block must hold 1024 bytes; if the scratch allocation fails it is left unchanged after the
// message.
void dev_flight_1k(unsigned char* block) {
    Scratch w(1024);
    if (!w) {
        show_news(qv::tr("error in dev_flight!\naborting! "));
        return;
    }
    flight_kernel(1024, block, w.get(), 1, 1.5);
    xor_into(block, w.get(), 1024);
}

bool dev_longblock(unsigned char* buf, u32 len, unsigned char a) {
    Scratch B(len ? len : 1);
    if (!B) {
        show_news(qv::tr("error in dev_longblock!\nmemory shortage?\naborting! "));
        return false;
    }
    if (!longblock_kernel(len, buf, B.get(), a)) return false;
    // The second kernel runs in a copy so that buf stays whole on failure.
    Scratch A(len);
    if (!A) {
        show_news(qv::tr("error in dev_longblock!\nmemory shortage?\naborting! "));
        return false;
    }
    if (!longblock_kernel(len, buf, A.get(), u32(a) + 1u)) return false;
    for (u32 i = 0; i < len; ++i) buf[i] = u8(A.get()[i] ^ B.get()[i]);
    return true;
}
