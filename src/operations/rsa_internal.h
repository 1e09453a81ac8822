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

// What the base of a power with the public exponent is: a value anyone may
// see (a signature block, a probe), or a secret one (a session key), which
// takes the constant-time power although the exponent is public.
enum class rsa_base { open, secret };

// x := x^e mod n (the public exponent) and x := x^d mod n (the private one,
// always by the constant-time power), through the residues of p and q for a
// record in state 3. False when the modulus is unusable.
bool rsa_raise_e(longnumber& x, const rsa_key& key, rsa_base base);
bool rsa_raise_d(longnumber& x, const rsa_key& key);

// n random bytes from the program's random pool.
void pool_bytes(unsigned char* out, uint32_t n);

}  // namespace ops
