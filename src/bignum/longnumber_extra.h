// Free functions beside the long-number type: the carry step of the byte
// products, the reports of the twice-computed power, greatest common
// divisors, the Chinese-remainder power and its residue record, the copying
// power and the self-test of the integer square root.
//
// Operands are only read; results go to the arguments named out, g, u, v,
// n_out and to the number an operation is called on.
#pragma once
#include <cstdint>

#include "longnumber.h"

// Adds `add` to buffer[pos] and carries upward through the positions up to
// `last` (inclusive; the caller's buffer must hold it). 1 done; 0 when a carry
// is left over (or pos > last with a nonzero add), after "ERROR in sqeeze".
int sqeeze(uint8_t add, unsigned char* buffer, uint32_t pos, uint32_t last);

// What powmod_twice tells when its two computations of a product (or, with
// `square`, of a square) disagree. The operands may be secret keys: the
// report names the step only, shows no value and writes no file.
void powmod_twice_mismatch(bool square);

// out := gcd(a, b); a = 0 gives b, b = 0 gives a. 1 when both are nonzero, else 0.
int gcd(const longnumber& a, const longnumber& b, longnumber& out);

// The contract of longnumber::bezout with a as the first operand.
int bezout_b(const longnumber& a, const longnumber& b, longnumber& g, longnumber& u, longnumber& v);

// out := the x with x = x1 (mod m1), x = x2 (mod m2), 0 <= x < m1 m2;
// n_out := m1 m2. 1 done; 0 when m1 and m2 are not coprime (or one is 0).
int crt_two(longnumber& out, const longnumber& m1, const longnumber& x1, const longnumber& m2,
            const longnumber& x2, longnumber& n_out);

// A number held as its residues modulo two primes p < q.
struct crt_context {
    longnumber res_p;    // the number mod p
    longnumber res_q;    // the number mod q
    longnumber pq;       // p q
    longnumber prime_p;  // the smaller prime
    longnumber prime_q;  // the larger prime
    longnumber q_inv;    // q^-1 mod p
    longnumber phi;      // (p - 1)(q - 1)

    // Fills every member for x and the primes p1, p2. 1 done; 0 when a
    // prime is below 2 (nothing can be reduced by it).
    int setup(const longnumber& x, const longnumber& p1, const longnumber& p2);
    // Each residue to the e-th power: power for a private exponent,
    // power_public for one anyone may know (as powmod_secret and
    // powmod_public).
    int power(const longnumber& e);
    int power_public(const longnumber& e);
    int combine(longnumber& x) const;          // x := the number with these residues
    int mul_residues(const crt_context& other);
    int sub_residues(const crt_context& other);
    int add_residues(const crt_context& other);
    int set_residues(const longnumber& x);
};

// x := x^e mod p1 p2 through the residues. 1 done; 0 when the primes are
// unusable. crt_power for a private exponent, crt_power_public for a public
// one.
int crt_power(longnumber& x, const longnumber& e, const longnumber& p1, const longnumber& p2);
int crt_power_public(longnumber& x, const longnumber& e, const longnumber& p1, const longnumber& p2);

// False when n, odd and at least 5, is certainly composite because
// 2^(n-1) mod n is not 1 (every prime passes); true otherwise. A public
// pre-test: cheaper than a Miller-Rabin round, as the base 2 only doubles.
bool fermat_base_two(const longnumber& n);

// out := x; out := out^e mod m; then out's capacity := size. 1.
int powmod_from(longnumber& out, const longnumber& x, const longnumber& e, const longnumber& m,
                uint32_t size);

// Squares 876543210 six times into x and takes the root back, with messages.
// The result of longnumber::isqrt.
int isqrt_selftest(longnumber& x);
