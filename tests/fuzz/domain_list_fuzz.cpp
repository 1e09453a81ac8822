// The domain-list reader on arbitrary bytes: whatever it keeps must be
// storable and sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "curve.h"
#include "domain_list.h"
#include "domain_soundness.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("input.els", data, size);
    ellipse_portfolio list;
    list.load(path, 1);
    if (list.count > 0) qvfuzz::reached();
    for (int32_t i = 0; i < list.count; ++i) {
        if (!ellipse_portfolio::storable(*list.items[i])) std::abort();
    }
    return 0;
}
