// Keyless one-way mixing of long numbers: whitening by the threaded lane
// development, the three small byte mixers, and the widening hash forms that
// keep the middle of a mixed or developed block.
//
// Their bytes reach stored data (the passphrase check value, the pool state,
// deterministic signature values), so every byte step and every capacity
// they read or leave is part of the program's file formats. Several results
// depend on the number's capacity as well as on its value.
//
// Their time does not follow the bytes they mix: no branch or divide on
// them, and blocks of up to 512 bytes reached at the positions the bytes
// choose by a pass over the whole block.
//
// These act on the number they are given, like member operations: `x` below
// is "this number". Warnings go through the message helpers; none of these
// takes a lock.
#pragma once
#include <cstdint>

class longnumber;

// Whitens the significant bytes with develop_ln2_mt (2 rounds, 3 lanes, 1, 1)
// and repairs a vanished top byte. 1 done; 0 for a length outside 2 .. 32000
// or a failed development.
uint8_t lonu_develop(longnumber& x, uint8_t warn);

// `rounds` rounds of smear (127, 1, 2), modmix, rotmix; a vanished top byte
// is repaired. 0 for a number shorter than 2 bytes (unchanged).
uint8_t lonu_mix(longnumber& x, int32_t rounds, uint8_t warn);

// x mixed as lonu_mix does, XORed with a copy mixed the other way round
// (smear (63, 7, 2), rotmix, modmix). 0 for a number shorter than 2 bytes.
uint8_t lonu_mix_oneway(longnumber& x, int32_t rounds, uint8_t warn);

// Widens x (optionally followed by `other`) to max(out_len, min_len, ...)
// bytes, mixes the wide block one way and keeps its middle out_len bytes as
// x, with capacity out_len. Returns the result of the mixing (1 / 0); 0 with
// x unchanged when the work block would be shorter than 2 bytes or out_len
// is 0.
int32_t lonu_hash_mix(longnumber& x, int32_t rounds, longnumber* other, uint32_t out_len,
                      uint32_t min_len, uint8_t warn);

// As lonu_hash_mix, but the wide block's recorded length is developed with
// develop_o (rounds, 2, 0) instead of being mixed; a zero `other` is allowed.
int32_t lonu_hash_develop_o(longnumber& x, int32_t rounds, longnumber* other, uint32_t out_len,
                            uint32_t min_len, uint8_t warn);

// The three byte mixers, over the whole capacity. Each marks the size stale
// and leaves the recorded length as it was.
int lonu_smear_bytes(longnumber& x, uint8_t a, uint8_t b, uint8_t mode);
int lonu_rotmix_bytes(longnumber& x);   // 0 (unchanged) when len < 2
int lonu_modmix_bytes(longnumber& x);   // 0 (unchanged) when len < 2

// The warning the weak-length checks show.
extern const char* const lonu_weak_warning;

// A probe for the tests, read by nothing else: the mixers' reads and writes
// at positions the bytes choose, counted on the calling thread by the way
// they went, so that a test can hold the constant-time path by which path
// ran (never by a timing). Since the thread's last reset.
struct lonu_block_reaches {
    uint64_t scanned = 0;  // through a pass over the whole block
    uint64_t direct = 0;   // straight to the byte
};
lonu_block_reaches lonu_block_reaches_counted();
void lonu_block_reaches_reset();
