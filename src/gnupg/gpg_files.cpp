#include "gpg_files.h"

#include "gpg_keylist.h"
#include "gpg_keyring.h"
#include "gpg_status.h"
#include "messages.h"

namespace {

// Asks for the passphrase, then runs `cmd` into a temporary file for `path`.
bool run_with_passphrase_to_file(const GpgCommand& cmd, const wxString& path, const wxString& hint,
                                 const std::function<bool(const GpgRun&, const std::vector<GpgStatus>&)>& succeeded,
                                 const PassphraseSource& ask) {
    if (path.empty()) {
        show_timed_message(qv::tr("no output file chosen"), 2);
        return false;
    }
    if (!gnupg_can_run()) return false;
    qv::secure_string passphrase;
    if (!ask_passphrase(ask, hint, passphrase)) return false;
    GpgCommand with_pass = cmd;
    add_loopback_passphrase(with_pass);
    wxArrayString out, err;
    GpgOutputRun r = run_gpg_to_file(
        with_pass, path, out, err,
        [&](const GpgRun& run) { return succeeded(run, status_lines(out)); },
        &passphrase);
    if (!r.committed && bad_passphrase(status_lines(out)))
        show_timed_message(qv::tr("Bad Passphrase"), 2);
    return r.committed;
}

// The fingerprint of the one key `id` names; false with the reason in `why`.
bool find_key(const wxString& id, bool secret, std::string& fpr, wxString& why) {
    switch (gpg_find_fingerprint(id, secret, fpr)) {
    case KeyLookup::found:
        return true;
    case KeyLookup::not_found:
        why = qv::tr("Key not found");
        return false;
    case KeyLookup::gpg_failed:
        break;
    }
    why = qv::tr("Could not run GnuPG!");
    return false;
}

}  // namespace

bool gpg_sign_detached(const wxString& key_id, const wxString& file, const wxString& signature_file,
                       const PassphraseSource& ask) {
    if (signature_file.empty()) {
        show_timed_message(qv::tr("no output file chosen"), 2);
        return false;
    }
    // The signing key by its full fingerprint, as the secret ring knows it:
    // nothing read from elsewhere stands behind "--local-user".
    std::string signer;
    wxString why;
    if (!find_key(key_id, true, signer, why)) {
        show_timed_message(why, 2);
        return false;
    }
    GpgCommand cmd;
    cmd.args = {"--batch", "--yes", "--status-fd", "1", "--local-user", signer,
                "--output", "", "--detach-sign", "--"};
    cmd.add_file(file);
    return run_with_passphrase_to_file(
        cmd, signature_file, key_id,
        [](const GpgRun& run, const std::vector<GpgStatus>& status) {
            return run.ok() && has_status(status, "SIG_CREATED");
        },
        ask);
}

bool gpg_decrypt_file(const wxString& cipher_file, const wxString& plain_file,
                      const PassphraseSource& ask) {
    if (!gnupg_can_run()) return false;
    GpgCommand cmd;
    cmd.args = {"--batch", "--yes", "--status-fd", "1", "--output", "", "--decrypt", "--"};
    cmd.add_file(cipher_file);
    // A signature inside that cannot be checked (its key is not in the ring)
    // makes GnuPG end with an error although the text deciphered intact, so
    // the status lines decide here.
    return run_with_passphrase_to_file(
        cmd, plain_file, cipher_file,
        [](const GpgRun& run, const std::vector<GpgStatus>& status) {
            return run.started && !run.timed_out && run.exit_code >= 0 &&
                   has_status(status, "DECRYPTION_OKAY") && !has_status(status, "DECRYPTION_FAILED") &&
                   !has_status(status, "BADMDC");
        },
        ask);
}

bool gpg_encrypt_file(const wxString& recipient_id, const wxString& file,
                      const wxString& cipher_file, wxString& report) {
    report.clear();
    if (cipher_file.empty()) {
        report = qv::tr("no output file chosen") + "\n";
        return false;
    }
    // The recipient is a full fingerprint, so that the key the user picked is
    // the key used, not another that happens to match the same text.
    // It is a fingerprint (hexadecimal digits only), so it cannot be read as
    // an option where no "--" can stand before it.
    std::string fpr;
    wxString why;
    if (!find_key(recipient_id, false, fpr, why)) {
        report = why + "\n";
        return false;
    }
    GpgCommand cmd;
    cmd.args = {"--batch", "--yes", "--status-fd", "1", "--armor", "--always-trust",
                "--recipient", fpr, "--output", "", "--encrypt", "--"};
    cmd.add_file(file);
    wxArrayString out, err;
    GpgOutputRun r = run_gpg_to_file(cmd, cipher_file, out, err, [&](const GpgRun& run) {
        return run.ok() && has_status(status_lines(out), "END_ENCRYPTION");
    });
    for (const wxString& line : err) report << line << "\n";
    return r.committed;
}

bool gpg_verify_detached(const wxString& signer_id, const wxString& document,
                         const wxString& signature_file, wxString& verdict) {
    const wxString no_gnupg = qv::tr("Could not run GnuPG!");
    std::string expected;
    if (!signer_id.empty()) {
        switch (gpg_find_fingerprint(signer_id, false, expected)) {
        case KeyLookup::found:
            break;
        case KeyLookup::not_found:
            verdict = qv::tr("Signature rejected!\nFile was signed with other key than presumed signers\n");
            return false;
        case KeyLookup::gpg_failed:
            verdict = no_gnupg;
            return false;
        }
    }
    GpgCommand cmd;
    cmd.args = {"--batch", "--status-fd", "1", "--verify", "--"};
    cmd.add_file(signature_file).add_file(document);
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    if (!run.started || run.timed_out) {
        verdict = no_gnupg;
        return false;
    }
    if (out.empty()) {
        show_timed_message(qv::tr("Should have lines in stdOut ???"), 3);
        return false;
    }
    SignatureCheck check = judge_signatures(status_lines(out), expected);
    switch (check.verdict) {
    case SignatureVerdict::bad:
        verdict = qv::tr("Bad Signature!");
        return false;
    case SignatureVerdict::unchecked:
        verdict = qv::tr("Could not determine\nvalidity of Signature!");
        return false;
    case SignatureVerdict::none:
    case SignatureVerdict::not_valid:
        verdict = qv::tr("Could not verify!");
        return false;
    case SignatureVerdict::wrong_signer:
        verdict = qv::tr("Signature rejected!\nFile was signed with other key than presumed signers\n") +
                  wxString::FromUTF8(check.signer_fpr.c_str()) + "\n";
        return false;
    case SignatureVerdict::good:
        break;
    }
    if (!run.ok()) {
        verdict = qv::tr("Could not verify!");
        return false;
    }
    show_timed_message(qv::tr("Signature accepted!"), 3);
    verdict = qv::tr("Signature verified!\n\n") + wxString::FromUTF8(check.signer_uid.c_str()) + "\n" +
              qv::tr("\nYou hopefully did check trustworthyness of the used public key....\n");
    for (const wxString& line : err)
        if (!line.Contains("WARNING:") && !line.Contains("no indication")) verdict << line << "\n";
    return true;
}
