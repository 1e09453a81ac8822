// Loading the random pool from a pool file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "program_state.h"
#include "randpool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    storage_key.from_string_bytes("fuzzing key");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("randpool.rnpl", data, size);
    randpool pool;
    if (pool.load_pool(path)) qvfuzz::reached();
    return 0;
}
