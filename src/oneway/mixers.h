// The byte mixers: the smallest one-way steps. Each scrambles a byte block with
// data-steered additions, products, rotations and complements.
//
// Every mixer returns 1 when it ran and 0 when it refused a block shorter than
// 2 bytes; none shows a message. Mixers with `src` and `dst` work on a private
// copy and write it to `dst` at the end (src == dst is allowed); with rounds of
// 0 or less `dst` receives an unchanged copy of `src`.
#pragma once
#include <cstdint>

// Forward then backward running sums with `step` (its low byte); buf[0] keeps
// its value in the forward pass. Leaves blocks under 2 bytes alone; always 1.
int bytchain(int n, unsigned char* buf, std::uint32_t step);

// In-place rotation walk of rounds × n steps.
int bytrot(int n, unsigned char* buf, int rounds);

// Additive mixer with addend a and pass factor b (low byte; above 10 means 3).
int bytadd(int n, const unsigned char* src, unsigned char* dst, int rounds,
           std::uint32_t a, std::uint32_t b);
// Multiplicative mixer with addend a and pass factor b.
int bytmult(int n, const unsigned char* src, unsigned char* dst, int rounds,
            std::uint32_t a, std::uint32_t b);
// One lane of a multi-lane development: a block mixed in place by bytadd
// (`add`) or else bytmult, with addend `a`.
struct mixer_lane {
    unsigned char* buf;
    std::uint32_t a;
    bool add;
};
// Mixes every lane in place exactly as bytadd or bytmult (n, buf, buf, rounds,
// a, b) would, two or three lanes at a time stepped side by side on this
// thread. The lanes' blocks must not overlap. 1 when it ran (also for no
// rounds or no lanes), 0 for n < 2 or when memory ran out.
int mix_lanes(int n, const mixer_lane* lanes, int count, int rounds, std::uint32_t b);
// Additive mixer with addend 63 and a hop pass.
int bytadd_hop(int n, const unsigned char* src, unsigned char* dst, int rounds);
// Additive mixer with addend 63 and a sum-steered walk.
int bytadd_sum(int n, const unsigned char* src, unsigned char* dst, int rounds);
// Multiplicative mixer with folded carries.
int bytmult_carry(int n, const unsigned char* src, unsigned char* dst, int rounds);
// Products modulo 257.
int bytperm(int n, const unsigned char* src, unsigned char* dst, int rounds);
// bytmult with a real walk factor (below 0 or above 10 means 3.0), backward
// pass first.
int bytmult_f(int n, const unsigned char* src, unsigned char* dst, int rounds,
              std::uint32_t a, double factor);

// Mask forms: positions reduced with the mask n - 1 without testing that n is
// a power of two (for other lengths the positions differ from the forms above).
int bytadd_hop_mask(int n, const unsigned char* src, unsigned char* dst, int rounds);
int bytadd_sum_mask(int n, const unsigned char* src, unsigned char* dst, int rounds);
int bytmult_carry_mask(int n, const unsigned char* src, unsigned char* dst, int rounds);
int bytperm_mask(int n, const unsigned char* src, unsigned char* dst, int rounds);
int bytrot_mask(int n, unsigned char* buf, int rounds);

// ---- bytmix and its relatives -------------------------------------------

// One hop round then a rotation walk (addend 63).
int bytmix_add(int n, const unsigned char* src, unsigned char* dst);
// One bytperm round then a rotation walk.
int bytmix_mul(int n, const unsigned char* src, unsigned char* dst);
// The two-copy mixer: two differently chained copies, mixed in opposite
// orders, XORed. With n == 1 it copies the byte and still returns 0.
int bytmix(int n, const unsigned char* src, unsigned char* dst);
// bytmix with a round count; rounds <= 0 gives n zero bytes and 1.
int bytmix_rounds(int n, const unsigned char* src, unsigned char* dst, int rounds);
// Copy A of bytmix_rounds only (no XOR).
int bytmix_single(int n, const unsigned char* src, unsigned char* dst, int rounds);

// Keyed form with appended data (round function of "Mjifs_0_5"): the keyed
// block (byte addition of the key), then `data`, then padding i mod 256 up to
// `minlen`, mixed by bytmix_rounds; `out` gets `len` bytes from datalen / 2.
int kbytmixx(int len, const unsigned char* buf, unsigned char* out, int datalen,
             const unsigned char* data, int rounds, int minlen, int keylen,
             const unsigned char* key);
// Key brought to n bytes, XORed with the first n bytes of `data`, bytmix'ed
// into `out`. keylen must be at least 1.
int kbytmixx_xor(int n, const unsigned char* data, unsigned char* out, int keylen,
                 const unsigned char* key);
int kbytmixx_xor_rounds(int n, const unsigned char* data, unsigned char* out, int keylen,
                        const unsigned char* key, int rounds);

// A new block of n bytes: src repeated to max(len, n) bytes, mixed by
// bytmix_rounds (bytmix for bytmixmalloc1), cut to n (n of 0 gives an empty
// block, not nullptr). Allocated with malloc:
// the caller releases it with free(). None (nullptr) after "error in bytmixmalloc".
unsigned char* bytmixmalloc(int len, const unsigned char* src, int rounds, int n);
unsigned char* bytmixmalloc1(int len, const unsigned char* src, int n);

// Fixed-length forms over 65-byte records.
struct byte_record65 {
    unsigned char bytes[65];
};
int bytmix_add65(const byte_record65& src, byte_record65& dst);
int bytmix_mul65(const byte_record65& src, byte_record65& dst);
int bytmix65(const byte_record65& src, byte_record65& dst);

// ---- word mixer ----------------------------------------------------------

// Mixes `len` bytes (zero-padded to a multiple of 4) as overlapping 32-bit
// words, then a word walk and a byte walk of (len × factor) / 2 steps each.
// Returns 1; 0 for a padded length below 8 (len 4 or less), `dst` untouched.
int wordmix(int len, const unsigned char* src, unsigned char* dst, int rounds,
            std::uint32_t a, double factor);
// wordmix behind a length test (len below 4 gives 0).
int wordmix_checked(int len, const unsigned char* src, unsigned char* dst, int rounds,
                    std::uint32_t a, double factor);
// The flight kernel with a round count; 0 for len of 4 or less.
int flight_kernel_rounds(int len, const unsigned char* src, unsigned char* dst, int rounds,
                         std::uint32_t a, double factor);
