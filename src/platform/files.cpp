#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace qv {

namespace {

std::string folder_of(const std::string& path) {
    std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

file_step_observer step_observer = nullptr;
std::atomic<std::uint64_t> folder_sync_count{0};

bool fsync_folder(const std::string& folder) {
    // A folder this user may write and search but not read (a shared drop
    // folder) opens only as a path, as the atomic writer opens it, and
    // sync_folder() makes that durable too.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) dfd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    const bool ok = sync_folder(dfd);
    ::close(dfd);
    return ok;
}

// The folders a move changed, made durable: false when one could not be.
bool sync_moved(const std::string& from, const std::string& to) {
    bool ok = fsync_folder(folder_of(to));
    if (folder_of(from) != folder_of(to)) ok = fsync_folder(folder_of(from)) && ok;
    return ok;
}

void observe(const char* step, const std::string& path) { observe_file_step(step, path); }

constexpr const char* temp_folder_prefix = "qv-";

}  // namespace

void set_file_step_observer(file_step_observer observer) { step_observer = observer; }

void observe_file_step(const char* step, const std::string& path) {
    if (step_observer) step_observer(step, path);
}

bool sync_folder(int fd) {
    ++folder_sync_count;
    // A folder made durable by the next best way leaves errno as it was: the
    // refusal of the folder's fsync is no failure, and a cleanup that syncs
    // a folder after a failed call must not put it in that call's place.
    const int saved = errno;
    if (::fsync(fd) == 0) return true;
    // Some file systems take no fsync of a folder at all (network and
    // user-space ones answer EINVAL or "not supported"): there the writes of
    // the folder's whole file system, which syncfs() waits for, make the
    // change durable. Any other error fails the step.
    if (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) {
        if (::syncfs(fd) != 0) return false;
        errno = saved;
        return true;
    }
    // A folder this user may search but not read opens only as a path,
    // which fsync() refuses: the whole system's writes then, which sync()
    // waits for on Linux.
    if (errno != EBADF) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_PATH) == 0) return false;
    ::sync();
    errno = saved;
    return true;
}

std::uint64_t folder_syncs() { return folder_sync_count; }

DIR* open_listing(int dir) {
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return nullptr;
    DIR* d = ::fdopendir(own);
    if (!d) ::close(own);
    return d;
}

int move_unreplacing(int dir, const std::string& from, const std::string& to, bool* first_name_left) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No rename that never replaces: a second name, which never replaces
    // either, then the first name goes (a step of its own: a kill between
    // the two leaves both names, which the start-up recovery settles).
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
        observe("remove", from);
        if (::unlinkat(dir, from.c_str(), 0) == 0) return 0;
        // The file has its new name: the caller learns that the old one
        // stays beside it.
        if (first_name_left) *first_name_left = true;
        return errno;
    }
    if (!hard_links_refused(errno)) return errno;
    // No hard links either: the plain rename is all such a file system has.
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

