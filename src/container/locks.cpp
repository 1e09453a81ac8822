#include "locks.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "algorithms.h"
#include "file_ciphers.h"
#include "files.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"
#include "secure_buffer.h"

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

// Nothing there is no failure. (No look after a failed removal: its errno
// is the cause, and a look that failed as well would count as removed.)
bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0 || errno == ENOENT; }

// Removes a temporary that may not be there, errno kept as it was.
void drop(const std::string& path) {
    const int e = errno;
    std::remove(path.c_str());
    errno = e;
}

// A false result whose cause is `error`: errno holds it for the caller.
bool failed_for(int error) {
    errno = error;
    return false;
}

// A lock or unlock that failed because a file call failed: the locked form
// (for an unlock) or the plain file (for a lock) is whole and where it was,
// and the words say what the system said, not that a file is damaged.
bool failed_call(const char* what, const std::string& path, int error) {
    show_news(qv::with_cause(qv::tr(what) + "\n" + qv::path_text(path).AfterLast('/'), error));
    return failed_for(error);
}
constexpr const char* unlock_failed_call =
    "Error: the locked file could not be deciphered; it stays locked as it was:";
constexpr const char* lock_failed_call =
    "Error: the file could not be locked; nothing was written over its locked form:";

// Every look goes through qv::look_at: a look that failed (an error of the
// disk, not the file's absence) answers nothing and is told by its cause.
using qv::file_look;
using qv::look_at;

// Whether the file holds nothing but blanks, as a blank key store does.
bool holds_no_text(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[64];
    qv::wipe_on_exit wipe(buf, sizeof buf);  // it may hold key text
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    const bool whole = n < sizeof buf && !std::ferror(f);
    std::fclose(f);
    if (!whole) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (buf[i] != ' ' && buf[i] != '\n' && buf[i] != '\r' && buf[i] != '\t') return false;
    return true;
}

// A plaintext that was locked but could not be removed after it: the user
// cleans it by hand, unless it holds no text (a blank store), where there
// is nothing to clean.
bool removal_failed(const std::string& X, int error) {
    if (holds_no_text(X))
        show_news(qv::with_cause(qv::tr("The file was locked, but its plain form could not be removed:\n") +
                                     qv::path_text(X).AfterLast('/') +
                                     qv::tr("\nIt holds no key text: there is nothing to clean by hand."),
                                 error));
    else
        show_news(qv::with_cause(qv::tr("Alert! \n original possibly not deleted!\n must clean manually!"), error));
    return failed_for(error);
}

// Moves an existing plaintext aside under its first free "_old" name and
// tells the user. Gives the name used, "" when there was nothing to move, and
// false when it could not be moved.
bool keep_existing(const std::string& X, std::string& kept) {
    kept.clear();
    const file_look there = look_at(X);
    if (there.failed()) {
        show_news(qv::with_cause(qv::tr("Error: the existing plaintext could not be set aside; nothing unlocked."),
                                 there.error));
        return failed_for(there.error);
    }
    if (!there.there()) return true;
    kept = qv::free_old_name(X);
    errno = 0;
    if (!qv::rename_file(X, kept)) {
        const int e = errno;
        kept.clear();
        show_news(qv::with_cause(qv::tr("Error: the existing plaintext could not be set aside; nothing unlocked."), e));
        return failed_for(e);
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
    const file_look plain = look_at(X);
    if (plain.failed()) return failed_call(lock_failed_call, X, plain.error);
    if (!plain.there()) {
        show_timed_message(qv::tr("cannot encipher!\nPlaintext not found!"), 3);
        return failed_for(0);
    }
    const key_bytes k = bytes_of(key);
    errno = 0;
    if (write_cph_container(path, path + qv::tr("_cph"), k.data, k.len, name, show) != 0) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("Error in locking file 8-O"), e));
        return failed_for(e);
    }
    errno = 0;
    if (!remove_file(X)) return removal_failed(X, errno);
    return true;
}

