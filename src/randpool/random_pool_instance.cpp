// The program's pool, which is makerand's source for as long as it lives. Within this file C++ constructs top to bottom and destroys in the
// reverse order; nothing here reads an object of another file while it is
// constructed (the pool only keeps where the folder and the key are).
#include "random_pool_instance.h"

namespace {
// makerand's source slot must outlive the pool, whose destructor clears it:
// touched first, it is destroyed last.
const bool source_slot_ready = (longnumber::set_random_source(nullptr), true);
}  // namespace

randpool random_pool(secrets_directory, storage_key);

namespace {
// Miller-Rabin bases, keys and every other makerand draw come from the pool.
const bool makerand_uses_pool = (random_pool.use_for_makerand(), true);
}  // namespace
