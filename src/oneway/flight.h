// The flight developments: one-way transforms built on the flight kernel
// (overlapping 32-bit words, then a word walk and a byte walk) and on the
// long-block kernel (bytes only, for blocks of hundreds of kilobytes).
//
// The parameter `a` is an addend, not a round count.
#pragma once
#include <cstdint>

// The flight kernel over `len` bytes (zero-padded to a multiple of 4 inside).
// A factor below 0 or above 10 means 3.0. Returns true; false (dst untouched)
// when the padded length is below 8, which leaves no room for word offsets.
bool flight_kernel(std::uint32_t len, const unsigned char* src, unsigned char* dst,
                   std::uint32_t a, double factor);

// The long-block kernel; false for len below 2 (nothing written).
bool longblock_kernel(std::uint32_t len, const unsigned char* src, unsigned char* dst,
                      std::uint32_t a);

// buf := (the flight byte pass of buf) XOR bytmult_f(buf, 1 round, a + 1,
// factor 1.5); false for len below 2.
bool dev_flight(unsigned char* buf, int len, unsigned char a);
// buf := buf XOR flight_kernel(buf padded, a, 1.5); false for len of 4 or less.
bool dev_flight_fixed(unsigned char* buf, int len, unsigned char a);
// As dev_flight_fixed with the given factor and a wordmix round behind the kernel.
bool dev_flightx(unsigned char* buf, int len, unsigned char a, float factor);
// The 1024-byte block XOR flight_kernel(block, 1, 1.5).
void dev_flight_1k(unsigned char* block);
// buf := longblock_kernel(buf, a) XOR longblock_kernel(buf, a + 1); false for len below 2.
bool dev_longblock(unsigned char* buf, std::uint32_t len, unsigned char a);
