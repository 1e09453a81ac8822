/*
 * Derives the passphrase key, reduces it to the value that may be stored, and handles the salt
 * file and the salt history. Login and passphrase change share the same derivation and comparison,
 * so a change to either step would stop existing check files from matching. The functions that
 * build file contents are separate from those that write, which lets a passphrase change stage the
 * same bytes in its journal. File readers hand back an errno, while a failed derivation is told to
 * the user here.
 */
#include "passphrase_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "ecc_state.h"
#include "files.h"
#include "messages.h"
#include "path_text.h"
#include "secure_buffer.h"
#include "session_state.h"
#include "stretch.h"

const char* const salt_file_name = "/salt.txt";
const char* const old_salts_file_name = "/old_salts.txt";
const char* const check_file_name = "/paphr_hash.flea";
const char* const passphrase_filler = "The passphrase was read and is gone from here.";

namespace qv {

namespace {
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }
}  // namespace

wxString session_file(const wxString& folder, const char* name) { return folder + tr(name); }

// An empty path gives false with error 0, the same answer as a missing file.
bool is_regular_file(const wxString& path, int& error) {
    error = 0;
    return !path.empty() && regular_file_exists(qv::path_bytes(path), error);
}

bool is_regular_file(const wxString& path) {
    int error = 0;
    return is_regular_file(path, error);
}

bool derive_passphrase_key(longnumber& key, const wxString& passphrase, const longnumber& salt,
                           int32_t factor) {
    key.lock_in_memory();
    if (!kyprep(key, passphrase, &salt, &stretch_domain, factor, kyprep_keylen, 0)) {
        show_news(tr("Fatal error in kyprep!!"));
        return false;
    }
    return true;
}

void turn_into_check_value(longnumber& key) {
    // The mixing comes first because it needs the whole key. The two size calls then give the
    // number the same form that a passphrase change gives the stored value before comparing.
    key.hash_mix(5, nullptr, 32, 0, 0);
    key.setsize(1);
    key.grow(4);
}

bool check_values_equal(const longnumber& a, const longnumber& b) {
    const uint32_t la = a.current_len();
    const uint32_t lb = b.current_len();
    if (la != lb) return false;
    // Two values of length 0 are equal, and their digits are not read.
    return la == 0 || equal_constant_time(a.digits, b.digits, la);
}

std::string check_file_bytes(const longnumber& check) {
    const uint32_t n = check.current_len();
    // The length is passed explicitly because the value may contain zero bytes. A current_len of
    // 32 makes a file of 36 bytes, one of 31 a file of 35.
    std::string bytes(reinterpret_cast<const char*>(check.digits), n);
    bytes.append(4, '\0');
    return bytes;
}

bool is_reserved_passphrase(const wxString& passphrase) {
    // The filler too: a second press on fields that show it must not make
    // it the passphrase.
    return passphrase == tr(kyprep_placeholder_word) || passphrase == tr(passphrase_filler);
}

std::string salt_file_text(const wxString& salt_hex, int32_t factor) {
    // The blank after the salt ends the %100s in read_salt_file. Salt ab12 with factor 7 gives "
    // salt:ab12 \n stretchfactor: 7 \n".
    return " salt:" + utf8(salt_hex) + " \n stretchfactor: " + std::to_string(factor) + " \n";
}

std::string old_salt_record(const wxString& salt_hex) { return "\n salt:" + utf8(salt_hex) + " \n"; }

salt_file_contents read_salt_file(const wxString& path) {
    salt_file_contents out;
    struct stat st;
    if (path.empty() || ::stat(qv::path_bytes(path).c_str(), &st) != 0) {
        // Both excluded codes mean that no such file exists, so error stays 0 for them.
        if (!path.empty() && errno != ENOENT && errno != ENOTDIR) out.error = errno;
        return out;
    }
    if (!S_ISREG(st.st_mode)) return out;
    std::FILE* f = std::fopen(qv::path_bytes(path).c_str(), "r");
    if (!f) {
        out.error = errno;
        return out;
    }
    out.opened = true;
    // Room for 100 characters and the terminating zero. A longer salt text is cut there, and its
    // remainder then keeps the factor from being matched.
    char salt[101] = {0};
    // White space (also CR LF) is free between the parts; the salt comes
    // before the stretch factor, and what follows the factor is ignored.
    if (std::fscanf(f, " salt:%100s", salt) == 1) {
        out.salt_read = true;
        out.salt_text = wxString::FromUTF8(salt);
        long factor = 0;
        // %li follows C prefixes, so a factor edited by hand to 010 is read as 8.
        if (std::fscanf(f, " stretchfactor: %li", &factor) == 1) {
            out.factor_read = true;
            out.factor = factor;
        }
    }
    std::fclose(f);
    return out;
}

bool write_salt_file(const wxString& folder, const wxString& salt_hex, int32_t factor) {
    return replace_file_atomically(qv::path_bytes(session_file(folder, salt_file_name)), salt_file_text(salt_hex, factor),
                                   0600);
}

// The bytes are appended, so out should come in empty. After a false return it may hold part of
// the file.
bool read_small_file(const std::string& path, std::string& out, int& error) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = errno;
        return false;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool read = std::ferror(f) == 0;
    // Taken before fclose, which may change errno.
    error = read ? 0 : errno;
    std::fclose(f);
    return read;
}

bool append_old_salt(const wxString& folder, const wxString& salt_hex) {
    const std::string path = qv::path_bytes(session_file(folder, old_salts_file_name));
    // The records there must be known to be kept: a history that could not
    // be read is not written over.
    std::string history;
    int error = 0;
    // A missing history counts as empty, so the first record creates the file.
    if (!read_small_file(path, history, error) && error != ENOENT) {
        // Set again for the caller, since the fclose in read_small_file may have changed it.
        errno = error;
        return false;
    }
    return replace_file_atomically(path, history + old_salt_record(salt_hex), 0600);
}

}  // namespace qv
