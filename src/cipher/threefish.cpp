/*
 * Enciphers and deciphers single Threefish blocks of 256, 512 or 1024 bits, in two ways. The
 * functions in the namespace take key and tweak with each call and build the extended key on the
 * stack. The others work from a threefish_key that must be filled first and can then serve many
 * blocks in both directions. Byte calls convert to little-endian words, choose the width from the
 * context's state size and end in the same round templates as the word calls.
 */
#include "threefish.h"

#include <cstring>

#include "threefish_rounds.h"

namespace threefish {
namespace {

template <int N>
void encrypt(const uint64_t* key, const uint64_t* tweak, const uint64_t* in, uint64_t* out) {
    // One extra key word and a third tweak word are reserved here; extend_key fills them with the
    // key parity and the XOR of the two tweak words.
    uint64_t ks[N + 1], ts[3] = {tweak[0], tweak[1], 0};
    for (int i = 0; i < N; ++i) ks[i] = key[i];
    detail::extend_key<N>(ks, ts);
    uint64_t x[N];
    // The rounds work on this copy, so `out` may be the same array as `in`.
    for (int i = 0; i < N; ++i) x[i] = in[i];
    detail::encrypt_words<N>(x, ks, ts);
    for (int i = 0; i < N; ++i) out[i] = x[i];
}

}  // namespace

void encrypt_256(const uint64_t key[4], const uint64_t tweak[2], const uint64_t in[4], uint64_t out[4]) {
    encrypt<4>(key, tweak, in, out);
}

void encrypt_512(const uint64_t key[8], const uint64_t tweak[2], const uint64_t in[8], uint64_t out[8]) {
    encrypt<8>(key, tweak, in, out);
}

void encrypt_1024(const uint64_t key[16], const uint64_t tweak[2], const uint64_t in[16],
                  uint64_t out[16]) {
    encrypt<16>(key, tweak, in, out);
}

}  // namespace threefish

namespace {

// N must match the size the context was keyed for, because the parity word is expected at key[N]:
// index 4 for 256 bits, 16 for 1024. The fixed-size routines call this directly, without looking
// at state_size.
template <int N, bool Forward>
void run(const threefish_key* ctx, const uint64_t* in, uint64_t* out) {
    uint64_t x[N];
    for (int i = 0; i < N; ++i) x[i] = in[i];
    if constexpr (Forward)
        threefish::detail::encrypt_words<N>(x, ctx->key, ctx->tweak);
    else
        threefish::detail::decrypt_words<N>(x, ctx->key, ctx->tweak);
    for (int i = 0; i < N; ++i) out[i] = x[i];
}

// The size in bits divided by 64, so 512 gives 8; 0 marks an unsupported size and is what the
// callers test.
int words_of(uint64_t state_size) {
    return state_size == 256 ? 4 : state_size == 512 ? 8 : state_size == 1024 ? 16 : 0;
}

uint64_t load64(const unsigned char* p) {
    uint64_t w = 0;
    // Starting at p[7] leaves p[0] in the lowest byte: the bytes 1, 2 and six zeros give 0x0201.
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}

void store64(unsigned char* p, uint64_t w) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(w >> (8 * i));
}

template <bool Forward>
void words_op(const threefish_key* ctx, const uint64_t* in, uint64_t* out) {
    switch (ctx->state_size) {
        case 256: run<4, Forward>(ctx, in, out); break;
        case 512: run<8, Forward>(ctx, in, out); break;
        case 1024: run<16, Forward>(ctx, in, out); break;
        default: break;
    }
}

template <bool Forward>
void block_op(const threefish_key* ctx, const unsigned char* in, unsigned char* out) {
    const int n = words_of(ctx->state_size);
    if (n == 0) return;
    // Sixteen words hold the largest block. The whole input is loaded before the first byte is
    // stored, which is why the byte buffers may overlap.
    uint64_t a[16], b[16];
    for (int i = 0; i < n; ++i) a[i] = load64(in + 8 * i);
    words_op<Forward>(ctx, a, b);
    for (int i = 0; i < n; ++i) store64(out + 8 * i, b[i]);
}

}  // namespace

bool threefish_set_key(threefish_key* ctx, uint32_t state_size, const uint64_t* key,
                       const uint64_t* tweak) {
    const int n = words_of(state_size);
    if (n == 0) {
        ctx->state_size = 0;
        return false;
    }
    ctx->tweak[0] = tweak[0];
    ctx->tweak[1] = tweak[1];
    ctx->tweak[2] = tweak[0] ^ tweak[1];
    // The parity starts from the constant and takes in each key word, the same computation as
    // extend_key, so both ways of keying give equal ciphers.
    uint64_t parity = threefish::key_parity;
    for (int i = 0; i < n; ++i) {
        ctx->key[i] = key[i];
        parity ^= key[i];
    }
    ctx->key[n] = parity;
    ctx->state_size = state_size;
    return true;
}

bool threefish_set_key_bytes(threefish_key* ctx, uint32_t state_size, const unsigned char* key,
                             const unsigned char* tweak) {
    // The size is checked before any load, since n decides how many key bytes are read: 32 for n =
    // 4, 128 for n = 16.
    const int n = words_of(state_size);
    if (n == 0) {
        ctx->state_size = 0;
        return false;
    }
    uint64_t k[16], t[2];
    for (int i = 0; i < n; ++i) k[i] = load64(key + 8 * i);
    t[0] = load64(tweak);
    t[1] = load64(tweak + 8);
    const bool ok = threefish_set_key(ctx, state_size, k, t);
    std::memset(k, 0, sizeof k);
    return ok;
}

void threefish_encrypt_block(const threefish_key* ctx, const unsigned char* in, unsigned char* out) {
    block_op<true>(ctx, in, out);
}
void threefish_decrypt_block(const threefish_key* ctx, const unsigned char* in, unsigned char* out) {
    block_op<false>(ctx, in, out);
}
void threefish_encrypt_words(const threefish_key* ctx, const uint64_t* in, uint64_t* out) {
    words_op<true>(ctx, in, out);
}
void threefish_decrypt_words(const threefish_key* ctx, const uint64_t* in, uint64_t* out) {
    words_op<false>(ctx, in, out);
}
void threefish_encrypt_256(const threefish_key* c, const uint64_t* in, uint64_t* out) { run<4, true>(c, in, out); }
void threefish_decrypt_256(const threefish_key* c, const uint64_t* in, uint64_t* out) { run<4, false>(c, in, out); }
void threefish_encrypt_512(const threefish_key* c, const uint64_t* in, uint64_t* out) { run<8, true>(c, in, out); }
void threefish_decrypt_512(const threefish_key* c, const uint64_t* in, uint64_t* out) { run<8, false>(c, in, out); }
void threefish_encrypt_1024(const threefish_key* c, const uint64_t* in, uint64_t* out) {
    run<16, true>(c, in, out);
}
void threefish_decrypt_1024(const threefish_key* c, const uint64_t* in, uint64_t* out) {
    run<16, false>(c, in, out);
}
