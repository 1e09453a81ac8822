// The password cipher's header reader: any bytes give a status, the fields it
// accepts stay within the reader's widths, and a header it reads whole is
// read back the same from the writer's form of it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "password_cipher.h"

namespace {

bool within_widths(const password_cipher_header& h) {
    return h.salt.size() <= 400 && h.algorithm.size() <= 400 && h.stretch_domain.size() <= 400 &&
           h.mac_hash.size() <= 400 && h.mac.size() <= 1000 && h.nonce.size() <= 1000 && h.plsc.size() <= 1000;
}

bool same(const password_cipher_header& a, const password_cipher_header& b) {
    return a.salt == b.salt && a.algorithm == b.algorithm && a.stretch == b.stretch &&
           a.stretch_domain == b.stretch_domain && a.has_mac == b.has_mac && a.mac_hash == b.mac_hash &&
           a.mac == b.mac && a.nonce == b.nonce && a.has_plsc == b.has_plsc && a.plsc == b.plsc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    password_cipher_header h;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const password_header_read status = read_password_header(text, h);
    if (!within_widths(h)) std::abort();
    if (status == password_header_read::ok) {
        password_cipher_header again;
        const std::string written = write_password_header(h) + password_header_terminator;
        if (read_password_header(written, again) != password_header_read::ok || !same(h, again)) std::abort();
        qvfuzz::reached();
    }
    return 0;
}
