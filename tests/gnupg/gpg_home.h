// A private GnuPG home for the tests that drive the real gpg: a short path
// under /tmp (the agent's socket name must stay short), an agent that caches
// nothing and accepts loopback passphrases, and the agent stopped at the end.
#pragma once
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "gpg_runner.h"

namespace gpgtest {

// Sets GNUPGHOME to a fresh short folder and switches GnuPG on with "gpg".
void enter_home();
// Stops the agent and removes the folder.
void leave_home();
const std::string& home();

// Runs the real gpg with the arguments (and a passphrase on descriptor 3);
// fails the test when it does not exit with 0. Returns standard output.
wxArrayString gpg(const std::vector<wxString>& args, const char* passphrase = nullptr);

// Makes a key with --quick-gen-key and returns its fingerprint. An empty
// passphrase leaves the key unprotected. `extra` goes before the command.
std::string make_key(const std::string& uid, const std::string& passphrase,
                     const std::vector<wxString>& extra = {});

// A stub program: `script` (a shell text) written to an executable file
// named `name` in a fresh folder. Returns the file's path.
std::string stub_program(const std::string& name, const std::string& script);

// A passphrase source that answers `answer` and counts its calls.
PassphraseSource answer_with(const std::string& answer, int* calls = nullptr);

}  // namespace gpgtest
