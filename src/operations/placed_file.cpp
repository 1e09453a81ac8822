#include "placed_file.h"

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "messages.h"

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Appends the whole file at `path`; false on a read or a write error.
bool append_file(qv::AtomicFile& out, const std::string& path) {
    std::unique_ptr<std::FILE, file_closer> in(std::fopen(path.c_str(), "rb"));
    if (!in) return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
        if (n > 0 && !out.write(buf.data(), n)) return false;
        if (n < buf.size()) return !std::ferror(in.get());
    }
}

}  // namespace

bool blocked_by_non_file(const std::string& target) {
    // A look: it leaves errno as it was (nothing there is the usual answer,
    // and its ENOENT is no cause of a later failure).
    const int saved = errno;
    struct stat st;
    const bool blocked = ::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    errno = saved;
    return blocked;
}

bool write_joined_file(const std::string& target, const std::string& head,
                       const std::function<bool(qv::AtomicFile&)>& middle, const std::string& tail_path,
                       std::string& kept_old) {
    kept_old.clear();
    if (blocked_by_non_file(target) || !qv::output_name_fits(target)) return false;
    qv::AtomicFile out(target, 0600, qv::ExistingFile::keep_as_old);
    if (!out.ok() || !out.write(head) || (middle && !middle(out)) || !append_file(out, tail_path) || !out.commit())
        return false;
    kept_old = out.kept_old();
    return true;
}

bool place_file(const std::string& made, const std::string& target, std::string& kept_old, int& error) {
    kept_old.clear();
    error = 0;
    // Refused before any file call: no cause of the system.
    if (blocked_by_non_file(target) || !qv::output_name_fits(target)) return false;
    // The cheap way: one rename that refuses to replace anything.
    errno = 0;
    if (qv::rename_file_noreplace(made, target)) return true;
    // Renamed, but its folder could not be made durable: the copy below has
    // nothing left to read, and the failure is the rename's.
    const int renaming = errno;
    if (!qv::file_exists(made)) {
        error = renaming;
        return false;
    }
    errno = 0;
    if (!write_joined_file(target, std::string(), {}, made, kept_old)) {
        error = errno;
        return false;
    }
    std::remove(made.c_str());
    return true;
}

bool place_file(const std::string& made, const std::string& target, std::string& kept_old) {
    int error = 0;
    if (place_file(made, target, kept_old, error)) return true;
    errno = error;
    return false;
}

private_workspace::private_workspace() {
    const std::string candidate = qv::private_temp_path("work");
    if (::mkdir(candidate.c_str(), 0700) == 0) path_ = candidate;
}

private_workspace::~private_workspace() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string private_workspace::link_to(const std::string& target) const {
    if (path_.empty()) return std::string();
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return std::string();
    // A fresh name: the stored name a reader restores may be any word.
    const std::string fresh = qv::private_temp_path("in");
    const std::string link = path_ + fresh.substr(fresh.find_last_of('/'));
    const bool made = ::symlink(real, link.c_str()) == 0;
    std::free(real);
    return made ? link : std::string();
}
