// Tests that judge a curve domain before the user relies on it.
#pragma once
#include "curve.h"

// Checks that G is a finite point on the curve, p and q are prime, the curve
// is not singular and q*G is the neutral element, showing each finding as it
// goes; stops at the first failure. G's coordinates end reduced mod p.
bool test_domain_soundness(ell_domain& domain);

// The Menezes-Okamoto-Vanstone condition: 1 when p^(k!) mod q is not 1 for any
// k from 1 to 50 000 (q does not divide p^k - 1 for a small k), 0 when one
// was found (reported with that k). Shows a progress window meanwhile.
int mov_condition_test(const ell_domain& domain);
