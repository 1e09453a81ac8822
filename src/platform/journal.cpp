#include "journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "files.h"

namespace qv {

const char* const journal_file_name = "/pending_change.jnl";
const char* const journal_staged_suffix = ".recode";
const char* const journal_previous_suffix = ".recode_prev";

namespace {

constexpr const char* record_head = "quorvane-journal 1";

// Size and FNV-1a checksum of a file: enough to tell a staged file that is
// complete from one that is not, which is all the recovery asks.
bool measure(const std::string& path, std::int64_t& size, std::uint64_t& sum) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size = 0;
    sum = 1469598103934665603ull;
    unsigned char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (std::size_t i = 0; i < n; ++i) sum = (sum ^ buf[i]) * 1099511628211ull;
        size += static_cast<std::int64_t>(n);
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// What a look at a name finds. A look that fails for any other reason than
// the name's absence (an error of the disk) tells nothing: the step that
// asked is not taken, and the change waits for a later attempt, rather than
// act on a guess.
enum class seen { nothing, file, other, unknown };

seen look(const std::string& path) {
    const file_look found = look_at(path);
    if (found.failed()) {
        errno = found.error;
        return seen::unknown;
    }
    if (found.absent()) return seen::nothing;
    return found.regular ? seen::file : seen::other;
}

// The records this process could not remove after their change was done,
// with the cause: a later change held back by one tells that cause.
std::mutex left_records_mutex;
std::map<std::string, int> left_records;

void note_record(const std::string& record, bool removed, int cause) {
    const std::lock_guard<std::mutex> hold(left_records_mutex);
    if (removed)
        left_records.erase(record);
    else
        left_records[record] = cause;
}

void remove_record(const std::string& record) {
    const bool removed = remove_file(record);
    note_record(record, removed, errno);
}

int left_record_cause(const std::string& record) {
    const std::lock_guard<std::mutex> hold(left_records_mutex);
    const auto found = left_records.find(record);
    return found == left_records.end() ? 0 : found->second;
}

enum class answer { yes, no, unknown };

// Whether `path` holds the bytes `e` records.
answer holds(const std::string& path, const file_journal::entry& e) {
    const seen s = look(path);
    if (s != seen::file) return s == seen::unknown ? answer::unknown : answer::no;
    std::int64_t size = 0;
    std::uint64_t sum = 0;
    if (!measure(path, size, sum)) return answer::unknown;
    return size == e.size && sum == e.sum ? answer::yes : answer::no;
}

std::string record_text(const std::string& label, const std::vector<file_journal::entry>& entries) {
    std::ostringstream out;
    out << record_head << "\nlabel " << label << "\n";
    for (const file_journal::entry& e : entries) {
        if (e.removal)
            out << "remove " << (e.had_target ? 1 : 0) << " " << e.name << "\n";
        else
            out << "replace " << (e.had_target ? 1 : 0) << " " << e.size << " " << std::hex << e.sum << std::dec
                << " " << e.name << "\n";
    }
    out << "end\n";
    return out.str();
}

bool parse_record(const std::string& text, std::string& label, std::vector<file_journal::entry>& entries) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != record_head) return false;
    if (!std::getline(in, line) || line.compare(0, 6, "label ") != 0) return false;
    label = line.substr(6);
    while (std::getline(in, line)) {
        if (line == "end") return !entries.empty();
        std::istringstream w(line);
        std::string kind;
        int had = 0;
        file_journal::entry e;
        w >> kind >> had;
        if (kind == "remove") {
            e.removal = true;
        } else if (kind == "replace") {
            w >> e.size >> std::hex >> e.sum >> std::dec;
        } else {
            return false;
        }
        if (!w || w.get() != ' ') return false;
        std::getline(w, e.name);
        if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." || e.name == "..") return false;
        e.had_target = had != 0;
        entries.push_back(e);
    }
    return false;  // no "end": not a whole record
}

struct paths {
    std::string target, staged, previous;
};
paths paths_of(const std::string& folder, const file_journal::entry& e) {
    const std::string t = folder + "/" + e.name;
    return {t, t + journal_staged_suffix, t + journal_previous_suffix};
}

