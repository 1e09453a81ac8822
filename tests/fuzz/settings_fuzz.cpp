// The settings reader: the whole file text comes from the input. Then the
// maintainer-signature reader, on a ".ecsm" from the input beside a fixed file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app_settings.h"
#include "fuzz_support.h"
#include "maintainer_signature.h"
#include "program_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    stretch_domain.set_stretchdom_253();
    build_maintainer_key();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string settings = in.ConsumeRandomLengthString(1 << 16);
    settings_values values;
    parse_settings_text(settings, values);
    if (!values.docpath.empty() || values.def_cip >= 0) qvfuzz::reached();
    // Whatever was read writes out again as a well-formed file.
    (void)settings_file_text(values);

    const std::vector<char> rest = in.ConsumeRemainingBytes<char>();
    const std::string ecsm(rest.begin(), rest.end());
    const wxString guarded = qvfuzz::write_file("ellipse_list.els", std::string("ID: guarded\n"));
    qvfuzz::write_file("ellipse_list.els.ecsm", ecsm);
    (void)verify_maintainer_signature(guarded);
    return 0;
}
