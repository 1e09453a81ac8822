/*
 * Runs GnuPG as a child process and collects what it prints. Commands go through run_gpg, which
 * picks the program from the shared settings, to run_program; that one starts the child with
 * open_gpg_process and then serves its input, output and error streams in a single poll loop, so
 * neither side can block the other on a full buffer. Commands needing a secret key first obtain a
 * passphrase, which travels on descriptor 3. GpgProcess owns the child and our descriptors, so
 * leaving a runner on any path kills and closes whatever is left.
 */
#include "gpg_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "messages.h"
#include "gpg_status.h"
#include "path_text.h"
#include "paths.h"

extern char** environ;

wxString gpg_prefix = "none ";
bool gpg_path_tested = false;
bool gpg_found = false;
bool gpg2_found = false;
wxString gpg_chosen_path;
GpgProcess* gpg_process = nullptr;

namespace {

// Empty until install_passphrase_source is called; ask_passphrase then succeeds and leaves the
// passphrase as it got it.
PassphraseSource installed_source;

// Setting the descriptor to -1 makes a second call harmless and takes the stream out of the poll
// set in run_program.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Both spellings count as off: the start value ends in a blank, the one disable_gnupg sets does
// not.
bool gnupg_off() { return gpg_prefix == "none " || gpg_prefix == "none" || gpg_prefix.empty(); }

// Splits the bytes of one stream into lines at CR, LF or CR LF; empty lines
// are dropped. Text that is not UTF-8 is taken as Latin-1, so no byte is lost.
class LineSplitter {
public:
    explicit LineSplitter(wxArrayString& lines) : lines_(lines) {}
    void feed(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == '\n' || p[i] == '\r')
                flush();
            else
                partial_ += p[i];
        }
    }
    void flush() {
        // For "ab\r\ncd" the CR delivers "ab", and the LF finds nothing pending, so no empty line
        // arises.
        if (partial_.empty()) return;
        lines_.Add(gpg_line_text(partial_.data(), partial_.size()));
        partial_.clear();
    }

private:
    wxArrayString& lines_;
    // Holds an unfinished line between reads, so that a line or a UTF-8 character cut by the end
    // of a buffer is still converted whole.
    std::string partial_;
};

// Reads what is ready; false at the end of the stream.
bool read_ready(int& fd, LineSplitter& lines) {
    char buf[4096];
    // Reads until the pipe is drained, which requires a non-blocking descriptor: on a blocking one
    // the last read would hang and the time-out would not be checked.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            lines.feed(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // End of stream or a real error: a last line without a line end is delivered before the
        // descriptor is closed.
        lines.flush();
        close_fd(fd);
        return false;
    }
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

GpgCommand& GpgCommand::add(const wxString& word) {
    args.push_back(std::string(word.utf8_str()));
    return *this;
}

GpgCommand& GpgCommand::add_file(const wxString& path) {
    args.push_back(gpg_file_argument(path));
    return *this;
}

std::string gpg_file_argument(const wxString& path) {
    if (path.empty()) return std::string();
    // The file system's bytes of the name, through the program's one path
    // conversion (a name it cannot write is written in UTF-8).
    const std::string bytes = qv::path_bytes(path);
    if (bytes.empty() || bytes[0] == '/') return bytes;
    std::string cwd;
    // The buffer doubles from 4096 bytes up to 1 MiB, but only while getcwd reports that it was
    // too small; other errors end the search with "".
    for (std::size_t size = 4096; cwd.empty() && size <= (1u << 20); size *= 2) {
        std::string buf(size, '\0');
        if (::getcwd(&buf[0], buf.size())) cwd = buf.c_str();
        else if (errno != ERANGE) break;
    }
    if (cwd.empty()) return std::string();
    // In "/" the file "a.asc" becomes "/a.asc"; in "/home/u" the name "-" becomes "/home/u/-".
    if (cwd.back() != '/') cwd += '/';
    return cwd + bytes;
}

GpgProcess::~GpgProcess() {
    // Cleared only when it still points here, so that a child started later keeps its entry.
    if (gpg_process == this) gpg_process = nullptr;
    kill_all();
    close_input();
    close_fd(out_fd);
    close_fd(err_fd);
    close_fd(pid_fd);
}

void GpgProcess::close_input() { close_fd(in_fd); }

void GpgProcess::kill_all() {
    // The guard matters: with pid -1 the calls below would signal process 1 and every process we
    // may signal, with 0 our own group.
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status;
    // Collects the killed child so that no zombie stays; the wait is repeated when a signal
    // interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once collected, the number may be given to another process and must not be signalled again.
    pid = -1;
}

std::string gpg_program_file(const wxString& name) {
    if (name == "gpg" && !gpg_chosen_path.empty()) {
        std::string chosen = qv::find_executable(qv::path_bytes(gpg_chosen_path));
        if (!chosen.empty()) return chosen;
    }
    return qv::find_executable(qv::path_bytes(name));
}

