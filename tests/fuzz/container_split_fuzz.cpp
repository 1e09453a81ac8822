// split_file on any bytes: the head and tail together are the source less
// one marker when it succeeds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files.h"
#include "fuzz_support.h"
#include "splice.h"
#include <fstream>
#include <sstream>

static std::string read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = qv::private_temp_directory();
    const std::string src(reinterpret_cast<const char*>(data), size);
    qv::write_private_file(dir + "/src", src);
    if (split_file(wxString::FromUTF8(dir + "/src"), "h", "t", "split_here:")) {
        const std::string h = read_all(dir + "/h"), t = read_all(dir + "/t");
        if (h + "split_here:" + t != src || h.find("split_here:") != std::string::npos) std::abort();
        qvfuzz::reached();
    }
    return 0;
}
