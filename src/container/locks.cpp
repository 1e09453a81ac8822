#include "locks.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "algorithms.h"
#include "file_ciphers.h"
#include "files.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"

namespace {

constexpr std::size_t marker_path_limit = 800;

// The key's significant bytes, as the engines and the container take them.
struct key_bytes {
    const unsigned char* data;
    std::int32_t len;
};
key_bytes bytes_of(const longnumber& key) {
    longnumber& k = const_cast<longnumber&>(key);
    k.setsize(1);  // recounts the cached length only; the value is unchanged
    return {key.digits, static_cast<std::int32_t>(key.len)};
}

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0 || !qv::file_exists(path); }

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Moves an existing plaintext aside under its first free "_old" name and
// tells the user. Gives the name used, "" when there was nothing to move, and
// false when it could not be moved.
bool keep_existing(const std::string& X, std::string& kept) {
    kept.clear();
    if (!qv::file_exists(X)) return true;
    kept = qv::free_old_name(X);
    if (!qv::rename_file(X, kept)) {
        kept.clear();
        show_news(qv::tr("Error: the existing plaintext could not be set aside; nothing unlocked."));
        return false;
    }
    // Names alone, each on a line of its own: both stand in the same folder,
    // and a whole path would run past the edge of the notice unread.
    show_timed_message(qv::tr("Uups!?!  Plaintext already exists 8-O\n") + qv::path_text(X).AfterLast('/') + "\n" +
                           qv::tr(" was kept as ") + "\n" + qv::path_text(kept).AfterLast('/'),
                       5);
    return true;
}

}  // namespace

const char* lock_marker(const wxString& name) {
    const qv_cipher::algorithm_row* row = qv_cipher::find_algorithm(name);
    qv_cipher::engine_params p{};
    if (!row || !qv_cipher::marker_lock_params(name, p)) return nullptr;
    return row->marker;
}

bool lock_file(const wxString& path, const longnumber& key, const wxString& name, unsigned char show) {
    const std::string X = qv::path_bytes(path);
    if (!qv::file_exists(X)) {
        show_timed_message(qv::tr("cannot encipher!\nPlaintext not found!"), 3);
        return false;
    }
    const key_bytes k = bytes_of(key);
    if (write_cph_container(path, path + qv::tr("_cph"), k.data, k.len, name, show) != 0) {
        show_news(qv::tr("Error in locking file 8-O"));
        return false;
    }
    if (!remove_file(X)) {
        show_news(qv::tr("Alert! \n original possibly not deleted!\n must clean manually!"));
        return false;
    }
    return true;
}

bool unlock_file(const wxString& path, const longnumber& key, unsigned char show, unsigned char strict,
                 unsigned char remove, const wxString& expected_name, const plaintext_check& check) {
    const wxString C = path + qv::tr("_cph");
    const std::string Cs = qv::path_bytes(C);
    if (qv::file_exists(Cs)) {
        const key_bytes k = bytes_of(key);
        if (read_cph_container(C, path, k.data, k.len, show, strict, expected_name, check) != 0) {
            show_news(qv::tr("Error in unlocking file 8-O"));
            return false;
        }
        ::chmod(qv::path_bytes(path).c_str(), 0600);
        if (!remove) return true;
        if (!remove_file(Cs)) {
            show_news(qv::tr("Alert! \n old cipher possibly not deleted!\n clean manually!"));
            return false;
        }
        return true;
    }
    show_news(qv::tr("This message may only appear upon first call after update from prior quorvn_b40 - else it is an "
                     "intruder alert!:\nProper authenticated Cipher of public key file does not exist.\nwill search "
                     "for legacy cipher and try conversion."));
    if (!legacy_unlock_file(path, key, qv::tr("Mjifs_0_5"), false, true, check)) {
        show_news(qv::tr("cannot unlock, fatal error."));
        return false;
    }
    show_timed_message(qv::tr("Conversion successful :-)"), 3);
    return true;
}

bool unlock_file_keep(const wxString& path, const longnumber& key, unsigned char show, unsigned char strict,
                      const wxString& expected_name, const plaintext_check& check) {
    return unlock_file(path, key, show, strict, 0, expected_name, check);
}

bool relock_file(const wxString& path, const longnumber& key, const wxString& name, unsigned char show) {
    if (qv::file_exists(qv::path_bytes(path + qv::tr("_cph")))) {
        if (!remove_file(qv::path_bytes(path))) {
            show_news(qv::tr("Alert! \n original possibly not deleted!\n must clean manually!"));
            return false;
        }
        return true;
    }
    if (!lock_file(path, key, name, show)) {
        show_news(qv::tr("Couldn't lock file!!!\n must inspect leftover plainfile manually, \nsave secrets and clean "
                         "manually 8-O"));
        return false;
    }
    return true;
}

