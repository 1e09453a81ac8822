// The ".ects" reader on arbitrary bytes: the cut at the marker, the signature
// lines, the timing part read for display, and the claimed signer. Whatever
// it reads whole, the writer's file of those fields reads back to the same
// fields and the same timing part.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "time_stamp.h"

namespace {

std::string read_all(const wxString& path) {
    std::string out;
    if (FILE* f = std::fopen(path.utf8_str().data(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qvfuzz::write_file("input.ects", data, size);
    wxString claimed;
    (void)read_claimed_signer(path, claimed);
    time_stamp_parts parts;
    if (read_time_stamp(path, parts) != stamp_read_result::read) return 0;
    timing_display_fields shown;
    (void)read_timing_part(parts.timing_part, shown);
    (void)timing_display(shown);
    if (!parts.marker_found || !parts.hash_read) return 0;

    // The timing text, when the timing part is a timing file.
    const std::string timing = read_all(parts.timing_part);
    const std::string empty = timing_file_bytes(wxString());
    const std::string head = empty.substr(0, 54), tail = empty.substr(54);
    if (timing.size() < empty.size() || timing.compare(0, head.size(), head) != 0 ||
        timing.compare(timing.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string text_bytes = timing.substr(head.size(), timing.size() - empty.size());
    const wxString text = wxString::FromUTF8(text_bytes.data(), text_bytes.size());
    if (text.utf8_string() != text_bytes) return 0;   // not UTF-8: the writer takes text

    const std::string again = time_stamp_bytes(parts.domain_name, parts.r, parts.s, parts.hash_name, text);
    if (again.empty()) return 0;   // a field the writer refuses
    const wxString again_path = qvfuzz::write_file("again.ects", again);
    time_stamp_parts back;
    if (read_time_stamp(again_path, back) != stamp_read_result::read || !back.hash_read ||
        back.domain_name != parts.domain_name || back.hash_name != parts.hash_name ||
        longnumber::compare(back.r, parts.r) != 0 || longnumber::compare(back.s, parts.s) != 0 ||
        read_all(back.timing_part) != timing)
        __builtin_trap();
    qvfuzz::reached();
    return 0;
}
