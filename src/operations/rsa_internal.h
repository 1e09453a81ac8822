// Internal to the RSA-form routines.
#pragma once
#include <cstdint>
#include <vector>

#include "longnumber.h"
#include "secure_buffer.h"

struct rsa_key;

namespace ops {

// The significant byte length of a number.
uint32_t byte_length(const longnumber& x);

// x := x^e mod n, through the residues of p and q for a record in state 3.
// False when the modulus is unusable.
bool rsa_power(longnumber& x, const longnumber& exponent, const rsa_key& key);

// n random bytes from the program's random pool.
void pool_bytes(unsigned char* out, uint32_t n);

}  // namespace ops
