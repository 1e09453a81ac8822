// JH, the hash function of the final round of the SHA-3 competition: 1024-bit
// state, 512-bit blocks, the compression F8 around E8 with 42 rounds. Digest
// sizes 256 and 512 bits. Computed exactly as published; the state is kept in
// the bit-sliced 64-bit form of the published optimised code.
#pragma once
#include <cstdint>
#include <vector>

struct jh_state {
    int32_t hash_bit_length;       // 256 or 512
    uint64_t message_bits;         // message length so far, in bits
    uint64_t buffered_bits;        // bits waiting in block_buffer
    uint64_t chaining[16];         // 1024-bit chaining value, little-endian words
    unsigned char block_buffer[64];
};

// Starts a hash; bit_length 256 or 512 (any other value selects the 512-bit
// initial value and digest length).
void jh_init(jh_state& state, int32_t bit_length);

// Appends `bit_count` bits of `data` (the leading bits of the last byte when
// the count is not a multiple of 8). Every call but the last of a message must
// pass a multiple of 8. Reads only the (bit_count + 7) / 8 bytes it was given.
void jh_update(jh_state& state, const unsigned char* data, uint64_t bit_count);

// Pads, compresses the last block(s) and writes 32 or 64 digest bytes: the
// last 256 or 512 bits of the final chaining value.
void jh_final(jh_state& state, unsigned char* out);

// One-shot convenience: the JH digest of `length` bytes.
void jh_hash(int32_t bit_length, const unsigned char* data, uint64_t length, unsigned char* out);

// The compression F8 on the chaining value with one 64-byte block (exposed for
// the known-answer tests of the initial values).
void jh_compress(uint64_t chaining[16], const unsigned char block[64]);

// The forms of the round function E8 built into the program (the portable one
// first), each with whether this processor can run it. The hash uses the last
// usable one; every form gives the same bytes, which the tests check by
// hashing in each form with jh_hash_in_form.
using jh_e8_function = void (*)(uint64_t state[16]);
struct jh_form {
    const char* name;
    jh_e8_function e8;
    bool usable;
};
const std::vector<jh_form>& jh_forms();
void jh_hash_in_form(const jh_form& form, int32_t bit_length, const unsigned char* data, uint64_t length,
                     unsigned char* out);
