// File-signature verification with r, s and the signed file from the input,
// against the public point of the placeholder private key, which the seeds
// are signed with.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "keys.h"
#include "longnumber.h"
#include "program_state.h"
#include "verify.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

namespace {
longnumber number_from(FuzzedDataProvider& in) {
    const std::vector<uint8_t> b = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 80));
    longnumber x;
    x.set_bytes(b.data(), static_cast<int32_t>(b.size()));
    return x;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const hashes[] = {"Mjifs_0_5", "sha2", "sha4", "JH", "skein", "nonsense"};
    FuzzedDataProvider in(data, size);
    const longnumber r = number_from(in);
    const longnumber s = number_from(in);
    const wxString hash = hashes[in.ConsumeIntegralInRange<size_t>(0, 5)];
    const bool simple = in.ConsumeBool();
    const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
    const wxString path = qvfuzz::write_file("signed.bin", file.data(), file.size());
    const ell_point& A = current_privkey.A;
    const bool good = simple ? ell_verify_file_simple(path, current_domain, A, r, s)
                             : ell_verify_file(path, current_domain, A, r, s, hash, 1);
    if (good) qvfuzz::reached();
    return 0;
}
