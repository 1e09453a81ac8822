// Internal to the operations library: putting a finished file in place beside
// the user's files without ever overwriting one. An earlier file under the
// target's name is kept under its first free "_old" name; anything else under
// that name (a folder, a link) makes the writing fail and stays as it is.
#pragma once
#include <functional>
#include <string>

#include "files.h"

// Whether something other than a plain file (a folder, a link) stands under
// the target's name: it is neither replaced nor moved aside.
bool blocked_by_non_file(const std::string& target);

// Writes `head`, then what `middle` writes, then the bytes of the file
// `tail_path` into `target` (complete or not at all). `kept_old` receives the
// name an earlier file was kept under, or "".
bool write_joined_file(const std::string& target, const std::string& head,
                       const std::function<bool(qv::AtomicFile&)>& middle, const std::string& tail_path,
                       std::string& kept_old);

// Moves the finished file `made` (in the private temporary folder) to
// `target`: renamed when both lie on one file system and no file is there,
// else copied in whole through a temporary beside the target (which the
// record folder of files.h names until it is in place). `made` is gone
// afterwards on success. On failure `error` is the errno of the file call
// that failed, taken at that call; 0 when the target was refused before any
// (a name its folder cannot hold, told to the user here; something other
// than a file under its name): the caller then names no cause.
bool place_file(const std::string& made, const std::string& target, std::string& kept_old, int& error);
// The same, with that error left in errno on failure.
bool place_file(const std::string& made, const std::string& target, std::string& kept_old);

// A folder of one run's own inside the private temporary folder, removed
// with everything in it when the run ends: outputs are made whole there and
// only then put beside the user's files.
class private_workspace {
public:
    private_workspace();
    ~private_workspace();
    private_workspace(const private_workspace&) = delete;
    private_workspace& operator=(const private_workspace&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // A symbolic link in the workspace, under a fresh name, to `target`:
    // readers that write beside the file they read then write here. "" when
    // it cannot be made.
    std::string link_to(const std::string& target) const;

private:
    std::string path_;
};
