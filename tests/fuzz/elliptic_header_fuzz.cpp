// The text header reader of elliptic cipher files on arbitrary bytes: whatever
// it reads, with names a header may carry and an algorithm word, the writer's
// header of those values reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ecc_state.h"
#include "elliptic_cipher.h"
#include "elliptic_header.h"
#include "fuzz_support.h"
#include "point_encipher.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    elliptic_header h;
    const header_scan scanned = scan_elliptic_header(bytes, h);
    if (scanned != header_scan::complete && scanned != header_scan::no_algorithm) return 0;
    (void)recipient_point_usable(h.B, current_domain);
    // Words that are no UTF-8 come back empty: nothing to write again.
    if (!header_names_readable(h.key_id, h.domain_name) || h.algorithm.empty()) return 0;
    const std::string again = elliptic_text_header(h.key_id, h.domain_name, h.B, h.algorithm);
    elliptic_header g;
    if (scan_elliptic_header(again, g) != header_scan::complete || g.key_id != h.key_id ||
        g.domain_name != h.domain_name || g.algorithm != h.algorithm || longnumber::compare(g.B.x, h.B.x) != 0 ||
        longnumber::compare(g.B.y, h.B.y) != 0)
        __builtin_trap();
    qvfuzz::reached();
    return 0;
}
