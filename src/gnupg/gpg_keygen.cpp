#include "gpg_keygen.h"

#include <algorithm>

#include "gpg_keylist.h"
#include "gpg_status.h"
#include "messages.h"

namespace {
bool breaks_line(const wxString& s) { return s.Contains("\n") || s.Contains("\r"); }

// A key length GnuPG reads as the number it is: decimal digits, no more than
// five. GnuPG takes anything else for its default length without a word.
bool is_key_length(const wxString& s) {
    if (s.empty() || s.length() > 5) return false;
    for (const wxUniChar c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string> secret_fingerprints() {
    GpgCommand cmd;
    cmd.args = {"--batch", "--with-colons", "--fixed-list-mode", "--fingerprint", "--list-secret-keys"};
    wxArrayString out, err;
    (void)run_gpg(cmd, wxArrayString(), out, err);
    return primary_fingerprints(out);
}
}  // namespace

wxArrayString gpg_key_parameters(const wxString& name, const wxString& comment,
                                 const wxString& email, const wxString& key_type,
                                 const wxString& key_length, bool protect, const wxString& expiry) {
    wxArrayString lines;
    for (const wxString* v : {&name, &comment, &email, &key_type, &key_length, &expiry})
        if (breaks_line(*v)) return lines;
    if (!is_key_length(key_length)) return lines;
    if (key_type == "RSA") {
        lines.Add("Key-Type: RSA\n");
    } else {
        lines.Add("Key-Type: DSA\n");
        lines.Add("Subkey-Type: ELG-E\n");
        lines.Add("Subkey-Length: 1024\n");
    }
    // GnuPG asks for a passphrase on its own when none is given; saying that
    // the key stays unprotected keeps it from waiting for one.
    if (!protect) lines.Add(qv::tr("%no-protection\n"));
    lines.Add(qv::tr("Key-Length: ") + key_length + "\n");
    lines.Add(qv::tr("Name-Real: ") + name + "\n");
    if (!comment.empty()) lines.Add(qv::tr("Name-Comment: ") + comment + "\n");
    lines.Add(qv::tr("Name-Email: ") + email + "\n");
    lines.Add(qv::tr("Expire-Date: ") + expiry + "\n");
    lines.Add(qv::tr("%commit\n"));
    lines.Add(qv::tr("%echo Done\n"));
    return lines;
}

bool gpg_generate_key(const wxString& name, const wxString& comment, const wxString& email,
                      const wxString& key_type, const wxString& key_length,
                      const qv::secure_string& passphrase, const wxString& expiry) {
    if (!gnupg_can_run()) return false;
    const bool protect = !passphrase.empty();
    if (protect && passphrase.find_first_of("\r\n") != qv::secure_string::npos) return false;
    wxArrayString input = gpg_key_parameters(name, comment, email, key_type, key_length, protect, expiry);
    if (input.empty()) return false;
    // The passphrase goes on its own pipe, which GnuPG reads once and then
    // answers every request of the run from: the agent may ask again (for the
    // revocation certificate, when it keeps no passphrase in its cache), and
    // a passphrase given in the parameters would leave that request to an
    // input that batch mode does not have.
    GpgCommand cmd;
    cmd.args = {"--batch", "--status-fd", "1", "--gen-key"};
    if (protect) add_loopback_passphrase(cmd);
    cmd.timeout_seconds = 600;  // large keys take their time
    const std::vector<std::string> before = secret_fingerprints();
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, input, out, err, protect ? &passphrase : nullptr);
    if (!run.started) return false;
    if (has_status(status_lines(out), "KEY_CREATED")) return true;
    // A run that failed after the key was made (the revocation certificate,
    // for one) still made it: telling the user otherwise invites a second key.
    for (const std::string& fpr : secret_fingerprints())
        if (std::find(before.begin(), before.end(), fpr) == before.end()) return true;
    return false;
}

bool gpg_sign_public_key(const wxString& key_id, const PassphraseSource& ask) {
    if (!gnupg_can_run()) return false;
    const std::string fpr = gpg_fingerprint_of(key_id, false);
    if (fpr.empty()) {
        show_timed_message(qv::tr("Key not found"), 2);
        return false;
    }
    GpgCommand cmd;
    cmd.args = {"--batch", "--status-fd", "1"};
    if (!gpg_sec_selected_id.empty()) {
        // The certifying key by the fingerprint the secret ring gives it.
        std::string signer;
        if (gpg_find_fingerprint(gpg_sec_selected_id, true, signer) != KeyLookup::found) {
            show_timed_message(qv::tr("Key not found"), 2);
            return false;
        }
        cmd.args.push_back("--local-user");
        cmd.args.push_back(signer);
    }
    cmd.args.push_back("--quick-sign-key");
    cmd.args.push_back("--");
    cmd.args.push_back(fpr);
    wxArrayString out, err;
    GpgRun run = run_gpg_with_passphrase(cmd, wxArrayString(), out, err, key_id, ask);
    if (!run.ok() && bad_passphrase(status_lines(out))) show_timed_message(qv::tr("Bad Passphrase"), 2);
    return run.ok();
}
