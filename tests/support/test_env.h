// Every test process runs inside its own temporary home: APPDATA, HOME,
// XDG_DATA_HOME and GNUPGHOME point into a fresh folder removed at the end.
#pragma once
#include <map>
#include <string>

namespace qvtest {

// Sets up the temporary folders and the environment. Called by the test mains.
void enter_private_environment();
void leave_private_environment();

// The root of this process's temporary folder.
const std::string& temp_root();

// A fresh, empty folder below temp_root().
std::string fresh_dir(const std::string& stem);

// Whole-file helpers for tests.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
// Empties the folder `where` and writes each file of `files` (name to bytes)
// into it again, mode 0600: a secrets folder put back as a snapshot held it.
void put_back_folder(const std::string& where, const std::map<std::string, std::string>& files);

// Runs python3 with `script` (a program text) and returns its standard output.
// Fails the current test when python exits non-zero.
std::string run_python(const std::string& script);

}  // namespace qvtest
