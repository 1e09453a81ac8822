// Taking the cap off a file keyed by the placeholder public point.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "keys.h"
#include "program_state.h"
#include "reze_cap.h"

// Feeds the raw input as a capped file to decap_file, once setup has made the folder that both
// paths lie in.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("capped.bin", data, size);
    const wxString out = wxString::FromUTF8(qvfuzz::root() + "/head.txt");
    int32_t offset = 0;
    // Taken from the parity of the size, so both settings get used without spending an input byte.
    const bool no_tail = size % 2 == 0;
    if (decap_file("intrinsic", path, out, "X:", current_pubkey.A, offset, true, no_tail, false)) qvfuzz::reached();
    return 0;
}
