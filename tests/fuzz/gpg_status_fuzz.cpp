// GnuPG's status output: lines split, parsed and judged as a verification.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/arrstr.h>

#include "gpg_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    wxArrayString lines;
    std::size_t p = 0;
    while (p <= text.size()) {
        std::size_t q = text.find('\n', p);
        if (q == std::string::npos) q = text.size();
        lines.Add(wxString::FromUTF8(text.data() + p, q - p));
        p = q + 1;
    }
    const std::vector<GpgStatus> status = status_lines(lines);
    (void)bad_passphrase(status);
    (void)has_status(status, "END_ENCRYPTION");
    (void)judge_signatures(status, "");
    (void)judge_signatures(status, "AB4A42F2A6AE4A25FB041DE224C289BC7E60268A");
    return 0;
}
