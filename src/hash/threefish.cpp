/*
 * Enciphers single blocks with Threefish at three widths. The public functions fix the word count
 * and share one template, which extends the key and tweak and then runs the rounds.
 */
#include "threefish.h"

#include "threefish_rounds.h"

namespace threefish {
namespace {

template <int N>
void encrypt(const uint64_t* key, const uint64_t* tweak, const uint64_t* in, uint64_t* out) {
    // The unset last key word and the zero third tweak word are placeholders that extend_key
    // fills.
    uint64_t ks[N + 1], ts[3] = {tweak[0], tweak[1], 0};
    for (int i = 0; i < N; ++i) ks[i] = key[i];
    detail::extend_key<N>(ks, ts);
    uint64_t x[N];
    // Working on a copy lets `in` and `out` be the same array.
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
