// Deciphering a hidden file name: the name comes from the input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_keys.h"
#include "fuzz_support.h"
#include "longnumber.h"
#include "file_name_cipher.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A file name holds no separator or NUL and at most 255 bytes.
    std::string name(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") return 0;
    const std::string folder = qvfuzz::root() + "/names";
    static bool made = false;
    if (!made) made = (mkdir(folder.c_str(), 0700) == 0);
    const std::string path = folder + "/" + name;
    const wxString wpath = wxString::FromUTF8(path);
    if (wpath.empty()) return 0;  // not UTF-8: no caller can name it
    qvfuzz::write_file("names/" + name, data, 0);
    wxString restored;
    if (decipher_file_name(wpath, qvfuzz::file_key(), &restored) == 1) {
        qvfuzz::reached();
        unlink(std::string(restored.utf8_str()).c_str());
    }
    else
        unlink(path.c_str());
    return 0;
}
