// The public-key export reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "keys.h"
#include "pell_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("input.pell", data, size);
    ell_pubkey key;
    if (read_pell(key, path)) {
        qvfuzz::reached();
        key.accept(0);
    }
    return 0;
}
