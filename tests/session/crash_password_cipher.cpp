/*
 * Wraps the salted-file encipher and decipher in two calls that take plain strings, both handing
 * over the one domain that stretch() builds.
 */
#include "crash_password_cipher.h"

#include "curve.h"
#include "password_cipher.h"

namespace crashtest {

namespace {
const ell_domain& stretch() {
    // Built on the first call and never deleted, so the reference stays valid until the process
    // ends.
    static const ell_domain* d = [] {
        auto* e = new ell_domain;
        e->set_stretchdom_253();
        return e;
    }();
    return *d;
}
}  // namespace

bool password_encipher(const std::string& plain, const char* password) {
    password_encipher_request r;
    r.input = wxString::FromUTF8(plain);
    r.choice = 12;
    r.stretch = 1;
    r.show = false;
    longnumber salt;
    salt.from_hex("5a17");
    return encipher_salted_file(r, password_bytes(password), password_bytes(password), salt, stretch()) ==
           password_encipher_outcome::enciphered;
}

// The outcome is dropped, so a caller has to judge success by the files left.
void password_decipher(const std::string& cipher, const char* password) {
    (void)decipher_salted_file(wxString::FromUTF8(cipher), password_bytes(password), false, stretch(), {}, nullptr,
                               false);
}

}  // namespace crashtest
