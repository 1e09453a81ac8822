// The developments: one-way transforms of a byte block in place that run
// copies (lanes, paths) of the block through the mixers and replace the block
// by the XOR of the copies. Each returns true on success, or false after a
// message of its own with `buf` unchanged.
//
// Blocks returned by the *_malloc forms are allocated with malloc and released
// by the caller with free(); they return nullptr on failure, and an empty
// block (not nullptr) when asked for 0 bytes.
#pragma once
#include <cstdint>

struct memblo;

// ---- block developments a to e and x ------------------------------------
bool develop_a(unsigned char* buf, int len, int rounds);
bool develop_b(unsigned char* buf, int len, int rounds);
bool develop_c(unsigned char* buf, int len, int rounds);
bool develop_d(unsigned char* buf, int len, int rounds);
bool develop_e(unsigned char* buf, int len, int rounds);
bool develop_e2(unsigned char* buf, int len, int rounds);
// `paths` from 2 to 128.
bool develop_x(unsigned char* buf, int len, int rounds, int paths);

// The key (repeated with i mod 256 XORed in, or mixed by bytmix when it is not
// shorter than the block) XOR the block, developed, written back on success.
bool k_develop_a(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds);
bool k_develop_b(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds);
bool k_develop_c(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds);
bool k_develop_d(unsigned char* buf, int buflen, const unsigned char* key, int keylen, int rounds);

// The "Zozud_3" round: keyed block (byte addition), `src` behind it, padding
// i mod 256 up to `minlen`, develop_b, `len` bytes from srclen / 2.
bool kdevelop_b_f3(int len, unsigned char* buf, int srclen, const unsigned char* src, int rounds,
                   int minlen, int keylen, const unsigned char* key);

unsigned char* develop_b_malloc(int len, const unsigned char* src, int rounds, int n);
unsigned char* develop_x_malloc(int len, const unsigned char* src, int rounds, int paths, int n);

// ---- lane developments l, ls and ln --------------------------------------
// With a memblo, blocks 0 and 1 serve as the two lanes when they are large
// enough; otherwise (or without one) the lanes are allocated.
bool develop_l(unsigned char* buf, int len, int rounds, memblo* blocks);
bool develop_l(unsigned char* buf, int len, int rounds);
bool develop_ls(unsigned char* buf, int len, int rounds, int lanes, int start, int step);
bool develop_ln(unsigned char* buf, int len, int rounds, int lanes, int start, int step);
// Threaded paired-lane development (its first pair differs from develop_ls).
bool develop_l_mt(unsigned char* buf, int len, int rounds, int lanes, int start, int step);

// Develop `buf` together with `src` behind it (at most 32000 bytes in all) and
// copy the first `buflen` bytes back.
bool co_develop_l(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds);
bool co_develop_ls(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds,
                   int lanes, int start);
bool co_develop_ls2(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds,
                    int lanes, int start);

unsigned char* develop_l_malloc(int len, const unsigned char* src, int rounds, int n);

// ---- developments o and x_f5 ---------------------------------------------
// `p` lanes (2 to 128); `q` mod 256 picks the mixers: 0 bytadd, 1 bytmult,
// other both.
bool develop_o(unsigned char* buf, int len, int rounds, int p, int q);
bool develop_x_f5(unsigned char* buf, int len, int rounds, int p);
unsigned char* develop_o_malloc(int len, const unsigned char* src, int rounds, int p, int n, int q);

// ---- lane development ln2 ------------------------------------------------
// `lanes` of 1 or more (0 is refused).
bool develop_ln2(unsigned char* buf, int len, int rounds, std::uint32_t lanes, int start,
                 unsigned char step);
// The same bytes, each lane mixed on a worker thread.
bool develop_ln2_mt(unsigned char* buf, int len, int rounds, std::uint32_t lanes, int start,
                    unsigned char step);
// develop_ln2_mt of `buf` followed by `src`, step 1; false without a message
// for buflen <= 0, srclen < 0 or a failed allocation.
bool co_develop_ln2(unsigned char* buf, int buflen, const unsigned char* src, int srclen, int rounds,
                    int lanes, unsigned char start);
