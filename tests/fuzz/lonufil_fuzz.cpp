// The raw number file reader.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "longnumber.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("number.lonu", data, size);
    longnumber x;
    if (x.load_lonufil(path)) qvfuzz::reached();
    return 0;
}
