/*
 * Imports, deletes and exports keys through GnuPG in batch mode and asks for more than a clean
 * exit: an import must show in the summary counts, a deletion in a second lookup, an export in a
 * status line. A successful import or deletion rebuilds the list of the ring it was asked for. The
 * last-key guards read those lists as they stand, so a list has to be parsed before its guard can
 * work. Commands that write a file share one helper, which sends the output to a temporary file
 * and commits it only when the caller's test passes.
 */
#include "gpg_keyring.h"

#include <cstdlib>

#include "files.h"
#include "gpg_keylist.h"
#include "gpg_status.h"
#include "messages.h"

namespace {

// The counts of GnuPG's import summary: imported, unchanged, secret keys
// imported, secret keys unchanged.
struct ImportCounts {
    long imported = 0, unchanged = 0, sec_imported = 0, sec_unchanged = 0;
};
// A field the line does not have reads as 0, and if several IMPORT_RES lines come, the last one
// stands. Arguments 1 0 0 0 1 give imported = 0 and unchanged = 1, with both secret counts 0.
ImportCounts import_counts(const std::vector<GpgStatus>& status) {
    ImportCounts c;
    for (const GpgStatus& s : status) {
        if (s.keyword != "IMPORT_RES") continue;
        auto at = [&](std::size_t i) { return i < s.args.size() ? std::atol(s.args[i].c_str()) : 0L; };
        c.imported = at(2);
        c.unchanged = at(4);
        c.sec_imported = at(10);
        c.sec_unchanged = at(11);
    }
    return c;
}

bool import_key(const wxString& path, bool secret) {
    if (!gnupg_can_run()) return false;
    const std::string file = gpg_file_argument(path);
    if (file.empty() || !qv::file_exists(file)) {
        show_timed_message(qv::tr("Keyfile not found"), 2);
        return false;
    }
    GpgCommand cmd;
    cmd.args = {"--batch", "--status-fd", "1", "--import", "--", file};
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    ImportCounts c = import_counts(status_lines(out));
    // A clean exit is not enough, since a key already in the ring changes nothing; a count has to
    // be above zero. For a secret key file either the secret or the general count will do.
    bool imported = run.ok() && (secret ? c.sec_imported > 0 || c.imported > 0 : c.imported > 0);
    if (imported) {
        if (secret)
            parse_secret_keys();
        else
            parse_public_keys();
        return true;
    }
    // A key already present also returns false; only this message tells it from a failed import.
    if (secret ? c.sec_unchanged > 0 : c.unchanged > 0)
        show_timed_message(secret ? qv::tr("private key already in GnuPG")
                                  : qv::tr("public key already in GnuPG"),
                           2);
    return false;
}

// Deletes by full fingerprint: GnuPG insists on it for secret keys in batch
// mode, and it cannot name a second key by accident.
bool delete_key(const std::string& fpr, bool secret) {
    GpgCommand cmd;
    cmd.args = {"--batch", "--yes", "--status-fd", "1",
                secret ? "--delete-secret-keys" : "--delete-keys", "--",
                fpr};
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    // Receives the lookup's result and is not read. Only not_found proves the deletion: gpg_failed
    // says nothing about the ring, so it counts as failure and the list is left alone.
    std::string left;
    if (run.ok() && gpg_find_fingerprint(wxString::FromUTF8(fpr.c_str()), secret, left) ==
                        KeyLookup::not_found) {
        if (secret)
            parse_secret_keys();
        else
            parse_public_keys();
        return true;
    }
    return false;
}

bool export_key(const wxString& path, const wxString& key_id, bool secret, const PassphraseSource& ask) {
    if (!gnupg_can_run()) return false;
    if (key_id.empty()) {
        // No key named would export the whole ring.
        show_timed_message(qv::tr("nothing exported"), 2);
        return false;
    }
    GpgCommand cmd;
    // The empty text after "--output" is a slot that run_gpg_to_file fills with the temporary
    // path. The key id goes behind "--", so it cannot be read as an option.
    cmd.args = {"--batch", "--yes", "--status-fd", "1", "-a",
                secret ? "--export-secret-keys" : "--export", "--output", "", "--"};
    cmd.add(key_id);
    qv::secure_string passphrase;
    // Asked before any output file is made, so a cancelled question leaves nothing behind. A
    // public export never consults `ask`.
    if (secret) {
        if (!ask_passphrase(ask, key_id, passphrase)) return false;
        add_loopback_passphrase(cmd);
    }
    wxArrayString out, err;
    GpgOutputRun r = run_gpg_to_file(
        cmd, path, out, err,
        [&](const GpgRun& run) { return run.ok() && has_status(status_lines(out), "EXPORTED"); },
        secret ? &passphrase : nullptr);
    // Has to come before the next test: a refused run never started GnuPG, so EXPORTED is missing
    // there too and the wrong message would follow.
    if (r.refused) {
        show_timed_message(qv::tr("no output file chosen"), 2);
        return false;
    }
    // When GnuPG did export but the file was not committed, "nothing exported" would be untrue, so
    // only the false result tells of it.
    if (!r.committed && !has_status(status_lines(out), "EXPORTED"))
        show_timed_message(qv::tr("nothing exported"), 2);
    return r.committed;
}

}  // namespace