// The cause of the first step that failed, taken when it fails: the steps
// after it (the other files of the change, the cleanups) never replace it.
// A file of the change that went missing under it (ENOENT: every look
// before found it) is no cause of the system, and none is noted.
struct first_cause {
    int error = 0;
    bool noted = false;
    // `ok` passed through; the first false one notes errno.
    bool operator()(bool ok) {
        if (!ok && !noted) {
            noted = true;
            error = errno == ENOENT ? 0 : errno;
        }
        return ok;
    }
};

// Puts back every target the change replaced or removed, and drops the
// staged files. True when every target is as it was.
bool roll_back(const std::string& folder, const std::vector<file_journal::entry>& entries, first_cause& failed) {
    bool ok = true;
    for (const file_journal::entry& e : entries) {
        const paths p = paths_of(folder, e);
        if (!e.removal) {
            ok = failed(remove_file(p.staged)) && ok;
            // Replaced already (the staged bytes are in place): the second
            // name holds the earlier file.
            const answer replaced = holds(p.target, e);
            if (replaced == answer::unknown) {
                ok = failed(false);
            } else if (replaced == answer::yes && e.had_target) {
                const seen previous = look(p.previous);
                if (previous == seen::file) ok = failed(rename_file(p.previous, p.target)) && ok;
                if (previous == seen::unknown) ok = failed(false);
            } else if (replaced == answer::yes) {
                ok = failed(remove_file(p.target)) && ok;
            }
        } else if (e.had_target) {
            // Removed already: the second name holds the file.
            const seen target = look(p.target);
            const seen previous = target == seen::file ? seen::nothing : look(p.previous);
            if (target == seen::unknown || previous == seen::unknown) ok = failed(false);
            else if (previous == seen::file) ok = failed(rename_file(p.previous, p.target)) && ok;
        }
    }
    return ok;
}

// Puts every staged file in place. True when every target holds its new bytes.
bool roll_forward(const std::string& folder, const std::vector<file_journal::entry>& entries, first_cause& failed) {
    bool ok = true;
    for (const file_journal::entry& e : entries) {
        const paths p = paths_of(folder, e);
        if (e.removal) {
            ok = failed(remove_file(p.target)) && ok;
            continue;
        }
        // No staged file: it is in place already (the change is being
        // finished a second time).
        const seen staged = look(p.staged);
        if (staged == seen::file) ok = failed(rename_file(p.staged, p.target)) && ok;
        if (staged == seen::unknown) ok = failed(false);
    }
    return ok;
}

void drop_previous(const std::string& folder, const std::vector<file_journal::entry>& entries) {
    for (const file_journal::entry& e : entries) (void)remove_file(paths_of(folder, e).previous);
}

bool every_file_complete(const std::string& folder, const std::vector<file_journal::entry>& entries) {
    for (const file_journal::entry& e : entries) {
        if (e.removal) continue;
        const paths p = paths_of(folder, e);
        if ((look(p.staged) == seen::file ? holds(p.staged, e) : holds(p.target, e)) != answer::yes) return false;
    }
    return true;
}

bool read_whole(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() < (1u << 20)) out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

file_journal::file_journal(std::string folder, std::string label)
    : folder_(std::move(folder)), label_(std::move(label)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    for (char& c : label_)
        if (c == '\n' || c == '\r') c = ' ';
}

file_journal::~file_journal() {
    if (!done_) abandon();
}

std::string file_journal::staged_path(const std::string& target) { return target + journal_staged_suffix; }

namespace {
// The base name of `target` when it lies in `folder`, else "".
std::string name_in(const std::string& folder, const std::string& target) {
    if (target.size() <= folder.size() + 1 || target.compare(0, folder.size(), folder) != 0 ||
        target[folder.size()] != '/')
        return std::string();
    const std::string name = target.substr(folder.size() + 1);
    if (name.find('/') != std::string::npos || name.find('\n') != std::string::npos ||
        name.find('\r') != std::string::npos || name == "." || name == "..")
        return std::string();
    return name;
}
}  // namespace

bool file_journal::stage(const std::string& target) {
    entry e;
    e.name = name_in(folder_, target);
    if (e.name.empty() || !measure(staged_path(target), e.size, e.sum)) return false;
    entries_.push_back(e);
    return true;
}

