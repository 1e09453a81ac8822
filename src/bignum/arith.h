// Internal to the long-number library: helpers shared by the arithmetic files.
#pragma once
#include "limbs.h"

namespace lnum {

// A number's current value as limbs, with `extra` spare limbs of room.
struct Val {
    uint32_t bytes;  // the value's length, taken once
    LimbBuf buf;
    size_t n;
    explicit Val(const longnumber& x, size_t extra = 0);
    limb* get() { return buf.get(); }
};

// x := x + b, with room for len + 4 bytes made first: the plain sum of
// addnum and addmod. 0 done; -1 when the room cannot be made (x unchanged)
// or the sum runs past the capacity (x then holds it modulo 256^capacity).
add_result add_plain(longnumber& x, const longnumber& b);

size_t sparse_part_value(const unsigned char* part, limb* out, size_t room);

// x := x + v * factor * 2^bitoff. 0 when the sum does not fit x's capacity
// (x then holds it modulo 256^capacity), else 1.
int add_shifted(longnumber& x, const limb* v, size_t vn, uint32_t bitoff, limb factor);
// x := x - v * factor * 2^bitoff. 0 when the result would be negative (x then
// holds it modulo 256^capacity), else 1.
int sub_shifted(longnumber& x, const limb* v, size_t vn, uint32_t bitoff, limb factor);

// The remainders x mod m that need no division, m's top bit being `m_top`:
// x below m stays as it is (result 0); x equal to m, or m one, leaves zero
// (0); m zero leaves zero and says so (-1). True when x is done and `result`
// holds the outcome; false when the division is still to be made.
bool trivial_remainder(longnumber& x, const longnumber& m, int32_t m_top, int& result);

// x := x mod m in place (m nonzero); the result always fits x's buffer.
void reduce_in_place(longnumber& x, const longnumber& m);

// v := v mod m in place for limb values (m nonzero); returns the limbs of v
// still significant. Values below 4m are reduced by subtraction.
size_t mod_in_place(limb* v, size_t n, const limb* m, size_t mn);

// r := a mod m for limb values; rem must hold mn limbs. m nonzero.
void mod_limbs(limb* rem, const limb* a, size_t an, const limb* m, size_t mn);

}  // namespace lnum
