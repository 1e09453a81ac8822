// The container header reader: any bytes give a status, and an accepted
// header has its fields within the reader's widths.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cph_container.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cph_header h;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (parse_cph_header(text, h) == header_status::ok) {
        if (h.mac_hex.size() > 2000 || h.nonce_hex.size() > 2000 || h.label != "MAC:") std::abort();
        (void)cph_hash_name_allowed(h.hash_name);
        qvfuzz::reached();
    }
    return 0;
}
