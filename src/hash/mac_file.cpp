/*
 * Makes, stores and checks a MAC over a file's contents. Writer and checker both go through
 * mac_of_file, which hashes the file and then locks that hash under the key, so they agree only on
 * the same key and names. The writer saves the hexadecimal value with both names; the checker
 * reads all three back, compares the names first and recomputes the MAC only when they match. On
 * the writing path errno carries the cause of a failure to the caller, so it is cleared before the
 * calls that may set it and saved before a message is shown.
 */
#include "mac_file.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "hash_by_name.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"
#include "secure_memory.h"

namespace {

std::string utf8(const wxString& s) {
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data() != nullptr ? b.data() : "", b.length());
}

// The value's bytes, least significant first, zero-extended to `n` bytes.
std::vector<unsigned char> value_bytes(const longnumber& x, uint32_t n) {
    std::vector<unsigned char> v(n, 0);
    const uint32_t have = x.current_len();
    // Both bounds matter: `have` stops at the last digit of the number, `n` at the end of the
    // vector. With n = 4 and digits 05 01 the result is 05 01 00 00.
    for (uint32_t i = 0; i < have && i < n; ++i) v[i] = x.digits[i];
    return v;
}

// Equal values, compared without a shortcut on the first differing byte.
bool equal_values(const longnumber& a, const longnumber& b) {
    const uint32_t la = a.current_len(), lb = b.current_len();
    // Padding both to the longer length lets a difference in leading zero bytes not count: 01 02
    // and 01 02 00 compare equal.
    const uint32_t n = la > lb ? la : lb;
    // Two values without bytes are equal; returning here also keeps the data pointers of empty
    // vectors, which may be null, out of the comparison.
    if (n == 0) return true;
    const std::vector<unsigned char> x = value_bytes(a, n), y = value_bytes(b, n);
    return qv::equal_constant_time(x.data(), y.data(), n);
}

// A false result whose cause is `error` (0: none in the system).
bool failed_for(int error) {
    errno = error;
    return false;
}

// Reads one labelled value, as " label %4000s" reads it.
bool scan_value(std::FILE* f, const char* format, std::vector<char>& out) {
    // 4000 characters, the width limit in the formats, plus the terminating zero. Raising the
    // width in a format without raising this size would let fscanf write past the buffer.
    out.assign(4001, '\0');
    return std::fscanf(f, format, out.data()) == 1;
}

}  // namespace

bool mac_of_file(longnumber& result, const wxString& path, const longnumber& key, const wxString& hash_name,
                 const wxString& cipher_name) {
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("file to be MAC'd does not exist!\n Aborting."), 3);
        return false;
    }
    // The size is part of what is authenticated: a different value here would make MAC files
    // already written fail the check.
    const uint32_t n = hash_name == "Zozud_o2" ? 256 : 512;
    // Cleared so that a failure without a system error is not told with a stale cause from an
    // earlier call.
    errno = 0;
    if (!get_lonu_hash(result, path, n, hash_name, true, 0)) {
        // A read that failed names its cause here too; errno stays for the caller.
        show_timed_message(qv::with_cause(qv::tr("Could not calculate hash!\n Aborting."), errno), 3);
        return false;
    }
    // `result` goes in as the plain hash and comes out as the MAC, so it must not be used when
    // this fails.
    if (!lock_number(result, key, cipher_name)) {
        show_timed_message(qv::tr("Could not lock hash for MAC\n Aborting."), 3);
        return false;
    }
    result.setsize(1);
    result.grow(4);
    return true;
}

bool write_mac_file(const longnumber& key, const wxString& path, const wxString& hash_name,
                    const wxString& cipher_name) {
    // Tested before hashing, so an unusable output name does not cost a pass over the whole file.
    if (!qv::output_name_fits(qv::path_bytes(path + ".mac"))) return failed_for(0);
    longnumber mac;
    errno = 0;
    if (!mac_of_file(mac, path, key, hash_name, cipher_name)) {
        // The file hashed could not be read (its reader tells it), or the
        // lock refused the key.
        const int e = errno;
        show_timed_message(qv::with_cause(qv::tr("Error \nCould not make MAC\nAborting"), e), 3);
        return failed_for(e);
    }
    wxString mac_text;
    mac.to_hex(mac_text, 0);
    // Labels of a stored format: never translated.
    const std::string text = "MAC: " + utf8(mac_text) + " \nh_algo: " + utf8(hash_name) + " \nc_algo: " +
                             utf8(cipher_name) + " \n";

    errno = 0;
    qv::AtomicFile out(qv::path_bytes(path + ".mac"));
    if (!out.ok()) {
        // Saved first because showing the message may change errno; failed_for puts the value back
        // last.
        const int e = errno;
        show_news(qv::with_cause(qv::tr("MAC File\nnot opened error"), e));
        return failed_for(e);
    }
    errno = 0;
    if (!out.write(text) || !out.commit()) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("MAC File\nwrite error"), e));
        return failed_for(e);
    }
    return true;
}

bool verify_mac_file(const longnumber& key, const wxString& path, const wxString& mac_path, bool quiet,
                     const wxString& hash_name, const wxString& cipher_name) {
    const wxString mac_file = mac_path == "default" ? path + ".mac" : mac_path;
    if (!wxFileName::FileExists(mac_file)) {
        if (!quiet) show_timed_message(qv::tr("Mac-File not found.\nchecking for master_key authorization..."), 2);
        return false;
    }
    std::vector<char> mac_text, file_hash, file_cipher;
    {
        std::FILE* f = std::fopen(qv::path_bytes(mac_file).c_str(), "r");
        if (f == nullptr || !scan_value(f, " MAC: %4000s", mac_text)) {
            if (f != nullptr) std::fclose(f);
            if (!quiet) show_timed_message(qv::tr("Could not read docpath parameter!"), 2);
            return false;
        }
        // The three values must be read in file order. The leading blank in the format skips the
        // blank and line feed left behind the previous value.
        if (!scan_value(f, " h_algo: %4000s", file_hash)) {
            std::fclose(f);
            if (!quiet) show_timed_message(qv::tr("Could not read hash name!"), 2);
            return false;
        }
        if (!scan_value(f, " c_algo: %4000s", file_cipher)) {
            std::fclose(f);
            if (!quiet) show_timed_message(qv::tr("Could not read cipher name!"), 2);
            return false;
        }
        std::fclose(f);
    }

    longnumber stored;
    // The names are compared before the number is parsed and before any hashing, so a mismatch
    // ends here cheaply. Unreadable hexadecimal gets the same answer as a wrong MAC.
    if (wxString::FromUTF8(file_hash.data()) != hash_name || wxString::FromUTF8(file_cipher.data()) != cipher_name ||
        !stored.from_hex(wxString::FromUTF8(mac_text.data()))) {
        if (!quiet) show_timed_message(qv::tr("Wrong MAC."), 2);
        return false;
    }
    longnumber computed;
    if (!mac_of_file(computed, path, key, hash_name, cipher_name)) {
        if (!quiet) show_timed_message(qv::tr("could not calculate MAC from file\nAborting."), 2);
        return false;
    }
    if (equal_values(stored, computed)) return true;
    if (!quiet) show_timed_message(qv::tr("Wrong MAC."), 2);
    return false;
}
