// The program's one random pool and the storage key the pool file is locked
// under. Both live for the whole run.
#pragma once
#include "longnumber.h"
#include "randpool.h"

// The key of the internal files: a placeholder until the login sets it.
extern longnumber storage_key;

// Every random value of the program comes from here. It is also the source of
// longnumber::makerand from static initialisation on.
extern randpool random_pool;
