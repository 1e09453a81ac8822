// The RSA-form file decipher on an arbitrary cipher file.
#include <cstddef>
#include <cstdint>

#include "fuzz_keys.h"
#include "fuzz_support.h"
#include "rsa_form.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("message_rsa", data, size);
    if (rsa_decipher_file(path, qvfuzz::rsa_test_key(), static_cast<int8_t>(-qvfuzz::rsa_rounds), qvfuzz::rsa_devrounds,
                          qvfuzz::rsa_half_block))
        qvfuzz::reached();
    return 0;
}
