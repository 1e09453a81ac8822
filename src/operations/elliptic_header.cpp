#include "elliptic_header.h"

#include "ops_text.h"
#include "text_scan.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

// A coordinate from its hexadecimal text; characters that are not hex digits
// are passed over, and a text without any gives 0.
void coordinate_from_hex(const std::string& text, longnumber& out) {
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) digits += c;
    if (digits.empty()) {
        out.set_int(0);
        return;
    }
    out.from_hex(wxString::FromAscii(digits.c_str()));
}

}  // namespace

header_scan scan_elliptic_header(const std::string& bytes, elliptic_header& out) {
    qv::text_scan in(bytes);
    std::string kid, domain, bx, by, algo;
    const bool four = in.label("kid:") && in.word(200, kid) && in.spaced_label("domnam:") && in.word(100, domain) &&
                      in.spaced_label("Bx:") && in.word(1000, bx) && in.spaced_label("By:") && in.word(1000, by);
    if (!kid.empty()) out.key_id = ops::from_bytes(kid);
    if (!domain.empty()) out.domain_name = ops::from_bytes(domain);
    if (!four) return header_scan::incomplete;
    coordinate_from_hex(bx, out.B.x);
    coordinate_from_hex(by, out.B.y);
    out.B.infinity = 0;
    const bool five = in.spaced_label("algo:") && in.word(50, algo);
    out.algorithm = five ? ops::from_bytes(algo) : wxString("Mjifs_0_5");
    return five ? header_scan::complete : header_scan::no_algorithm;
}

header_scan read_elliptic_header(const wxString& path, elliptic_header& out) {
    const std::string p = ops::bytes_of(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return header_scan::no_file;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(p.c_str(), "rb"), &std::fclose);
    if (!f) return header_scan::no_file;
    std::string bytes(64 * 1024, '\0');
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f.get()));
    return scan_elliptic_header(bytes, out);
}
