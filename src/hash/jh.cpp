// JH in the bit-sliced 64-bit form. The 1024-bit state is held as eight
// 128-bit slices x0..x7 (two 64-bit words each), read little-endian from the
// chaining bytes. The 4-bit S-box inputs are the same bit position of
// (x0,x2,x4,x6) for even elements and of (x1,x3,x5,x7) for odd ones, so the
// S-box layer and the MDS layer work on whole words. The permutation layer of
// round r becomes a swap of neighbouring bit groups of width 2^(r mod 7) in the
// odd slices; after 42 rounds the positions are back where they started. The
// round constants below are the published ones rearranged to that bit order.
#include "jh.h"

#include <cstring>
#include <vector>

namespace {

const uint64_t round_constants[42][4] = {
    {0x67f815dfa2ded572ULL, 0x571523b70a15847bULL, 0xf6875a4d90d6ab81ULL, 0x402bd1c3c54f9f4eULL},
    {0x9cfa455ce03a98eaULL, 0x9a99b26699d2c503ULL, 0x8a53bbf2b4960266ULL, 0x31a2db881a1456b5ULL},
    {0xdb0e199a5c5aa303ULL, 0x1044c1870ab23f40ULL, 0x1d959e848019051cULL, 0xdccde75eadeb336fULL},
    {0x416bbf029213ba10ULL, 0xd027bbf7156578dcULL, 0x5078aa3739812c0aULL, 0xd3910041d2bf1a3fULL},
    {0x907eccf60d5a2d42ULL, 0xce97c0929c9f62ddULL, 0xac442bc70ba75c18ULL, 0x23fcc663d665dfd1ULL},
    {0x1ab8e09e036c6e97ULL, 0xa8ec6c447e450521ULL, 0xfa618e5dbb03f1eeULL, 0x97818394b29796fdULL},
    {0x2f3003db37858e4aULL, 0x956a9ffb2d8d672aULL, 0x6c69b8f88173fe8aULL, 0x14427fc04672c78aULL},
    {0xc45ec7bd8f15f4c5ULL, 0x80bb118fa76f4475ULL, 0xbc88e4aeb775de52ULL, 0xf4a3a6981e00b882ULL},
    {0x1563a3a9338ff48eULL, 0x89f9b7d524565faaULL, 0xfde05a7c20edf1b6ULL, 0x362c42065ae9ca36ULL},
    {0x3d98fe4e433529ceULL, 0xa74b9a7374f93a53ULL, 0x86814e6f591ff5d0ULL, 0x9f5ad8af81ad9d0eULL},
    {0x6a6234ee670605a7ULL, 0x2717b96ebe280b8bULL, 0x3f1080c626077447ULL, 0x7b487ec66f7ea0e0ULL},
    {0xc0a4f84aa50a550dULL, 0x9ef18e979fe7e391ULL, 0xd48d605081727686ULL, 0x62b0e5f3415a9e7eULL},
    {0x7a205440ec1f9ffcULL, 0x84c9f4ce001ae4e3ULL, 0xd895fa9df594d74fULL, 0xa554c324117e2e55ULL},
    {0x286efebd2872df5bULL, 0xb2c4a50fe27ff578ULL, 0x2ed349eeef7c8905ULL, 0x7f5928eb85937e44ULL},
    {0x4a3124b337695f70ULL, 0x65e4d61df128865eULL, 0xe720b95104771bc7ULL, 0x8a87d423e843fe74ULL},
    {0xf2947692a3e8297dULL, 0xc1d9309b097acbddULL, 0xe01bdc5bfb301b1dULL, 0xbf829cf24f4924daULL},
    {0xffbf70b431bae7a4ULL, 0x48bcf8de0544320dULL, 0x39d3bb5332fcae3bULL, 0xa08b29e0c1c39f45ULL},
    {0x0f09aef7fd05c9e5ULL, 0x34f1904212347094ULL, 0x95ed44e301b771a2ULL, 0x4a982f4f368e3be9ULL},
    {0x15f66ca0631d4088ULL, 0xffaf52874b44c147ULL, 0x30c60ae2f14abb7eULL, 0xe68c6eccc5b67046ULL},
    {0x00ca4fbd56a4d5a4ULL, 0xae183ec84b849ddaULL, 0xadd1643045ce5773ULL, 0x67255c1468cea6e8ULL},
    {0x16e10ecbf28cdaa3ULL, 0x9a99949a5806e933ULL, 0x7b846fc220b2601fULL, 0x1885d1a07facced1ULL},
    {0xd319dd8da15b5932ULL, 0x46b4a5aac01c9a50ULL, 0xba6b04e467633d9fULL, 0x7eee560bab19caf6ULL},
    {0x742128a9ea79b11fULL, 0xee51363b35f7bde9ULL, 0x76d350755aac571dULL, 0x01707da3fec2463aULL},
    {0x42d8a498afc135f7ULL, 0x79676b9e20eced78ULL, 0xa8db3aea15638341ULL, 0x832c83324d3bc3faULL},
    {0xf347271c1f3b40a7ULL, 0x9a762db734f04059ULL, 0xfd4f21d26c4e3ee7ULL, 0xef5957dc398dfdb8ULL},
    {0xdaeb492b490c9b8dULL, 0x0d70f36849d7a25bULL, 0x84558d7ad0ae3b7dULL, 0x658ef8e4f0e9a5f5ULL},
    {0x533b1036f4a2b8a0ULL, 0x5aec3e759e07a80cULL, 0x4f88e85692946891ULL, 0x4cbcbaf8555cb05bULL},
    {0x7b9487f3993bbbe3ULL, 0x5d1c6b72d6f4da75ULL, 0x6db334dc28acae64ULL, 0x71db28b850a5346cULL},
    {0x2a518d10f2e261f8ULL, 0xfc75dd593364dbe3ULL, 0xa23fce43f1bcac1cULL, 0xb043e8023cd1bb67ULL},
    {0x75a12988ca5b0a33ULL, 0x5c5316b44d19347fULL, 0x1e4d790ec3943b92ULL, 0x3fafeeb6d7757479ULL},
    {0x21391abef7d4a8eaULL, 0x5127234c097ef45cULL, 0xd23c32ba5324a326ULL, 0xadd5a66d4a17a344ULL},
    {0x08c9f2afa63e1db5ULL, 0x563c6b91983d5983ULL, 0x4d608672a17cf84cULL, 0xf6c76e08cc3ee246ULL},
    {0x5e76bcb1b333982fULL, 0x2ae6c4efa566d62bULL, 0x36d4c1bee8b6f406ULL, 0x6321efbc1582ee74ULL},
    {0x69c953f40d4ec1fdULL, 0x26585806c45a7da7ULL, 0x16fae0061614c17eULL, 0x3f9d63283daf907eULL},
    {0x0cd29b00e3f2c9d2ULL, 0x300cd4b730ceaa5fULL, 0x9832e0f216512a74ULL, 0x9af8cee3d830eb0dULL},
    {0x9279f1b57b9ec54bULL, 0xd36886046ee651ffULL, 0x316796e6574d239bULL, 0x05750a17f3a6e6ccULL},
    {0xce6c3213d98176b1ULL, 0x62a205f88452173cULL, 0x47154778b3cb2bf4ULL, 0x486a9323825446ffULL},
    {0x65655e4e0758df38ULL, 0x8e5086fc897cfcf2ULL, 0x86ca0bd0442e7031ULL, 0x4e477830a20940f0ULL},
    {0x8338f7d139eea065ULL, 0xbd3a2ce437e95ef7ULL, 0x6ff8130126b29721ULL, 0xe7de9fefd1ed44a3ULL},
    {0xd992257615dfa08bULL, 0xbe42dc12f6f7853cULL, 0x7eb027ab7ceca7d8ULL, 0xdea83eaada7d8d53ULL},
    {0xd86902bd93ce25aaULL, 0xf908731afd43f65aULL, 0xa5194a17daef5fc0ULL, 0x6a21fd4c33664d97ULL},
    {0x701541db3198b435ULL, 0x9b54cdedbb0f1eeaULL, 0x72409751a163d09aULL, 0xe26f4791bf9d75f6ULL},
};

// Initial chaining values: F8 applied to the digest size in the first two bytes
// of an otherwise zero state, with a zero message block.
const uint64_t initial_256[16] = {
    0xebd3202c41a398ebULL, 0xc145b29c7bbecd92ULL, 0xfac7d4609151931cULL, 0x038a507ed6820026ULL,
    0x45b92677269e23a4ULL, 0x77941ad4481afbe0ULL, 0x7a176b0226abb5cdULL, 0xa82fff0f4224f056ULL,
    0x754d2e7f8996a371ULL, 0x62e27df70849141dULL, 0x948f2476f7957627ULL, 0x6c29804757b6d587ULL,
    0x6c0d8eac2d275e5cULL, 0x0f7a0557c6508451ULL, 0xea12247067d3e47bULL, 0x69d71cd313abe389ULL,
};
const uint64_t initial_512[16] = {
    0x17aa003e964bd16fULL, 0x43d5157a052e6a63ULL, 0x0bef970c8d5e228aULL, 0x61c3b3f2591234e9ULL,
    0x1e806f53c1a01d89ULL, 0x806d2bea6b05a92aULL, 0xa6ba7520dbcc8e58ULL, 0xf73bf8ba763a0fa9ULL,
    0x694ae34105e66901ULL, 0x5ae66f2e8e8ab546ULL, 0x243c84c1d0a74710ULL, 0x99c15a2db1716e3bULL,
    0x56f8b19decf657cfULL, 0x56b116577c8806a7ULL, 0xfb1785e6dffcc2e3ULL, 0x4bdd8ccc78465a54ULL,
};

inline uint64_t load64(const unsigned char* p) {
    return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24 |
           uint64_t(p[4]) << 32 | uint64_t(p[5]) << 40 | uint64_t(p[6]) << 48 | uint64_t(p[7]) << 56;
}

inline void store64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// S-box layer (the constant bit of each position picks S0 or S1) followed by
// the MDS layer, on one 64-bit column of the even slices (m0..m3) and the odd
// slices (m4..m7).
#define JH_SS(m0, m1, m2, m3, m4, m5, m6, m7, cc0, cc1)  \
    do {                                                 \
        auto t0_ = m0, t1_ = m0;                               \
        m3 = ~m3;                                        \
        m7 = ~m7;                                        \
        m0 ^= ~m2 & (cc0);                               \
        m4 ^= ~m6 & (cc1);                               \
        t0_ = (cc0) ^ (m0 & m1);                         \
        t1_ = (cc1) ^ (m4 & m5);                         \
        m0 ^= m2 & m3;                                   \
        m4 ^= m6 & m7;                                   \
        m3 ^= ~m1 & m2;                                  \
        m7 ^= ~m5 & m6;                                  \
        m1 ^= m0 & m2;                                   \
        m5 ^= m4 & m6;                                   \
        m2 ^= m0 & ~m3;                                  \
        m6 ^= m4 & ~m7;                                  \
        m0 ^= m1 | m3;                                   \
        m4 ^= m5 | m7;                                   \
        m3 ^= m1 & m2;                                   \
        m7 ^= m5 & m6;                                   \
        m1 ^= t0_ & m0;                                  \
        m5 ^= t1_ & m4;                                  \
        m2 ^= t0_;                                       \
        m6 ^= t1_;                                       \
        m4 ^= m1;                                        \
        m5 ^= m2;                                        \
        m6 ^= m0 ^ m3;                                   \
        m7 ^= m0;                                        \
        m0 ^= m5;                                        \
        m1 ^= m6;                                        \
        m2 ^= m4 ^ m7;                                   \
        m3 ^= m4;                                        \
    } while (0)

// One slice: two 64-bit words, handled together (one vector register where
// the target has them).
typedef uint64_t slice __attribute__((vector_size(16)));

typedef uint32_t slice32 __attribute__((vector_size(16)));
typedef uint16_t slice16 __attribute__((vector_size(16)));
typedef uint8_t slice8 __attribute__((vector_size(16)));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(QV_JH_PORTABLE_ONLY)
#define QV_JH_X86_FORMS 1
#endif

// The bit matrix of GF2P8AFFINEQB that exchanges neighbouring groups of
// `shift` bits (1, 2 or 4) inside every byte: byte 7 - i of the matrix selects
// the input bit that becomes output bit i.
constexpr uint64_t byte_swap_matrix(int shift) {
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= uint64_t(1) << (i ^ shift) << (8 * (7 - i));
    return m;
}

// Exchanges neighbouring groups of `Shift` bits in each 64-bit word (Shift 64:
// the two words). The wider swaps are single shuffles, which keeps the chain
// of dependent operations per round short. With `Bytewise` (only in the forms
// compiled for processors with byte shuffles and GFNI) the swaps inside a byte
// are one affine bit-matrix instruction and those of whole bytes one byte
// shuffle.
template <int Shift, bool Bytewise>
inline __attribute__((always_inline)) slice swap_groups(slice x) {
#ifdef QV_JH_X86_FORMS
    if constexpr (Bytewise && Shift < 8) {
        const slice matrix = {byte_swap_matrix(Shift), byte_swap_matrix(Shift)};
        slice r;
        __asm__("vgf2p8affineqb $0, %2, %1, %0" : "=v"(r) : "v"(x), "v"(matrix));
        return r;
    } else if constexpr (Bytewise && (Shift == 8 || Shift == 16)) {
        const slice8 y = (slice8)x;
#if defined(__clang__)
        const slice8 z = Shift == 8 ? __builtin_shufflevector(y, y, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14)
                                    : __builtin_shufflevector(y, y, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
#else
        const slice8 z = Shift == 8 ? __builtin_shuffle(y, slice8{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14})
                                    : __builtin_shuffle(y, slice8{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13});
#endif
        return (slice)z;
    } else
#endif
    if constexpr (Shift == 64) {
#if defined(__clang__)
        return __builtin_shufflevector(x, x, 1, 0);
#else
        return __builtin_shuffle(x, slice{1, 0});
#endif
    } else if constexpr (Shift == 32) {
        const slice32 y = (slice32)x;
#if defined(__clang__)
        const slice32 z = __builtin_shufflevector(y, y, 1, 0, 3, 2);
#else
        const slice32 z = __builtin_shuffle(y, slice32{1, 0, 3, 2});
#endif
        return (slice)z;
    } else if constexpr (Shift == 16) {
        const slice16 y = (slice16)x;
#if defined(__clang__)
        const slice16 z = __builtin_shufflevector(y, y, 1, 0, 3, 2, 5, 4, 7, 6);
#else
        const slice16 z = __builtin_shuffle(y, slice16{1, 0, 3, 2, 5, 4, 7, 6});
#endif
        return (slice)z;
    } else if constexpr (Shift == 8) {
        const slice16 y = (slice16)x;
        const slice16 z = (y << 8) | (y >> 8);
        return (slice)z;
    } else {
        constexpr uint64_t m = Shift == 1 ? 0x5555555555555555ULL
                               : Shift == 2 ? 0x3333333333333333ULL
                                            : 0x0f0f0f0f0f0f0f0fULL;
        const slice lo = {m, m};
        return ((x & lo) << Shift) | ((x >> Shift) & lo);
    }
}

template <int Shift, bool Bytewise>
inline __attribute__((always_inline)) void round_with_swap(slice& x0, slice& x1, slice& x2, slice& x3, slice& x4, slice& x5,
                            slice& x6, slice& x7, const uint64_t* rc) {
    const slice c0 = {rc[0], rc[1]};
    const slice c1 = {rc[2], rc[3]};
    JH_SS(x0, x2, x4, x6, x1, x3, x5, x7, c0, c1);
    x1 = swap_groups<Shift, Bytewise>(x1);
    x3 = swap_groups<Shift, Bytewise>(x3);
    x5 = swap_groups<Shift, Bytewise>(x5);
    x7 = swap_groups<Shift, Bytewise>(x7);
}

// The 42 rounds; built once per form below.
template <bool Bytewise>
inline __attribute__((always_inline)) void e8_rounds(uint64_t* x) {
    slice s0 = {x[0], x[1]}, s1 = {x[2], x[3]}, s2 = {x[4], x[5]}, s3 = {x[6], x[7]};
    slice s4 = {x[8], x[9]}, s5 = {x[10], x[11]}, s6 = {x[12], x[13]}, s7 = {x[14], x[15]};
    for (int r = 0; r < 42; r += 7) {
        round_with_swap<1, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 0]);
        round_with_swap<2, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 1]);
        round_with_swap<4, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 2]);
        round_with_swap<8, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 3]);
        round_with_swap<16, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 4]);
        round_with_swap<32, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 5]);
        round_with_swap<64, Bytewise>(s0, s1, s2, s3, s4, s5, s6, s7, round_constants[r + 6]);
    }
    const slice out[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    for (int k = 0; k < 8; ++k) {
        x[2 * k] = out[k][0];
        x[2 * k + 1] = out[k][1];
    }
}


