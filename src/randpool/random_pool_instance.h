// The program's one random pool and the storage key, with the types they need.
#pragma once
#include "longnumber.h"
#include "program_values.h"
#include "randpool.h"

// The key of the internal files: a placeholder until the login sets it.
extern longnumber storage_key;

// Every random value of the program comes from here. From static
// initialisation on it is also the source of longnumber::makerand.
extern randpool random_pool;
