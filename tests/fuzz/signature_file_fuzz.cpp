// The signature file reader on arbitrary bytes, with the verifier's and the
// time-stamp checker's widths; whatever it reads whole, the writer's text of
// it reads back to the same fields.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "signature_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("input.ecsg", data, size);
    signature_fields stamp;
    (void)read_signature_file(path, stamp, time_stamp_widths);
    signature_fields f;
    if (read_signature_file(path, f) != signature_read_result::read || !f.hash_read) return 0;
    const std::string text = signature_text(f.domain_name, f.r, f.s, f.hash_name);
    if (text.empty()) return 0;   // a field the writer would refuse
    const wxString again = qvfuzz::write_file("again.ecsg", text);
    signature_fields g;
    if (read_signature_file(again, g) != signature_read_result::read || !g.hash_read ||
        g.domain_name != f.domain_name || g.hash_name != f.hash_name || longnumber::compare(g.r, f.r) != 0 ||
        longnumber::compare(g.s, f.s) != 0)
        __builtin_trap();
    qvfuzz::reached();
    return 0;
}
