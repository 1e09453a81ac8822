// split_file on any bytes: the head and tail together are the source less
// one marker when it succeeds. The compound cut on the same bytes: the tail
// is everything after the first split mark, the head ends at the first end
// mark only when that comes first.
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
    const compound_cut cut = split_compound(dir + "/src", dir + "/ch", dir + "/ct", "end_sig:", "split_here:");
    const std::size_t e = src.find("end_sig:"), s = src.find("split_here:");
    const bool cuttable = s != std::string::npos;
    const bool at_end = cuttable && e < s;
    if (cut == compound_cut::failed) std::abort();
    if ((cut == compound_cut::no_split_mark) == cuttable) std::abort();
    if (cuttable) {
        if ((cut == compound_cut::at_signature_end) != at_end) std::abort();
        if (read_all(dir + "/ct") != src.substr(s + 11)) std::abort();
        if (read_all(dir + "/ch") != src.substr(0, at_end ? e : s)) std::abort();
        qvfuzz::reached();
    }
    return 0;
}
