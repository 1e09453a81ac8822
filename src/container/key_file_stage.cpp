#include "key_file_stage.h"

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
};

resting_form find_resting_form(const key_file& src, const key_file& tmp) {
    using key_file_io::presence;
    resting_form r;
    const presence sealed = src.container ? key_file_io::look(key_file_io::container_form(src)) : presence::none;
    const presence marker = key_file_io::look(key_file_io::marker_form(src));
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
    const presence plain = r.from.empty() ? key_file_io::look(qv::path_bytes(src.plain)) : presence::none;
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
    if (!qv::write_private_file(plain, std::string(fresh.data(), fresh.size()))) return staged::write_failed;
    if (!key_file_io::relock_changed(tmp, new_key)) return staged::lock_failed;
    // The new locked form must give back exactly what was locked.
    qv::secure_string back;
    const bool opens = key_file_io::unlock(tmp, new_key) == opened::plain && key_file_io::read_text(plain, back);
    (void)key_file_io::relock_unchanged(tmp, new_key);
    if (!opens || back != fresh) return staged::lock_failed;
    const std::string target = src.container ? key_file_io::container_form(src) : key_file_io::marker_form(src);
    const std::string made = src.container ? key_file_io::container_form(tmp) : key_file_io::marker_form(tmp);
    // The locked form was written complete and fsynced by its writer: a
    // rename (the work folder lies in the same folder's file system) stages
    // it without reading and writing the whole file again.
    const std::string staged_at = qv::file_journal::staged_path(target);
    if (!qv::rename_file(made, staged_at)) {
        if (!copy_whole(made, staged_at)) {
            (void)qv::remove_file(staged_at);
            return staged::write_failed;
        }
        (void)qv::remove_file(made);
    }
    if (!journal.stage(target)) return staged::write_failed;
    if (!rest.old_form.empty() && !journal.stage_removal(rest.old_form)) return staged::write_failed;
    if (rest.plain_only && !journal.stage_removal(qv::path_bytes(src.plain))) return staged::write_failed;
    return staged::ok;
}

// Without locking, the plain file is the file itself.
staged stage_plain(const std::string& plain_src, const qv::secure_string& fresh, qv::file_journal& journal) {
    if (!qv::write_private_file(qv::file_journal::staged_path(plain_src), std::string(fresh.data(), fresh.size())) ||
        !journal.stage(plain_src))
        return staged::write_failed;
    return staged::ok;
}

}  // namespace

staged stage_change(const wxString& folder, const std::string& work, const char* name, const longnumber& old_key,
                    const longnumber& new_key, bool absent_ok, const text_change& change, qv::file_journal& journal) {
    const key_file src = key_file_io::in_folder(folder, name);
    const std::string plain_src = qv::path_bytes(src.plain);
    qv::secure_string text, fresh;
    if (!lock_key_files) {
        if (qv::file_exists(plain_src) ? !key_file_io::read_text(plain_src, text) : !absent_ok)
            return staged::unlock_failed;
        if (!change(std::string(text.data(), text.size()), fresh)) return staged::write_failed;
        return stage_plain(plain_src, fresh, journal);
    }
    key_file tmp = key_file_io::in_folder(qv::path_text(work), name);
    const std::string plain = qv::path_bytes(tmp.plain);
    const resting_form rest = find_resting_form(src, tmp);
    if (rest.unknown) return staged::unlock_failed;
    if (!rest.from.empty()) {
        if (!copy_whole(rest.from, rest.to) || key_file_io::unlock(tmp, old_key) != opened::plain)
            return staged::unlock_failed;
        if (!key_file_io::read_text(plain, text)) return staged::unlock_failed;
    } else if (rest.plain_only) {
        if (!qv::regular_file_exists(plain_src) || !key_file_io::read_text(plain_src, text)) return staged::write_failed;
    } else if (!absent_ok) {
        return staged::unlock_failed;
    }
    if (!change(std::string(text.data(), text.size()), fresh)) {
        key_file_io::abandon(tmp, opened::plain);
        return staged::write_failed;
    }
    return lock_and_stage(src, tmp, rest, new_key, fresh, journal);
}

staged stage_replacement(const wxString& folder, const std::string& work, const char* name, const longnumber& key,
                         const qv::secure_string& text, qv::file_journal& journal) {
    const key_file src = key_file_io::in_folder(folder, name);
    if (!lock_key_files) return stage_plain(qv::path_bytes(src.plain), text, journal);
    key_file tmp = key_file_io::in_folder(qv::path_text(work), name);
    const resting_form rest = find_resting_form(src, tmp);
    if (rest.unknown) return staged::write_failed;
    return lock_and_stage(src, tmp, rest, key, text, journal);
}

}  // namespace key_file_stage
