/*
 * Computes Skein hashes and MACs by running one compression step, UBI, over a series of typed
 * inputs: an optional key, a configuration block, the message and the output counters. The
 * chaining words carry the result of each input into the next, while the tweak, holding the
 * position and the input type, is restarted for each. Message bytes pass through a one-block
 * buffer, because the last block of an input must be marked final before it is compressed.
 */
#include "skein.h"

#include <cstring>

#include "threefish_rounds.h"

namespace {

// In tweak[1] bit 62 marks the first block, bit 63 the final one, and the type starts at bit 56.
// Type 48 is 0x30, which with the first flag 0x40 gives the top byte 0x70.
constexpr uint64_t flag_first = 0x4000000000000000ULL;
constexpr uint64_t flag_final = 0x8000000000000000ULL;
constexpr uint64_t start_key = 0x4000000000000000ULL;      // type 0, first
constexpr uint64_t start_config = 0xC400000000000000ULL;   // type 4, first and final
constexpr uint64_t start_message = 0x7000000000000000ULL;  // type 48, first
constexpr uint64_t start_output = 0xFF00000000000000ULL;   // type 63, first and final

// Built by shifts, so the result does not depend on the host's byte order. Each byte is widened
// before its shift, since shifting an int by 32 or more is undefined.
inline uint64_t load64(const unsigned char* p) {
    return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24 |
           uint64_t(p[4]) << 32 | uint64_t(p[5]) << 40 | uint64_t(p[6]) << 48 | uint64_t(p[7]) << 56;
}

inline void store64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Guards the public calls after skein_prepare: the arrays in the state hold at most 1024 bits, and
// compress treats any size other than 256 and 512 as 1024.
bool size_ok(const skein_ctx& ctx) {
    return ctx.state_bits == 256 || ctx.state_bits == 512 || ctx.state_bits == 1024;
}

// UBI over `blocks` whole blocks of N words, each adding `count` bytes to the
// position.
template <int N>
void compress_n(skein_hash_state& h, const unsigned char* data, uint64_t blocks, uint64_t count) {
    // The extra word of each array is left unset here and is filled in by extend_key.
    uint64_t ks[N + 1];
    uint64_t ts[3];
    uint64_t x[N], m[N];
    for (; blocks > 0; --blocks, data += 8 * N) {
        // The position is advanced before the encryption, so the tweak counts this block's own
        // bytes. A 200-byte message in 128-byte blocks is compressed at positions 128 and 200.
        h.tweak[0] += count;
        for (int i = 0; i < N; ++i) ks[i] = h.chaining[i];
        ts[0] = h.tweak[0];
        ts[1] = h.tweak[1];
        threefish::detail::extend_key<N>(ks, ts);
        for (int i = 0; i < N; ++i) x[i] = m[i] = load64(data + 8 * i);
        threefish::detail::encrypt_words<N>(x, ks, ts);
        // The chaining value was the cipher key; XORing the plaintext into the ciphertext keeps
        // the step from being undone by deciphering.
        for (int i = 0; i < N; ++i) h.chaining[i] = x[i] ^ m[i];
        h.tweak[1] &= ~flag_first;
    }
}

void compress(uint64_t state_bits, skein_hash_state& h, const unsigned char* data, uint64_t blocks,
              uint64_t count) {
    switch (state_bits) {
    case 256: compress_n<4>(h, data, blocks, count); break;
    case 512: compress_n<8>(h, data, blocks, count); break;
    default: compress_n<16>(h, data, blocks, count); break;
    }
}

// Appends bytes to the current UBI input, holding the last block back.
void absorb(skein_ctx& ctx, const unsigned char* data, uint64_t n) {
    skein_hash_state& h = ctx.h;
    const uint64_t bsize = ctx.state_bits / 8;
    // Strictly greater: with 128-byte blocks, 128 bytes stay in the buffer and only a 129th forces
    // the compression, since until then the block may be the last.
    if (h.buffered + n > bsize) {
        if (h.buffered > 0) {
            const uint64_t fill = bsize - h.buffered;
            if (fill > 0) {
                std::memcpy(h.block + h.buffered, data, fill);
                data += fill;
                n -= fill;
            }
            compress(ctx.state_bits, h, h.block, 1, bsize);
            h.buffered = 0;
        }
        if (n > bsize) {
            // The minus one leaves 1 to bsize bytes for the buffer: for n = 256 and bsize = 128
            // one block is compressed and 128 bytes remain.
            const uint64_t blocks = (n - 1) / bsize;
            compress(ctx.state_bits, h, data, blocks, bsize);
            data += blocks * bsize;
            n -= blocks * bsize;
        }
    }
    if (n > 0) {
        std::memcpy(h.block + h.buffered, data, n);
        h.buffered += n;
    }
}

// Final flag, zero fill, compression of the held-back block.
void finish_ubi(skein_ctx& ctx) {
    skein_hash_state& h = ctx.h;
    const uint64_t bsize = ctx.state_bits / 8;
    h.tweak[1] |= flag_final;
    if (h.buffered < bsize) std::memset(h.block + h.buffered, 0, bsize - h.buffered);
    // Counts only the real bytes, not the zero fill, so messages differing only in trailing zeros
    // get different positions. An empty message still compresses one zero block, at position 0.
    compress(ctx.state_bits, h, h.block, 1, h.buffered);
}

void start(skein_ctx& ctx, uint64_t output_bits) {
    skein_hash_state& h = ctx.h;
    unsigned char config[128] = {};
    config[0] = 'S';
    config[1] = 'H';
    config[2] = 'A';
    config[3] = '3';
    config[4] = 1;  // version 1, little-endian
    store64(config + 8, output_bits);
    h.output_bits = output_bits;
    h.tweak[0] = 0;
    h.tweak[1] = start_config;
    // The configuration is 32 bytes for each state size, so the count stays 32 even where the
    // block is longer. It continues from the chaining value set by the caller, either zeros or the
    // processed key.
    compress(ctx.state_bits, h, config, 1, 32);
    h.buffered = 0;
    h.tweak[0] = 0;
    h.tweak[1] = start_message;
}

}  // namespace

