// The Threefish rounds, fully unrolled at compile time: every word index and
// rotation amount is a constant, so the state stays in registers. Shared by
// the Threefish block functions and the Skein compression.
#pragma once
#include <cstdint>
#include <utility>

namespace threefish {
namespace detail {

#define QV_TF_INLINE inline __attribute__((always_inline))

template <int N> struct params;

template <> struct params<4> {
    static constexpr int rounds = 72;
    static constexpr int rot[8][2] = {{14, 16}, {52, 57}, {23, 40}, {5, 37},
                                      {25, 33}, {46, 12}, {58, 22}, {32, 32}};
    static constexpr int perm[4] = {0, 3, 2, 1};
};

template <> struct params<8> {
    static constexpr int rounds = 72;
    static constexpr int rot[8][4] = {{46, 36, 19, 37}, {33, 27, 14, 42}, {17, 49, 36, 39},
                                      {44, 9, 54, 56},  {39, 30, 34, 24}, {13, 50, 10, 17},
                                      {25, 29, 39, 43}, {8, 35, 56, 22}};
    static constexpr int perm[8] = {2, 1, 4, 7, 6, 5, 0, 3};
};

template <> struct params<16> {
    static constexpr int rounds = 80;
    static constexpr int rot[8][8] = {
        {24, 13, 8, 47, 8, 17, 22, 37},  {38, 19, 10, 55, 49, 18, 23, 52},
        {33, 4, 51, 13, 34, 41, 59, 17}, {5, 20, 48, 41, 47, 28, 16, 25},
        {41, 9, 37, 31, 12, 47, 44, 30}, {16, 34, 56, 51, 4, 53, 42, 41},
        {31, 44, 47, 46, 19, 42, 44, 25}, {9, 48, 35, 52, 23, 31, 37, 20}};
    static constexpr int perm[16] = {0, 9, 2, 13, 6, 11, 4, 15, 10, 7, 12, 3, 14, 5, 8, 1};
};

// Rather than moving words after each round, the rounds track where each
// logical word lives: slot(d, i) is the array element holding word i before
// round d.
template <int N>
constexpr int slot(int d, int i) {
    for (int r = 0; r < d; ++r) i = params<N>::perm[i];
    return i;
}

QV_TF_INLINE uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> ((64 - r) & 63)); }

template <int N, int D, int J>
QV_TF_INLINE void mix(uint64_t* x) {
    constexpr int a = slot<N>(D, 2 * J);
    constexpr int b = slot<N>(D, 2 * J + 1);
    constexpr int r = params<N>::rot[D % 8][J];
    x[a] += x[b];
    x[b] = rotl(x[b], r) ^ x[a];
}

// Subkey s added to the words as they stand before round D (D = 4s).
template <int N, int D, int I>
QV_TF_INLINE void add_subkey_word(uint64_t* x, const uint64_t* ks, const uint64_t* ts) {
    constexpr int s = D / 4;
    uint64_t k = ks[(s + I) % (N + 1)];
    if constexpr (I == N - 3) k += ts[s % 3];
    if constexpr (I == N - 2) k += ts[(s + 1) % 3];
    if constexpr (I == N - 1) k += uint64_t(s);
    x[slot<N>(D, I)] += k;
}

template <int N, int D, int... I>
QV_TF_INLINE void add_subkey(uint64_t* x, const uint64_t* ks, const uint64_t* ts,
                       std::integer_sequence<int, I...>) {
    (add_subkey_word<N, D, I>(x, ks, ts), ...);
}

template <int N, int D, int... J>
QV_TF_INLINE void round_mixes(uint64_t* x, std::integer_sequence<int, J...>) {
    (mix<N, D, J>(x), ...);
}

template <int N, int D>
QV_TF_INLINE void one_round(uint64_t* x, const uint64_t* ks, const uint64_t* ts) {
    if constexpr (D % 4 == 0) add_subkey<N, D>(x, ks, ts, std::make_integer_sequence<int, N>());
    round_mixes<N, D>(x, std::make_integer_sequence<int, N / 2>());
}

template <int N, int... D>
QV_TF_INLINE void all_rounds(uint64_t* x, const uint64_t* ks, const uint64_t* ts,
                       std::integer_sequence<int, D...>) {
    (one_round<N, D>(x, ks, ts), ...);
}

