#include "gpg_keygen.h"

#include "gpg_keylist.h"
#include "gpg_status.h"
#include "messages.h"

namespace {
bool breaks_line(const wxString& s) { return s.Contains("\n") || s.Contains("\r"); }
}  // namespace

wxArrayString gpg_key_parameters(const wxString& name, const wxString& comment,
                                 const wxString& email, const wxString& key_type,
                                 const wxString& key_length, const qv::secure_string& passphrase,
                                 const wxString& expiry) {
    wxArrayString lines;
    for (const wxString* v : {&name, &comment, &email, &key_type, &key_length, &expiry})
        if (breaks_line(*v)) return lines;
    if (passphrase.find_first_of("\r\n") != qv::secure_string::npos) return lines;
    if (key_type == "RSA") {
        lines.Add("Key-Type: RSA\n");
    } else {
        lines.Add("Key-Type: DSA\n");
        lines.Add("Subkey-Type: ELG-E\n");
        lines.Add("Subkey-Length: 1024\n");
    }
    // GnuPG asks for a passphrase on its own when the parameter is empty;
    // saying that the key stays unprotected keeps it from waiting for one.
    if (passphrase.empty())
        lines.Add(qv::tr("%no-protection\n"));
    else
        lines.Add(qv::tr("Passphrase: ") + wxString::FromUTF8(passphrase.data(), passphrase.size()) + "\n");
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
    wxArrayString input = gpg_key_parameters(name, comment, email, key_type, key_length, passphrase, expiry);
    if (input.empty()) return false;
    GpgCommand cmd;
    cmd.args = {"--batch", "--status-fd", "1", "--pinentry-mode", "loopback", "--gen-key"};
    cmd.timeout_seconds = 600;  // large keys take their time
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, input, out, err);
    // The passphrase stood in the parameter lines; wxString cannot be wiped.
    for (wxString& line : input) line.assign(line.length(), ' ');
    return run.ok() && has_status(status_lines(out), "KEY_CREATED");
}

bool gpg_sign_public_key(const wxString& key_id, const PassphraseSource& ask) {
    const std::string fpr = gpg_fingerprint_of(key_id, false);
    if (fpr.empty()) {
        show_timed_message(qv::tr("Key not found"), 2);
        return false;
    }
    GpgCommand cmd;
    cmd.args = {"--batch", "--status-fd", "1"};
    if (!gpg_sec_selected_id.empty()) {
        cmd.args.push_back("--local-user");
        cmd.args.push_back(gpg_sec_selected_id);
    }
    cmd.args.push_back("--quick-sign-key");
    cmd.args.push_back("--");
    cmd.args.push_back(wxString::FromUTF8(fpr.c_str()));
    wxArrayString out, err;
    GpgRun run = run_gpg_with_passphrase(cmd, wxArrayString(), out, err, key_id, ask);
    if (!run.ok() && bad_passphrase(status_lines(out))) show_timed_message(qv::tr("Bad Passphrase"), 2);
    return run.ok();
}