bool write_whole(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string random_name_letters() {
    static std::mutex m;
    static std::random_device rd;
    static std::mt19937_64 gen(rd());
    std::lock_guard<std::mutex> lock(m);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    std::uint64_t v = gen();
    for (int i = 0; i < 10; ++i) {
        s += digits[v % 36];
        v /= 36;
    }
    return s;
}

bool rename_file_noreplace(const std::string& from, const std::string& to) {
    observe("rename", to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
    return sync_moved(from, to);
}

bool sync_folder_of(const std::string& path) { return fsync_folder(folder_of(path)); }

bool rename_file(const std::string& from, const std::string& to) {
    observe("rename", to);
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    return sync_moved(from, to);
}

bool link_file(const std::string& existing, const std::string& second_name) {
    observe("link", second_name);
    if (::link(existing.c_str(), second_name.c_str()) != 0) return false;
    return fsync_folder(folder_of(second_name));
}

bool remove_file(const std::string& path) {
    // A removal that succeeds (nothing there included) leaves errno as it
    // was: a cleanup after a failed call keeps that call's errno.
    const int saved = errno;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT && (errno = saved, true);
    observe("remove", path);
    if (::unlink(path.c_str()) != 0) return errno == ENOENT && (errno = saved, true);
    if (!fsync_folder(folder_of(path))) return false;
    errno = saved;
    return true;
}

AtomicFile::AtomicFile(const std::string& target, unsigned mode, ExistingFile existing)
    : target_(target), existing_(existing) {
    const std::size_t cut = target.find_last_of('/');
    name_ = cut == std::string::npos ? target : target.substr(cut + 1);
    folder_ = folder_of(target);
    // A name or path the system cannot hold fails here, before any work.
    if (name_.empty() || name_.size() > NAME_MAX || target.size() > PATH_MAX - 1) return;
    // Only a file is kept as the earlier copy: with a folder or anything
    // else at the target's name the write fails before any work.
    struct stat there;
    if (existing == ExistingFile::keep_as_old && ::lstat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
        return;
    // Every step goes through the open folder: the temporary's own path may
    // be longer than the system takes, and a folder swapped on the way
    // changes nothing.
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) return;
    const bool record = output_record::needed(folder_fd_);
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_name_ = temporary_name(name_, random_name_letters());
        if (record) {
            // The record names only a file that is not there yet, and is
            // durable before the file is made.
            struct stat st;
            if (::fstatat(folder_fd_, temp_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
            if (!record_.open(folder_fd_, temp_name_, name_)) break;
        }
        fd_ = ::openat(folder_fd_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0) drop_record();
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ >= 0) temp_ = folder_ + "/" + temp_name_;
    else temp_name_.clear();
}

AtomicFile::~AtomicFile() {
    const int saved = errno;  // a failed call's errno outlives the cleanup
    abandon();
    if (folder_fd_ >= 0) ::close(folder_fd_);
    errno = saved;
}

void AtomicFile::drop_record() {
    const int saved = errno;
    record_.drop();
    errno = saved;
}

bool AtomicFile::write(const void* data, std::size_t n) {
    if (fd_ < 0 || failed_) return false;
    if (!write_whole(fd_, data, n)) failed_ = true;
    written_ += n;
    // A large file: the disk starts on what is written so far while the
    // writer goes on, so that the fsync of commit() waits only for the rest.
    if (!failed_ && written_ - flushed_ >= writeback_step) {
        (void)::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                                SYNC_FILE_RANGE_WRITE);
        flushed_ = written_;
    }
    return !failed_;
}

bool AtomicFile::commit() {
    if (fd_ < 0) return false;
    bool ok = !failed_ && ::fsync(fd_) == 0;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    const int dir = folder_fd_;
    std::string old;
    bool placed = false, temp_name_left = false;
    if (ok && existing_ == ExistingFile::keep_as_old) {
        // What stands at the target's name decides: nothing, or a file to
        // keep. A look that fails says nothing, and nothing is moved then.
        struct stat st;
        bool there = ::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ok = there || errno == ENOENT;
        if (ok && !there) {
            // A rename that never replaces: a file put at the name since the
            // look is kept as the earlier copy too, never overwritten.
            observe("commit", target_);
            const int moved = move_unreplacing(dir, temp_name_, name_, &temp_name_left);
            placed = moved == 0 || temp_name_left;
            there = moved == EEXIST && ::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            ok = placed || there;
        }
        // Only a file is kept as the earlier copy: a folder, a link or
        // anything else at the target's name fails the write, and nothing
        // is moved.
        if (ok && !placed) ok = S_ISREG(st.st_mode) && keep_earlier(st, old);
    }
    if (ok && !placed) {
        observe("commit", target_);
        placed = ::renameat(dir, temp_name_.c_str(), dir, name_.c_str()) == 0;
    }
    if (placed) {
        temp_.clear();
        temp_name_.clear();
        // The record goes once the rename is on disk; a folder that could
        // not be synced keeps it for the next start, and the write is not
        // called done.
        if (!sync_folder(dir)) {
            record_.leave();
            return false;
        }
        // The new file is in place, whole and durable: the write is done. A
        // temporary's name that could not be removed after it is a second
        // name of the new file; the record stays, by which the next start
        // removes that name (in a folder of the program's own, its sweep of
        // temporaries does).
        if (temp_name_left) record_.leave();
        else drop_record();
        return true;
    }
    // The earlier file keeps its own name only; first, so that a kill here
    // leaves the temporary, by which the next start knows the commit
    // unfinished.
    if (!kept_old_.empty() && take_back_old_name(dir, folder_, name_, old, kept_ino_, true) == taken_back::failed) {
        // The next start finishes it, by the record and by the temporary,
        // which tells it the commit did not finish: both stay.
        record_.leave();
        temp_.clear();
        temp_name_.clear();
        kept_old_.clear();
        return false;
    }
    kept_old_.clear();
    abandon();
    return false;
}

bool AtomicFile::keep_earlier(const struct stat& earlier, std::string& old) {
    const int dir = folder_fd_;
    // A second name for the earlier file first, so that the target never
    // goes missing; where links are not allowed, move it aside instead.
    // The record learns the name (and which file gets it) first: a start
    // after a kill takes it back.
    old = first_free_old_name(name_, [&](const std::string& n) {
        struct stat st;
        return ::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
    const std::string shown = target_.substr(0, target_.size() - name_.size()) + old;
    if (!record_.note_old(old, earlier.st_ino)) return false;
    if ((observe("link", shown), ::linkat(dir, name_.c_str(), dir, old.c_str(), 0) == 0) ||
        (observe("rename", shown), move_unreplacing(dir, name_, old) == 0)) {
        kept_old_ = shown;
        kept_ino_ = earlier.st_ino;
        return sync_folder(dir);
    }
    return false;
}

void AtomicFile::abandon() {
    const int saved = errno;  // a failed call's errno outlives the cleanup
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_name_.empty()) {
        // The record goes only once the removal is on disk: else the next
        // start finds the temporary (or its absence) by it.
        const bool removed = ::unlinkat(folder_fd_, temp_name_.c_str(), 0) == 0 || errno == ENOENT;
        if (!removed || (record_.active() && !sync_folder(folder_fd_))) record_.leave();
        temp_.clear();
        temp_name_.clear();
    }
    drop_record();
    errno = saved;
}

bool replace_file_atomically(const std::string& target, const std::string& data, unsigned mode,
                             ExistingFile existing) {
    AtomicFile f(target, mode, existing);
    if (!f.ok()) return false;
    if (!f.write(data)) return false;
    return f.commit();
}

bool write_private_file(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // An existing file keeps its mode from open(): narrow it, but never
    // that of a device or pipe the path may name.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, 0600);
    bool ok = write_whole(fd, data.data(), data.size());
    ok = (::close(fd) == 0) && ok;
    return ok;
}

bool make_private_directory(const std::string& path, int& error) {
    error = 0;
    // The error of the call that failed is the cause: no look at the path
    // after it, which could only add that the folder is not there.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        error = ec.value() != 0 ? ec.value() : EIO;
        return false;
    }
    if (::chmod(path.c_str(), 0700) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool make_private_directory(const std::string& path) {
    int error = 0;
    if (make_private_directory(path, error)) return true;
    errno = error;
    return false;
}

namespace {
std::string temp_base() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

struct PrivateTemp {
    std::string path;
    PrivateTemp() {
        // The process id in the name lets a later start tell the folder of
        // a process that was killed from one still in use.
        std::string templ = temp_base() + "/" + temp_folder_prefix + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(templ.data()) != nullptr) {
            path = templ;
            ::chmod(path.c_str(), 0700);
        }
    }
    ~PrivateTemp() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};
}  // namespace

int remove_atomic_file_temporaries(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    std::vector<std::string> doomed;
    if (DIR* d = open_listing(dir)) {
        while (const dirent* e = ::readdir(d)) {
            struct stat st;
            if (is_temporary_name(e->d_name) && ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                doomed.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    int removed = 0;
    for (const std::string& name : doomed) {
        observe("remove", folder + "/" + name);
        if (::unlinkat(dir, name.c_str(), 0) == 0) ++removed;
    }
    if (removed > 0) (void)sync_folder(dir);
    ::close(dir);
    return removed;
}

int remove_stale_private_temp_folders() {
    int removed = 0;
    const std::string base = temp_base();
    const std::string own = private_temp_directory();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "qv-" + process id + "-" + six characters of mkdtemp.
        const std::string prefix = temp_folder_prefix;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7) continue;
        const std::string digits = name.substr(prefix.size(), dash - prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string path = base + "/" + name;
        if (path == own) continue;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Only a process that is surely gone: one that runs, or that this
        // user may not signal, keeps its folder.
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        std::filesystem::remove_all(path, rm);
        if (!rm) ++removed;
    }
    return removed;
}

const std::string& private_temp_directory() {
    static PrivateTemp temp;
    return temp.path;
}

std::string private_temp_path(const std::string& stem) {
    return private_temp_directory() + "/" + stem + "." + random_name_letters();
}

namespace {

// The one stat() behind every look; `raw` is its errno when it failed.
file_look look(const std::string& path, int& raw) {
    file_look found;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        found.answer = look_answer::there;
        found.regular = S_ISREG(st.st_mode);
        if (found.regular) found.size = static_cast<std::int64_t>(st.st_size);
        return found;
    }
    raw = errno;
    if (raw == ENOENT || raw == ENOTDIR)
        found.answer = look_answer::absent;
    else
        found.error = raw;
    return found;
}

}  // namespace

file_look look_at(const std::string& path) {
    const int saved = errno;
    int raw = 0;
    const file_look found = look(path, raw);
    errno = saved;
    return found;
}

bool file_exists(const std::string& path, int& error) {
    const file_look found = look_at(path);
    error = found.error;
    return found.there();
}

bool regular_file_exists(const std::string& path, int& error) {
    const file_look found = look_at(path);
    error = found.error;
    return found.regular;
}

std::int64_t file_size(const std::string& path, int& error) {
    const file_look found = look_at(path);
    error = found.error;
    return found.size;
}

// The forms without `error` leave a failed look's errno in errno, as
// their callers have read it.
bool file_exists(const std::string& path) {
    int raw = 0;
    const file_look found = look(path, raw);
    if (!found.there()) errno = raw;
    return found.there();
}

bool regular_file_exists(const std::string& path) {
    int raw = 0;
    return look(path, raw).regular;
}

std::int64_t file_size(const std::string& path) {
    int raw = 0;
    return look(path, raw).size;
}

bool tail_equals_file(const std::string& path, std::int64_t offset, const std::string& whole) {
    const std::int64_t size = file_size(path), other = file_size(whole);
    if (offset < 0 || size < 0 || other < 0 || size - offset != other) return false;
    std::FILE* a = std::fopen(path.c_str(), "rb");
    std::FILE* b = std::fopen(whole.c_str(), "rb");
    bool same = a && b && ::fseeko(a, static_cast<off_t>(offset), SEEK_SET) == 0;
    std::vector<unsigned char> x(1 << 16), y(1 << 16);
    while (same) {
        const std::size_t n = std::fread(x.data(), 1, x.size(), a);
        const std::size_t m = std::fread(y.data(), 1, y.size(), b);
        same = n == m && std::memcmp(x.data(), y.data(), n) == 0;
        if (n < x.size()) {
            same = same && !std::ferror(a) && !std::ferror(b) && std::feof(a) && std::fgetc(b) == EOF;
            break;
        }
    }
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    return same;
}

std::string free_old_name(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    // Taken is taken, whatever it is: a link that leads nowhere too.
    return folder + first_free_old_name(path.substr(folder.size()), [&](const std::string& n) {
               struct stat st;
               return ::lstat((folder + n).c_str(), &st) == 0;
           });
}

bool hard_links_refused(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

bool link_or_copy_file(const std::string& existing, const std::string& second_name) {
    observe("link", second_name);
    if (::link(existing.c_str(), second_name.c_str()) == 0) return fsync_folder(folder_of(second_name));
    if (!hard_links_refused(errno)) return false;
    // The copy is made whole aside, under a temporary's name (which a start
    // removes), and only then moved to its name: a kill never leaves the
    // name holding part of the file, which a start would take for the file.
    const std::size_t cut = second_name.find_last_of('/');
    const std::string name = cut == std::string::npos ? second_name : second_name.substr(cut + 1);
    const int in = ::open(existing.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int dir = ::open(folder_of(second_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    bool ok = in >= 0 && dir >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    std::string temp;
    int out = -1;
    for (int attempt = 0; ok && out < 0 && attempt < 16; ++attempt) {
        temp = temporary_name(name, random_name_letters());
        out = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
        ok = out >= 0 || errno == EEXIST;
    }
    ok = ok && out >= 0;
    char buf[1 << 16];
    for (ssize_t n; ok && (n = ::read(in, buf, sizeof buf)) != 0;) {
        if (n < 0) ok = errno == EINTR;
        else ok = write_whole(out, buf, static_cast<std::size_t>(n));
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    if (ok) observe("copy", second_name);
    // The copy has its name also where the temporary's could not be
    // removed after: that one is tried once more.
    bool temp_left = false;
    const int moving = ok ? move_unreplacing(dir, temp, name, &temp_left) : 0;
    if (moving != 0) errno = moving;
    const bool moved = ok && (moving == 0 || temp_left);
    int saved = errno;  // a failed call's errno outlives the cleanup
    if (out >= 0 && (!moved || temp_left)) (void)::unlinkat(dir, temp.c_str(), 0);
    errno = saved;
    ok = moved && sync_folder(dir);
    saved = errno;
    if (moved && !ok) (void)::unlinkat(dir, name.c_str(), 0);
    if (in >= 0) ::close(in);
    if (dir >= 0) ::close(dir);
    errno = saved;
    return ok;
}

}  // namespace qv