template <int N, int D, int... I>
QV_TF_INLINE void store_words(uint64_t* out, const uint64_t* v, std::integer_sequence<int, I...>) {
    ((out[I] = v[slot<N>(D, I)]), ...);
}

// x: N words in, the enciphered words out (in logical order). ks: the N key
// words followed by their parity word; ts: the two tweak words and their XOR.
template <int N>
QV_TF_INLINE void encrypt_words(uint64_t* x, const uint64_t* ks, const uint64_t* ts) {
    constexpr int rounds = params<N>::rounds;
    uint64_t v[N];
    for (int i = 0; i < N; ++i) v[i] = x[i];
    all_rounds<N>(v, ks, ts, std::make_integer_sequence<int, rounds>());
    add_subkey<N, rounds>(v, ks, ts, std::make_integer_sequence<int, N>());
    store_words<N, rounds>(x, v, std::make_integer_sequence<int, N>());
}

QV_TF_INLINE uint64_t rotr(uint64_t x, int r) { return (x >> r) | (x << ((64 - r) & 63)); }

template <int N, int D, int J>
QV_TF_INLINE void unmix(uint64_t* x) {
    constexpr int a = slot<N>(D, 2 * J);
    constexpr int b = slot<N>(D, 2 * J + 1);
    constexpr int r = params<N>::rot[D % 8][J];
    x[b] = rotr(x[b] ^ x[a], r);
    x[a] -= x[b];
}

template <int N, int D, int I>
QV_TF_INLINE void sub_subkey_word(uint64_t* x, const uint64_t* ks, const uint64_t* ts) {
    constexpr int s = D / 4;
    uint64_t k = ks[(s + I) % (N + 1)];
    if constexpr (I == N - 3) k += ts[s % 3];
    if constexpr (I == N - 2) k += ts[(s + 1) % 3];
    if constexpr (I == N - 1) k += uint64_t(s);
    x[slot<N>(D, I)] -= k;
}

template <int N, int D, int... I>
QV_TF_INLINE void sub_subkey(uint64_t* x, const uint64_t* ks, const uint64_t* ts,
                             std::integer_sequence<int, I...>) {
    (sub_subkey_word<N, D, I>(x, ks, ts), ...);
}

template <int N, int D, int... J>
QV_TF_INLINE void round_unmixes(uint64_t* x, std::integer_sequence<int, J...>) {
    (unmix<N, D, J>(x), ...);
}

// Round D undone: the mixes in reverse pair order do not matter (pairs are
// disjoint), then the subkey that round D added.
template <int N, int D>
QV_TF_INLINE void undo_round(uint64_t* x, const uint64_t* ks, const uint64_t* ts) {
    round_unmixes<N, D>(x, std::make_integer_sequence<int, N / 2>());
    if constexpr (D % 4 == 0) sub_subkey<N, D>(x, ks, ts, std::make_integer_sequence<int, N>());
}

template <int N, int... E>
QV_TF_INLINE void all_rounds_back(uint64_t* x, const uint64_t* ks, const uint64_t* ts,
                                  std::integer_sequence<int, E...>) {
    (undo_round<N, params<N>::rounds - 1 - E>(x, ks, ts), ...);
}

template <int N, int D, int... I>
QV_TF_INLINE void load_words(uint64_t* v, const uint64_t* in, std::integer_sequence<int, I...>) {
    ((v[slot<N>(D, I)] = in[I]), ...);
}

// The exact inverse of encrypt_words.
template <int N>
QV_TF_INLINE void decrypt_words(uint64_t* x, const uint64_t* ks, const uint64_t* ts) {
    constexpr int rounds = params<N>::rounds;
    uint64_t v[N];
    load_words<N, rounds>(v, x, std::make_integer_sequence<int, N>());
    sub_subkey<N, rounds>(v, ks, ts, std::make_integer_sequence<int, N>());
    all_rounds_back<N>(v, ks, ts, std::make_integer_sequence<int, rounds>());
    for (int i = 0; i < N; ++i) x[i] = v[i];
}

// ks[N] := parity of the key words; ts[2] := ts[0] ^ ts[1].
template <int N>
inline void extend_key(uint64_t* ks, uint64_t* ts) {
    uint64_t p = 0x1BD11BDAA9FC1A22ULL;
    for (int i = 0; i < N; ++i) p ^= ks[i];
    ks[N] = p;
    ts[2] = ts[0] ^ ts[1];
}

#undef QV_TF_INLINE

}  // namespace detail
}  // namespace threefish
