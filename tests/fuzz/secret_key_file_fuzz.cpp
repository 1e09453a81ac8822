// The secret-key transfer file and nude key file readers on arbitrary bytes:
// the header and key-text scanners, and the whole import under the password
// "fuzz" (a transfer file only when its stretch count is small, since the
// count is the file's to choose).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ecc_state.h"
#include "fuzz_support.h"
#include "keys.h"
#include "secret_key_export.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    stretch_domain.set_stretchdom_253();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    export_key_fields fields;
    (void)parse_export_key_text(bytes, fields);
    std::string head, body;
    ell_privkey key;
    secret_key_notes notes;
    secret_key_read result = secret_key_read::unreadable_file;
    if (split_transfer_file(bytes, head, body)) {
        export_header header;
        if (parse_export_header(head, header) == export_header_read::ok && header.rounds <= 2)
            result = read_secret_key_file(qvfuzz::write_file("input.ciph", bytes), "fuzz", key, notes);
    } else {
        result = read_secret_key_file(qvfuzz::write_file("input.prv_o5", bytes), "fuzz", key, notes);
    }
    if (result == secret_key_read::read) qvfuzz::reached();
    return 0;
}
