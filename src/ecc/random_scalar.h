// Uniform random scalars for the curve code.
#pragma once
#include "longnumber.h"

// k := a uniformly random value in [1, q - 1], drawn with longnumber::makerand
// and rejection (no bits of k are predictable). k is locked in memory.
// False when q < 2 or the random source fails; k is then zero.
bool draw_scalar(longnumber& k, const longnumber& q);
