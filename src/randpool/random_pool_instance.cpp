#include "random_pool_instance.h"

longnumber storage_key;
randpool random_pool;

namespace {
// Miller-Rabin bases, keys and every other makerand draw come from the pool.
const bool makerand_uses_pool = (random_pool.use_for_makerand(), true);
}  // namespace
