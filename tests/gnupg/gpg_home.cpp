/*
 * Gives the GnuPG tests a throwaway home and helpers that run programs in it. enter_home() must
 * come first: it points the process environment at the new folder, which child processes such as
 * gpg inherit. make_key() goes through gpg(), which reports failures to the running test.
 * leave_home() ends the cycle, while stub_program() and answer_with() do not need the home.
 */
#include "gpg_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "gpg_status.h"
#include "paths.h"
#include "test_env.h"

namespace gpgtest {

namespace {
std::string home_dir;
}

void enter_home() {
    char tmpl[] = "/tmp/qvg.XXXXXX";
    // On failure this returns from enter_home() only, before home_dir or the environment is
    // touched.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_dir = tmpl;
    ::chmod(tmpl, 0700);
    // An agent that keeps no passphrase at all: every use of a secret key
    // asks again, as a careful user may set it up.
    qvtest::write_file(home_dir + "/gpg-agent.conf",
                       "default-cache-ttl 0\nmax-cache-ttl 0\nallow-loopback-pinentry\n");
    ::setenv("GNUPGHOME", home_dir.c_str(), 1);
    // GnuPG's messages in English, for the tests that show them.
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("LANGUAGE");
    gpg_prefix = "gpg ";
    gpg_chosen_path.clear();
}

void leave_home() {
    // Makes a second call, or one after a failed first enter_home(), do nothing.
    if (home_dir.empty()) return;
    GpgCommand kill;
    kill.args = {"--kill", "gpg-agent"};
    // gpgconf finds the agent through GNUPGHOME, so this must run while the folder still exists.
    wxArrayString out, err;
    (void)run_program(qv::find_executable("gpgconf"), kill, wxArrayString(), out, err);
    std::error_code ec;
    std::filesystem::remove_all(home_dir, ec);
    home_dir.clear();
}

const std::string& home() { return home_dir; }

wxArrayString gpg(const std::vector<wxString>& args, const char* passphrase) {
    GpgCommand cmd;
    for (const wxString& a : args) cmd.add(a);
    // Null means no passphrase option at all; an empty string still sends an empty passphrase.
    if (passphrase) add_loopback_passphrase(cmd);
    wxArrayString out, err;
    qv::secure_string pw(passphrase ? passphrase : "");
    GpgRun run = run_program(qv::find_executable("gpg"), cmd, wxArrayString(), out, err,
                             passphrase ? &pw : nullptr);
    // Does not stop the caller: the output is returned even after a failure.
    EXPECT_TRUE(run.ok()) << "gpg failed: " << wxJoin(err, '\n').utf8_str();
    return out;
}

std::string make_key(const std::string& uid, const std::string& passphrase,
                     const std::vector<wxString>& extra) {
    // Status lines go to standard output, the only stream gpg() returns.
    std::vector<wxString> args = {"--batch", "--status-fd", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--quick-gen-key", "--", wxString::FromUTF8(uid.c_str()),
                             "future-default", "default", "2y"});
    wxArrayString out = gpg(args, passphrase.c_str());
    // In "KEY_CREATED B <fingerprint>", args[0] is the type B and args[1] the fingerprint.
    for (const GpgStatus& s : status_lines(out))
        if (s.keyword == "KEY_CREATED" && s.args.size() >= 2) return s.args[1];
    ADD_FAILURE() << "no key created for " << uid;
    return std::string();
}

std::string stub_program(const std::string& name, const std::string& script) {
    const std::string dir = qvtest::fresh_dir("stub");
    const std::string path = dir + "/" + name;
    qvtest::write_file(path, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

PassphraseSource answer_with(const std::string& answer, int* calls) {
    // The answer is copied, but `calls` must outlive the returned source.
    return [answer, calls](const wxString&, qv::secure_string& out) {
        if (calls) ++*calls;
        out.assign(answer.data(), answer.size());
        return true;
    };
}

}  // namespace gpgtest