bool file_journal::stage_removal(const std::string& target) {
    entry e;
    e.name = name_in(folder_, target);
    if (e.name.empty()) return false;
    e.removal = true;
    entries_.push_back(e);
    return true;
}

void file_journal::abandon() {
    for (const entry& e : entries_)
        if (!e.removal) (void)remove_file(paths_of(folder_, e).staged);
    entries_.clear();
}

journal_result file_journal::commit() {
    const journal_result r = switch_over();
    // For a caller that reads errno: the same first cause.
    if (r != journal_result::committed) errno = error_;
    return r;
}

journal_result file_journal::switch_over() {
    done_ = true;
    error_ = 0;
    held_back_ = false;
    first_cause failed;
    const std::string record = folder_ + journal_file_name;
    if (entries_.empty()) return journal_result::committed;
    // A record there, or one that may be there, is another change's (a
    // record found is no failure of the system: no cause).
    errno = 0;
    const seen earlier = look(record);
    if (earlier != seen::nothing) {
        if (earlier == seen::unknown) failed(false);
        error_ = failed.error;
        if (earlier == seen::file) {
            held_back_ = true;
            error_ = left_record_cause(record);
        }
        abandon();
        return journal_result::rolled_back;
    }
    // 1. Second names for every target there is.
    bool ok = true;
    for (entry& e : entries_) {
        const paths p = paths_of(folder_, e);
        const seen target = look(p.target);
        e.had_target = target == seen::file;
        if (target == seen::unknown || !remove_file(p.previous) || (e.had_target && !link_or_copy_file(p.target, p.previous))) {
            ok = failed(false);
            break;
        }
    }
    // 2. The intent record.
    if (ok) ok = failed(replace_file_atomically(record, record_text(label_, entries_), 0600));
    // From here on the cause is the first failure's, whatever the cleanups
    // that follow it do to errno.
    if (!ok) {
        error_ = failed.error;
        drop_previous(folder_, entries_);
        abandon();
        return journal_result::rolled_back;
    }
    // 3. The switch-over; undone from the second names when a step fails.
    if (!roll_forward(folder_, entries_, failed)) {
        error_ = failed.error;
        first_cause undoing;
        if (!roll_back(folder_, entries_, undoing)) return journal_result::pending;
        remove_record(record);
        drop_previous(folder_, entries_);
        entries_.clear();
        return journal_result::rolled_back;
    }
    // 4. Done; 5. the second names go.
    remove_record(record);
    drop_previous(folder_, entries_);
    entries_.clear();
    return journal_result::committed;
}

journal_recovery recover_journal(const std::string& folder_in) {
    std::string folder = folder_in;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    journal_recovery r;
    const std::string record = folder + journal_file_name;
    const seen there = look(record);
    if (there == seen::nothing) return r;
    // A look that failed says nothing of a record: nothing is done, and
    // the next start looks again.
    if (there == seen::unknown) {
        r.look_error = errno;
        r.result = journal_recovery::outcome::failed;
        return r;
    }
    std::string text;
    std::vector<file_journal::entry> entries;
    if (!read_whole(record, text) || !parse_record(text, r.label, entries)) {
        r.result = journal_recovery::outcome::failed;
        return r;
    }
    const bool forward = every_file_complete(folder, entries);
    first_cause failed;
    const bool ok = forward ? roll_forward(folder, entries, failed) : roll_back(folder, entries, failed);
    if (!ok || !remove_file(record)) {
        r.result = journal_recovery::outcome::failed;
        return r;
    }
    note_record(record, true, 0);
    drop_previous(folder, entries);
    r.result = forward ? journal_recovery::outcome::rolled_forward : journal_recovery::outcome::rolled_back;
    return r;
}

int remove_journal_leftovers(const std::string& folder_in) {
    std::string folder = folder_in;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Nothing while a record is there, or may be there.
    if (look(folder + journal_file_name) != seen::nothing) return 0;
    auto ends_with = [](const std::string& s, const std::string& tail) {
        return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::vector<std::string> doomed;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ends_with(name, journal_staged_suffix) || ends_with(name, journal_previous_suffix))
            if (regular_file_exists(folder + "/" + name)) doomed.push_back(folder + "/" + name);
    }
    int removed = 0;
    for (const std::string& p : doomed)
        if (remove_file(p)) ++removed;
    return removed;
}

}  // namespace qv
