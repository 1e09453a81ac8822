// The keyed lock of a single long number: a balanced Feistel network over the
// number's own bytes, keyed by a long number and an algorithm name, with the
// keyed one-way round function. No header, no length, no check value: the
// locked block has the block length of the value it was made from.
//
// The block length L comes from the number's recorded length: below 14 bytes
// the block is 14 bytes, an odd length gets one zero byte on top, an even one
// is used as it is. A locked block whose top bytes happen to be zero has fewer
// significant bytes than its block; to unlock it, the length it was stored
// with must be known. Stored forms therefore keep the whole block (the hex
// text padded to 2L digits, a raw file of L bytes), and the unlock takes
// `stored_len` (the byte count of the stored form) into account. Values stored
// without padding read exactly as before, since their stored length equals
// their significant length.
#pragma once
#include <cstdint>

#include <wx/string.h>

class longnumber;

// The block length the lock uses for a value of `len` significant bytes.
uint32_t lonu_block_length(uint32_t len);

// Transforms x in place: `rounds` rounds forward (> 0) or backward (< 0) with
// the development parameter `d`. The block length is taken from the larger
// of x's recorded length and `stored_len`. 1 done; 0 after "roundfun ERROR!"
// (x's bytes unchanged) when the round function refuses the name, or for a
// zero key. Round count 0 changes nothing and returns 1. `block_len`, when
// given, receives the block length used.
uint8_t lonu_feistel(longnumber& x, const longnumber& key, int32_t d, int32_t rounds,
                     const wxString& name, uint32_t stored_len = 0, uint32_t* block_len = nullptr);

// Three rounds forward with d = 5.
uint8_t lonu_encipher(longnumber& x, const longnumber& key, const wxString& name,
                      uint32_t* block_len = nullptr);
// Three rounds backward: undoes lonu_encipher under the same key and name.
uint8_t lonu_decipher(longnumber& x, const longnumber& key, const wxString& name,
                      uint32_t stored_len = 0);

// The locked value as lower-case hexadecimal of exactly 2 * block_len digits
// (more when the value is longer), most significant first.
bool lonu_locked_to_hex(const longnumber& x, uint32_t block_len, wxString& out);
// Reads a hex text written by lonu_locked_to_hex (or by the plain hex form);
// `stored_len` receives the byte count the digits stand for.
bool lonu_locked_from_hex(longnumber& x, const wxString& text, uint32_t* stored_len);