int skein_prepare(skein_ctx& ctx, int32_t state_bits) {
    std::memset(&ctx, 0, sizeof ctx);
    // A negative size becomes a huge unsigned value, which size_ok refuses later.
    ctx.state_bits = static_cast<uint64_t>(static_cast<int64_t>(state_bits));
    return 0;
}

int skein_init(skein_ctx& ctx, uint64_t output_bits) {
    if (!size_ok(ctx)) return 1;
    std::memset(ctx.h.chaining, 0, sizeof ctx.h.chaining);
    start(ctx, output_bits);
    return 0;
}

int skein_mac_init(skein_ctx& ctx, const unsigned char* key, uint64_t key_length, uint64_t output_bits) {
    if (!size_ok(ctx)) return 1;
    skein_hash_state& h = ctx.h;
    std::memset(h.chaining, 0, sizeof h.chaining);
    // The key runs as a complete UBI input of its own, so it may have any length; its result is
    // what the configuration block then starts from.
    if (key_length > 0) {
        h.buffered = 0;
        h.tweak[0] = 0;
        h.tweak[1] = start_key;
        absorb(ctx, key, key_length);
        finish_ubi(ctx);
    }
    start(ctx, output_bits);
    return 0;
}

int skein_update(skein_ctx& ctx, const unsigned char* data, uint64_t count) {
    if (!size_ok(ctx)) return 1;
    if (count > 0) absorb(ctx, data, count);
    return 0;
}

int skein_final(skein_ctx& ctx, unsigned char* out) {
    if (!size_ok(ctx)) return 1;
    skein_hash_state& h = ctx.h;
    const uint64_t bsize = ctx.state_bits / 8;
    const int words = static_cast<int>(bsize / 8);
    finish_ubi(ctx);

    const uint64_t n = (h.output_bits + 7) / 8;
    uint64_t saved[16];
    // Each output block starts from this same chaining value and differs only by its counter. For
    // 1536 output bits with the 1024-bit state, n is 192: counter 0 gives 128 bytes, counter 1 the
    // last 64.
    std::memcpy(saved, h.chaining, sizeof saved);
    for (uint64_t i = 0; i * bsize < n; ++i) {
        std::memset(h.block, 0, bsize);
        store64(h.block, i);
        h.tweak[0] = 0;
        h.tweak[1] = start_output;
        compress(ctx.state_bits, h, h.block, 1, 8);
        unsigned char bytes[128];
        for (int w = 0; w < words; ++w) store64(bytes + 8 * w, h.chaining[w]);
        const uint64_t take = n - i * bsize < bsize ? n - i * bsize : bsize;
        std::memcpy(out + i * bsize, bytes, take);
        std::memcpy(h.chaining, saved, sizeof saved);
    }
    return 0;
}

int skein_hash(int32_t state_bits, uint64_t output_bits, const unsigned char* data, uint64_t length,
               unsigned char* out) {
    skein_ctx ctx;
    skein_prepare(ctx, state_bits);
    // The first failing step stops the chain; an unsupported state size shows up here, not in
    // skein_prepare.
    int status = skein_init(ctx, output_bits);
    if (status == 0) status = skein_update(ctx, data, length);
    if (status == 0) status = skein_final(ctx, out);
    return status;
}
