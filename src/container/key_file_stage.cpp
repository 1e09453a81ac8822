#include "key_file_stage.h"

#include <filesystem>

#include "files.h"
#include "key_file_io.h"
#include "key_files.h"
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
    std::filesystem::remove_all((folder + work_folder_name).utf8_string(), ec);
}

std::string fresh_work_folder(const wxString& folder) {
    remove_work_folder(folder);
    const std::string work = (folder + work_folder_name).utf8_string();
    return qv::make_private_directory(work) ? work : std::string();
}

staged stage_change(const wxString& folder, const std::string& work, const char* name, const longnumber& old_key,
                    const longnumber& new_key, bool absent_ok, const text_change& change, qv::file_journal& journal) {
    const key_file src = key_file_io::in_folder(folder, name);
    const std::string plain_src = src.plain.utf8_string();
    qv::secure_string text, fresh;
    if (!lock_key_files) {
        // The plain file is the file itself.
        if (qv::file_exists(plain_src) ? !key_file_io::read_text(plain_src, text) : !absent_ok)
            return staged::unlock_failed;
        if (!change(std::string(text.data(), text.size()), fresh)) return staged::write_failed;
        if (!qv::write_private_file(qv::file_journal::staged_path(plain_src), std::string(fresh.data(), fresh.size())) ||
            !journal.stage(plain_src))
            return staged::write_failed;
        return staged::ok;
    }
    key_file tmp = key_file_io::in_folder(wxString::FromUTF8(work), name);
    const std::string plain = tmp.plain.utf8_string();
    std::string from, to, old_form;
    if (src.container && qv::regular_file_exists(key_file_io::container_form(src))) {
        from = key_file_io::container_form(src);
        to = key_file_io::container_form(tmp);
    } else if (qv::regular_file_exists(key_file_io::marker_form(src))) {
        from = key_file_io::marker_form(src);
        to = key_file_io::marker_form(tmp);
        if (src.container) old_form = from;
    }
    // A plain file in the folder beside a locked form is a copy the start-up
    // recovery removes; without one it is the file's only form.
    const bool plain_only = from.empty() && qv::file_exists(plain_src);
    if (!from.empty()) {
        if (!copy_whole(from, to) || key_file_io::unlock(tmp, old_key) != opened::plain) return staged::unlock_failed;
        if (!key_file_io::read_text(plain, text)) return staged::unlock_failed;
    } else if (plain_only) {
        if (!qv::regular_file_exists(plain_src) || !key_file_io::read_text(plain_src, text)) return staged::write_failed;
    } else if (!absent_ok) {
        return staged::unlock_failed;
    }
    if (!change(std::string(text.data(), text.size()), fresh)) {
        key_file_io::abandon(tmp, opened::plain);
        return staged::write_failed;
    }
    if (!qv::write_private_file(plain, std::string(fresh.data(), fresh.size()))) return staged::write_failed;
    if (!key_file_io::relock_changed(tmp, new_key)) return staged::lock_failed;
    // The new locked form must give back exactly what was locked.
    qv::secure_string back;
    const bool opens = key_file_io::unlock(tmp, new_key) == opened::plain && key_file_io::read_text(plain, back);
    (void)key_file_io::relock_unchanged(tmp, new_key);
    if (!opens || back != fresh) return staged::lock_failed;
    const std::string target = src.container ? key_file_io::container_form(src) : key_file_io::marker_form(src);
    const std::string made = src.container ? key_file_io::container_form(tmp) : key_file_io::marker_form(tmp);
    if (!copy_whole(made, qv::file_journal::staged_path(target))) {
        (void)qv::remove_file(qv::file_journal::staged_path(target));
        return staged::write_failed;
    }
    (void)qv::remove_file(made);
    if (!journal.stage(target)) return staged::write_failed;
    if (!old_form.empty() && !journal.stage_removal(old_form)) return staged::write_failed;
    if (plain_only && !journal.stage_removal(plain_src)) return staged::write_failed;
    return staged::ok;
}

}  // namespace key_file_stage
