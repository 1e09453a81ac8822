/*
 * Looks up GnuPG program files and checks that they run. The lookups walk PATH or take the path
 * chosen in the settings, while the version probes start the file through run_program. They bypass
 * run_gpg on purpose: that one needs gpg_prefix to name a program, and a probe has to work while
 * GnuPG is still off.
 */
#include "gpg_locate.h"

#include <cstdlib>

#include "gpg_runner.h"
#include "messages.h"
#include "path_text.h"
#include "paths.h"

namespace {

bool probe_version(const wxString& name, wxString& version) {
    GpgCommand cmd;
    cmd.args = {"--version"};
    cmd.timeout_seconds = 20;
    wxArrayString out, err;
    // A program that is not found gives an empty file name here; the run then does not start and
    // the result is "not present".
    GpgRun run = run_program(gpg_program_file(name), cmd, wxArrayString(), out, err);
    // Judged by the exit status: the notice GnuPG prints is in the user's
    // language. Its first line names the program and its version.
    const bool found = run.ok() && !out.empty();
    version = found ? out[0] : qv::tr("not present");
    return found;
}

}  // namespace

bool find_in_path(const wxString& name, const wxString& extension, wxString& found) {
    const char* path = std::getenv("PATH");
    if (!path || !*path) {
        show_news(qv::tr("error empty answer on path command...?"));
        return false;
    }
    wxString file = extension.empty() ? name : name + "." + extension;
    std::string hit = qv::find_executable(qv::path_bytes(file), path);
    // A name with a slash is a path, not something to search for, so it is refused even after a
    // hit.
    if (hit.empty() || file.Contains("/")) return false;
    found = qv::path_text(hit);
    return true;
}

bool probe_in_path(const wxString& name) {
    wxString where;
    bool found = false;
    if (name == "gpg" && !gpg_chosen_path.empty()) {
        std::string chosen = gpg_program_file(name);
        found = !chosen.empty();
        where = qv::path_text(chosen);
    }
    if (!found) found = find_in_path(name, wxString(), where);
    show_timed_message(qv::tr("testing for presence of:") + name + qv::tr("in Path"), 1);
    if (found)
        show_timed_message(where + qv::tr("  found!"), 1);
    else
        show_timed_message(name + qv::tr(" not  found!"), 1);
    return found;
}

bool probe_gpg_version(wxString& version) { return probe_version("gpg", version); }
bool probe_gpg2_version(wxString& version) { return probe_version("gpg2", version); }
