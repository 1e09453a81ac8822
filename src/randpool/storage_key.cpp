// The storage key on its own, so that a pool made for a test does not bring
// the program's pool with it.
#include "random_pool_instance.h"

longnumber storage_key;