bool unlock_file(const wxString& path, const longnumber& key, unsigned char show, unsigned char strict,
                 unsigned char remove, const wxString& expected_name, const plaintext_check& check) {
    const wxString C = path + qv::tr("_cph");
    const std::string Cs = qv::path_bytes(C);
    const file_look sealed = look_at(Cs);
    if (sealed.failed()) return failed_call(unlock_failed_call, Cs, sealed.error);
    if (sealed.there()) {
        const key_bytes k = bytes_of(key);
        errno = 0;
        if (read_cph_container(C, path, k.data, k.len, show, strict, expected_name, check) != 0) {
            const int e = errno;
            show_news(qv::with_cause(qv::tr("Error in unlocking file 8-O"), e));
            return failed_for(e);
        }
        ::chmod(qv::path_bytes(path).c_str(), 0600);
        if (!remove) return true;
        errno = 0;
        if (!remove_file(Cs)) {
            const int e = errno;
            show_news(qv::with_cause(qv::tr("Alert! \n old cipher possibly not deleted!\n clean manually!"), e));
            return failed_for(e);
        }
        return true;
    }
    show_news(qv::tr("This message may only appear upon first call after update from prior quorvn_b40 - else it is an "
                     "intruder alert!:\nProper authenticated Cipher of public key file does not exist.\nwill search "
                     "for legacy cipher and try conversion."));
    if (!legacy_unlock_file(path, key, qv::tr("Mjifs_0_5"), false, true, check)) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("cannot unlock, fatal error."), e));
        return failed_for(e);
    }
    show_timed_message(qv::tr("Conversion successful :-)"), 3);
    return true;
}

bool unlock_file_keep(const wxString& path, const longnumber& key, unsigned char show, unsigned char strict,
                      const wxString& expected_name, const plaintext_check& check) {
    return unlock_file(path, key, show, strict, 0, expected_name, check);
}

bool relock_file(const wxString& path, const longnumber& key, const wxString& name, unsigned char show) {
    // A look at the container that failed says nothing of it: the plain file
    // is locked afresh over it, which is right whether it is there or not,
    // so that no plain key text stays behind on an error of the disk.
    const std::string C = qv::path_bytes(path + qv::tr("_cph"));
    const file_look sealed = look_at(C);
    if (sealed.there()) {
        errno = 0;
        if (!remove_file(qv::path_bytes(path))) return removal_failed(qv::path_bytes(path), errno);
        return true;
    }
    if (!lock_file(path, key, name, show)) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("Couldn't lock file!!!\n must inspect leftover plainfile manually, \nsave "
                                        "secrets and clean manually 8-O"),
                                 e));
        return failed_for(e);
    }
    return true;
}

bool legacy_lock_file(const wxString& path, const longnumber& key, const wxString& name, bool show_progress) {
    const std::string X = qv::path_bytes(path);
    const char* marker = lock_marker(name);
    qv_cipher::engine_params p{};
    if (!marker || !qv_cipher::marker_lock_params(name, p)) {
        show_news(qv::tr("unknown algorithm! \n aborting (1)"));
        return failed_for(0);
    }
    if (path.length() > marker_path_limit) {
        show_news(qv::tr("Alert! Filename excessively long\nwill not lock!\nmust check for malicious attack!"));
        return failed_for(0);
    }
    const key_bytes k = bytes_of(key);
    // The engine replaces an older locked form only with a complete new one,
    // and leaves nothing of it when a file call fails.
    errno = 0;
    if (!encipher_file(X, k.data, k.len, p.w, p.v, p.M, 1, name, show_progress)) {
        const int e = errno;
        // (A plaintext that is not there is the engine's to tell.)
        if (e != 0 && e != ENOENT) return failed_call(lock_failed_call, X, e);
        show_news(qv::tr("RED ALERT:\nALERT!!!, error enciphering!!! \n Manual cleaning of sensitive file-fragments "
                         "mandatory!!"));
        return failed_for(0);
    }
    errno = 0;
    if (!remove_file(X)) return removal_failed(X, errno);
    return true;
}

