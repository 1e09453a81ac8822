// The framing check of the plain key files: any bytes, each file kind.
#include <cstdint>
#include <string>

#include "key_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (key_file_kind k : {key_file_kind::names, key_file_kind::private_store, key_file_kind::public_store})
        if (key_file_text_parses(text, k)) qvfuzz::reached();
    return 0;
}
