// Safe file writing: atomic replacement, private files, the private temp folder.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "output_records.h"

namespace qv {

// What commit() does with a file already at the target: program files are
// replaced; a user's file is never replaced silently but kept under the first
// free "_old" name (see free_old_name), which kept_old() then gives. Only a
// file is kept so: with a folder, a link or anything else at the target's
// name the write fails (ok() is false, or commit() fails) and nothing moves.
enum class ExistingFile { replace, keep_as_old };

// Writes `data` to a temporary file in the folder of `target` (named by
// temporary_name(), see output_records.h), flushes and fsyncs it, then
// renames it over `target`. Either the old or the complete new
// file is there afterwards, never a part. `mode` is the new file's permission;
// `existing` says what becomes of a file already there.
// Returns false (target untouched) on any failure.
bool replace_file_atomically(const std::string& target, const std::string& data,
                             unsigned mode = 0600, ExistingFile existing = ExistingFile::replace);

// For writers that stream: opens a temporary file beside `target`; commit()
// flushes, fsyncs and renames it over the target, and fails when the folder
// cannot be made durable after it; destruction without commit removes the
// temporary file. A record of the temporary (output_records.h) goes only once
// the folder is durable after the rename or removal. A commit whose new file
// has the target's name, durably, is done: where the temporary's name could
// not be removed after it (see move_unreplacing), that name stays as a second
// name of the new file, and so does the record, by which the next start
// removes it.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& target, unsigned mode = 0600,
                        ExistingFile existing = ExistingFile::replace);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool write(const void* data, std::size_t n);
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    bool commit();
    void abandon();
    const std::string& temp_path() const { return temp_; }
    // The name the earlier file was kept under by commit(), or "".
    const std::string& kept_old() const { return kept_old_; }

private:
    std::string target_;
    std::string folder_, name_;  // the target's folder and name
    std::string kept_old_;
    ExistingFile existing_;
    std::string temp_, temp_name_;  // the temporary's path and name
    output_record record_;          // naming it, when one is needed
    int folder_fd_ = -1;            // the target's folder, where every step goes
    int fd_ = -1;
    bool failed_ = false;
    ino_t kept_ino_ = 0;            // the earlier file kept_old() names
    void drop_record();
    bool keep_earlier(const struct stat& earlier, std::string& old);
    // Bytes written, and how far the disk has been asked to write them.
    std::uint64_t written_ = 0, flushed_ = 0;
    static constexpr std::uint64_t writeback_step = 8u << 20;
};

// Creates (or truncates) `path` with mode 0600 and writes `data` to it.
bool write_private_file(const std::string& path, const std::string& data);

// Creates a folder with mode 0700 (parents as needed). True when it exists
// afterwards; false gives in `error` the errno of the call that failed (the
// mkdir's, or the chmod's; ENOTDIR when something else has the name).
bool make_private_directory(const std::string& path, int& error);
// The same, with that error left in errno on failure.
bool make_private_directory(const std::string& path);

// The program's private temporary folder (0700), created on first use under
// $TMPDIR (or /tmp) and removed with its contents at exit.
const std::string& private_temp_directory();

// A fresh unique path inside the private temporary folder (the file is not created).
std::string private_temp_path(const std::string& stem);

// A look (stat) at a path, with its three answers: there, not there, or a
// look that failed, whose errno is kept as a value. Only "no such file"
// (ENOENT, or ENOTDIR: a folder of the path is a file) is "not there"; any
// other failure (EIO, EACCES, ELOOP, ...) says nothing of the file and is
// never taken for its absence.
enum class look_answer { there, absent, failed };
struct file_look {
    look_answer answer = look_answer::failed;
    int error = 0;           // the look's errno when it failed, else 0
    bool regular = false;    // there, and a regular file (a link to one counts)
    std::int64_t size = -1;  // its size, when a regular file
    bool there() const { return answer == look_answer::there; }
    bool absent() const { return answer == look_answer::absent; }
    bool failed() const { return answer == look_answer::failed; }
};
// One stat() of `path`; errno is left as it was.
[[nodiscard]] file_look look_at(const std::string& path);

// Whether something is at `path`. A failed look answers false too: where
// the answer decides what the program says or does, take the form with
// `error`, which is 0 when there or not there and the look's errno when it
// failed (false then).
bool file_exists(const std::string& path);
bool file_exists(const std::string& path, int& error);
// True when `path` is a regular file (a link to one counts).
bool regular_file_exists(const std::string& path);
bool regular_file_exists(const std::string& path, int& error);
// Size in bytes, or -1 when the file cannot be examined (not there, not a
// regular file, or the look failed: `error` tells the last apart).
std::int64_t file_size(const std::string& path);
std::int64_t file_size(const std::string& path, int& error);

// Whether the bytes of `path` from `offset` to its end are exactly the bytes
// of `whole` (false also when either cannot be read).
bool tail_equals_file(const std::string& path, std::int64_t offset, const std::string& whole);

