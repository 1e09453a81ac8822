// Relatives of the byte mixers and small numeric and bit helpers of the same
// family. Mixers return 1, or 0 for a length below 2 unless said otherwise;
// rounds of 0 or less give a copy.
#pragma once
#include <cstdint>

// bytadd with a real walk factor: n × factor steps (below 0 or above 10: 3.0).
int bytadd_f(int n, const unsigned char* src, unsigned char* dst, int rounds, std::uint32_t a,
             double factor);
// bytadd_f with positions from three chained byte products.
int bytadd_f3(int n, const unsigned char* src, unsigned char* dst, int rounds, std::uint32_t a,
              double factor);
// bytmix_add and bytmix_mul applied `rounds` times.
int bytmix_add_rounds(int n, const unsigned char* src, unsigned char* dst, int rounds);
int bytmix_mul_rounds(int n, const unsigned char* src, unsigned char* dst, int rounds);
// src (len bytes) followed by src2 (srclen bytes) mixed as one block; dst gets
// the len bytes from srclen / 2. The add form gives 0 for len below 2; the
// mul form gives 1 without writing.
int co_bytmix_add_rounds(int len, const unsigned char* src, unsigned char* dst, int srclen,
                         const unsigned char* src2, int rounds);
int co_bytmix_mul_rounds(int len, const unsigned char* src, unsigned char* dst, int srclen,
                         const unsigned char* src2, int rounds);
// buf[0] += start, then bytchain with step; 0 for n below 2.
int bytchain_start(int n, unsigned char* buf, std::uint32_t start, std::uint32_t step);
// bytchain_start over buf followed by src; the first len bytes go back to buf.
int co_bytchain(int len, unsigned char* buf, int srclen, const unsigned char* src, std::uint32_t start,
                std::uint32_t step);
// A 32-bit-word relative of bytmult_f; 0 for len below 5 (no room for word offsets).
int wordmult_f(int len, const unsigned char* src, unsigned char* dst, int rounds, std::uint32_t a,
               double factor);

// 1 when n is at least 2 and a power of two.
int is_pow2_len(int n);
// Value of a hexadecimal digit: 0..15, 255 for other characters from "0" to
// "f", -1 beyond.
int hex_digit_table_value(int code);
// Chi-square against the uniform distribution and entropy in bits per byte of
// 256 byte counters. Always 1 (both 0 for no counts).
int histogram_stats(const std::uint32_t counters[256], float* chi_square, float* entropy);
// 1 × 2 × … × count (1 for count 0 or less).
void factorial_ld(long double* result, int count);
double logistic_step(double r, double x);
// The default walk factor.
float default_walk_factor();

// Bit i of a byte array is bit i mod 8 (least significant first) of byte i / 8.
int bit_test(const unsigned char* bits, std::uint32_t i);
void bit_flip(unsigned char* bits, std::uint32_t i);
// Sets (flag nonzero) or clears bit i; returns the new value of its byte.
unsigned char bit_assign(unsigned char* bits, std::uint32_t i, int flag);
// Flips every bit 1..count that equals the bit before it (as read before any
// flip), then bit 0 when it equals bit count.
void bit_equal_neighbour_flip(unsigned char* bits, std::uint32_t count);
// Bit (b mod 8a) of an a-byte array when flag is positive, else 0.
int bit_test_mod(const unsigned char* bits, int a, std::uint32_t b, int flag);
