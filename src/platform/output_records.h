// Records of the temporaries beside the user's files, and the names the
// program gives those temporaries and the earlier copies of a target.
//
// A temporary must sit in its target's folder (the final rename stays on one
// file system), so a process killed before the rename leaves it there: beside
// a deciphered output it holds the whole plaintext. Once a record folder is
// installed (the secrets folder, at start-up), every AtomicFile whose target
// lies outside that folder and outside the private temporary folder first
// writes a record naming its temporary and target (written aside and given
// its name only once whole and durable, before the temporary is created),
// notes there the "_old" name before an earlier file gets it, and drops the
// record once the rename or removal of the temporary is on disk. The next
// start runs remove_recorded_outputs() over the folder.
//
// This module alone names the temporaries and the "_old" names, and alone
// decides what a record may ask, for the writer and the recovery alike.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qv {

// The names of the records in the record folder begin with this.
extern const char* const output_record_prefix;  // "pending_output."

// Installs the record folder of this run. "" installs nothing (the default):
// nothing is recorded.
void set_output_record_folder(const std::string& folder);

// For each record in `folder` (the record folder of an earlier run): removes
// the temporary it names, takes back an "_old" name given to an earlier file
// by a commit that did not finish, and drops the record. It acts only on a
// record that the program itself could have written for one target:
//  - decoded strictly (a NUL or any malformed line refuses it), a regular
//    file of this user, read without following a link or waiting on a pipe;
//  - every path absolute, with no "", "." or ".." step, and the temporary,
//    the target and the "_old" name in one folder, spelt the same;
//  - the temporary named exactly as temporary_name() names it for the target,
//    and the "_old" name as old_name() does (at most nine digits);
//  - the folder reached from "/" without following any link, and the very
//    folder (device and inode) the writer recorded; a record of an earlier
//    version, without them, only in a folder of this user;
//  - not the record folder, the private temporary folder or a folder inside
//    either: the writer never records there.
// Any other record is dropped and nothing it names is touched; a record that
// cannot be read now for a reason that may pass (no descriptor, an error of
// the disk, no memory) stays. Every look and every change goes through the
// one open folder, never by path again. Only a regular file of this user is
// removed as the temporary; where it is the target's own file (a commit by a
// second name, killed before the first name went) only that name goes, the
// target's name keeping the file. The "_old" file (a regular file of this
// user) loses its name only while it and the target are the two names of one
// file, or gets the target's name back only while no file has that name (a
// rename that never replaces), and either only while the temporary is there,
// before it goes.
// The target is never removed or replaced; a finished output (its temporary
// already renamed into place) is never touched. A record stays for a later
// start when its folder cannot be opened or searched now (missing, a disk not
// mounted, no permission) or is another folder than the recorded one, and
// when its process still runs (another instance of the program: the same
// process id, start time and boot as recorded; a record without these last
// two is judged by the id alone), and when its temporary cannot be removed
// now. The folder with the recorded inode, this user's, under another device
// number (the disk mounted again) has its temporary removed when that is a
// regular file of this user with one link or the target's own file, and
// nothing else done. The records are grouped by folder: each is opened and
// checked once, made durable once after its changes, and only then are its
// records dropped; then the record folder is made durable once.
// Gives how many files were removed or put back.
int remove_recorded_outputs(const std::string& folder);

// ---- the names ----

// The name of a temporary for a file named `target_name`: "." + that name +
// ".tmp" + `letters` (ten of a-z and 0-9). The copy of the name is cut only
// where the whole would pass the longest name the system takes, and then
// between two characters where the name is UTF-8.
std::string temporary_name(const std::string& target_name, const std::string& letters);
// Whether `name` is one temporary_name() gives for `target_name` (or one
// an earlier version gave, which cut at the byte).
bool is_temporary_name_for(const std::string& name, const std::string& target_name);
// Whether `name` is one temporary_name() gives for some name.
bool is_temporary_name(const std::string& name);

// The n-th name (n >= 1) for keeping an earlier copy of a file named
// `target_name`: that name + "_old", then "_old2", "_old3", ...; the copy of
// the name is cut where the whole would pass the longest name the system
// takes, between two characters where the name is UTF-8.
std::string old_name(const std::string& target_name, unsigned n);
// Whether `name` is exactly one old_name() gives for `target_name` (n below
// 10^9), or one an earlier version gave, cut at the byte.
bool is_old_name_for(const std::string& name, const std::string& target_name);
// The first of those names that `taken` says is free.
template <typename Taken>
std::string first_free_old_name(const std::string& target_name, Taken taken) {
    std::string candidate = old_name(target_name, 1);
    for (unsigned n = 2; taken(candidate); ++n) candidate = old_name(target_name, n);
    return candidate;
}

// ---- for the atomic writer (files.cpp) ----

// The record of one temporary while it is written.
class output_record {
public:
    output_record() = default;
    ~output_record() { drop(); }
    output_record(const output_record&) = delete;
    output_record& operator=(const output_record&) = delete;

    // Whether a temporary in the open folder `folder_fd` needs a record.
    static bool needed(int folder_fd);
    // Writes the record naming `temp_name` and `target_name` in the folder
    // `folder_fd`, aside, and gives it its name once whole and durable,
    // before the temporary is made. False when it could not be written
    // (nothing is left then).
    bool open(int folder_fd, const std::string& temp_name, const std::string& target_name);
    // Notes durably the "_old" name the earlier file (the inode `earlier`
    // of the folder) is about to get.
    bool note_old(const std::string& old_name, ino_t earlier);
    // Removes the record (no-op when there is none).
    void drop();
    // Forgets the record without removing it: the next start settles it
    // (a removal or rename it stands for may not be on disk).
    void leave() { path_.clear(); }
    bool active() const { return !path_.empty(); }

private:
    std::string path_;    // the record
    std::string folder_;  // the target's folder as the record names it
};

// What became of a take-back.
enum class [[nodiscard]] taken_back {
    done,     // the earlier file has its own name only
    nothing,  // nothing to take back, or nothing the program may touch
    failed,   // a step failed that may pass: to be tried again
};

// Takes back an "_old" name that an unfinished commit gave an earlier file
// (a regular file of this user, the inode `earlier` where that is known,
// else 0) in the open folder `folder_fd`: the second name goes while the two
// names are the file's only ones, or the file gets its name back while no
// file has it. `by_writer`: the commit that gave the name takes it back,
// whoever owns the file and whatever other names it has. `shown` is the
// folder's path for the step observer.
taken_back take_back_old_name(int folder_fd, const std::string& shown, const std::string& target_name,
                              const std::string& old, ino_t earlier, bool by_writer);

}  // namespace qv
