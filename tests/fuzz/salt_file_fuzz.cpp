// The login's reader of "/salt.txt": the salt text and the stretch factor.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "login.h"
#include "program_values.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    secrets_directory = wxString::FromUTF8(qvfuzz::root().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::write_file("salt.txt", data, size);
    qv::login_check check;
    wxString salt_text;
    check.load_salt(salt_text);
    if (!check.close_pending) qvfuzz::reached();
    return 0;
}