bool legacy_lock_file(const wxString& path, const longnumber& key, const wxString& name, bool show_progress) {
    const std::string X = qv::path_bytes(path);
    const char* marker = lock_marker(name);
    qv_cipher::engine_params p{};
    if (!marker || !qv_cipher::marker_lock_params(name, p)) {
        show_news(qv::tr("unknown algorithm! \n aborting (1)"));
        return false;
    }
    if (path.length() > marker_path_limit) {
        show_news(qv::tr("Alert! Filename excessively long\nwill not lock!\nmust check for malicious attack!"));
        return false;
    }
    const key_bytes k = bytes_of(key);
    // The engine replaces an older locked form only with a complete new one.
    if (!encipher_file(X, k.data, k.len, p.w, p.v, p.M, 1, name, show_progress)) {
        show_news(qv::tr("RED ALERT:\nALERT!!!, error enciphering!!! \n Manual cleaning of sensitive file-fragments "
                         "mandatory!!"));
        return false;
    }
    if (!remove_file(X)) {
        show_news(qv::tr("Alert! \n original possibly not deleted!\n must clean manually!"));
        return false;
    }
    return true;
}

bool legacy_unlock_file(const wxString& path, const longnumber& key, const wxString& name, bool show_progress,
                        bool remove_cipher, const plaintext_check& check) {
    const char* marker = lock_marker(name);
    qv_cipher::engine_params p{};
    if (!marker || !qv_cipher::marker_lock_params(name, p)) {
        show_news(qv::tr("Alert! Unknown Algorithm, \nCannot unlock!"));
        return false;
    }
    const std::string X = qv::path_bytes(path);
    const std::string C = X + marker;
    if (path.length() + wxString::FromUTF8(marker).length() > marker_path_limit) {
        show_news(qv::tr("Alert! Filename excessively long\nwill not unlock!\nmust check for malicious attack!"));
        return false;
    }
    auto grave = [] {
        show_news(qv::tr("Grave Problem:\nerror deciphering, \n cannot proceed! \n cipherfile corrupted?"));
        return false;
    };
    if (!is_regular_file(C)) return grave();
    // The engine names its output by the cipher's name less the marker, so a
    // second name for the cipher (a hard link, or a whole copy where the file
    // system has none) lets it write beside X without touching an existing
    // X; the result is checked before it takes X's place.
    const std::string T = X + ".new";
    const std::string TC = T + marker;
    std::remove(TC.c_str());
    std::remove(T.c_str());
    if (!qv::link_or_copy_file(C, TC)) return grave();
    const key_bytes k = bytes_of(key);
    const bool ok = legacy_decipher_file(TC, k.data, k.len, p.w, p.v, p.M, 1, name, show_progress);
    std::remove(TC.c_str());
    if (!ok || !qv::file_exists(T)) {
        std::remove(T.c_str());
        return grave();
    }
    ::chmod(T.c_str(), 0600);
    if (check && !check(T)) {
        std::remove(T.c_str());
        show_news(qv::tr("Error: the deciphered file is not in the form expected.\nWrong key or damaged file; "
                         "nothing was written."));
        return false;
    }
    std::string kept;
    if (!keep_existing(X, kept) || !qv::rename_file(T, X)) {
        std::remove(T.c_str());
        if (!kept.empty()) (void)qv::rename_file(kept, X);
        return grave();
    }
    if (!remove_cipher) return true;
    if (!remove_file(C)) {
        show_news(qv::tr("Alert! \n old cipher possibly not deleted!\n clean manually!"));
        return false;
    }
    return true;
}

bool legacy_unlock_file_keep(const wxString& path, const longnumber& key, const wxString& name, bool show_progress,
                             const plaintext_check& check) {
    return legacy_unlock_file(path, key, name, show_progress, false, check);
}

bool legacy_relock_file(const wxString& path, const longnumber& key, const wxString& name, bool show_progress) {
    const char* marker = lock_marker(name);
    if (!marker) {
        show_news(qv::tr("unknown algorithm! \n aborting (1)"));
        return false;
    }
    const std::string X = qv::path_bytes(path);
    if (is_regular_file(X + marker)) {
        if (!remove_file(X)) {
            show_news(qv::tr("Alert! \n original possibly not deleted!\n must clean manually!"));
            return false;
        }
        return true;
    }
    return legacy_lock_file(path, key, name, show_progress);
}