bool legacy_unlock_file(const wxString& path, const longnumber& key, const wxString& name, bool show_progress,
                        bool remove_cipher, const plaintext_check& check) {
    const char* marker = lock_marker(name);
    qv_cipher::engine_params p{};
    if (!marker || !qv_cipher::marker_lock_params(name, p)) {
        show_news(qv::tr("Alert! Unknown Algorithm, \nCannot unlock!"));
        return failed_for(0);
    }
    const std::string X = qv::path_bytes(path);
    const std::string C = X + marker;
    if (path.length() + wxString::FromUTF8(marker).length() > marker_path_limit) {
        show_news(qv::tr("Alert! Filename excessively long\nwill not unlock!\nmust check for malicious attack!"));
        return failed_for(0);
    }
    auto grave = [] {
        show_news(qv::tr("Grave Problem:\nerror deciphering, \n cannot proceed! \n cipherfile corrupted?"));
        return failed_for(0);
    };
    const file_look cipher = look_at(C);
    if (cipher.failed()) return failed_call(unlock_failed_call, C, cipher.error);
    if (!cipher.regular) return grave();
    // The engine names its output by the cipher's name less the marker, so a
    // second name for the cipher (a hard link, or a whole copy where the file
    // system has none) lets it write beside X without touching an existing
    // X; the result is checked before it takes X's place. A file call that
    // fails on the way is told as the system gave it: the cipher is whole.
    const std::string T = X + ".new";
    const std::string TC = T + marker;
    std::remove(TC.c_str());
    std::remove(T.c_str());
    errno = 0;
    if (!qv::link_or_copy_file(C, TC)) {
        const int e = errno;
        drop(TC);
        return e != 0 ? failed_call(unlock_failed_call, C, e) : grave();
    }
    const key_bytes k = bytes_of(key);
    errno = 0;
    const bool ok = legacy_decipher_file(TC, k.data, k.len, p.w, p.v, p.M, 1, name, show_progress);
    const int deciphering = ok ? 0 : errno;
    drop(TC);
    const file_look out = ok ? look_at(T) : file_look{};
    const int failing = ok ? out.error : deciphering;
    if (!ok || !out.there()) {
        drop(T);
        return failing != 0 ? failed_call(unlock_failed_call, C, failing) : grave();
    }
    ::chmod(T.c_str(), 0600);
    errno = 0;
    if (check && !check(T)) {
        const int e = errno;
        drop(T);
        // The check reads what was deciphered: a read that failed says
        // nothing of the key or the file.
        if (e != 0) return failed_call(unlock_failed_call, C, e);
        show_news(qv::tr("Error: the deciphered file is not in the form expected.\nWrong key or damaged file; "
                         "nothing was written."));
        return failed_for(0);
    }
    std::string kept;
    if (!keep_existing(X, kept)) {
        const int e = errno;
        drop(T);
        return failed_for(e);
    }
    errno = 0;
    if (!qv::rename_file(T, X)) {
        const int e = errno;
        drop(T);
        if (!kept.empty()) (void)qv::rename_file(kept, X);
        // (A deciphered file gone before its rename is no cause of the disk.)
        return e != 0 && e != ENOENT ? failed_call(unlock_failed_call, C, e) : grave();
    }
    if (!remove_cipher) return true;
    errno = 0;
    if (!remove_file(C)) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("Alert! \n old cipher possibly not deleted!\n clean manually!"), e));
        return failed_for(e);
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
        return failed_for(0);
    }
    const std::string X = qv::path_bytes(path);
    // A look that failed says nothing of the locked form: the plain file is
    // locked afresh over it (below), right whether it is there or not, so
    // that no plain key text stays behind on an error of the disk.
    const file_look locked = look_at(X + marker);
    if (locked.regular) {
        errno = 0;
        if (!remove_file(X)) return removal_failed(X, errno);
        return true;
    }
    return legacy_lock_file(path, key, name, show_progress);
}
