// The size header read from a deciphered first block: any bytes give either
// -1 or a non-negative size whose digits were present.
#include <cstdint>
#include <cstdlib>

#include "block_engine.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::int64_t s = qv_cipher::parse_size_header(data, size);
    if (s < -1) std::abort();
    if (s >= 0 && (size < 5 || data[0] != 's')) std::abort();
    if (s >= 0) qvfuzz::reached();
    return 0;
}
