/*
 * Checks a guarded file against a signature file beside it, with a key and curve domain fixed in
 * the program. build_maintainer_key fills the shared maintainer_key that the one-argument check
 * passes on, so it has to run first.
 */
#include "maintainer_signature.h"

#include <wx/filefn.h>

#include "ecc_state.h"
#include "hash_names.h"
#include "messages.h"
#include "signature_file.h"
#include "verify.h"

namespace {

// The public point of the maintainer's key pair on the stretch domain.
const char* const maintainer_x = "00a6ba8be6c5bab7eea4124627ab46cd7bd1e3c3db16abcc59c0f7f040e2320d";
const char* const maintainer_y = "09055f4d8b8c437e7ac5bc9ae0f1b727937d0ff0a8dbccd5ab19a74a4da4fd35";

// Counted in characters of the guarded path alone; with the five of ".ecsm" the signature's path
// reaches 795 at most.
constexpr size_t max_guarded_path = 790;

}  // namespace

void build_maintainer_key() {
    longnumber x;
    longnumber y;
    x.from_hex(maintainer_x);
    y.from_hex(maintainer_y);
    const ell_point A = ell_point::from_xy(x, y);
    // Reads the domain's name, so stretch_domain must be set up before.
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
    signature_fields fields;
    if (read_signature_file(signature_path, fields, verifier_widths) != signature_read_result::read ||
        !fields.hash_read)
        return false;
    // The signature file names its own hash, so the name is held to the accepted ones before it
    // decides how the file is hashed.
    if (!qv::is_maintainer_hash_name(fields.hash_name)) return false;
    // The domain named in the file is not used: the key's domain is fixed.
    return ell_verify_file(path, domain, key.A, fields.r, fields.s, fields.hash_name, true);
}