void e8_portable(uint64_t* x) { e8_rounds<false>(x); }

#ifdef QV_JH_X86_FORMS
// Where the processor has AVX-512VL, the same rounds compiled for it fold each
// "a ^= b & c" of the S-boxes into one three-input logic instruction, which
// shortens the chain of dependent steps in a round. With GFNI as well, the
// bit-group swaps of the permutation layer take one instruction per slice
// instead of four. Same bytes in every form.
__attribute__((target("avx512f,avx512vl"))) void e8_avx512(uint64_t* x) { e8_rounds<false>(x); }
__attribute__((target("avx512f,avx512vl,ssse3,gfni"))) void e8_avx512_gfni(uint64_t* x) { e8_rounds<true>(x); }

std::vector<jh_form> make_forms() {
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512vl");
    const bool gfni = avx512 && __builtin_cpu_supports("gfni");
    return {{"portable", e8_portable, true}, {"avx512", e8_avx512, avx512}, {"avx512+gfni", e8_avx512_gfni, gfni}};
}
#else
std::vector<jh_form> make_forms() { return {{"portable", e8_portable, true}}; }
#endif

// The last usable form is the fastest.
jh_e8_function choose_e8() {
    const std::vector<jh_form>& forms = jh_forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (it->usable) return it->e8;
    return e8_portable;
}