std::string gpg_program() {
    if (gnupg_off()) return std::string();
    wxString name = gpg_prefix;
    name.Trim();
    return gpg_program_file(name);
}

wxString open_gpg_process(const std::string& program, const GpgCommand& cmd, GpgProcess& proc,
                          const qv::secure_string* passphrase) {
    // Cleared first, so that a failed start leaves no pointer to an earlier child.
    gpg_process = nullptr;
    if (program.empty()) return wxString();

    // Standard input is a socket, so that writing to a child that has gone
    // gives an error instead of a signal.
    int in_pair[2], out_pipe[2], err_pipe[2], pw_pipe[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) return wxString();
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(in_pair[0]);
        ::close(in_pair[1]);
        return wxString();
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0 || (passphrase && ::pipe2(pw_pipe, O_CLOEXEC) != 0)) {
        for (int fd : {in_pair[0], in_pair[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        return wxString();
    }
    // The parent must give up its copies of the child's ends: while it held a write end of the
    // output pipes, reading them would never reach the end of the stream.
    auto close_child_ends = [&] {
        ::close(in_pair[1]);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        if (pw_pipe[0] >= 0) ::close(pw_pipe[0]);
    };
    if (passphrase) {
        // A passphrase is far shorter than a pipe's buffer: it is all there
        // before the child starts, and never on its command line.
        qv::secure_string line(*passphrase);
        line += '\n';
        bool written = ::write(pw_pipe[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(pw_pipe[1]);
        // A short write counts as a failure too; GnuPG is not started with part of a passphrase.
        if (!written) {
            close_child_ends();
            for (int fd : {in_pair[0], out_pipe[0], err_pipe[0]}) ::close(fd);
            return wxString();
        }
    }

    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, which must stay unchanged until posix_spawn has returned.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so the child keeps these numbers while
    // the original descriptors vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, in_pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (pw_pipe[0] >= 0) posix_spawn_file_actions_adddup2(&actions, pw_pipe[0], 3);
    // Whatever else this process holds open without close-on-exec (the
    // toolkit's, a library's) is not the child's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, pw_pipe[0] >= 0 ? 4 : 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a time-out ends whatever it started.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec; the child gets the default back whatever this
    // process has set.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` has to be a path already.
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_child_ends();
    if (rc != 0) {
        for (int fd : {in_pair[0], out_pipe[0], err_pipe[0]}) ::close(fd);
        return wxString();
    }

    proc.pid = pid;
    proc.in_fd = in_pair[0];
    proc.out_fd = out_pipe[0];
    proc.err_fd = err_pipe[0];
    // Called by number, without a library wrapper. On failure the value is -1, and run_program
    // looks for the child's end at short intervals instead.
    proc.pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    set_nonblocking(proc.in_fd);
    set_nonblocking(proc.out_fd);
    set_nonblocking(proc.err_fd);
    gpg_process = &proc;

    // For reading only: the words are joined without quoting. The passphrase is not in it, since
    // it is not among the arguments.
    wxString text = qv::path_text(program);
    for (const std::string& a : cmd.args) text << " " << gpg_line_text(a.data(), a.size());
    return text;
}

GpgRun run_program(const std::string& program, const GpgCommand& cmd, const wxArrayString& input,
                   wxArrayString& out, wxArrayString& err, const qv::secure_string* passphrase) {
    GpgRun run;
    // Output lines are cleared even when the start fails, error lines only after a successful
    // start.
    out.Clear();
    GpgProcess proc;
    if (open_gpg_process(program, cmd, proc, passphrase).empty()) return run;
    run.started = true;
    err.Clear();

    std::string pending;
    for (const wxString& line : input) pending += line.utf8_str();
    qv::wipe_on_exit wipe_pending(pending);  // key generation parameters carry a passphrase
    std::size_t written = 0;
    // With nothing to send, the child sees the end of its input at once instead of waiting for it.
    if (pending.empty()) proc.close_input();

    LineSplitter out_lines(out), err_lines(err);
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(cmd.timeout_seconds);
    // Once the child has ended, what it left in the pipes is read; a stream
    // that something it started keeps open is given up after a short while.
    const auto grace = std::chrono::milliseconds(500);
    bool ended = false;
    clock::time_point ended_at;
    int status = 0;

    for (;;) {
        if (!ended) {
            pid_t w = ::waitpid(proc.pid, &status, WNOHANG);
            if (w == proc.pid) {
                ended = true;
                ended_at = clock::now();
                // The child has been collected by waitpid, so neither kill_all nor the destructor
                // may use its number any more.
                proc.pid = -1;
            }
        }
        if (ended && proc.out_fd < 0 && proc.err_fd < 0) break;
        const auto now = clock::now();
        if (!ended && now >= deadline) {
            proc.kill_all();
            run.timed_out = true;
            break;
        }
        if (ended && now >= ended_at + grace) break;

        pollfd fds[4];
        int n = 0, out_i = -1, err_i = -1, in_i = -1;
        if (proc.out_fd >= 0) { fds[n] = {proc.out_fd, POLLIN, 0}; out_i = n++; }
        if (proc.err_fd >= 0) { fds[n] = {proc.err_fd, POLLIN, 0}; err_i = n++; }
        if (proc.in_fd >= 0) { fds[n] = {proc.in_fd, POLLOUT, 0}; in_i = n++; }
        // The result for this descriptor is not looked at: it only wakes poll, and waitpid at the
        // top of the loop then notices the end.
        if (!ended && proc.pid_fd >= 0) fds[n++] = {proc.pid_fd, POLLIN, 0};
        auto limit = ended ? ended_at + grace : deadline;
        // The cast cuts off fractions, so 0.4 ms left would give 0 and a busy loop; adding 1 makes
        // it wait 1 ms.
        long wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count() + 1;
        // Without a descriptor for the child's end, look again now and then.
        if (!ended && proc.pid_fd < 0 && wait_ms > 50) wait_ms = 50;
        int r = ::poll(fds, n, static_cast<int>(wait_ms));
        if (r < 0 && errno != EINTR) break;
        // After a time-out or an interrupting signal the loop goes round to check the child and
        // the limits again.
        if (r <= 0) continue;
        // Any event leads to a read, a hang-up included: only reading drains the rest and finds
        // the end of the stream.
        if (out_i >= 0 && fds[out_i].revents) read_ready(proc.out_fd, out_lines);
        if (err_i >= 0 && fds[err_i].revents) read_ready(proc.err_fd, err_lines);
        if (in_i >= 0 && fds[in_i].revents) {
            if (fds[in_i].revents & (POLLERR | POLLHUP)) {
                // The child no longer reads its input; what is still pending is dropped, and its
                // output is collected as before.
                proc.close_input();
            } else {
                // The socket may take only part of the data; `written` marks where the next round
                // goes on.
                ssize_t k = ::send(proc.in_fd, pending.data() + written, pending.size() - written,
                                   MSG_NOSIGNAL);
                if (k > 0) written += static_cast<std::size_t>(k);
                if ((k < 0 && errno != EAGAIN && errno != EINTR) || written == pending.size())
                    proc.close_input();
            }
        }
    }
    // After a time-out or the grace period a stream may have stopped in mid-line; that piece is
    // still delivered.
    out_lines.flush();
    err_lines.flush();
    // A child ended by a signal or by the time-out keeps exit_code -1, so ok() is false.
    if (ended && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    gpg_process = nullptr;
    return run;
}

GpgRun run_gpg(const GpgCommand& cmd, const wxArrayString& input, wxArrayString& out,
               wxArrayString& err, const qv::secure_string* passphrase) {
    return run_program(gpg_program(), cmd, input, out, err, passphrase);
}

bool gnupg_can_run() {
    if (!gpg_program().empty()) return true;
    show_timed_message(qv::tr("Could not run GnuPG!"), 3);
    return false;
}

bool lines_contain(const wxString& token, const wxArrayString& lines) {
    if (token.empty()) return false;
    for (const wxString& line : lines)
        if (line.Contains(token)) return true;
    return false;
}

void install_passphrase_source(PassphraseSource source) { installed_source = std::move(source); }

const PassphraseSource& passphrase_source() { return installed_source; }

void add_loopback_passphrase(GpgCommand& cmd) {
    // Put in front because options must come before the command's "--" and file names. The 3 has
    // to match the descriptor set up in open_gpg_process.
    cmd.args.insert(cmd.args.begin(), {"--pinentry-mode", "loopback", "--passphrase-fd", "3"});
}

bool ask_passphrase(const PassphraseSource& ask, const wxString& hint, qv::secure_string& passphrase) {
    const PassphraseSource& source = ask ? ask : installed_source;
    return !source || source(qv::tr("Enter password for GnuPG private key access! \n") + hint, passphrase);
}

GpgRun run_gpg_with_passphrase(const GpgCommand& cmd, const wxArrayString& input,
                               wxArrayString& out, wxArrayString& err, const wxString& hint,
                               const PassphraseSource& ask) {
    // Checked before the prompt, so that nobody types a passphrase for a program that cannot
    // start.
    if (!gnupg_can_run()) {
        out.Clear();
        return GpgRun();
    }
    qv::secure_string passphrase;
    if (!ask_passphrase(ask, hint, passphrase)) {
        out.Clear();
        return GpgRun();
    }
    // Works on a copy, so the caller's command does not gain the passphrase options.
    GpgCommand with_pass = cmd;
    add_loopback_passphrase(with_pass);
    return run_gpg(with_pass, input, out, err, &passphrase);
}

void disable_gnupg() {
    // The message needs the old prefix and so comes before it is overwritten.
    show_timed_message(qv::tr("Invoking GnuPG failed\n disabling ") + gpg_prefix, 2);
    gpg_prefix = "none";
    gpg_path_tested = false;
    gpg_found = false;
    gpg2_found = false;
}
