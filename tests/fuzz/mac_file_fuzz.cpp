// The MAC-file check: the ".mac" text and the guarded file both come from
// the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "longnumber.h"
#include "mac_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string mac_text = in.ConsumeRandomLengthString(4096);
    const std::vector<uint8_t> guarded = in.ConsumeRemainingBytes<uint8_t>();
    const wxString path = qvfuzz::write_file("guarded.txt", guarded.data(), guarded.size());
    const wxString mac_path = qvfuzz::write_file("guarded.txt.mac", mac_text);
    if (verify_mac_file(qvfuzz::file_key(), path, mac_path, false)) qvfuzz::reached();
    return 0;
}