// A free name for keeping an earlier copy of `path`: "path_old", then
// "path_old2", "path_old3", ... (cut to fit as old_name() cuts): the first
// that nothing has, a link that leads nowhere included.
std::string free_old_name(const std::string& path);

// The single steps that change a folder, for every writer of the program:
// each one is made durable (the folder is fsynced after it) and reported to
// the step observer below. False when the step failed, or when it was made
// but could not be made durable.
bool rename_file(const std::string& from, const std::string& to);   // rename(), over `to`
bool link_file(const std::string& existing, const std::string& second_name);  // a hard link
bool remove_file(const std::string& path);   // unlink(); true also when it was not there
                                             // (a true result leaves errno as it was)
// rename() that never replaces: false when `to` exists or lies on another
// file system (the caller then copies).
bool rename_file_noreplace(const std::string& from, const std::string& to);
// fsync of the folder that holds `path`. False when it could not be done.
bool sync_folder_of(const std::string& path);

// Fault injection: the observer, when one is installed, is
// called just before every step above, before the rename of every
// AtomicFile commit, before each write of an output record and before the
// recovery reads one, with what the step is ("rename", "link", "remove",
// "commit", "record", "read") and the path it concerns; and where a move that
// never replaces is a second name and then the removal of the first (see
// move_unreplacing), before that removal, with the first name alone; and
// where link_or_copy_file() makes a copy, once it is whole ("copy"), before
// its move. A test that forks a child installs one there to end the child at
// a chosen step and then checks what a restart
// makes of the folder. Nothing in the program installs one; with none
// installed the steps run as they are. Not thread-safe: install it before
// the work starts.
using file_step_observer = void (*)(const char* step, const std::string& path);
void set_file_step_observer(file_step_observer observer);

// ---- shared by the platform's own writers ----

// Calls the step observer, when one is installed.
void observe_file_step(const char* step, const std::string& path);
// fsync of the open folder `fd`. Every folder fsync of the program's
// writers goes through here, and is counted: folder_syncs() gives how many
// this process made (the start-up's steps are batched, and a test counts
// them). A folder opened only as a path (searchable, not readable) is made
// durable with sync(). False when it could not be done; when done, by
// whichever way, errno is as it was before.
bool sync_folder(int fd);
std::uint64_t folder_syncs();
// A listing of the open folder `dir` through a descriptor of its own, which
// closedir() closes; null, with no descriptor left open, when the folder
// cannot be listed.
DIR* open_listing(int dir);
// Moves `from` to `to` in the open folder `dir`, never over anything that
// has the name `to`: a rename that never replaces, or, on a file system
// without one, a second name and then the first one goes; on a file system
// without hard links either, a plain rename (the caller has just seen no
// file at `to`). 0 when moved, else the error (EEXIST: the name is taken).
// Where the second name was made but the first could not be removed, the
// error is that removal's and `*first_name_left`, when given, is set: both
// names then name the file (a caller that starts it false tells so that the
// file has its new name).
int move_unreplacing(int dir, const std::string& from, const std::string& to, bool* first_name_left = nullptr);
// write() until every byte is written; false on an error.
bool write_whole(int fd, const void* data, std::size_t n);
// Ten random letters and digits, for unique names.
std::string random_name_letters();

// Removes the temporary files that AtomicFile writers left in `folder` when
// their process was killed before the commit: regular files named as
// AtomicFile names them (is_temporary_name()), acted on through the open
// folder, which is made durable once. Gives how many were removed.
int remove_atomic_file_temporaries(const std::string& folder);

// Removes the private temporary folders that processes of this program which
// are no longer running left under $TMPDIR (or /tmp): folders named as
// private_temp_directory() names them (with the process id), owned by this
// user. Folders of running processes and any other name are left alone.
// Gives how many were removed.
int remove_stale_private_temp_folders();

// Whether a link() or linkat() that failed with `error` was refused because
// the file system makes no hard links at all (FAT, some network and
// user-space file systems), not for a reason of the one call.
bool hard_links_refused(int error);

// A second name `second_name` for the file `existing` (as link_file()), or,
// on a file system without hard links, the next best thing: a copy of its
// bytes, written whole and synced under a temporary's name beside it (which
// the start-up's sweep removes), moved to `second_name` without replacing
// anything, and its folder synced. Either way the name holds the file's
// bytes, durably, once this gives true, and never a part of them; a copy does
// not follow a later change of the file in place, so it serves where the
// second name keeps the bytes the file had (the file itself is then replaced
// by a rename or removed). Reported to the step observer as "link" before
// anything is made, and a copy as "copy" once whole, before its move. False,
// with no copy left when it can be removed, when neither could be made.
bool link_or_copy_file(const std::string& existing, const std::string& second_name);

}  // namespace qv
