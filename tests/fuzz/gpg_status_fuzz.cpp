// GnuPG's status output: lines split, parsed and judged as a verification.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/arrstr.h>

#include "gpg_status.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxArrayString lines =
        gpg_output_lines(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<GpgStatus> status = status_lines(lines);
    if (!status.empty()) qvfuzz::reached();  // status lines taken apart for the judges below
    (void)bad_passphrase(status);
    (void)has_status(status, "END_ENCRYPTION");
    // A signature is never taken without a signer's fingerprint.
    for (const char* expected : {"", "AB4A42F2A6AE4A25FB041DE224C289BC7E60268A"}) {
        const SignatureCheck check = judge_signatures(status, expected);
        if ((check.verdict == SignatureVerdict::good || check.verdict == SignatureVerdict::wrong_signer) &&
            !is_fingerprint(check.signer_fpr))
            __builtin_trap();
    }
    return 0;
}
