// Folder and executable lookup: the Linux stand-ins for the Windows calls.
#pragma once
#include <string>

namespace qv {

// The application-data folder: $APPDATA when set and non-empty (tests use it),
// else $XDG_DATA_HOME, else ~/.local/share. No trailing separator.
std::string app_data_directory();

// Finds an executable by name on the search path `path_list` (':' separated,
// empty elements skipped). Returns the full path of the first regular file with
// an execute bit, or "" when there is none. A name that contains '/' is not
// searched: it is returned as it is when it names an executable file.
std::string find_executable(const std::string& name, const std::string& path_list);
// The same over the current $PATH.
std::string find_executable(const std::string& name);

// True when the last part of `path` is longer than the file system of its
// folder takes as a name (the folder's own limit, never above the system's
// 255 bytes; those 255 when the folder does not say, or is not there).
bool name_too_long(const std::string& path);
// The same for a name of `length` bytes where the file system reports
// `reported` bytes as its limit (0 or less: it does not say).
bool name_longer_than_reported(std::size_t length, long reported);

// Reduces a file name read from inside a file to its base name. Returns "" for
// names that must be refused: empty, ".", "..", a bare separator, or any name
// containing control characters.
std::string safe_base_name(const std::string& name);

}  // namespace qv
