#include "output_records.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "utf8.h"

namespace qv {

const char* const output_record_prefix = "pending_output.";

namespace {

constexpr const char* record_head = "quorvane-output 1";
constexpr const char* name_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t letter_count = 10;
// "." before the target's name, ".tmp" and the letters after it.
constexpr std::size_t temporary_added = 1 + 4 + letter_count;
// Three paths of any length the writer records, as hexadecimal, fit.
constexpr std::size_t longest_record = 256 * 1024;
// Deeper than any folder a path can name.
constexpr int deepest = 8192;

// A descriptor closed when it goes.
class unique_fd {
public:
    explicit unique_fd(int fd = -1) : fd_(fd) {}
    ~unique_fd() { reset(); }
    unique_fd(unique_fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    unique_fd& operator=(unique_fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

using folder_id = std::pair<dev_t, ino_t>;
folder_id id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The installed record folder, and the folders (it and the private temporary
// folder) whose files are never recorded.
std::string record_folder;
std::vector<folder_id> own_folders;

std::vector<folder_id> own_folders_for(const std::string& records) {
    std::vector<folder_id> own;
    struct stat st;
    for (const std::string& f : {records, private_temp_directory()})
        if (!f.empty() && ::stat(f.c_str(), &st) == 0) own.push_back(id_of(st));
    return own;
}

enum class answer { no, yes, unknown };

// Whether the open folder `fd` is one of `own` or lies inside one: the
// folders from it up to "/", each reached by "..". A step that cannot be
// taken leaves it unknown.
answer lies_inside(int fd, const std::vector<folder_id>& own) {
    unique_fd here(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    struct stat st;
    if (!here || ::fstat(here.get(), &st) != 0) return answer::unknown;
    for (int depth = 0; depth < deepest; ++depth) {
        if (std::find(own.begin(), own.end(), id_of(st)) != own.end()) return answer::yes;
        unique_fd up(::openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat ust;
        if (!up || ::fstat(up.get(), &ust) != 0) return answer::unknown;
        if (id_of(ust) == id_of(st)) return answer::no;  // "/"
        here = std::move(up);
        st = ust;
    }
    return answer::unknown;
}

// Opens the folder `path` (absolute, every step a name: see split_path)
// from "/", one step at a time, following no link on the way. Readable when
// it may be read (for its fsync), else only for use as a starting point.
// -1 with errno set when a step is missing, a link, or not to be searched.
int open_folder_stepwise(const std::string& path) {
    unique_fd here(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t at = 1; here && at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        here = unique_fd(::openat(here.get(), path.substr(at, end - at).c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        at = end + 1;
    }
    if (!here) return -1;
    struct stat st;
    if (::fstat(here.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    const int readable = ::openat(here.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) return readable;
    return ::fcntl(here.get(), F_DUPFD_CLOEXEC, 0);
}

// The name under which the folder `parent` holds the folder `child`.
bool name_in(int parent, const struct stat& child, std::string& name) {
    DIR* d = open_listing(parent);
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == ".." || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)) continue;
        struct stat st;
        if (::fstatat(parent, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            id_of(st) == id_of(child)) {
            name = n;
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The path of the open folder `fd` as the system resolves it (no link, no
// "." or ".."), of any length: what the system reports for the descriptor
// when that path leads back to the folder, else found step by step upwards.
bool folder_path_of(int fd, std::string& out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    char shown[PATH_MAX + 1];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), shown, sizeof shown);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof shown && shown[0] == '/') {
        out.assign(shown, static_cast<std::size_t>(n));
        unique_fd again(open_folder_stepwise(out));
        struct stat ast;
        if (again && ::fstat(again.get(), &ast) == 0 && id_of(ast) == id_of(st)) return true;
    }
    std::vector<std::string> names;
    unique_fd here(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0;; ++depth) {
        if (!here || depth == deepest) return false;
        unique_fd up(::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat ust;
        if (!up || ::fstat(up.get(), &ust) != 0) return false;
        if (id_of(ust) == id_of(st)) break;
        names.emplace_back();
        if (!name_in(up.get(), st, names.back())) return false;
        here = std::move(up);
        st = ust;
    }
    out.clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + *it;
    if (out.empty()) out = "/";
    return true;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Splits a path as records hold it: absolute, every step a name (no "", "."
// or ".."). False for anything else.
bool split_path(const std::string& path, std::string& folder, std::string& name) {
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

// Values in records are hexadecimal: any byte a name may hold, a line break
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
    if (hex.empty() || hex.size() % 2 != 0) return false;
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

bool digits_only(const std::string& s, std::size_t longest) {
    return !s.empty() && s.size() <= longest && s.find_first_not_of("0123456789") == std::string::npos;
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
            return digits_only(value, 20) ? value : std::string();
        }
        at = end;
    }
    return std::string();
}

// A record as the writer writes it: every value checked for what the writer
// puts there. `dev` and `ino` (the folder) are missing from the records of
// earlier versions, `start` and `boot` from older ones still; `old_ino`
// (the earlier file that gets the "_old" name) from all of those.
struct record_fields {
    std::string temp, target, old, old_ino, pid, start, boot, dev, ino;
};

bool decode_record(const std::string& text, record_fields& r) {
    // Complete lines only: a record cut short by the kill was never followed
    // by the file (or the "_old" name) it was to name.
    std::size_t at = 0;
    bool headed = false;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = text.substr(at, nl - at);
        if (!headed) {
            if (line != record_head) return false;
            headed = true;
            continue;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) return false;
        const std::string kind = line.substr(0, blank);
        std::string value;
        if (!from_hex(line.substr(blank + 1), value)) return false;
        std::string* field = kind == "temp"     ? &r.temp
                             : kind == "target" ? &r.target
                             : kind == "old"    ? &r.old
                             : kind == "oldino" ? &r.old_ino
                             : kind == "pid"    ? &r.pid
                             : kind == "start"  ? &r.start
                             : kind == "boot"   ? &r.boot
                             : kind == "dev"    ? &r.dev
                             : kind == "ino"    ? &r.ino
                                                : nullptr;
        if (!field || !field->empty()) return false;
        *field = value;
    }
    // A path never holds a NUL: the system would read a shorter name.
    for (const std::string* path : {&r.temp, &r.target, &r.old})
        if (path->find('\0') != std::string::npos) return false;
    const auto numeric = [](const std::string& v, std::size_t longest) { return v.empty() || digits_only(v, longest); };
    return headed && !r.temp.empty() && !r.target.empty() && numeric(r.pid, 9) && numeric(r.start, 20) &&
           numeric(r.dev, 20) && numeric(r.ino, 20) && r.dev.empty() == r.ino.empty() &&
           numeric(r.old_ino, 20) && (r.old_ino.empty() || !r.old.empty()) &&
           r.boot.size() <= 64 && r.boot.find_first_not_of("0123456789abcdef-") == std::string::npos;
}

// Whether the process that wrote the record still runs (another instance of
// the program, writing its output now). A record of an earlier version names
// the process by its id alone, and is judged by it alone.
bool writer_runs(const record_fields& r) {
    if (r.pid.empty()) return false;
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

bool same_inode(const struct stat& a, const struct stat& b) { return id_of(a) == id_of(b); }

// A record written under a name of its own before it gets its name: "."
// and the records' prefix, "aside.", the writer's process id and start
// time, and ten letters. No start reads it as a record, and the start's
// sweep of the program's temporaries in the record folder leaves it: the
// writer may be another instance, running now. A start removes it only
// once its writer is gone (a kill left it).
constexpr const char* aside_mark = "aside.";

std::string aside_name(const std::string& started) {
    return "." + std::string(output_record_prefix) + aside_mark + std::to_string(::getpid()) + "." + started + "." +
           random_name_letters();
}

// Whether `name` is an aside name whose writer is gone.
bool aside_left_by_gone_writer(const std::string& name) {
    const std::string head = "." + std::string(output_record_prefix) + aside_mark;
    if (name.compare(0, head.size(), head) != 0) return false;
    const std::size_t dot = name.find('.', head.size());
    const std::size_t last = name.rfind('.');
    if (dot == std::string::npos || last == dot || name.size() - last - 1 != letter_count) return false;
    record_fields writer;
    writer.pid = name.substr(head.size(), dot - head.size());
    writer.start = name.substr(dot + 1, last - dot - 1);
    if (!digits_only(writer.pid, 9) || (!writer.start.empty() && !digits_only(writer.start, 20))) return false;
    return !writer_runs(writer);
}

// What became of one record at this start.
enum class verdict {
    drop,       // refused, or its work is done: it goes
    keep,       // for a later start
    after_sync  // its work is done once its folder is synced
};

// A record, decoded, and the names in its folder.
struct pending_record {
    std::string name;  // in the record folder
    record_fields fields;
    std::string target, temp, old;
};

// One start's pass over the record folder. The records are read first and
// grouped by the folder they name: each folder is opened, checked and
// synced once per start, however many records name it.
class recovery {
public:
    recovery(int records, std::string shown) : records_(records), shown_(std::move(shown)) {
        struct stat st;
        if (::fstat(records, &st) == 0) own_.push_back(id_of(st));
        for (const folder_id& f : own_folders_for(std::string())) own_.push_back(f);
    }

    void run() {
        std::vector<std::string> names, dropped;
        if (DIR* d = open_listing(records_)) {
            const std::string prefix = output_record_prefix;
            while (const dirent* e = ::readdir(d)) {
                if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) names.emplace_back(e->d_name);
                // A record a killed writer never gave its name: it names
                // no temporary yet (the temporary comes after the name).
                else if (aside_left_by_gone_writer(e->d_name)) dropped.emplace_back(e->d_name);
            }
            ::closedir(d);
        }
        std::map<std::string, std::vector<pending_record>> by_folder;
        for (const std::string& name : names) {
            pending_record p;
            p.name = name;
            std::string folder;
            const verdict v = examine(p, folder);
            if (v == verdict::drop) dropped.push_back(name);
            else if (v == verdict::after_sync) by_folder[folder].push_back(std::move(p));
        }
        // What was done in the users' folders is durable before the records
        // that asked for it go; then the record folder once.
        for (auto& [folder, group] : by_folder) act_in(folder, group, dropped);
        for (const std::string& name : dropped) {
            observe_file_step("remove", joined(shown_, name));
            (void)::unlinkat(records_, name.c_str(), 0);
        }
        if (!dropped.empty()) (void)sync_folder(records_);
    }

    int done() const { return done_; }

private:
    int records_;
    std::string shown_;
    std::vector<folder_id> own_;
    int done_ = 0;

    // Reads and decodes a record. `after_sync` with the folder it names
    // when its work is to be done there.
    verdict examine(pending_record& p, std::string& folder) {
        std::string text;
        const verdict read = read_record(p.name, text);
        if (read != verdict::after_sync) return read;
        record_fields& r = p.fields;
        if (!decode_record(text, r)) return verdict::drop;
        if (writer_runs(r)) return verdict::keep;
        std::string temp_folder, old_folder;
        if (!split_path(r.target, folder, p.target) || !split_path(r.temp, temp_folder, p.temp) ||
            temp_folder != folder || !is_temporary_name_for(p.temp, p.target))
            return verdict::drop;
        if (!r.old.empty() &&
            (!split_path(r.old, old_folder, p.old) || old_folder != folder || !is_old_name_for(p.old, p.target)))
            return verdict::drop;
        return verdict::after_sync;
    }

    // The record: a regular file of this user, opened without following a
    // link or waiting for a writer of a pipe, and of a length the writer
    // writes; anything else is refused (dropped). A record that cannot be
    // read now for another reason (no descriptor left, an error of the
    // disk, no memory) may be read at a later start: it stays. A record read
    // (into `text`) goes on to be judged: after_sync.
    verdict read_record(const std::string& name, std::string& text) {
        observe_file_step("read", joined(shown_, name));
        unique_fd f(::openat(records_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!f) return errno == ELOOP ? verdict::drop : verdict::keep;
        struct stat st;
        if (::fstat(f.get(), &st) != 0) return verdict::keep;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > static_cast<off_t>(longest_record))
            return verdict::drop;
        // What it holds now: a line its writer appends meanwhile is one
        // that a running writer adds, and the record of a running writer
        // stays anyway.
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        for (ssize_t n; got < text.size() && (n = ::read(f.get(), &text[got], text.size() - got)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                return verdict::keep;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        return verdict::after_sync;
    }

    // The records that name the folder `folder`: it is opened and checked
    // once, each record acted on, the folder synced once; the records whose
    // work is on disk then join `dropped`.
    void act_in(const std::string& folder, std::vector<pending_record>& group, std::vector<std::string>& dropped) {
        // A folder that cannot be reached now (not there, a disk not mounted
        // yet, no permission) may be reached at a later start, with the
        // temporary in it: its records wait for that.
        unique_fd fd(open_folder_stepwise(folder));
        struct stat st;
        if (!fd || ::fstat(fd.get(), &st) != 0) return;
        const answer own = lies_inside(fd.get(), own_);
        if (own == answer::unknown) return;
        std::vector<std::string> settled;
        for (const pending_record& p : group) {
            const verdict v = own == answer::yes ? verdict::drop : act(fd.get(), st, folder, p);
            if (v == verdict::drop) dropped.push_back(p.name);
            else if (v == verdict::after_sync) settled.push_back(p.name);
        }
        if (!settled.empty() && sync_folder(fd.get()))
            dropped.insert(dropped.end(), settled.begin(), settled.end());
    }

    verdict act(int fd, const struct stat& st, const std::string& folder, const pending_record& p) {
        const record_fields& r = p.fields;
        const bool same_folder = r.dev.empty() ? st.st_uid == ::geteuid()
                                               : std::to_string(st.st_dev) == r.dev && std::to_string(st.st_ino) == r.ino;
        // The same file system mounted again gets another device number: the
        // folder of the recorded inode, this user's, reached without a
        // link, still holds the temporary. Only that goes then, and only a
        // file that can be nothing but the writer's.
        const bool remounted = !same_folder && !r.dev.empty() && std::to_string(st.st_ino) == r.ino &&
                               st.st_uid == ::geteuid();
        if (!same_folder && !remounted) return verdict::keep;
        struct stat t, tg;
        const bool target_there = ::fstatat(fd, p.target.c_str(), &tg, AT_SYMLINK_NOFOLLOW) == 0;
        if (!target_there && errno != ENOENT) return verdict::keep;
        if (::fstatat(fd, p.temp.c_str(), &t, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? verdict::after_sync : verdict::keep;
        // The temporary's name as a second name of the target's own file: a
        // commit on a file system without a rename that never replaces was
        // killed between giving the file the target's name and taking the
        // temporary's away. The output is in place and keeps the target's
        // name; the hidden name of it goes, or it would outlive a removal of
        // the target.
        const bool placed = target_there && same_inode(t, tg);
        // The temporary: a regular file of this user.
        if (!S_ISREG(t.st_mode) || t.st_uid != ::geteuid() || (remounted && !placed && t.st_nlink != 1))
            return verdict::drop;
        // While the temporary is there the commit did not finish: the earlier
        // file gets its own name back first, so that a kill here leaves the
        // temporary to tell the next start; where that fails now, both stay
        // for the next start to try again.
        if (!remounted && !p.old.empty()) {
            const ino_t earlier = r.old_ino.empty() ? 0 : static_cast<ino_t>(std::stoull(r.old_ino));
            switch (take_back_old_name(fd, folder, p.target, p.old, earlier, false)) {
                case taken_back::done: ++done_; break;
                case taken_back::nothing: break;
                case taken_back::failed: return verdict::keep;
            }
        }
        observe_file_step("remove", joined(folder, p.temp));
        if (::unlinkat(fd, p.temp.c_str(), 0) == 0) ++done_;
        else if (errno != ENOENT) return verdict::keep;
        return verdict::after_sync;
    }
};

}  // namespace

void set_output_record_folder(const std::string& folder) {
    record_folder.clear();
    own_folders.clear();
    if (folder.empty()) return;
    record_folder = folder;
    own_folders = own_folders_for(folder);
}

int remove_recorded_outputs(const std::string& folder) {
    unique_fd records(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!records) return 0;
    recovery pass(records.get(), folder);
    pass.run();
    return pass.done();
}

namespace {
// The copy of `target_name` in a name made from it, at most `room` bytes:
// cut between characters where the name is UTF-8 (`whole_characters`), or
// at `room` itself, as earlier versions cut, whose names the recovery still
// accepts.
std::string name_part(const std::string& target_name, std::size_t room, bool whole_characters) {
    return target_name.substr(0, whole_characters ? character_cut(target_name, room) : room);
}

std::string temporary_name_cut(const std::string& target_name, const std::string& letters, bool whole_characters) {
    return "." + name_part(target_name, NAME_MAX - temporary_added, whole_characters) + ".tmp" + letters;
}

std::string old_name_cut(const std::string& target_name, unsigned n, bool whole_characters) {
    const std::string added = "_old" + (n > 1 ? std::to_string(n) : std::string());
    return name_part(target_name, NAME_MAX - std::min<std::size_t>(added.size(), NAME_MAX), whole_characters) + added;
}
}  // namespace

std::string temporary_name(const std::string& target_name, const std::string& letters) {
    return temporary_name_cut(target_name, letters, true);
}

bool is_temporary_name(const std::string& name) {
    if (name.size() < temporary_added + 1 || name.size() > NAME_MAX || name[0] != '.') return false;
    const std::size_t tail = name.size() - letter_count - 4;
    return name.compare(tail, 4, ".tmp") == 0 &&
           name.find_first_not_of(name_letters, tail + 4) == std::string::npos;
}

bool is_temporary_name_for(const std::string& name, const std::string& target_name) {
    if (target_name.empty() || !is_temporary_name(name)) return false;
    for (bool whole_characters : {true, false}) {
        const std::string stem = temporary_name_cut(target_name, std::string(), whole_characters);
        if (name.size() == stem.size() + letter_count && name.compare(0, stem.size(), stem) == 0) return true;
    }
    return false;
}

std::string old_name(const std::string& target_name, unsigned n) { return old_name_cut(target_name, n, true); }

bool is_old_name_for(const std::string& name, const std::string& target_name) {
    const std::size_t at = name.rfind("_old");
    if (target_name.empty() || at == std::string::npos) return false;
    const std::string number = name.substr(at + 4);
    if (!number.empty() && (!digits_only(number, 9) || number[0] == '0' || number == "1")) return false;
    // Exactly the name old_name() gives, cut as it cuts (or as earlier
    // versions cut).
    const unsigned n = number.empty() ? 1u : static_cast<unsigned>(std::stoul(number));
    return name == old_name_cut(target_name, n, true) || name == old_name_cut(target_name, n, false);
}

taken_back take_back_old_name(int fd, const std::string& shown, const std::string& target, const std::string& old,
                              ino_t earlier, bool by_writer) {
    struct stat o, t;
    if (::fstatat(fd, old.c_str(), &o, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? taken_back::nothing : taken_back::failed;
    // Only the very file the commit gave that name: two long names cut to
    // one "_old" name share it, and another file's earlier copy may hold it.
    if (!S_ISREG(o.st_mode) || (!by_writer && o.st_uid != ::geteuid()) || (earlier != 0 && o.st_ino != earlier))
        return taken_back::nothing;
    if (::fstatat(fd, target.c_str(), &t, AT_SYMLINK_NOFOLLOW) == 0) {
        // A second name: it goes while the file has no other (the writer
        // knows it gave that name, whatever other names the file has).
        if (!same_inode(o, t) || (!by_writer && o.st_nlink != 2)) return taken_back::nothing;
        observe_file_step("remove", joined(shown, old));
        if (::unlinkat(fd, old.c_str(), 0) == 0) return taken_back::done;
        return errno == ENOENT ? taken_back::nothing : taken_back::failed;
    }
    if (errno != ENOENT) return taken_back::failed;
    observe_file_step("rename", joined(shown, target));
    // Never over a file that has the name now (on a file system with no way
    // to refuse that, only while none had it a moment ago).
    const int moved = move_unreplacing(fd, old, target);
    return moved == 0 ? taken_back::done : moved == EEXIST || moved == ENOENT ? taken_back::nothing : taken_back::failed;
}

bool output_record::needed(int folder_fd) {
    return !record_folder.empty() && lies_inside(folder_fd, own_folders) != answer::yes;
}

bool output_record::open(int folder_fd, const std::string& temp_name, const std::string& target_name) {
    drop();
    struct stat st;
    if (::fstat(folder_fd, &st) != 0 || !folder_path_of(folder_fd, folder_)) return false;
    // Beside the process id the record holds the boot and the process's
    // start time, which a later process given the same id does not share,
    // and the folder's device and inode, which another folder put at its
    // path does not share.
    std::string text = std::string(record_head) + "\npid " + hex_of(std::to_string(::getpid())) + "\n";
    const std::string started = process_start_time(::getpid()), boot = boot_id();
    if (!started.empty()) text += "start " + hex_of(started) + "\n";
    if (!boot.empty()) text += "boot " + hex_of(boot) + "\n";
    text += "dev " + hex_of(std::to_string(st.st_dev)) + "\nino " + hex_of(std::to_string(st.st_ino)) + "\n";
    text += "temp " + hex_of(joined(folder_, temp_name)) + "\ntarget " + hex_of(joined(folder_, target_name)) + "\n";
    // Room left for the "_old" line.
    if (text.size() + 4 + 2 * (folder_.size() + NAME_MAX + 2) > longest_record) return false;
    const std::string name = output_record_prefix + random_name_letters();
    path_ = record_folder + "/" + name;
    observe_file_step("record", path_);
    // Written aside and given its name only once whole and on disk: a start
    // that reads it meanwhile never finds a record cut short (which it would
    // drop while the temporary it names is still to come).
    unique_fd folder(::open(record_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool ok = static_cast<bool>(folder), named = false;
    // A nameless file linked in; where the file system or the system refuses
    // that, a file under a name no start reads as a record, renamed in (one
    // that a kill leaves is removed by a start once its writer is gone).
    for (int way = 0; ok && !named && way < 2; ++way) {
        const std::string aside = way == 0 ? std::string() : aside_name(started);
        unique_fd fd(way == 0 ? ::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                              : ::openat(folder.get(), aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            ok = way == 0;
            continue;
        }
        ok = write_whole(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
        if (ok && way == 0) {
            named = ::linkat(fd.get(), "", folder.get(), name.c_str(), AT_EMPTY_PATH) == 0 ||
                    ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd.get())).c_str(), folder.get(),
                             name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        } else if (ok) {
            named = move_unreplacing(folder.get(), aside, name) == 0;
        }
        ok = ::close(fd.release()) == 0 && ok;
        if (!aside.empty()) (void)::unlinkat(folder.get(), aside.c_str(), 0);
    }
    ok = ok && named && sync_folder(folder.get());
    if (!ok) {
        if (named) (void)::unlinkat(folder.get(), name.c_str(), 0);
        path_.clear();
    }
    return ok;
}

bool output_record::note_old(const std::string& old, ino_t earlier) {
    if (path_.empty()) return true;
    observe_file_step("record", path_);
    unique_fd fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    const std::string line =
        "old " + hex_of(joined(folder_, old)) + "\noldino " + hex_of(std::to_string(earlier)) + "\n";
    return fd && write_whole(fd.get(), line.data(), line.size()) && ::fsync(fd.get()) == 0;
}

void output_record::drop() {
    if (path_.empty()) return;
    const int saved = errno;
    remove_file(path_);
    path_.clear();
    errno = saved;
}

}  // namespace qv
