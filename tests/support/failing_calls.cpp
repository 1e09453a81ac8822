#include "failing_calls.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest {
namespace {

// Every name a wrapper below counts its call under: the only names a plan
// may give.
const std::set<std::string>& counted_names() {
    static const std::set<std::string> names = {
        "open",     "open O_TMPFILE", "openat",    "openat O_TMPFILE", "close",     "read",      "write",
        "pwrite",   "writev",         "fsync",     "fsync folder",     "fdatasync", "syncfs",    "sync",
        "sync_file_range",            "ftruncate", "rename",           "renameat",  "renameat2", "link",
        "linkat",   "symlink",        "unlink",    "unlinkat",         "remove",    "mkdir",     "mkdtemp",
        "chmod",    "fchmod",         "fcntl",     "fstat",            "fstatat",   "stat",      "lstat",
        "statx",    "readlink",       "realpath",  "fdopendir",        "readdir",   "fopen",     "fread",
        "fwrite",   "fclose"};
    return names;
}

struct plan_state {
    std::vector<call_failure> plan;
    std::vector<int> fired;  // per entry of the plan: how many calls it failed
    std::map<std::string, int> seen;
    std::map<std::string, int> failed_of;
    std::vector<std::string> calls;
    int failed = 0;
};

std::string counted_as(const std::string& name, int k) { return k == 1 ? name : name + "#" + std::to_string(k); }

std::atomic<plan_state*> active{nullptr};
// The thread whose calls count (and a child it forks, whose one thread is
// the forking one).
thread_local bool counting = false;
// Set while this file's own code runs, so that nothing it calls counts.
thread_local bool inside = false;

}  // namespace

failing_calls::failing_calls(std::vector<call_failure> plan) {
    // A name no wrapper counts would fail nothing, and the test would pass
    // without the fault it means to make.
    for (const call_failure& f : plan)
        if (counted_names().count(f.name) == 0)
            throw std::invalid_argument("failing_calls: no wrapped call is named \"" + f.name + "\"");
    auto* state = new plan_state;
    state->fired.assign(plan.size(), 0);
    state->plan = std::move(plan);
    delete active.exchange(state);
    counting = true;
}

failing_calls::~failing_calls() {
    counting = false;
    delete active.exchange(nullptr);
}

std::vector<std::string> failing_calls::calls() const {
    const plan_state* state = active.load();
    return state ? state->calls : std::vector<std::string>();
}

int failing_calls::failed() const {
    const plan_state* state = active.load();
    return state ? state->failed : 0;
}

int failing_calls::failed(const std::string& name) const {
    const plan_state* state = active.load();
    if (!state) return 0;
    const auto it = state->failed_of.find(name);
    return it == state->failed_of.end() ? 0 : it->second;
}

std::vector<std::string> failing_calls::unfired() const {
    std::vector<std::string> out;
    const plan_state* state = active.load();
    if (!state) return out;
    for (std::size_t i = 0; i < state->plan.size(); ++i) {
        const call_failure& f = state->plan[i];
        if (state->fired[i] == 0) out.push_back(f.nth == 0 ? f.name + " (every one)" : counted_as(f.name, f.nth));
    }
    return out;
}

call_failure occurrence_of(const std::string& counted, int error) {
    const std::size_t hash = counted.rfind('#');
    if (hash == std::string::npos) return {counted, 1, error};
    return {counted.substr(0, hash), std::stoi(counted.substr(hash + 1)), error};
}

}  // namespace qvtest

