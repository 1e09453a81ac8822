// A GnuPG colon key listing read into the key lists, secret and public.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/arrstr.h>

#include "gpg_keylist.h"
#include "fuzz_support.h"
#include "gpg_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A listing that names primary keys: the parser below takes keys from it.
    if (!primary_fingerprints(gpg_output_lines(std::string(reinterpret_cast<const char*>(data), size))).empty())
        qvfuzz::reached();
    const wxArrayString lines =
        gpg_output_lines(std::string(reinterpret_cast<const char*>(data), size));
    wxArrayString id, len, algo, uid, fpr, val, disp;
    for (bool secret : {true, false}) {
        const int n = parse_key_listing(lines, secret, {&id, &len, &algo, &uid, &fpr, &val, &disp});
        if (n < 0 || id.size() != static_cast<std::size_t>(n) || disp.size() != id.size() ||
            fpr.size() != id.size() || uid.size() != id.size() || val.size() != id.size())
            __builtin_trap();
        // Every key taken has a hexadecimal id, and no user id shown can
        // break its line in the list.
        for (std::size_t i = 0; i < id.size(); ++i)
            if (!is_hex_id(std::string(id[i].utf8_str())) || disp[i].Contains("\n") ||
                disp[i].Contains("\r"))
                __builtin_trap();
    }
    for (const std::string& f : primary_fingerprints(lines))
        if (!is_fingerprint(f)) __builtin_trap();
    return 0;
}
