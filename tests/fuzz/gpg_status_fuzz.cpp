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
    (void)judge_signatures(status, "");
    (void)judge_signatures(status, "AB4A42F2A6AE4A25FB041DE224C289BC7E60268A");
    return 0;
}
