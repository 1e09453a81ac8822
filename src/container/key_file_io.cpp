#include "key_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files.h"
#include "locks.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"

namespace key_file_io {

const char* const marker_algorithm = "Mjifs_0_5";
const char* const container_algorithm = "D_jeu_8d";

namespace {

// A marker form kept under this name while its file moves to the container.
constexpr const char* conversion_keep = ".conv";

plaintext_check parses(key_file_kind kind) {
    return [kind](const std::string& plain) { return key_file_parses(plain, kind); };
}

bool is_regular(const std::string& path) { return look(path) == presence::file; }

// What the plain file alone tells, where no locked form is there.
opened plain_only(const std::string& plain) {
    const presence p = look(plain);
    return p == presence::unknown ? opened::failed : p == presence::none ? opened::absent : opened::plain;
}

// errno as it was when this was made, put back when it goes: the cleanup
// after a failed call keeps that call's errno for the caller.
struct errno_kept {
    const int saved = errno;
    ~errno_kept() { errno = saved; }
};

// After the relock of a store that was converted from its marker form: the
// marker form set aside goes once the container is written; otherwise it is
// put back, so the store is never left without a locked form.
void finish_conversion(key_file& f, bool locked, bool changed) {
    const errno_kept cause;
    if (!f.saved_marker) return;
    f.saved_marker = false;
    const std::string c3 = marker_form(f), kept = c3 + conversion_keep;
    if (locked) {
        ::unlink(kept.c_str());
        return;
    }
    if (qv::file_exists(c3)) {
        // The unlock failed before it removed the marker form (its removal,
        // or the folder sync after it): the second name is not needed.
        ::unlink(kept.c_str());
    } else if (!qv::rename_file(kept, c3)) {
        // The marker form stays under its second name, which the start-up
        // recovery puts back: the store is never left without a locked form,
        // and the plain file stays the one this session reads.
        return;
    }
    // The plain file of an unchanged store holds nothing the marker form
    // does not.
    if (!changed) ::unlink(qv::path_bytes(f.plain).c_str());
}

}  // namespace

presence look(const std::string& path) {
    const qv::file_look found = qv::look_at(path);
    if (found.failed()) {
        errno = found.error;
        return presence::unknown;
    }
    if (found.absent()) return presence::none;
    return found.regular ? presence::file : presence::other;
}

key_file in_folder(const wxString& folder, const char* name) {
    key_file f;
    f.plain = folder + qv::tr(name);
    f.container = name == public_store_file;
    f.kind = name == private_store_file   ? key_file_kind::private_store
             : name == public_store_file ? key_file_kind::public_store
                                          : key_file_kind::names;
    return f;
}

std::string marker_form(const key_file& f) { return qv::path_bytes(f.plain) + lock_marker(marker_algorithm); }
std::string container_form(const key_file& f) { return qv::path_bytes(f.plain + qv::tr("_cph")); }

bool has_locked_form(const key_file& f) {
    return is_regular(marker_form(f)) || (f.container && is_regular(container_form(f)));
}

opened unlock(key_file& f, const longnumber& key) {
    const std::string plain = qv::path_bytes(f.plain);
    f.saved_marker = false;
    if (!lock_key_files) return plain_only(plain);
    // A look that fails gives its errno to the caller.
    const presence marker = look(marker_form(f));
    if (marker == presence::unknown) return opened::failed;
    const presence sealed = f.container ? look(container_form(f)) : presence::none;
    if (sealed == presence::unknown) return opened::failed;
    // A plain file beside a locked form is a copy that an earlier use did not
    // close (the start-up removes it as well): it goes first, or the unlock
    // would keep it as "_old", plain key text that nothing removes.
    if ((marker == presence::file || sealed == presence::file) && look(plain) != presence::none) {
        errno = 0;
        if (!qv::remove_file(plain)) return opened::failed;
    }
    if (!f.container) {
        if (marker != presence::file) return plain_only(plain);
        return legacy_unlock_file_keep(f.plain, key, qv::tr(marker_algorithm), false, parses(f.kind))
                   ? opened::plain
                   : opened::failed;
    }
    if (sealed != presence::file) {
        if (marker != presence::file) return plain_only(plain);
        // The unlock converts the marker form and removes it; a second name
        // (a whole copy where the file system has no hard links) keeps it
        // until the container is written.
        const std::string c3 = marker_form(f), kept = c3 + conversion_keep;
        ::unlink(kept.c_str());
        errno = 0;
        if (!qv::link_or_copy_file(c3, kept)) {
            show_news(qv::with_cause(qv::tr("error unlocking e_ell_Keyfile"), errno));
            return opened::failed;
        }
        f.saved_marker = true;
    }
    // A container whose MAC does not match is refused outright: a key file is
    // never deciphered "at the user's risk".
    if (unlock_file_keep(f.plain, key, 0, 1, qv::tr(container_algorithm), parses(f.kind))) return opened::plain;
    finish_conversion(f, false, false);
    return opened::failed;
}

bool relock_unchanged(key_file& f, const longnumber& key) {
    if (!lock_key_files) return true;
    errno = 0;
    if (!f.container) return legacy_relock_file(f.plain, key, qv::tr(marker_algorithm), false);
    const bool ok = relock_file(f.plain, key, qv::tr(container_algorithm), 0);
    finish_conversion(f, ok, false);
    return ok;
}

bool relock_changed(key_file& f, const longnumber& key) {
    if (!lock_key_files) return true;
    errno = 0;
    if (!f.container) return legacy_lock_file(f.plain, key, qv::tr(marker_algorithm), false);
    const bool ok = lock_file(f.plain, key, qv::tr(container_algorithm), 0);
    finish_conversion(f, ok, true);
    return ok;
}

void abandon(key_file& f, opened state) {
    if (!lock_key_files) return;
    if (f.saved_marker) {
        finish_conversion(f, false, false);
        ::unlink(qv::path_bytes(f.plain).c_str());
        return;
    }
    if (state == opened::absent || has_locked_form(f)) ::unlink(qv::path_bytes(f.plain).c_str());
}

store_read read_whole(key_file& f, const longnumber& key, qv::secure_string& text) {
    const opened o = unlock(f, key);
    if (o == opened::failed) return store_read::unlock_failed;
    if (o == opened::absent) return store_read::missing;
    const bool ok = read_text(qv::path_bytes(f.plain), text);
    {
        // The read's cause outlives the relock (which sets errno itself).
        const errno_kept cause;
        (void)relock_unchanged(f, key);
    }
    return ok ? store_read::ok : store_read::read_failed;
}

bool read_text(const std::string& path, qv::secure_string& out) {
    out.wipe();
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    char buf[4096];
    qv::wipe_on_exit wipe(buf, sizeof buf);
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    const bool ok = !std::ferror(fp);
    const errno_kept cause;
    std::fclose(fp);
    return ok;
}

}  // namespace key_file_io