namespace {

// Counts the call `name`; true (errno set) when the plan fails it.
bool fails(const char* name) {
    using namespace qvtest;
    plan_state* state = active.load();
    if (!counting || inside || !state) return false;
    inside = true;
    if (counted_names().count(name) == 0) {
        // A wrapper that counts under a name no plan may give: the tool's
        // own slip, found by the first test that counts the call.
        std::fprintf(stderr, "failing_calls: the call \"%s\" is counted under a name plans cannot give\n", name);
        std::abort();
    }
    const int k = ++state->seen[name];
    state->calls.push_back(counted_as(name, k));
    int error = 0, entry = -1;
    for (std::size_t i = 0; i < state->plan.size(); ++i) {
        const call_failure& f = state->plan[i];
        if (f.name == name && (f.nth == 0 || f.nth == k)) {
            error = f.error;
            entry = static_cast<int>(i);
        }
    }
    if (error != 0) {
        ++state->failed;
        ++state->failed_of[name];
        ++state->fired[static_cast<std::size_t>(entry)];
    }
    inside = false;
    if (error == 0) return false;
    errno = error;
    return true;
}

template <typename F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The library's definition of `fn`, looked up once.
#define REAL(fn)                                                                              \
    static const auto real = next_definition<decltype(&::fn)>(#fn);                          \
    if (!real) {                                                                              \
        errno = ENOSYS;                                                                       \
    }

bool is_folder(int fd) {
    using fstat_fn = int (*)(int, struct stat*);
    static const auto real_fstat = next_definition<fstat_fn>("fstat");
    struct stat st;
    return real_fstat && real_fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool nameless(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode an open passes only when it may make a file.
int mode_argument(int flags, va_list ap) { return (flags & O_CREAT) || nameless(flags) ? va_arg(ap, int) : 0; }

// What the library's failed stream calls leave: the stream's error flag.
void mark_error(FILE* f) { f->_flags |= _IO_ERR_SEEN; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_argument(flags, ap);
    va_end(ap);
    REAL(open)
    if (fails(nameless(flags) ? "open O_TMPFILE" : "open")) return -1;
    return real ? real(path, flags, mode) : -1;
}

int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_argument(flags, ap);
    va_end(ap);
    REAL(openat)
    if (fails(nameless(flags) ? "openat O_TMPFILE" : "openat")) return -1;
    return real ? real(dir, path, flags, mode) : -1;
}

int close(int fd) {
    REAL(close)
    if (!real) return -1;
    // A failed close still frees the descriptor, as on Linux.
    if (fails("close")) {
        const int error = errno;
        real(fd);
        errno = error;
        return -1;
    }
    return real(fd);
}

ssize_t read(int fd, void* buf, size_t n) {
    REAL(read)
    if (fails("read")) return -1;
    return real ? real(fd, buf, n) : -1;
}

ssize_t write(int fd, const void* buf, size_t n) {
    REAL(write)
    if (fails("write")) return -1;
    return real ? real(fd, buf, n) : -1;
}

int fsync(int fd) {
    REAL(fsync)
    if (fails(is_folder(fd) ? "fsync folder" : "fsync")) return -1;
    return real ? real(fd) : -1;
}

int fdatasync(int fd) {
    REAL(fdatasync)
    if (fails("fdatasync")) return -1;
    return real ? real(fd) : -1;
}

int syncfs(int fd) noexcept {
    REAL(syncfs)
    if (fails("syncfs")) return -1;
    return real ? real(fd) : -1;
}

int sync_file_range(int fd, off64_t offset, off64_t n, unsigned int flags) {
    REAL(sync_file_range)
    if (fails("sync_file_range")) return -1;
    return real ? real(fd, offset, n, flags) : -1;
}

int rename(const char* from, const char* to) noexcept {
    REAL(rename)
    if (fails("rename")) return -1;
    return real ? real(from, to) : -1;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
    REAL(renameat)
    if (fails("renameat")) return -1;
    return real ? real(from_dir, from, to_dir, to) : -1;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
    REAL(renameat2)
    if (fails("renameat2")) return -1;
    return real ? real(from_dir, from, to_dir, to, flags) : -1;
}

int link(const char* existing, const char* name) noexcept {
    REAL(link)
    if (fails("link")) return -1;
    return real ? real(existing, name) : -1;
}

int linkat(int from_dir, const char* existing, int to_dir, const char* name, int flags) noexcept {
    REAL(linkat)
    if (fails("linkat")) return -1;
    return real ? real(from_dir, existing, to_dir, name, flags) : -1;
}

int unlink(const char* path) noexcept {
    REAL(unlink)
    if (fails("unlink")) return -1;
    return real ? real(path) : -1;
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    REAL(unlinkat)
    if (fails("unlinkat")) return -1;
    return real ? real(dir, path, flags) : -1;
}

int remove(const char* path) noexcept {
    REAL(remove)
    if (fails("remove")) return -1;
    return real ? real(path) : -1;
}

int fstat(int fd, struct stat* st) noexcept {
    REAL(fstat)
    if (fails("fstat")) return -1;
    return real ? real(fd, st) : -1;
}

int fstatat(int dir, const char* path, struct stat* st, int flags) noexcept {
    REAL(fstatat)
    if (fails("fstatat")) return -1;
    return real ? real(dir, path, st, flags) : -1;
}

int stat(const char* path, struct stat* st) noexcept {
    REAL(stat)
    if (fails("stat")) return -1;
    return real ? real(path, st) : -1;
}

int lstat(const char* path, struct stat* st) noexcept {
    REAL(lstat)
    if (fails("lstat")) return -1;
    return real ? real(path, st) : -1;
}

FILE* fopen(const char* path, const char* mode) {
    REAL(fopen)
    if (fails("fopen")) return nullptr;
    return real ? real(path, mode) : nullptr;
}

size_t fread(void* buf, size_t size, size_t n, FILE* f) {
    REAL(fread)
    if (fails("fread")) {
        mark_error(f);
        return 0;
    }
    return real ? real(buf, size, n, f) : 0;
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    REAL(fwrite)
    if (fails("fwrite")) {
        mark_error(f);
        return 0;
    }
    return real ? real(buf, size, n, f) : 0;
}

int fclose(FILE* f) {
    REAL(fclose)
    if (!real) return EOF;
    // The stream is closed all the same, as the library's own failing
    // fclose closes it.
    if (fails("fclose")) {
        const int error = errno;
        real(f);
        errno = error;
        return EOF;
    }
    return real(f);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    REAL(pwrite)
    if (fails("pwrite")) return -1;
    return real ? real(fd, buf, n, offset) : -1;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    REAL(writev)
    if (fails("writev")) return -1;
    return real ? real(fd, parts, count) : -1;
}

int ftruncate(int fd, off_t length) noexcept {
    REAL(ftruncate)
    if (fails("ftruncate")) return -1;
    return real ? real(fd, length) : -1;
}

// sync() cannot fail: "failing" it leaves the writes unsynced, as a disk
// that lies about its cache would.
void sync() noexcept {
    REAL(sync)
    if (fails("sync")) return;
    if (real) real();
}

int symlink(const char* existing, const char* name) noexcept {
    REAL(symlink)
    if (fails("symlink")) return -1;
    return real ? real(existing, name) : -1;
}

int mkdir(const char* path, mode_t mode) noexcept {
    REAL(mkdir)
    if (fails("mkdir")) return -1;
    return real ? real(path, mode) : -1;
}

char* mkdtemp(char* pattern) noexcept {
    REAL(mkdtemp)
    if (fails("mkdtemp")) return nullptr;
    return real ? real(pattern) : nullptr;
}

int chmod(const char* path, mode_t mode) noexcept {
    REAL(chmod)
    if (fails("chmod")) return -1;
    return real ? real(path, mode) : -1;
}

int fchmod(int fd, mode_t mode) noexcept {
    REAL(fchmod)
    if (fails("fchmod")) return -1;
    return real ? real(fd, mode) : -1;
}

// Its third argument, when the command takes one, is an int or a pointer:
// passed on as a pointer, as the library's own fcntl reads it.
int fcntl(int fd, int command, ...) {
    va_list ap;
    va_start(ap, command);
    void* argument = va_arg(ap, void*);
    va_end(ap);
    REAL(fcntl)
    if (fails("fcntl")) return -1;
    return real ? real(fd, command, argument) : -1;
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* out) noexcept {
    REAL(statx)
    if (fails("statx")) return -1;
    return real ? real(dir, path, flags, mask, out) : -1;
}

ssize_t readlink(const char* path, char* buf, size_t n) noexcept {
    REAL(readlink)
    if (fails("readlink")) return -1;
    return real ? real(path, buf, n) : -1;
}

char* realpath(const char* path, char* resolved) noexcept {
    REAL(realpath)
    if (fails("realpath")) return nullptr;
    return real ? real(path, resolved) : nullptr;
}

// A failed fdopendir leaves the descriptor open, as the library's does.
DIR* fdopendir(int fd) {
    REAL(fdopendir)
    if (fails("fdopendir")) return nullptr;
    return real ? real(fd) : nullptr;
}

// A failed readdir ends the listing with errno set.
struct dirent* readdir(DIR* d) {
    REAL(readdir)
    if (fails("readdir")) return nullptr;
    return real ? real(d) : nullptr;
}

// The same calls under the names a program built with 64-bit file offsets
// calls them by (the toolkit's headers ask for that): on this machine the
// two forms of each take and give the same.
static_assert(sizeof(struct stat) == sizeof(struct stat64) && sizeof(off_t) == sizeof(off64_t) &&
                  sizeof(struct dirent) == sizeof(struct dirent64),
              "the 64-bit forms are the plain ones");

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_argument(flags, ap);
    va_end(ap);
    return open(path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_argument(flags, ap);
    va_end(ap);
    return openat(dir, path, flags, mode);
}

int fstat64(int fd, struct stat64* st) noexcept { return fstat(fd, reinterpret_cast<struct stat*>(st)); }

int fstatat64(int dir, const char* path, struct stat64* st, int flags) noexcept {
    return fstatat(dir, path, reinterpret_cast<struct stat*>(st), flags);
}

int stat64(const char* path, struct stat64* st) noexcept { return stat(path, reinterpret_cast<struct stat*>(st)); }

int lstat64(const char* path, struct stat64* st) noexcept { return lstat(path, reinterpret_cast<struct stat*>(st)); }

FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

int fcntl64(int fd, int command, ...) {
    va_list ap;
    va_start(ap, command);
    void* argument = va_arg(ap, void*);
    va_end(ap);
    return fcntl(fd, command, argument);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset) { return pwrite(fd, buf, n, offset); }

int ftruncate64(int fd, off64_t length) noexcept { return ftruncate(fd, length); }

struct dirent64* readdir64(DIR* d) { return reinterpret_cast<struct dirent64*>(readdir(d)); }

}  // extern "C"
