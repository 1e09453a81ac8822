// The stored-name search of deciphered block-family streams on arbitrary
// bytes: a name it finds is a plain file name, and the content offset lies
// just past an end mark within the stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "elliptic_decipher.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::int64_t offset = -1;
    const std::string name = recover_stored_name_in(bytes, offset);
    if (name.empty()) return 0;
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.size() > 400 || offset < 2 || static_cast<std::size_t>(offset) > bytes.size() ||
        bytes.compare(static_cast<std::size_t>(offset) - 2, 2, "X:") != 0)
        __builtin_trap();
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) __builtin_trap();
    qvfuzz::reached();
    return 0;
}
