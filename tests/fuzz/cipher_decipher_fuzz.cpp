// Deciphering outside cipher files: the first input byte picks the
// algorithm, the second the start offset, the rest is the cipher file. The
// engines must neither crash nor leave anything but a complete output.
#include <cstdint>
#include <cstdio>
#include <string>

#include "file_ciphers.h"
#include "fuzz_support.h"
#include "files.h"

namespace {

struct Name {
    const char* name;
    int w, v, M;
};
const Name names[] = {{"aes", 0, 1, 16},      {"Mjifs_0_5", 4, 2, 65}, {"F_cnt_1c", 4, 3, 480},
                      {"flight", 4, 1, 512},   {"threefish", 0, 1, 128}, {"chimera", 3, 1, 512},
                      {"Zozud_o2", 4, 2, 512}, {"D_jeu_8d", 4, 4, 512}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const std::string cipher = qv::private_temp_path("fuzz_cipher");
    static const std::string out = qv::private_temp_path("fuzz_plain");
    const Name& n = names[data[0] % (sizeof names / sizeof names[0])];
    const std::int64_t offset = data[1] % 64;
    std::FILE* f = std::fopen(cipher.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
    static const unsigned char key[] = "a key of some thirty-two bytes!!";
    if (decipher_file(offset, cipher, out, key, 32, n.w, n.v, n.M, 1, n.name, false)) qvfuzz::reached();
    std::remove(out.c_str());
    return 0;
}
