// The program's one random pool and the storage key, with the types they need.
#pragma once
#include "longnumber.h"
#include "program_state.h"
#include "randpool.h"
