// The program-wide state in one include. Each value is defined beside its
// type, in the library that owns it: the plain values in common/
// (program_values.h), the pool and the storage key in randpool/
// (random_pool_instance.h), the domains and the current keys in ecc/
// (ecc_state.h). What no lower library reads lives here.
#pragma once
#include "ecc_state.h"
#include "longnumber.h"
#include "program_values.h"
#include "random_pool_instance.h"

// A long number that other parts may use as a temporary.
extern longnumber scratch_lonu;

namespace qv {

// The start-up call of the program, made once before any window opens and
// before any worker runs: points the worker-thread users at `use_MC` and
// gives the keyed hashes and MAC files the pool's keyed number lock. The pool
// (makerand's source) and the curve state are ready from static
// initialisation on.
void init_program_state();

}  // namespace qv
