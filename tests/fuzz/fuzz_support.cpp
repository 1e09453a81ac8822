#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/debug.h>
#include <wx/init.h>

#include "program_state.h"
#include "test_env.h"

namespace qvfuzz {

namespace {

// A failed toolkit assertion would open a window in the program; here it is a
// finding, which only an abort makes libFuzzer keep.
void abort_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    std::fprintf(stderr, "toolkit assertion failed: %s:%d %s: %s %s\n", file.utf8_string().c_str(), line,
                 func.utf8_string().c_str(), cond.utf8_string().c_str(), msg.utf8_string().c_str());
    std::abort();
}

long deep_inputs = 0;

void print_depth() {
    if (std::getenv("QV_FUZZ_DEPTH")) std::fprintf(stderr, "deep path reached by %ld inputs\n", deep_inputs);
}

}  // namespace

void reached() { ++deep_inputs; }

void setup() {
    if (!qvtest::temp_root().empty()) return;
    // libFuzzer names its corpus folders relative to where it was started.
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::perror("getcwd");
        std::exit(2);
    }
    qvtest::enter_private_environment();
    if (chdir(cwd) != 0) {
        std::perror("chdir");
        std::exit(2);
    }
    std::atexit(qvtest::leave_private_environment);
    std::atexit(print_depth);
    gui_messages = 0;
    wxSetAssertHandler(abort_on_assert);
    static wxInitializer init;
    if (!init.IsOk()) {
        std::fprintf(stderr, "wxWidgets failed to initialise\n");
        std::exit(2);
    }
    // Without it no MAC can be computed, and every reader behind a MAC check
    // would stop there.
    qv::init_program_state();
    if (!std::getenv("QV_FUZZ_VERBOSE")) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            std::fflush(stdout);
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
    }
}

const std::string& root() { return qvtest::temp_root(); }

// Every target gets the shared setup; a target with a setup of its own
// defines this function itself, and its definition is the one linked.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) {
    setup();
    return 0;
}

wxString write_file(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = root() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return wxString::FromUTF8(path);
}

wxString write_file(const std::string& name, const std::string& data) {
    return write_file(name, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

}  // namespace qvfuzz
