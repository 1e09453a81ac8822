#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string random_suffix() {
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

bool write_all(int fd, const void* data, std::size_t n) {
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

bool fsync_folder(const std::string& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    const bool ok = ::fsync(dfd) == 0;
    ::close(dfd);
    return ok;
}

file_step_observer step_observer = nullptr;

void observe(const char* step, const std::string& path) {
    if (step_observer) step_observer(step, path);
}

constexpr const char* temp_folder_prefix = "qv-";

// ---- records of temporaries beside the user's files ----

std::string record_folder;       // as installed, with symbolic links resolved
std::string private_folder_real; // the private temporary folder, resolved

constexpr const char* record_head = "quorvane-output 1";

std::string real_path_of(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

bool lies_under(const std::string& path, const std::string& folder) {
    return !folder.empty() && (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                                   path[folder.size()] == '/'));
}

// A temporary in `folder` (its target's) needs a record: the secrets folder
// has its own clean-up and the private temporary folder goes whole.
bool record_needed(const std::string& folder) {
    if (record_folder.empty()) return false;
    const std::string real = real_path_of(folder);
    if (real.empty()) return true;
    return !lies_under(real, record_folder) && !lies_under(real, private_folder_real);
}

// Paths in records are hexadecimal: any byte a name may hold, a line break
// included, survives the line-based record.
std::string hex_of(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool from_hex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string absolute_of(const std::string& path) {
    if (path.compare(0, 1, "/") == 0) return path;
    std::error_code ec;
    const std::string a = std::filesystem::absolute(path, ec).lexically_normal().string();
    return ec ? path : a;
}

// Writes the whole record durably before anything it names is made.
bool write_record(const std::string& path, const std::string& text, bool append) {
    observe("record", path);
    const int flags = append ? (O_WRONLY | O_APPEND | O_CLOEXEC) : (O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && !append) ok = fsync_folder(record_folder);
    if (!ok && !append) ::unlink(path.c_str());
    return ok;
}

// The name AtomicFile gives a temporary of a file named `target_name`: "." +
// that name + ".tmp" + ten of random_suffix()'s characters. The copy of the
// name is cut only where it would pass the system's limits (see AtomicFile).
constexpr std::size_t temporary_name_added = 1 + 4 + 10;

bool temporary_name_for(const std::string& name, const std::string& target_name) {
    if (name.size() < temporary_name_added || name[0] != '.') return false;
    const std::string tail = name.substr(name.size() - 14);
    if (tail.compare(0, 4, ".tmp") != 0 ||
        tail.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 4) != std::string::npos)
        return false;
    const std::string kept = name.substr(1, name.size() - temporary_name_added);
    if (kept == target_name) return true;
    return kept.size() < target_name.size() && kept.size() <= NAME_MAX - temporary_name_added &&
           target_name.compare(0, kept.size(), kept) == 0;
}

// The name free_old_name() gives an earlier copy of a file named
// `target_name`: that name + "_old", or + "_old2", "_old3", ...
bool old_name_for(const std::string& name, const std::string& target_name) {
    const std::string stem = target_name + "_old";
    if (name.size() < stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
    const std::string number = name.substr(stem.size());
    if (number.empty()) return true;
    return number.size() <= 9 && number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0' &&
           number != "1";
}

// Splits a path as records hold it: absolute, every step a name (no "", "."
// or ".."). False for anything else.
bool split_recorded_path(const std::string& path, std::string& folder, std::string& name) {
    if (path.size() < 2 || path[0] != '/') return false;
    for (std::size_t at = 1;;) {
        const std::size_t end = path.find('/', at);
        const std::string step = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (step.empty() || step == "." || step == "..") return false;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    const std::size_t cut = path.find_last_of('/');
    folder = cut == 0 ? "/" : path.substr(0, cut);
    name = path.substr(cut + 1);
    return true;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool same_file(const std::string& a, const std::string& b) {
    struct stat x, y;
    return ::lstat(a.c_str(), &x) == 0 && ::lstat(b.c_str(), &y) == 0 && S_ISREG(x.st_mode) && same_inode(x, y);
}

// Gives a file moved aside its name back, never over a file that has the
// name now.
bool move_back(const std::string& old, const std::string& target) {
    if (rename_file_noreplace(old, target)) return true;
    // A file system without the no-replace rename.
    struct stat st;
    return (errno == EINVAL || errno == ENOSYS) && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT &&
           rename_file(old, target);
}

// A commit that did not finish gave an earlier file a second name (a link),
// or moved it aside: the second name goes, the file gets its name back.
int take_back_old_name(const std::string& target, const std::string& old) {
    if (old.empty() || target.empty()) return 0;
    if (same_file(target, old)) return remove_file(old) ? 1 : 0;
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT && ::lstat(old.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return move_back(old, target) ? 1 : 0;
    return 0;
}

std::string read_small_file(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// What tells a process apart from a later one given the same id: the boot
// of the machine and the process's start time in clock ticks since that
// boot (field 22 of /proc/<pid>/stat, counted after the command name, which
// may itself hold blanks and parentheses). "" when it cannot be read.
std::string boot_id() {
    std::string id = read_small_file("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

std::string process_start_time(long pid) {
    const std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t at = stat.rfind(')');
    if (at == std::string::npos) return std::string();
    // Fields 3 to 21, then the start time.
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', at + 1);
        if (at == std::string::npos) return std::string();
        const std::size_t end = std::min(stat.find_first_of(" \n", at), stat.size());
        if (field == 22) {
            const std::string value = stat.substr(at, end - at);
            return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos ? value : std::string();
        }
        at = end;
    }
    return std::string();
}

struct output_record {
    std::string temp, target, old, pid, start, boot;
};

output_record read_output_record(const std::string& path) {
    const std::string text = read_small_file(path);
    // Complete lines only: a record cut short by the kill was never
    // followed by the file it was to name.
    output_record r;
    std::size_t at = 0;
    bool headed = false;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = text.substr(at, nl - at);
        if (!headed) {
            if (line != record_head) break;
            headed = true;
            continue;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string kind = line.substr(0, blank);
        std::string value;
        if (!from_hex(line.substr(blank + 1), value)) continue;
        if (kind == "temp") r.temp = value;
        else if (kind == "target") r.target = value;
        else if (kind == "old") r.old = value;
        else if (kind == "pid") r.pid = value;
        else if (kind == "start") r.start = value;
        else if (kind == "boot") r.boot = value;
    }
    return r;
}

// Whether the process that wrote the record still runs (another instance of
// the program, writing its output now). A record of an earlier version names
// the process by its id alone, and is judged by it alone.
bool writer_runs(const output_record& r) {
    if (r.pid.empty() || r.pid.size() > 9 || r.pid.find_first_not_of("0123456789") != std::string::npos) return false;
    const long owner = std::stol(r.pid);
    if (owner <= 0 || (::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH)) return false;
    // The id may have gone to another process since (after a restart of the
    // machine, or when ids wrap round).
    if (!r.boot.empty()) {
        const std::string now = boot_id();
        if (!now.empty() && now != r.boot) return false;
    }
    if (!r.start.empty()) {
        const std::string started = process_start_time(owner);
        if (!started.empty() && started != r.start) return false;
    }
    return true;
}

enum class record_verdict { drop, wait, act };

// Whether a record names only what the program itself writes for one target:
// the target, its temporary and its "_old" name in one folder (the folder
// as the system resolves it), each named as the program names it. `real_*`
// receive the three paths in the resolved folder.
record_verdict examine_record(const output_record& r, std::string& real_temp, std::string& real_target,
                              std::string& real_old) {
    std::string folder, target_name, temp_folder, temp_name, old_folder, old_name;
    if (!split_recorded_path(r.target, folder, target_name) || !split_recorded_path(r.temp, temp_folder, temp_name) ||
        !temporary_name_for(temp_name, target_name))
        return record_verdict::drop;
    if (!r.old.empty() && (!split_recorded_path(r.old, old_folder, old_name) || !old_name_for(old_name, target_name)))
        return record_verdict::drop;
    errno = 0;
    const std::string real = real_path_of(folder);
    // A folder that is not there now (a disk not mounted at this start)
    // may come back with the temporary in it: the record waits for it.
    if (real.empty()) return errno == ENOENT ? record_verdict::wait : record_verdict::drop;
    if (real_path_of(temp_folder) != real || (!r.old.empty() && real_path_of(old_folder) != real))
        return record_verdict::drop;
    real_temp = joined(real, temp_name);
    real_target = joined(real, target_name);
    real_old = r.old.empty() ? std::string() : joined(real, old_name);
    return record_verdict::act;
}

}  // namespace

const char* const output_record_prefix = "pending_output.";

void set_file_step_observer(file_step_observer observer) { step_observer = observer; }

void set_output_record_folder(const std::string& folder) {
    record_folder = folder.empty() ? std::string() : real_path_of(folder);
    if (!folder.empty() && record_folder.empty()) record_folder = folder;
    private_folder_real = record_folder.empty() ? std::string() : real_path_of(private_temp_directory());
}

int remove_recorded_outputs(const std::string& folder) {
    std::vector<std::string> records;
    std::error_code ec;
    const std::string prefix = output_record_prefix;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) records.push_back(folder + "/" + name);
    }
    int done = 0;
    for (const std::string& record : records) {
        struct stat st;
        if (::lstat(record.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const output_record r = read_output_record(record);
        if (writer_runs(r)) continue;
        std::string temp, target, old;
        const record_verdict verdict = examine_record(r, temp, target, old);
        if (verdict == record_verdict::wait) continue;
        if (verdict == record_verdict::act) {
            // The temporary: a regular file of this user, never the target's.
            struct stat t, tg;
            const bool target_there = ::lstat(target.c_str(), &tg) == 0;
            const bool target_missing = !target_there && errno == ENOENT;
            const bool temp_there = ::lstat(temp.c_str(), &t) == 0 && S_ISREG(t.st_mode) && t.st_uid == ::getuid() &&
                                    !(target_there && same_inode(t, tg));
            // While the temporary is there the commit did not finish: an
            // earlier file of this user that it gave a second name loses that
            // name (only when the two are the file's only names), and one it
            // moved aside gets its name back. First, so that a kill here
            // leaves the temporary to tell the next start.
            struct stat o;
            if (temp_there && !old.empty() && ::lstat(old.c_str(), &o) == 0 && S_ISREG(o.st_mode) &&
                o.st_uid == ::getuid()) {
                if (target_there && same_inode(o, tg) && o.st_nlink == 2) {
                    if (remove_file(old)) ++done;
                } else if (target_missing && move_back(old, target)) {
                    ++done;
                }
            }
            if (temp_there && remove_file(temp)) ++done;
        }
        remove_file(record);
    }
    return done;
}

bool rename_file_noreplace(const std::string& from, const std::string& to) {
    observe("rename", to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
    fsync_folder(folder_of(to));
    if (folder_of(from) != folder_of(to)) fsync_folder(folder_of(from));
    return true;
}

bool sync_folder_of(const std::string& path) { return fsync_folder(folder_of(path)); }

bool rename_file(const std::string& from, const std::string& to) {
    observe("rename", to);
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    fsync_folder(folder_of(to));
    if (folder_of(from) != folder_of(to)) fsync_folder(folder_of(from));
    return true;
}

bool link_file(const std::string& existing, const std::string& second_name) {
    observe("link", second_name);
    if (::link(existing.c_str(), second_name.c_str()) != 0) return false;
    fsync_folder(folder_of(second_name));
    return true;
}

bool remove_file(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    observe("remove", path);
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    fsync_folder(folder_of(path));
    return true;
}

AtomicFile::AtomicFile(const std::string& target, unsigned mode, ExistingFile existing)
    : target_(target), existing_(existing) {
    std::size_t cut = target.find_last_of('/');
    std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
    std::string folder = folder_of(target);
    // A name or path the system cannot hold fails here, before any work.
    if (base.size() > NAME_MAX || target.size() > PATH_MAX - 1) return;
    // The temporary name is "." + base + ".tmp" + 10 random characters. For a
    // target whose name or path is near the system's limits the copy of the
    // base is cut, so that every name the system accepts can be written.
    const std::size_t added = temporary_name_added;
    std::size_t keep = NAME_MAX - added;
    if (folder.size() + 1 + added + keep > PATH_MAX - 1)
        keep = folder.size() + 1 + added < PATH_MAX - 1 ? PATH_MAX - 1 - folder.size() - 1 - added : 0;
    if (base.size() > keep) base.resize(keep);
    const bool record = record_needed(folder);
    // The record names the folder as the system resolves it (no link, no
    // ".."), which is how the recovery checks it.
    std::string recorded_folder;
    if (record) {
        recorded_folder = real_path_of(folder);
        if (recorded_folder.empty()) recorded_folder = absolute_of(folder);
        if (recorded_folder.size() > 1 && recorded_folder.back() == '/') recorded_folder.pop_back();
        recorded_target_ = joined(recorded_folder, target.substr(target.find_last_of('/') + 1));
    }
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_ = folder + "/." + base + ".tmp" + random_suffix();
        if (record) {
            // The record names only a file that is not there yet, and is
            // durable before the file is made. Beside the process id it holds
            // the boot and the process's start time, which a later process
            // given the same id does not share.
            struct stat st;
            if (::lstat(temp_.c_str(), &st) == 0) continue;
            const std::string name = temp_.substr(folder.size() + 1);
            std::string text = std::string(record_head) + "\npid " + hex_of(std::to_string(::getpid())) + "\n";
            const std::string started = process_start_time(::getpid()), boot = boot_id();
            if (!started.empty()) text += "start " + hex_of(started) + "\n";
            if (!boot.empty()) text += "boot " + hex_of(boot) + "\n";
            text += "temp " + hex_of(joined(recorded_folder, name)) + "\ntarget " + hex_of(recorded_target_) + "\n";
            record_ = record_folder + "/" + output_record_prefix + random_suffix();
            if (!write_record(record_, text, false)) {
                record_.clear();
                break;
            }
        }
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0) drop_record();
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) temp_.clear();
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::drop_record() {
    if (record_.empty()) return;
    const int saved = errno;
    remove_file(record_);
    record_.clear();
    errno = saved;
}

bool AtomicFile::write(const void* data, std::size_t n) {
    if (fd_ < 0 || failed_) return false;
    if (!write_all(fd_, data, n)) failed_ = true;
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
    if (ok && existing_ == ExistingFile::keep_as_old && file_exists(target_)) {
        // A second name for the earlier file first, so that the target never
        // goes missing; where links are not allowed, move it aside instead.
        // The record learns the name first: a start after a kill takes it back.
        std::string old = free_old_name(target_);
        if (!record_.empty() &&
            !write_record(record_, "old " + hex_of(recorded_target_ + old.substr(target_.size())) + "\n", true))
            ok = false;
        else if (link_file(target_, old) || rename_file(target_, old))
            kept_old_ = old;
        else
            ok = false;
    }
    if (ok) observe("commit", target_);
    if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
        fsync_folder(folder_of(target_));
        temp_.clear();
        drop_record();
        return true;
    }
    // The earlier file keeps its own name only; first, so that a kill here
    // leaves the temporary, by which the next start knows the commit
    // unfinished.
    if (!kept_old_.empty()) take_back_old_name(target_, kept_old_);
    kept_old_.clear();
    ::unlink(temp_.c_str());
    temp_.clear();
    drop_record();
    return false;
}

void AtomicFile::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    drop_record();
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
    bool ok = write_all(fd, data.data(), data.size());
    ok = (::close(fd) == 0) && ok;
    return ok;
}

bool make_private_directory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec)) return false;
    return ::chmod(path.c_str(), 0700) == 0;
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
    std::vector<std::string> doomed;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "." + at least one character + ".tmp" + the ten of random_suffix().
        if (name.size() < 1 + 1 + 4 + 10 || name[0] != '.') continue;
        const std::string tail = name.substr(name.size() - 14);
        if (tail.compare(0, 4, ".tmp") != 0) continue;
        if (tail.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 4) != std::string::npos) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) doomed.push_back(path);
    }
    int removed = 0;
    for (const std::string& p : doomed)
        if (remove_file(p)) ++removed;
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
    return private_temp_directory() + "/" + stem + "." + random_suffix();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool regular_file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t file_size(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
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
    std::string candidate = path + "_old";
    for (int i = 2; file_exists(candidate); ++i) candidate = path + "_old" + std::to_string(i);
    return candidate;
}

}  // namespace qv
