#include "key_file_stage.h"

#include <cerrno>
#include <filesystem>

#include "files.h"
#include "key_file_io.h"
#include "key_files.h"
#include "path_text.h"
#include "program_values.h"

using key_file_io::key_file;
using key_file_io::opened;

namespace key_file_stage {

const char* const work_folder_name = "/.key_work";

namespace {

// A failed stage whose cause is `error` (0: none in the system).
staged failed_for(staged s, int error) {
    errno = error;
    return s;
}

}  // namespace

cause_on_return::~cause_on_return() { errno = error; }

int commit_cause() { return errno == ENOENT ? 0 : errno; }

bool copy_whole(const std::string& from, const std::string& to) {
    qv::secure_string bytes;
    return key_file_io::read_text(from, bytes) &&
           qv::replace_file_atomically(to, std::string(bytes.data(), bytes.size()));
}

void remove_work_folder(const wxString& folder) {
    std::error_code ec;
    std::filesystem::remove_all(qv::path_bytes(folder + work_folder_name), ec);
}

std::string fresh_work_folder(const wxString& folder) {
    remove_work_folder(folder);
    const std::string work = qv::path_bytes(folder + work_folder_name);
    return qv::make_private_directory(work) ? work : std::string();
}

namespace {

// Where a key file of the folder rests now, and its copy in the work folder.
struct resting_form {
    std::string from;        // the locked form in the folder ("": none)
    std::string to;          // its copy in the work folder
    std::string old_form;    // a marker form that the container replaces
    bool plain_only = false; // a plain file in the folder is the file's only form
    bool unknown = false;    // a look failed: where the file rests is not known
    int error = 0;           // the errno of the look that failed
};

resting_form find_resting_form(const key_file& src, const key_file& tmp) {
    using key_file_io::presence;
    resting_form r;
    const auto look = [&r](const std::string& path) {
        const presence p = key_file_io::look(path);
        if (p == presence::unknown && r.error == 0) r.error = errno;
        return p;
    };
    const presence sealed = src.container ? look(key_file_io::container_form(src)) : presence::none;
    const presence marker = look(key_file_io::marker_form(src));
    if (sealed == presence::file) {
        r.from = key_file_io::container_form(src);
        r.to = key_file_io::container_form(tmp);
    } else if (marker == presence::file) {
        r.from = key_file_io::marker_form(src);
        r.to = key_file_io::marker_form(tmp);
        if (src.container) r.old_form = r.from;
    }
    // A plain file in the folder beside a locked form is a copy the start-up
    // recovery removes; without one it is the file's only form.
    const presence plain = r.from.empty() ? look(qv::path_bytes(src.plain)) : presence::none;
    r.plain_only = plain == presence::file || plain == presence::other;
    r.unknown = sealed == presence::unknown || marker == presence::unknown || plain == presence::unknown;
    return r;
}

// The unlocked plain file: locks `fresh` under `new_key` in the work
// folder, checks that it gives back exactly `fresh`, and stages the locked
// form (and the removal of the forms it supersedes) in `journal`.
staged lock_and_stage(const key_file& src, key_file& tmp, const resting_form& rest, const longnumber& new_key,
                      const qv::secure_string& fresh, qv::file_journal& journal) {
    const std::string plain = qv::path_bytes(tmp.plain);
    errno = 0;
    if (!qv::write_private_file(plain, std::string(fresh.data(), fresh.size())))
        return failed_for(staged::write_failed, errno);
    if (!key_file_io::relock_changed(tmp, new_key)) return failed_for(staged::lock_failed, errno);
    // The new locked form must give back exactly what was locked.
    qv::secure_string back;
    errno = 0;
    const bool opens = key_file_io::unlock(tmp, new_key) == opened::plain && key_file_io::read_text(plain, back);
    const int reading = opens ? 0 : errno;
    (void)key_file_io::relock_unchanged(tmp, new_key);
    // A read-back that failed for a call is a failed write of the new form
    // (its cause told); one that opened wrong is the lock's fault.
    if (reading != 0) return failed_for(staged::write_failed, reading);
    if (!opens || back != fresh) return failed_for(staged::lock_failed, 0);
    const std::string target = src.container ? key_file_io::container_form(src) : key_file_io::marker_form(src);
    const std::string made = src.container ? key_file_io::container_form(tmp) : key_file_io::marker_form(tmp);
    // The locked form was written complete and fsynced by its writer: a
    // rename (the work folder lies in the same folder's file system) stages
    // it without reading and writing the whole file again.
    const std::string staged_at = qv::file_journal::staged_path(target);
    errno = 0;
    if (!qv::rename_file(made, staged_at)) {
        // The copy is the next best way; when it fails too, the rename
        // failed first and its cause is told (a rename made but not made
        // durable leaves nothing to copy either).
        const int renaming = errno;
        errno = 0;
        if (!copy_whole(made, staged_at)) {
            const int e = renaming != 0 ? renaming : errno;
            (void)qv::remove_file(staged_at);
            return failed_for(staged::write_failed, e);
        }
        (void)qv::remove_file(made);
    }
    errno = 0;
    if (!journal.stage(target)) return failed_for(staged::write_failed, errno);
    if (!rest.old_form.empty() && !journal.stage_removal(rest.old_form)) return failed_for(staged::write_failed, errno);
    if (rest.plain_only && !journal.stage_removal(qv::path_bytes(src.plain)))
        return failed_for(staged::write_failed, errno);
    return staged::ok;
}

// Without locking, the plain file is the file itself.
staged stage_plain(const std::string& plain_src, const qv::secure_string& fresh, qv::file_journal& journal) {
    errno = 0;
    if (!qv::write_private_file(qv::file_journal::staged_path(plain_src), std::string(fresh.data(), fresh.size())) ||
        !journal.stage(plain_src))
        return failed_for(staged::write_failed, errno);
    return staged::ok;
}

}  // namespace

staged stage_change(const wxString& folder, const std::string& work, const char* name, const longnumber& old_key,
                    const longnumber& new_key, bool absent_ok, const text_change& change, qv::file_journal& journal) {
    const key_file src = key_file_io::in_folder(folder, name);
    const std::string plain_src = qv::path_bytes(src.plain);
    qv::secure_string text, fresh;
    if (!lock_key_files) {
        // A look that failed is no absent file: a store started afresh
        // over it would lose its earlier records.
        const qv::file_look there = qv::look_at(plain_src);
        if (there.failed()) return failed_for(staged::unlock_failed, there.error);
        errno = 0;
        if (there.there() ? !key_file_io::read_text(plain_src, text) : !absent_ok)
            return failed_for(staged::unlock_failed, errno);
        errno = 0;
        if (!change(std::string(text.data(), text.size()), fresh)) return failed_for(staged::write_failed, errno);
        return stage_plain(plain_src, fresh, journal);
    }
    key_file tmp = key_file_io::in_folder(qv::path_text(work), name);
    const std::string plain = qv::path_bytes(tmp.plain);
    const resting_form rest = find_resting_form(src, tmp);
    if (rest.unknown) return failed_for(staged::unlock_failed, rest.error);
    if (!rest.from.empty()) {
        // The copy in the work folder, and the read of what its unlock gave,
        // are writes and reads of the program's own: a failed call there is
        // no fault of the key file, and no lock tells it, so it counts as a
        // failed write, with its cause.
        errno = 0;
        if (!copy_whole(rest.from, rest.to)) return failed_for(staged::write_failed, errno);
        errno = 0;
        if (key_file_io::unlock(tmp, old_key) != opened::plain) return failed_for(staged::unlock_failed, errno);
        errno = 0;
        if (!key_file_io::read_text(plain, text)) return failed_for(staged::write_failed, errno);
    } else if (rest.plain_only) {
        errno = 0;
        if (!qv::regular_file_exists(plain_src) || !key_file_io::read_text(plain_src, text))
            return failed_for(staged::write_failed, errno);
    } else if (!absent_ok) {
        return failed_for(staged::unlock_failed, 0);
    }
    errno = 0;
    if (!change(std::string(text.data(), text.size()), fresh)) {
        const int e = errno;
        key_file_io::abandon(tmp, opened::plain);
        return failed_for(staged::write_failed, e);
    }
    return lock_and_stage(src, tmp, rest, new_key, fresh, journal);
}

staged stage_replacement(const wxString& folder, const std::string& work, const char* name, const longnumber& key,
                         const qv::secure_string& text, qv::file_journal& journal) {
    const key_file src = key_file_io::in_folder(folder, name);
    if (!lock_key_files) return stage_plain(qv::path_bytes(src.plain), text, journal);
    key_file tmp = key_file_io::in_folder(qv::path_text(work), name);
    const resting_form rest = find_resting_form(src, tmp);
    if (rest.unknown) return failed_for(staged::write_failed, rest.error);
    return lock_and_stage(src, tmp, rest, key, text, journal);
}

}  // namespace key_file_stage