// Takes `cmd` by value because it writes the temporary path into it. `refused` means GnuPG was not
// run at all. Callers' tests read `out` by reference, so `succeeded` may be called only after the
// run has filled it.
GpgOutputRun run_gpg_to_file(GpgCommand cmd, const wxString& path, wxArrayString& out,
                             wxArrayString& err, const std::function<bool(const GpgRun&)>& succeeded,
                             const qv::secure_string* passphrase) {
    GpgOutputRun r;
    if (path.empty()) {
        r.refused = true;
        return r;
    }
    const std::string target = gpg_file_argument(path);
    if (target.empty()) {
        r.refused = true;
        return r;
    }
    // Mode 0600 lets only the owner read the file, which may receive a secret key or deciphered
    // text.
    qv::AtomicFile file(target, 0600, qv::ExistingFile::keep_as_old);
    if (!file.ok()) {
        r.refused = true;
        return r;
    }
    // GnuPG overwrites only the empty temporary file made for it here.
    for (std::size_t i = 0; i + 1 < cmd.args.size(); ++i)
        if (cmd.args[i] == "--output") cmd.args[i + 1] = file.temp_path();
    r.run = run_gpg(cmd, wxArrayString(), out, err, passphrase);
    // A commit that fails leaves `committed` false although r.run looks successful, so callers
    // must go by `committed`.
    if (succeeded(r.run)) r.committed = file.commit();
    return r;
}

bool gpg_import_public_key(const wxString& path) { return import_key(path, false); }
bool gpg_import_secret_key(const wxString& path) { return import_key(path, true); }

// A key pair has to be taken apart secret key first: while the secret ring answers to the
// fingerprint, the public key is refused.
bool gpg_delete_public_key(const wxString& key_id) {
    if (!gnupg_can_run()) return false;
    wxArrayString sec_lines;
    // The lines are not used; the listing only shows that the secret ring can be read before
    // anything is decided.
    if (!list_secret_keys(sec_lines)) {
        show_timed_message(qv::tr("Error, could not get\nprivate key list"), 2);
        return false;
    }
    const std::string fpr = gpg_fingerprint_of(key_id, false);
    if (fpr.empty()) {
        show_timed_message(qv::tr("Key not found"), 2);
        return false;
    }
    // Asked of the secret ring itself, not of the list, which may stop
    // short of the key.
    std::string secret_fpr;
    // Anything but not_found blocks the deletion, so a lookup that failed is treated like a secret
    // key that exists.
    if (gpg_find_fingerprint(wxString::FromUTF8(fpr.c_str()), true, secret_fpr) != KeyLookup::not_found) {
        show_timed_message(qv::tr("will not delete,\nprivate key associated!"), 2);
        return false;
    }
    if (gpg_pub_display.size() == 1) {
        show_timed_message(qv::tr("will not delete last public key!"), 2);
        return false;
    }
    return delete_key(fpr, false);
}

bool gpg_delete_secret_key(const wxString& key_id) {
    if (!gnupg_can_run()) return false;
    // Counts the list as last parsed and stops at exactly one entry, before any lookup is run.
    if (gpg_sec_display.size() == 1) {
        show_timed_message(qv::tr("will not delete last private key!"), 2);
        return false;
    }
    const std::string fpr = gpg_fingerprint_of(key_id, true);
    if (fpr.empty()) {
        show_timed_message(qv::tr("Key not found"), 2);
        return false;
    }
    return delete_key(fpr, true);
}

bool gpg_export_public_key(const wxString& path, const wxString& key_id) {
    return export_key(path, key_id, false, PassphraseSource());
}

bool gpg_export_secret_key(const wxString& path, const wxString& key_id, const PassphraseSource& ask) {
    return export_key(path, key_id, true, ask);
}
