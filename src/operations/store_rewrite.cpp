#include "store_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "files.h"
#include "key_file_io.h"
#include "key_files.h"
#include "locks.h"
#include "messages.h"
#include "ops_text.h"
#include "program_values.h"

const char* const rewrite_staging_suffix = ".rewrite";

namespace {

constexpr const char* previous_suffix = ".rewrite_prev";

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct staged_file {
    std::string old_form;   // a marker form that a new container supersedes
    std::string target;     // the locked form replaced
    std::string staging;    // the new locked form beside it
    std::string previous;   // a second name of the target while swapping
    bool had_target = false;
};

// The new text locked in the work folder and checked: it must unlock to
// exactly the text, and parse as the file's records. Gives the locked bytes.
bool lock_checked(const work_folder& work, const key_file_io::key_file& f, const char* name, const longnumber& key,
                  const qv::secure_string& text, qv::secure_string& locked) {
    const wxString algorithm = qv::tr(f.container ? key_file_io::container_algorithm : key_file_io::marker_algorithm);
    const std::string plain = work.file(name);
    const wxString plain_w = ops::from_bytes(plain);
    if (!qv::write_private_file(plain, std::string(text.data(), text.size()))) return false;
    const bool locked_ok = f.container ? lock_file(plain_w, key, algorithm, 0) : legacy_lock_file(plain_w, key, algorithm, false);
    if (!locked_ok) return false;
    const key_file_kind kind = f.kind;
    const plaintext_check parses = [kind](const std::string& p) { return key_file_parses(p, kind); };
    const bool opened = f.container ? unlock_file_keep(plain_w, key, 0, 1, algorithm, parses)
                                    : legacy_unlock_file_keep(plain_w, key, algorithm, false, parses);
    qv::secure_string back;
    const bool same = opened && key_file_io::read_text(plain, back) && back == text;
    ::unlink(plain.c_str());
    const std::string locked_path = f.container ? plain + ops::bytes_of(qv::tr("_cph")) : plain + lock_marker(algorithm);
    return same && key_file_io::read_text(locked_path, locked);
}

void sync_folder(const wxString& folder) {
    const int fd = ::open(folder.utf8_string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Every staged file into place, or none.
bool swap_in(std::vector<staged_file>& staged) {
    std::size_t linked = 0;
    for (; linked < staged.size(); ++linked) {
        staged_file& s = staged[linked];
        s.previous = s.target + previous_suffix;
        ::unlink(s.previous.c_str());
        s.had_target = is_regular(s.target);
        if (s.had_target && ::link(s.target.c_str(), s.previous.c_str()) != 0) break;
    }
    std::size_t moved = 0;
    if (linked == staged.size())
        for (; moved < staged.size(); ++moved)
            if (std::rename(staged[moved].staging.c_str(), staged[moved].target.c_str()) != 0) break;
    const bool ok = moved == staged.size();
    for (std::size_t i = 0; !ok && i < moved; ++i) {
        const staged_file& s = staged[i];
        if (s.had_target)
            std::rename(s.previous.c_str(), s.target.c_str());
        else
            ::unlink(s.target.c_str());
    }
    for (std::size_t i = 0; i < linked; ++i)
        if (staged[i].had_target) ::unlink(staged[i].previous.c_str());
    for (const staged_file& s : staged)
        if (ok && !s.old_form.empty()) ::unlink(s.old_form.c_str());
    return ok;
}

}  // namespace

store_read read_for_rewrite(const wxString& folder, const longnumber& key, const char* name,
                            qv::secure_string& text) {
    key_file_io::key_file f = key_file_io::in_folder(folder, name);
    const store_read r = key_file_io::read_whole(f, key, text);
    if (r == store_read::missing) {
        text.wipe();
        return store_read::ok;
    }
    if (r != store_read::ok) return r;
    return key_file_text_parses(std::string(text.data(), text.size()), f.kind) ? store_read::ok : store_read::stray_text;
}

int key_id_use(const wxString& folder, const longnumber& key, const wxString& id) {
    int use = 0;
    for (const char* name : {private_names_file, public_names_file}) {
        qv::secure_string text;
        std::vector<key_name_record> entries;
        if (read_for_rewrite(folder, key, name, text) != store_read::ok ||
            !parse_key_names(std::string(text.data(), text.size()), entries))
            return -1;
        for (const key_name_record& e : entries)
            if (e.id == id) use |= name == private_names_file ? 1 : 2;
    }
    return use;
}

work_folder::work_folder() : path_(qv::private_temp_path("keyfile")) { ok_ = qv::make_private_directory(path_); }

work_folder::~work_folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string work_folder::file(const std::string& name) const {
    return !name.empty() && name[0] == '/' ? path_ + name : path_ + "/" + name;
}

bool commit_store_rewrite(const wxString& folder, const longnumber& key, const std::vector<store_replacement>& files) {
    work_folder work;
    if (!work.ok()) return false;
    std::vector<staged_file> staged;
    auto drop_staged = [&] {
        for (const staged_file& s : staged) ::unlink(s.staging.c_str());
        return false;
    };
    for (const store_replacement& r : files) {
        const key_file_io::key_file f = key_file_io::in_folder(folder, r.name);
        staged_file s;
        s.target = !lock_key_files ? f.plain.utf8_string()
                   : f.container   ? key_file_io::container_form(f)
                                   : key_file_io::marker_form(f);
        if (lock_key_files && f.container && is_regular(key_file_io::marker_form(f)))
            s.old_form = key_file_io::marker_form(f);
        s.staging = s.target + rewrite_staging_suffix;
        qv::secure_string bytes;
        if (lock_key_files && !lock_checked(work, f, r.name, key, r.text, bytes)) return drop_staged();
        if (!lock_key_files) bytes = r.text;
        staged.push_back(s);
        if (!qv::replace_file_atomically(s.staging, std::string(bytes.data(), bytes.size()))) return drop_staged();
    }
    const bool ok = swap_in(staged);
    drop_staged();
    sync_folder(folder);
    return ok;
}
