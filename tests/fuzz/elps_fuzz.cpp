// The single-domain reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "curve.h"
#include "domain_file.h"
#include "fuzz_support.h"

// Writes the input to input.elps in the folder that setup makes and reads it into a fresh domain;
// only a return of 1 counts as deep.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("input.elps", data, size);
    ell_domain domain;
    if (read_elps(domain, path) == 1) qvfuzz::reached();
    return 0;
}
