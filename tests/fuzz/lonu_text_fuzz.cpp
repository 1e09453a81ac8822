// The long-number readers of outside text: hexadecimal, decimal and the
// text bytes; a number read back must write out and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "longnumber.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(data + 1), size - 1);
    longnumber x;
    switch (data[0] % 3) {
    case 0:
        if (x.from_hex(text)) {
            qvfuzz::reached();
            wxString hex;
            longnumber y;
            if (!x.to_hex(hex) || !y.from_hex(hex) || longnumber::compare(x, y) != 0) std::abort();
        }
        break;
    case 1:
        if (x.from_dec(text)) {
            wxString dec;
            longnumber y;
            if (x.to_dec(dec) && (!y.from_dec(dec) || longnumber::compare(x, y) != 0)) std::abort();
        }
        break;
    default:
        x.from_string_bytes(text);
        x.from_string_chars(text);
        break;
    }
    return 0;
}
