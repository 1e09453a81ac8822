// Makes the system's file calls fail in a test, as a full disk, a failing
// disk or a file system without a feature would make them fail.
//
// A test program that links failing_calls.cpp puts its own definitions of
// the file calls below in front of the C library's (the executable's
// symbols come first, for the program's libraries and the system's alike).
// With no plan armed each one is the library's call and nothing else. While
// a `failing_calls` lives, every such call made by the thread that made it
// (and by a child it forks) is counted under its name, and the calls the
// plan names fail with the chosen errno instead of being made. Calls of
// other threads are neither counted nor failed.
//
// The names: open, openat, close, read, write, pwrite, writev, fsync,
// fdatasync, syncfs, sync, sync_file_range, ftruncate, rename, renameat,
// renameat2, link, linkat, symlink, unlink, unlinkat, remove, mkdir, mkdtemp,
// chmod, fchmod, fcntl, fstat, fstatat, stat, lstat, statx, readlink,
// realpath, fdopendir, readdir, fopen, fread, fwrite, fclose (the 64-bit
// offset forms, open64 and so on, count under the same names). Two calls
// carry a qualifier, as a file system may refuse them alone: "fsync folder"
// (an fsync of a folder) and "open O_TMPFILE" / "openat O_TMPFILE" (an open
// of a nameless file). A failed fclose still closes the stream, as the
// library's own does; sync, which cannot fail, is skipped instead. A plan
// that names any other call is refused (std::invalid_argument): it would
// fail nothing. failing_calls_symbols_test holds the list against the file
// calls the program's libraries import.
//
// The usual walk (the model is SQLite's I/O-error tests): run the work once
// with an empty plan and take calls(), then run it again once for each
// call in that list, with that call (its name and its occurrence) failing,
// and check that unfired() is empty.
#pragma once
#include <string>
#include <vector>

namespace qvtest {

struct call_failure {
    std::string name;  // as above
    int nth = 1;       // its occurrence, from 1; 0: every one
    int error = 0;     // the errno it fails with
};

class failing_calls {
public:
    explicit failing_calls(std::vector<call_failure> plan = {});
    ~failing_calls();
    failing_calls(const failing_calls&) = delete;
    failing_calls& operator=(const failing_calls&) = delete;

    // The calls counted so far, in order: "name" or "name#k" for its k-th
    // occurrence (k > 1).
    std::vector<std::string> calls() const;
    // How many calls were made to fail; of them, how many of `name`.
    int failed() const;
    int failed(const std::string& name) const;
    // The failures of the plan that have not happened, as calls() writes
    // them ("name (every one)" for an occurrence 0): a walk's row asserts
    // this is empty, so that a fault that never fires fails it.
    std::vector<std::string> unfired() const;
};

// The occurrence a name from calls() stands for: "fsync folder#3" gives
// {"fsync folder", 3}.
call_failure occurrence_of(const std::string& counted, int error);

}  // namespace qvtest
