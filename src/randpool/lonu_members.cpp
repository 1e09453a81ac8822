// The long-number member forms of the one-way mixing and the keyed lock. The
// work is done by the lonu_* functions beside the pool; these keep the call
// forms the rest of the program uses.
#include "longnumber.h"
#include "lonu_lock.h"
#include "lonu_mixing.h"
#include "random_numbers.h"

// The length is trimmed first. If the top byte comes out zero, the lowest nonzero byte is copied
// there, so the number keeps its length.
uint8_t longnumber::develop(uint8_t warn) { return lonu_develop(*this, warn); }
uint8_t longnumber::mix(int32_t rounds, uint8_t warn) { return lonu_mix(*this, rounds, warn); }
uint8_t longnumber::mix_oneway(int32_t rounds, uint8_t warn) {
    return lonu_mix_oneway(*this, rounds, warn);
}
// With a 64-byte work block and out_len 32, bytes 16 to 47 become the new value.
int32_t longnumber::hash_mix(int32_t rounds, longnumber* other, uint32_t out_len,
                             uint32_t min_len, uint8_t warn) {
    return lonu_hash_mix(*this, rounds, other, out_len, min_len, warn);
}
// A result of 0 can still replace the value: a recorded length below 2 skips the development, but
// the middle bytes are copied anyway.
int32_t longnumber::hash_develop_o(int32_t rounds, longnumber* other, uint32_t out_len,
                                   uint32_t min_len, uint8_t warn) {
    return lonu_hash_develop_o(*this, rounds, other, out_len, min_len, warn);
}
int longnumber::smear_bytes(uint8_t a, uint8_t b, uint8_t mode) {
    return lonu_smear_bytes(*this, a, b, mode);
}
// Works on capacity - 1 bytes, as modmix_bytes does, so the last byte of the buffer stays as it
// was.
int longnumber::rotmix_bytes() { return lonu_rotmix_bytes(*this); }
int longnumber::modmix_bytes() { return lonu_modmix_bytes(*this); }
int longnumber::makerand_below(const longnumber& limit) {
    return lonu_makerand_below(*this, limit);
}
uint8_t longnumber::feistel(const longnumber& key, int32_t d, int32_t r, const wxString& name,
                            uint32_t stored_len, uint32_t* block_len) {
    return lonu_feistel(*this, key, d, r, name, stored_len, block_len);
}
uint8_t longnumber::encipher(const longnumber& key, const wxString& name, uint32_t* block_len) {
    return lonu_encipher(*this, key, name, block_len);
}
// stored_len is the block_len encipher reported; pool loading passes the file size less 4.
uint8_t longnumber::decipher(const longnumber& key, const wxString& name, uint32_t stored_len) {
    return lonu_decipher(*this, key, name, stored_len);
}
