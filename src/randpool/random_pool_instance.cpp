#include "random_pool_instance.h"

namespace {
// makerand's source slot must outlive the pool, whose destructor clears it:
// touched first, it is destroyed last.
const bool source_slot_ready = (longnumber::set_random_source(nullptr), true);
}  // namespace

longnumber storage_key;
randpool random_pool;

namespace {
// Miller-Rabin bases, keys and every other makerand draw come from the pool.
const bool makerand_uses_pool = (random_pool.use_for_makerand(), true);
}  // namespace
