// Skein 1.3 in sequential mode for the internal state sizes 256, 512 and 1024
// bits, any output length of whole bytes, unkeyed and keyed (Skein-MAC).
//
// Use: skein_prepare, then skein_init or skein_mac_init, any number of
// skein_update calls, then skein_final. A context serves one hash. Every
// operation returns 0, or 1 (and changes nothing) when the state size recorded
// by skein_prepare is not 256, 512 or 1024.
#pragma once
#include <cstdint>

enum skein_state_size : int32_t { skein_256 = 256, skein_512 = 512, skein_1024 = 1024 };

struct skein_hash_state {
    uint64_t output_bits;        // as given to skein_init / skein_mac_init
    uint64_t buffered;           // bytes waiting in block (0 .. block size)
    uint64_t tweak[2];           // tweak[0]: position; tweak[1]: flags and block type
    uint64_t chaining[16];       // 4, 8 or 16 words in use
    unsigned char block[128];    // 32, 64 or 128 bytes in use
};

struct skein_ctx {
    uint64_t state_bits;         // 256, 512 or 1024
    skein_hash_state h;
};

// Zeroes the whole context and records the state size (not checked). Returns 0.
int skein_prepare(skein_ctx& ctx, int32_t state_bits);

// Starts an unkeyed hash with `output_bits` of output.
int skein_init(skein_ctx& ctx, uint64_t output_bits);

// Starts a keyed hash (Skein-MAC). A key length of 0 is skein_init.
int skein_mac_init(skein_ctx& ctx, const unsigned char* key, uint64_t key_length, uint64_t output_bits);

// Appends `count` bytes to the message.
int skein_update(skein_ctx& ctx, const unsigned char* data, uint64_t count);

// Completes the hash and writes (output_bits + 7) / 8 bytes to `out`.
int skein_final(skein_ctx& ctx, unsigned char* out);

// One-shot convenience: Skein-<state_bits>-<output_bits> of `length` bytes.
// Returns the status of the steps.
int skein_hash(int32_t state_bits, uint64_t output_bits, const unsigned char* data, uint64_t length,
               unsigned char* out);
