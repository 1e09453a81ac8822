// The RSA-form block decipher and the padding reader on an arbitrary number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_keys.h"
#include "fuzz_support.h"
#include "longnumber.h"
#include "rsa_form.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t B = in.ConsumeIntegralInRange<int32_t>(-2, 90);
    const int32_t P = in.ConsumeIntegralInRange<int32_t>(-2, 90);
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    longnumber x;
    x.set_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    longnumber y;
    y.copy_all(x);
    if (deciph_e_rsa(x, qvfuzz::rsa_test_key())) qvfuzz::reached();
    clean_rsa(y, B, P);
    return 0;
}
