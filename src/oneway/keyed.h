// Algorithm numbers, keyed development by number, and the Feistel network.
#pragma once
#include <cstdint>
#include <wx/string.h>

struct memblo;

// The number of a symmetric algorithm name (exact, case-sensitive match):
// "Zozud_4" 0 ... "Zozud_lb" 11, "flight" 15, "flightx" 16, "threefish" 17,
// "Mjifs_0_5" 18, "Zozud_3" 19, "chimera" 20; any other text 1001.
std::int32_t algo_number(wxString name);

// The keyed one-way function: buf XOR the key (repeated; none when keylen < 1
// or key is null), `data` appended, developed by the development of
// `algorithm` (0 to 16), and `len` bytes cut out at datalen / 2 into buf.
// `blocks` (or null) lends scratch blocks to algorithm 6. On false, buf is
// unchanged. Reads the thread setting for algorithms 10 and 14 (same bytes either way).
bool k_develop_f4(int len, unsigned char* buf, int keylen, const unsigned char* key, int datalen,
                  const unsigned char* data, int rounds, unsigned algorithm, memblo* blocks);

// The Feistel round function: develops the half-block `buf` (len bytes) in
// place under key and data with the round algorithm.
bool roundfun(int len, int datalen, unsigned char* buf, const unsigned char* data, int rounds,
              int keylen, const unsigned char* key, unsigned algorithm);
// By name: false without a message for a name algo_number does not know.
bool roundfun(int len, int datalen, unsigned char* buf, const unsigned char* data, int rounds,
              int keylen, const unsigned char* key, const wxString& algorithm);

// The balanced Feistel network over an even-length block: `rounds` (its low 8
// bits, signed) forward, or backward (the exact inverse) when negative; 0
// copies `in` to `out`. `in` and `out` may be the same block. An odd length or
// a block under 2 bytes is refused (false after a message, out untouched).
bool dofeistel(int len, int datalen, const unsigned char* in, unsigned char* out,
               const unsigned char* data, int rounds, int devrounds, int keylen,
               const unsigned char* key, int algorithm);
// By name: false without a message (out untouched) for an unknown name.
bool dofeistel(int len, int datalen, const unsigned char* in, unsigned char* out,
               const unsigned char* data, int rounds, int devrounds, int keylen,
               const unsigned char* key, const wxString& algorithm);
