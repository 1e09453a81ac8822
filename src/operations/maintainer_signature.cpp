#include "maintainer_signature.h"

#include <cstdio>
#include <string>

#include <wx/filefn.h>

#include "ecc_state.h"
#include "messages.h"
#include "verify.h"

namespace {

// The public point of the maintainer's key pair on the stretch domain.
const char* const maintainer_x = "00a6ba8be6c5bab7eea4124627ab46cd7bd1e3c3db16abcc59c0f7f040e2320d";
const char* const maintainer_y = "09055f4d8b8c437e7ac5bc9ae0f1b727937d0ff0a8dbccd5ab19a74a4da4fd35";

constexpr size_t max_guarded_path = 790;

// One labelled value: the label after optional white space, then one word of
// at most `width` characters; white space after it is skipped. False when the
// label is missing or no word follows.
bool read_field(std::FILE* f, const char* label, int width, std::string& out) {
    const std::string format = std::string(" ") + label + "%" + std::to_string(width) + "s ";
    std::string buffer(static_cast<size_t>(width) + 1, '\0');
    if (std::fscanf(f, format.c_str(), &buffer[0]) != 1) return false;
    out.assign(buffer.c_str());
    return true;
}

}  // namespace

const char* const maintainer_hash_names[maintainer_hash_count] = {
    "Mjifs_0_5", "sha2", "Zozud_3", "Zozud_o2", "Akwcc_i9",
    "sha4", "Zozud_lx", "Zozud_lx3", "Zozud_lc"};

void build_maintainer_key() {
    longnumber x;
    longnumber y;
    x.from_hex(maintainer_x);
    y.from_hex(maintainer_y);
    const ell_point A = ell_point::from_xy(x, y);
    maintainer_key.set(A, stretch_domain.name, "master_01", "Program_Maintainer(T.Brennick)");
}

bool verify_maintainer_signature(const wxString& path) {
    return verify_maintainer_signature(path, maintainer_key, stretch_domain);
}

bool verify_maintainer_signature(const wxString& path, const ell_pubkey& key,
                                 const ell_domain& domain) {
    if (path.length() > max_guarded_path) return false;
    if (!wxFileExists(path)) return false;
    const wxString signature_path = path + ".ecsm";
    if (!wxFileExists(signature_path)) return false;
    std::FILE* f = std::fopen(signature_path.utf8_str(), "r");
    if (f == nullptr) return false;
    std::string domain_name;
    std::string r_text;
    std::string s_text;
    std::string hash_text;
    const bool complete = read_field(f, "Domnam:", 50, domain_name) &&
                          read_field(f, "r:", 800, r_text) &&
                          read_field(f, "s:", 800, s_text) &&
                          read_field(f, "Hash:", 50, hash_text);
    std::fclose(f);
    if (!complete) return false;
    const wxString hash_name = wxString::FromUTF8(hash_text.c_str());
    bool known = false;
    for (const char* name : maintainer_hash_names) known = known || hash_name == name;
    if (!known) return false;
    longnumber r;
    longnumber s;
    if (!r.from_hex(wxString::FromUTF8(r_text.c_str())) ||
        !s.from_hex(wxString::FromUTF8(s_text.c_str())))
        return false;
    return ell_verify_file(path, domain, key.A, r, s, hash_name, true);
}
