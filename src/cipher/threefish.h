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

// A keyed context: the key words with their parity word at index Nw, and the
// tweak words t0, t1, t2 = t0 ^ t1. Plain data owned by the caller.
struct threefish_key {
    uint64_t state_size = 0;  // 256, 512 or 1024; 0 until a key is set
    uint64_t key[17] = {};
    uint64_t tweak[3] = {};
};

// Fills the context. Any state size other than 256, 512 and 1024 is refused:
// false, and the context is left unkeyed (state size 0), so the block
// operations under it leave their output untouched.
[[nodiscard]] bool threefish_set_key(threefish_key* ctx, uint32_t state_size, const uint64_t* key,
                                     const uint64_t* tweak);
// The same from bytes: state_size / 8 key bytes and 16 tweak bytes, each word
// little-endian.
[[nodiscard]] bool threefish_set_key_bytes(threefish_key* ctx, uint32_t state_size,
                                           const unsigned char* key, const unsigned char* tweak);

// One block as bytes (state size / 8 of them); `in` and `out` may overlap.
void threefish_encrypt_block(const threefish_key* ctx, const unsigned char* in, unsigned char* out);
void threefish_decrypt_block(const threefish_key* ctx, const unsigned char* in, unsigned char* out);
// One block as words; `in` and `out` may be the same array.
void threefish_encrypt_words(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
void threefish_decrypt_words(const threefish_key* ctx, const uint64_t* in, uint64_t* out);

// The fixed-size routines.
void threefish_encrypt_256(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
void threefish_decrypt_256(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
void threefish_encrypt_512(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
void threefish_decrypt_512(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
void threefish_encrypt_1024(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
void threefish_decrypt_1024(const threefish_key* ctx, const uint64_t* in, uint64_t* out);
