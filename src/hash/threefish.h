// Threefish, the tweakable block cipher inside Skein 1.3 (key schedule
// constant 0x1BD11BDAA9FC1A22): Threefish-256 and -512 with 72 rounds,
// Threefish-1024 with 80. Words are 64-bit, read from bytes least
// significant byte first.
#pragma once
#include <cstdint>

namespace threefish {

// The key schedule's parity constant of Skein 1.3.
constexpr uint64_t key_parity = 0x1BD11BDAA9FC1A22ULL;

// Enciphers one block. `key` has Nw words, `tweak` two, `in` and `out` Nw
// words (they may be the same array). Nw is 4, 8 or 16.
void encrypt_256(const uint64_t key[4], const uint64_t tweak[2], const uint64_t in[4], uint64_t out[4]);
void encrypt_512(const uint64_t key[8], const uint64_t tweak[2], const uint64_t in[8], uint64_t out[8]);
void encrypt_1024(const uint64_t key[16], const uint64_t tweak[2], const uint64_t in[16],
                  uint64_t out[16]);

}  // namespace threefish