void compress_with(jh_e8_function e8, uint64_t chaining[16], const unsigned char block[64]) {
    uint64_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = load64(block + 8 * i);
    for (int i = 0; i < 8; ++i) chaining[i] ^= m[i];
    e8(chaining);
    for (int i = 0; i < 8; ++i) chaining[8 + i] ^= m[i];
}

jh_e8_function chosen_e8() {
    static const jh_e8_function chosen = choose_e8();
    return chosen;
}

}  // namespace

const std::vector<jh_form>& jh_forms() {
    static const std::vector<jh_form> forms = make_forms();
    return forms;
}

void jh_compress(uint64_t chaining[16], const unsigned char block[64]) { compress_with(chosen_e8(), chaining, block); }

void jh_init(jh_state& state, int32_t bit_length) {
    state.hash_bit_length = bit_length;
    state.message_bits = 0;
    state.buffered_bits = 0;
    std::memcpy(state.chaining, bit_length == 256 ? initial_256 : initial_512, sizeof state.chaining);
    std::memset(state.block_buffer, 0, sizeof state.block_buffer);
}

namespace {

void update_with(jh_e8_function e8, jh_state& state, const unsigned char* data, uint64_t bit_count) {
    if (bit_count == 0) return;
    state.message_bits += bit_count;
    // Bytes that carry the given bits: a partial last byte is kept whole.
    uint64_t index = 0;

    if (state.buffered_bits > 0) {
        const uint64_t have = state.buffered_bits >> 3;
        if (state.buffered_bits + bit_count < 512) {
            std::memcpy(state.block_buffer + have, data, (bit_count + 7) >> 3);
            state.buffered_bits += bit_count;
            return;
        }
        const uint64_t take = 64 - have;
        std::memcpy(state.block_buffer + have, data, take);
        index = take;
        bit_count -= 512 - state.buffered_bits;
        compress_with(e8, state.chaining, state.block_buffer);
        state.buffered_bits = 0;
    }

    while (bit_count >= 512) {
        compress_with(e8, state.chaining, data + index);
        index += 64;
        bit_count -= 512;
    }

    if (bit_count > 0) {
        std::memcpy(state.block_buffer, data + index, (bit_count + 7) >> 3);
        state.buffered_bits = bit_count;
    }
}

void final_with(jh_e8_function e8, jh_state& state, unsigned char* out) {
    unsigned char* buf = state.block_buffer;
    const uint64_t bits = state.message_bits;
    if ((bits & 0x1ff) == 0) {
        std::memset(buf, 0, 64);
        buf[0] = 0x80;
    } else {
        // Keep the bits of a partial last byte, clear everything behind them.
        const uint64_t pos = (bits & 0x1ff) >> 3;
        if ((bits & 7) == 0) {
            std::memset(buf + pos, 0, 64 - pos);
        } else {
            buf[pos] &= static_cast<unsigned char>(0xff00u >> (bits & 7));
            std::memset(buf + pos + 1, 0, 63 - pos);
        }
        buf[pos] |= static_cast<unsigned char>(1u << (7 - (bits & 7)));
        compress_with(e8, state.chaining, buf);
        std::memset(buf, 0, 64);
    }
    for (int i = 0; i < 8; ++i) buf[63 - i] = static_cast<unsigned char>(bits >> (8 * i));
    compress_with(e8, state.chaining, buf);

    unsigned char h[128];
    for (int i = 0; i < 16; ++i) store64(h + 8 * i, state.chaining[i]);
    if (state.hash_bit_length == 256)
        std::memcpy(out, h + 96, 32);
    else
        std::memcpy(out, h + 64, 64);
}

}  // namespace

void jh_update(jh_state& state, const unsigned char* data, uint64_t bit_count) {
    update_with(chosen_e8(), state, data, bit_count);
}

void jh_final(jh_state& state, unsigned char* out) { final_with(chosen_e8(), state, out); }

void jh_hash_in_form(const jh_form& form, int32_t bit_length, const unsigned char* data, uint64_t length,
                     unsigned char* out) {
    jh_state s;
    jh_init(s, bit_length);
    update_with(form.e8, s, data, length * 8);
    final_with(form.e8, s, out);
}

void jh_hash(int32_t bit_length, const unsigned char* data, uint64_t length, unsigned char* out) {
    jh_state s;
    jh_init(s, bit_length);
    jh_update(s, data, length * 8);
    jh_final(s, out);
}
