// Every file call the program's libraries make passes through the
// failing-calls tool (tests/support/failing_calls.h), or is listed here with
// the reason it needs no failing. The calls are read from the libraries'
// own symbol tables, so that a call new to the program, or a wrapper left
// out of the tool, fails this test rather than escaping every walk unseen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The C library's calls that open, read, write, sync, name, list or
// describe files, folders and descriptors, under every name a header may
// give them (the 64-bit forms and the checked or ISO forms). A library
// that imports any of these must find it wrapped by the tool or excused
// below.
const std::set<std::string> file_calls = {
    "open", "open64", "openat", "openat64", "creat", "creat64", "close", "close_range", "dup", "dup2", "dup3",
    "read", "pread", "pread64", "readv", "preadv", "preadv64", "write", "pwrite", "pwrite64", "writev", "pwritev",
    "pwritev64", "lseek", "lseek64", "fsync", "fdatasync", "syncfs", "sync", "sync_file_range", "fallocate",
    "fallocate64", "posix_fallocate", "posix_fallocate64", "ftruncate", "ftruncate64", "truncate", "truncate64",
    "copy_file_range", "sendfile", "sendfile64", "rename", "renameat", "renameat2", "link", "linkat", "symlink",
    "symlinkat", "unlink", "unlinkat", "remove", "rmdir", "mkdir", "mkdirat", "mkdtemp", "mkstemp", "mkstemp64",
    "mkostemp", "mkostemp64", "tmpfile", "tmpfile64", "chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown",
    "fchownat", "utimensat", "futimens", "stat", "stat64", "lstat", "lstat64", "fstat", "fstat64", "fstatat",
    "fstatat64", "statx", "__xstat", "__xstat64", "__lxstat", "__lxstat64", "__fxstat", "__fxstat64",
    "__fxstatat", "__fxstatat64", "access", "faccessat", "readlink", "readlinkat", "realpath", "opendir",
    "fdopendir", "readdir", "readdir64", "closedir", "scandir", "scandir64", "fcntl", "fcntl64", "flock",
    "lockf", "lockf64", "syscall", "fopen", "fopen64", "fdopen", "freopen", "freopen64", "fclose", "fread",
    "fwrite", "fgetc", "getc", "__uflow", "ungetc", "fgets", "getline", "getdelim", "fscanf", "__isoc99_fscanf",
    "__isoc23_fscanf", "fputc", "putc", "fputs", "puts", "fprintf", "__fprintf_chk", "fflush", "fseek", "fseeko",
    "fseeko64", "ftell", "ftello", "ftello64", "rewind", "fileno", "setvbuf", "ferror", "feof", "clearerr"};

// The file calls the tool leaves alone, each with the reason no walk needs
// it failing. (A raw syscall is not among them: it would pass every call
// of the tool by, a sync or a rename alike.)
const std::map<std::string, std::string> excused = {
    {"access", "asks whether a program may be run; it changes nothing"},
    {"closedir", "ends a listing: whatever was read stays read, and the descriptor is freed even when it fails"},
    {"ferror", "asks a stream's state; no call of the system"},
    {"feof", "asks a stream's state; no call of the system"},
    {"fileno", "asks a stream's descriptor; no call of the system"},
    {"clearerr", "clears a stream's state; no call of the system"},
    {"setvbuf", "sets a stream's buffering before its first read; no call of the system"},
    {"ungetc", "puts a byte back into the stream's buffer; no call of the system"},
    {"fgetc", "reads from the stream's buffer, which the C library fills by its own internal read, out of any "
              "wrapper's reach; fopen and fread stand for a stream that cannot be read"},
    {"getc", "as fgetc"},
    {"__uflow", "as fgetc: the refill under an inline getc"},
    {"fgets", "as fgetc"},
    {"fscanf", "as fgetc"},
    {"__isoc99_fscanf", "as fgetc"},
    {"__isoc23_fscanf", "as fgetc"},
    {"fseek", "positions a file the program reads; it writes nothing"},
    {"fseeko", "as fseek"},
    {"fseeko64", "as fseek"},
    {"ftell", "as fseek"},
    {"ftello", "as fseek"},
    {"rewind", "as fseek"},
    {"lseek", "as fseek, for a descriptor"},
    {"lseek64", "as fseek, for a descriptor"},
    {"puts", "the program prints to standard output only with it"},
    {"fputs", "the program prints to standard output only with it"},
    {"fflush", "the program flushes standard output only, after its progress text"},
};

struct symbols {
    std::set<std::string> names;
    std::string error;  // empty when nm read the file
};

// The external symbols nm lists for an archive with `options` (its members'
// headers and blank lines left out).
symbols nm(const std::string& options, const std::string& archive) {
    symbols out;
    const std::string command = std::string(QV_NM) + " " + options + " '" + archive + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        out.error = "cannot run " + command;
        return out;
    }
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out.error = command + " failed: " + text;
        return out;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.back() == ':') continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // "U name" for an import, "address T name" for a definition.
        if (w.size() >= 2) out.names.insert(w.back());
    }
    if (out.names.empty()) out.error = command + " listed no symbol: " + text;
    return out;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t bar; (bar = list.find('|', from)) != std::string::npos; from = bar + 1)
        out.push_back(list.substr(from, bar - from));
    out.push_back(list.substr(from));
    return out;
}

TEST(FailingCallsSymbols, EveryFileCallTheLibrariesMakeIsWrappedOrExcused) {
    for (const auto& [name, reason] : excused) EXPECT_TRUE(file_calls.count(name)) << name << " is not a file call";

    const symbols wrapped = nm("--defined-only --extern-only", QV_FAILING_CALLS_LIBRARY);
    ASSERT_TRUE(wrapped.error.empty()) << "the tool's own library: " << wrapped.error;

    const std::vector<std::string> libraries = split(QV_PROGRAM_LIBRARIES);
    ASSERT_GE(libraries.size(), 8u) << QV_PROGRAM_LIBRARIES;
    std::set<std::string> seen;
    for (const std::string& library : libraries) {
        SCOPED_TRACE(library);
        struct stat st;
        ASSERT_EQ(::stat(library.c_str(), &st), 0) << "no library at " << library;
        const symbols imported = nm("--undefined-only", library);
        ASSERT_TRUE(imported.error.empty()) << imported.error;
        for (const std::string& name : imported.names) {
            if (!file_calls.count(name) || excused.count(name)) continue;
            seen.insert(name);
            EXPECT_TRUE(wrapped.names.count(name))
                << library.substr(library.find_last_of('/') + 1) << " calls " << name
                << ", which the failing-calls tool does not wrap: wrap it in tests/support/failing_calls.cpp, or "
                   "excuse it in this test with the reason it needs no failing";
        }
    }
    // The writers' own calls, at the least: a list that lost them reads
    // nothing.
    for (const char* name : {"renameat2", "linkat", "fsync", "write", "openat"})
        EXPECT_TRUE(seen.count(name)) << "no library imports " << name << "; the symbols were not read right";
    std::printf("%zu libraries, %zu file calls among their imports checked\n", libraries.size(), seen.size());
}

}  // namespace
