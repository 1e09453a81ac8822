// Running the GnuPG program as a child process: the command prefix that says
// whether GnuPG is on and which program it is, the start of a child with its
// three standard streams on pipes, and the runners that feed it, collect the
// lines it prints and judge the outcome.
//
// A command is an argument vector, never a text for a shell: a file name or a
// key id is always one argument and cannot change what GnuPG is asked to do.
// Every run is bounded by a time-out after which the child and everything it
// started in its process group are killed.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "secure_buffer.h"

// "gpg " or "gpg2 " while GnuPG is on; "none " (at start and by choice) or
// "none" (after disable_gnupg) while it is off.
extern wxString gpg_prefix;
// The search for both programs has been made.
extern bool gpg_path_tested;
extern bool gpg_found;
extern bool gpg2_found;
// The GnuPG program the user chose in the settings; empty: search PATH.
extern wxString gpg_chosen_path;

// One GnuPG command: the arguments after the program name, as the bytes the
// child receives. Options come first; file names and key ids follow a "--"
// argument.
struct GpgCommand {
    std::vector<std::string> args;
    // Seconds before the child is killed.
    int timeout_seconds = 120;

    // A word of text (an option, a key id, a user id), in UTF-8.
    GpgCommand& add(const wxString& word);
    // A file name: the file system's own bytes, made absolute.
    GpgCommand& add_file(const wxString& path);
};

// The bytes by which the file system knows `path`, as the toolkit converted
// them into text (a name that is not UTF-8 comes back byte for byte), made
// absolute against the working folder so that no name, a lone "-" above all,
// is read by GnuPG as anything but a file. A name the file-name conversion
// cannot write as it stands is given in UTF-8, never as an empty argument.
// "" for an empty path.
std::string gpg_file_argument(const wxString& path);

// The running child: its process id (also its process group) and our ends of
// its standard streams. Destruction kills a child that is still running.
class GpgProcess {
public:
    GpgProcess() = default;
    ~GpgProcess();
    GpgProcess(const GpgProcess&) = delete;
    GpgProcess& operator=(const GpgProcess&) = delete;

    pid_t pid = -1;
    int in_fd = -1;   // writes to the child's standard input
    int out_fd = -1;  // reads its standard output
    int err_fd = -1;  // reads its standard error
    int pid_fd = -1;  // readable once the child has ended (where the kernel offers it)

    void close_input();
    void kill_all();
};

// The child started last, while a runner runs it; nullptr otherwise.
extern GpgProcess* gpg_process;

// The file of the program `name` ("gpg" or "gpg2"): for "gpg" the chosen
// path when it names an executable, else the program found on PATH; "" when
// there is none.
std::string gpg_program_file(const wxString& name);
// The program file a command runs: the chosen path when it names an
// executable, else the prefix's program found on PATH; "" when GnuPG is off or
// not found.
std::string gpg_program();

// Starts `program` (a full path) with `cmd`. When `passphrase` is given it is
// written, with a line end, to a pipe the child sees as descriptor 3. The
// child inherits no other descriptor of ours than its three standard streams
// and that pipe. Returns the command as readable text, or "" when the child
// could not be started.
wxString open_gpg_process(const std::string& program, const GpgCommand& cmd, GpgProcess& proc,
                          const qv::secure_string* passphrase = nullptr);

// How one run ended.
struct GpgRun {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;  // -1 unless the child exited normally
    bool ok() const { return started && !timed_out && exit_code == 0; }
};

// Runs `cmd` with the current program: writes the input lines (unchanged, no
// line end added), then closes the child's input; collects the non-empty
// lines of its standard output and standard error as they come, and waits for
// its end or the time-out.
GpgRun run_gpg(const GpgCommand& cmd, const wxArrayString& input, wxArrayString& out,
               wxArrayString& err, const qv::secure_string* passphrase = nullptr);
// The same with an explicit program file.
GpgRun run_program(const std::string& program, const GpgCommand& cmd, const wxArrayString& input,
                   wxArrayString& out, wxArrayString& err,
                   const qv::secure_string* passphrase = nullptr);

// Gives the passphrase for a secret key, asked before GnuPG runs; false when
// the user cancelled. The prompt names what the key is needed for.
using PassphraseSource = std::function<bool(const wxString& prompt, qv::secure_string& passphrase)>;
// The source used when a command is given none: the dialog that the window
// layer installs; without one, an empty passphrase.
void install_passphrase_source(PassphraseSource source);
const PassphraseSource& passphrase_source();

// Asks `ask` (or the installed source) for the passphrase of a secret key,
// with `hint` after the fixed prompt. False when the user cancelled; without
// any source the passphrase is empty.
bool ask_passphrase(const PassphraseSource& ask, const wxString& hint, qv::secure_string& passphrase);

// The runner for commands that need a secret key: asks for the passphrase
// once, hands it to GnuPG on its own pipe in loopback mode, and runs the
// command like run_gpg. `hint` is added to the prompt. A cancelled request
// does not start GnuPG.
GpgRun run_gpg_with_passphrase(const GpgCommand& cmd, const wxArrayString& input,
                               wxArrayString& out, wxArrayString& err, const wxString& hint,
                               const PassphraseSource& ask = PassphraseSource());

// True when the GnuPG program can be started: GnuPG is on and its program
// file is found. Otherwise tells the user "Could not run GnuPG!" and gives
// false. Every GnuPG command asks this first, before it asks the user for
// anything (a file, a passphrase, a confirmation).
bool gnupg_can_run();

// True when some line contains the token; false for an empty list or token.
bool lines_contain(const wxString& token, const wxArrayString& lines);

// Switches GnuPG off after a failure and tells the user.
void disable_gnupg();

// The option words every command that answers a passphrase carries.
void add_loopback_passphrase(GpgCommand& cmd);
