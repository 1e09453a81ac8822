// What the user reads when an import or an export of a key stops at a failed
// file call: a key-name file that cannot be read (an I/O error at its look,
// open or read), a full disk at any write of the import or the export. The
// message names the file and the cause, no word of success follows a
// failure, and no key is lost. And a change held back by the record of an
// earlier change, whose removal failed, is told as such with that cause.
#include <cerrno>
#include <set>

#include "privkeys_test_util.h"

#include "builtin_domain_list.h"
#include "failing_calls.h"
#include "journal.h"
#include "key_messages.h"
#include "lonu_lock.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_key_export.h"
#include "store_rewrite.h"

using namespace pktest;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

const char* const full_disk = "Cause: the disk is full.";
const char* const io_error = "Cause: an I/O error of the disk.";

// Words that tell a step as done.
const char* const success_words[] = {"exported", "securely stored", "save locally", "Done"};
// Words that would name a wrong cause for a failed call.
const char* const wrong_words[] = {"Could not find", "doesn't exist", "check if directory exists", "ID in use",
                                   "already in use", "could not open domain-list file"};

// The calls that write (a full disk fails them with ENOSPC); every counted
// call fails with EIO as well.
bool writes(const std::string& name) {
    static const std::set<std::string> w = {"write", "pwrite", "writev", "fwrite", "fsync", "fdatasync",
                                            "mkdir", "mkdtemp", "ftruncate", "link", "linkat", "rename",
                                            "renameat", "renameat2", "open O_TMPFILE", "openat O_TMPFILE"};
    return w.count(name) != 0;
}

std::string all_text(const key_messages& m) {
    std::string s;
    for (const key_message& k : m) s += k.text.utf8_string() + "\n";
    return s;
}

enum class operation {
    list_import,    // the private-key list's import (the key is stored)
    dialog_import,  // the key dialog's import (the key is shown)
    pell_export,    // the export of a public part
    secret_export,  // the export of a secret key into a transfer file
};

const char* name_of(operation op) {
    switch (op) {
        case operation::list_import: return "list import";
        case operation::dialog_import: return "dialog import";
        case operation::pell_export: return "public part export";
        case operation::secret_export: return "secret key export";
    }
    return "";
}

class ImportExportCauses : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        mine = new_key("mine", "Ann");
        store(mine);
        incoming = new_key("incoming", "Bob");
        tray = qvtest::fresh_dir("tray");
        import_file = nude_file(incoming, tray + "/in.prv");
        import_bytes = read_file(import_file);
        before = contents();
        key_files = snapshot(dir);
    }

    // A nude key file of `k` (the key text under the password's bytes): no
    // stretching, so that a walk of every call stays quick. Its path.
    static std::string nude_file(const ell_privkey& k, const std::string& plain) {
        longnumber pw;
        pw.from_string_bytes("nude password");
        longnumber d;
        EXPECT_TRUE(d.copy_value(k.d));
        d.setsize(1);
        std::uint32_t block = 0;
        EXPECT_TRUE(d.encipher(pw, "Akwcc_i9", &block));
        wxString d_hex;
        EXPECT_TRUE(lonu_locked_to_hex(d, block, d_hex));
        write_file(plain, export_key_text(k.key_id, k.holder_name, "p256r1", d_hex));
        EXPECT_TRUE(legacy_lock_file(wxString::FromUTF8(plain), pw, "Akwcc_i9", false));
        return plain + "_o5";
    }

    struct result {
        bool done = false;        // the step's outcome was success
        key_messages told;        // what the dialog shows for it
        std::string said;         // everything said, the lower layers' messages too
    };

    result run(operation op) {
        result r;
        qvtest::CapturedOutput out;
        switch (op) {
            case operation::list_import: {
                secret_key_notes notes;
                const import_outcome o =
                    import_private_key(folder, key, wxString::FromUTF8(import_file), "nude password", notes);
                r.done = o == import_outcome::imported;
                r.told = import_messages(o, notes, true, notes.key_id, false);
                break;
            }
            case operation::dialog_import: {
                secret_key_notes notes;
                ell_privkey shown;
                bool changed = false;
                const import_outcome o = import_secret_key(folder, key, wxString::FromUTF8(import_file),
                                                           "nude password", shown, notes, changed);
                r.done = o == import_outcome::imported;
                r.told = import_messages(o, notes, false, notes.key_id, changed);
                break;
            }
            case operation::pell_export: {
                int error = 0;
                const char* failed = nullptr;
                ell_privkey k = mine;
                const wxString path = wxString::FromUTF8(tray + "/mine.pell");
                const pell_export_outcome o = export_public_part(folder, key, k, ell_domain(), path, error, failed);
                r.done = o == pell_export_outcome::exported;
                r.told = pell_export_messages(o, path, error, failed);
                break;
            }
            case operation::secret_export: {
                int error = 0;
                const wxString chosen = wxString::FromUTF8(tray + "/mine");
                const export_outcome o = export_secret_key(mine, "pw", chosen, 1, error);
                r.done = o == export_outcome::exported;
                r.told = export_messages(o, chosen, error);
                break;
            }
        }
        show_key_messages(r.told);
        r.said = out.text();
        return r;
    }

    // The folders as they were before the run.
    void put_back() {
        qvtest::put_back_folder(dir, key_files);
        std::filesystem::remove(tray + "/mine.pell");
        std::filesystem::remove(tray + "/mine.ciph");
        for (const auto& f : snapshot(tray))
            if (f.first != "in.prv_o5") std::filesystem::remove(tray + "/" + f.first);
    }

    // What each key file holds, and the transfer and public files, are whole.
    void nothing_lost(operation op, bool done) {
        if (op == operation::list_import && done) {
            EXPECT_TRUE(loads(incoming));
        } else {
            EXPECT_EQ(contents(), before);
        }
        EXPECT_TRUE(loads(mine));
        EXPECT_EQ(read_file(import_file), import_bytes);
        // A file left by an export that failed after its rename (the folder
        // could not be made durable) is whole.
        if (op == operation::pell_export && std::filesystem::exists(tray + "/mine.pell")) {
            const std::string pell = read_file(tray + "/mine.pell");
            EXPECT_NE(pell.find("Ay: "), std::string::npos) << pell;
        }
        if (op == operation::secret_export) {
            if (done) EXPECT_TRUE(std::filesystem::exists(tray + "/mine.ciph"));
            if (std::filesystem::exists(tray + "/mine.ciph")) {
                ell_privkey back;
                secret_key_notes notes;
                qvtest::CapturedOutput quiet;
                EXPECT_EQ(read_secret_key_file(wxString::FromUTF8(tray + "/mine.ciph"), "pw", back, notes),
                          secret_key_read::read);
                EXPECT_EQ(longnumber::compare(back.d, mine.d), 0);
            }
        }
    }

    // Every counted call of `op` failing in turn (see below).
    void walk(operation op);

    ell_privkey mine, incoming;
    std::string tray, import_file, import_bytes;
    std::map<std::string, std::string> before, key_files;
};

// Every counted call of each import and export failing in turn, with EIO and
// (where it writes) with ENOSPC: a failed step names the cause of its call in
// its own message, says no word of success, and no key is lost. Both
// key-name files are seen failing by name.
void ImportExportCauses::walk(operation op) {
    {
        SCOPED_TRACE(name_of(op));
        std::vector<std::string> calls;
        // Once before the count: the first run of a process makes its
        // private temporary folder.
        ASSERT_TRUE(run(op).done);
        put_back();
        {
            qvtest::failing_calls none;
            const result r = run(op);
            calls = none.calls();
            ASSERT_TRUE(r.done) << r.said;
        }
        put_back();
        int failed_steps = 0;
        std::set<std::string> names_told;
        for (const std::string& call : calls) {
            for (int error : {EIO, ENOSPC}) {
                const qvtest::call_failure f = qvtest::occurrence_of(call, error);
                if (error == ENOSPC && !writes(f.name)) continue;
                SCOPED_TRACE(call + (error == EIO ? " EIO" : " ENOSPC"));
                result r;
                {
                    qvtest::failing_calls plan({f});
                    r = run(op);
                    EXPECT_TRUE(plan.unfired().empty());
                }
                nothing_lost(op, r.done);
                // No plain key text in the secrets folder but where its
                // removal was the call that failed (the start-up removes
                // it). A work folder that a failed clean-up left in the
                // private temporary folder holds no key text of the store.
                const bool removal = f.name == "remove" || f.name == "unlink" || f.name == "unlinkat";
                for (const char* plain : {private_names_file, private_store_file, public_names_file,
                                          public_store_file})
                    if (!removal) EXPECT_FALSE(exists(dir + plain)) << plain;
                put_back();
                for (const char* w : wrong_words) EXPECT_EQ(r.said.find(w), std::string::npos) << r.said;
                if (r.done) continue;
                ++failed_steps;
                const std::string told = all_text(r.told);
                ASSERT_FALSE(r.told.empty());
                // The step's own message carries the cause.
                EXPECT_NE(r.told.back().text.utf8_string().find(error == EIO ? io_error : full_disk),
                          std::string::npos)
                    << told;
                for (const char* w : success_words) EXPECT_EQ(r.said.find(w), std::string::npos) << r.said;
                for (const char* n : {"private key name file", "public key name file"})
                    if (told.find(n) != std::string::npos) names_told.insert(n);
            }
        }
        EXPECT_GT(failed_steps, 0);
        if (op != operation::secret_export)
            EXPECT_EQ(names_told, (std::set<std::string>{"private key name file", "public key name file"}));
    }
}

TEST_F(ImportExportCauses, EveryFailedCallOfTheListsImportIsToldWithItsCause) { walk(operation::list_import); }
TEST_F(ImportExportCauses, EveryFailedCallOfTheDialogsImportIsToldWithItsCause) { walk(operation::dialog_import); }
TEST_F(ImportExportCauses, EveryFailedCallOfAPublicPartsExportIsToldWithItsCause) { walk(operation::pell_export); }
TEST_F(ImportExportCauses, EveryFailedCallOfASecretKeysExportIsToldWithItsCause) { walk(operation::secret_export); }

// A wrong passphrase is the content's fault: no cause, even with a stale
// errno about, and nothing changes.
TEST_F(ImportExportCauses, AWrongPassphraseNamesNoCause) {
    secret_key_notes notes;
    errno = EIO;
    const import_outcome o = import_private_key(folder, key, wxString::FromUTF8(import_file), "wrong", notes);
    ASSERT_EQ(o, import_outcome::unlock_failed);
    const std::string told = all_text(import_messages(o, notes, true, notes.key_id, false));
    EXPECT_NE(told.find("could not unlock importfile!"), std::string::npos) << told;
    EXPECT_EQ(told.find("Cause:"), std::string::npos) << told;
    EXPECT_EQ(contents(), before);
}

// The export's check before the file chooser: a key-name file that cannot be
// read ends the export with the file and the cause, never "not stored".
TEST_F(ImportExportCauses, TheExportsCheckTellsTheNamesFileThatFailed) {
    struct row {
        const char* file;
        int open;  // the occurrence of fopen that reads the file's plain copy
    };
    int error = 0;
    const char* failed = nullptr;
    std::vector<std::string> calls;
    {
        qvtest::failing_calls none;
        ASSERT_EQ(public_part_exportable(folder, key, mine.key_id, error, failed), pell_export_outcome::exported);
        calls = none.calls();
    }
    std::set<std::string> seen;
    for (const std::string& call : calls) {
        const qvtest::call_failure f = qvtest::occurrence_of(call, EIO);
        if (f.name != "stat" && f.name != "fopen" && f.name != "fread" && f.name != "open" && f.name != "read")
            continue;
        SCOPED_TRACE(call);
        qvtest::failing_calls plan({f});
        const pell_export_outcome o = public_part_exportable(folder, key, mine.key_id, error, failed);
        ASSERT_TRUE(plan.unfired().empty());
        if (o == pell_export_outcome::exported) continue;
        ASSERT_EQ(o, pell_export_outcome::ids_unreadable);
        EXPECT_EQ(error, EIO);
        ASSERT_NE(failed, nullptr);
        seen.insert(failed);
        const std::string told = all_text(pell_export_messages(o, wxString(), error, failed));
        const std::string file = std::string(failed) == public_names_file ? "public" : "private";
        EXPECT_NE(told.find("Could not read " + file + " key name file"), std::string::npos) << told;
        EXPECT_NE(told.find(io_error), std::string::npos) << told;
    }
    EXPECT_EQ(seen, (std::set<std::string>{private_names_file, public_names_file}));
}

// The write of a public part on a full disk is told as a full disk, and a
// folder that is not there as before.
TEST_F(ImportExportCauses, AFailedPublicPartWriteNamesItsCause) {
    const wxString path = "/nowhere/at/all/mine.pell";
    std::string told = all_text(pell_export_messages(pell_export_outcome::write_failed, path, ENOENT));
    EXPECT_NE(told.find("Please check if directory exists!"), std::string::npos) << told;
    told = all_text(pell_export_messages(pell_export_outcome::write_failed, path, ENOSPC));
    EXPECT_EQ(told.find("check if directory exists"), std::string::npos) << told;
    EXPECT_NE(told.find(full_disk), std::string::npos) << told;
    EXPECT_NE(told.find("/nowhere/at/all/mine.pell"), std::string::npos) << told;
    // The real write into a folder that is not there.
    int error = 0;
    const char* failed = nullptr;
    ell_privkey k = mine;
    qvtest::CapturedOutput quiet;
    ASSERT_EQ(export_public_part(folder, key, k, ell_domain(), path, error, failed),
              pell_export_outcome::write_failed);
    EXPECT_EQ(error, ENOENT);
}

// The record of a finished change whose removal failed holds back the next
// changes of the folder: each says so with the cause that removal failed
// with, none says a file could not be opened, nothing is lost, and the next
// start (the recovery) lets them go on.
TEST_F(ImportExportCauses, AChangeHeldBackByALeftRecordSaysSoWithItsCause) {
    const std::string record = dir + qv::journal_file_name;
    // The removal of the import's record: the unlink after which the record
    // stays while the import is done.
    std::vector<std::string> calls;
    {
        qvtest::failing_calls none;
        ASSERT_TRUE(run(operation::list_import).done);
        calls = none.calls();
    }
    put_back();
    bool left = false;
    for (const std::string& call : calls) {
        const qvtest::call_failure f = qvtest::occurrence_of(call, EIO);
        if (f.name != "unlink" && f.name != "unlinkat" && f.name != "remove") continue;
        result r;
        {
            qvtest::failing_calls plan({f});
            r = run(operation::list_import);
        }
        if (r.done && std::filesystem::exists(record)) {
            left = true;
            break;
        }
        put_back();
    }
    ASSERT_TRUE(left) << "no removal of the record found to fail";
    const auto with_record = contents();

    // A key append (the first pair of a first run).
    ell_privkey third = new_key("third", "Cy");
    std::string said;
    {
        qvtest::CapturedOutput out;
        EXPECT_NE(append_key_pair(folder, key, third, public_part(third)), store_result::ok);
        said = out.text();
    }
    EXPECT_NE(said.find("Alert! could not write to key file:"), std::string::npos) << said;
    EXPECT_NE(said.find("The record of an earlier change is still in the folder"), std::string::npos) << said;
    EXPECT_NE(said.find(io_error), std::string::npos) << said;

    // The built-in domain list after it.
    {
        qvtest::CapturedOutput out;
        EXPECT_EQ(write_builtin_domain_list(folder, key), domain_list_outcome::write_failed);
        said = out.text();
    }
    EXPECT_EQ(said.find("could not open domain-list file"), std::string::npos) << said;
    EXPECT_NE(said.find("the record of an earlier change is still in its folder"), std::string::npos) << said;
    EXPECT_NE(said.find(io_error), std::string::npos) << said;

    // An import held back likewise.
    {
        const std::string other = nude_file(new_key("other", "Di"), qvtest::fresh_dir("other") + "/o.prv");
        secret_key_notes notes;
        const import_outcome o =
            import_private_key(folder, key, wxString::FromUTF8(other), "nude password", notes);
        EXPECT_EQ(o, import_outcome::write_held_back);
        const std::string told = all_text(import_messages(o, notes, true, notes.key_id, false));
        EXPECT_NE(told.find("the record of an earlier change is still in the secrets folder"), std::string::npos)
            << told;
        EXPECT_NE(told.find(io_error), std::string::npos) << told;
    }
    EXPECT_EQ(contents(), with_record);
    EXPECT_FALSE(std::filesystem::exists(dir + "/ellipse_list.els"));

    // The next start finishes the change and removes the record.
    EXPECT_EQ(qv::recover_journal(dir).result, qv::journal_recovery::outcome::rolled_forward);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_TRUE(loads(incoming));
    qvtest::CapturedOutput quiet;
    EXPECT_EQ(append_key_pair(folder, key, third, public_part(third)), store_result::ok);
    EXPECT_EQ(write_builtin_domain_list(folder, key), domain_list_outcome::written);
}

// A domain-list switch-over that fails half-way and cannot be undone is told
// as left for the next start, with its cause; the next start finishes or
// undoes it.
TEST_F(ImportExportCauses, AHalfDoneDomainListSwitchOverIsToldSo) {
    const wxString list = folder + "/ellipse_list.els";
    ellipse_portfolio domains;
    add_builtin_domains(domains);
    int error = 0;
    std::vector<std::string> calls;
    {
        qvtest::CapturedOutput quiet;
        ASSERT_EQ(write_builtin_domain_list(folder, key), domain_list_outcome::written);
        qvtest::failing_calls none;
        ASSERT_EQ(commit_domain_list(domains, list, key, error), list_commit::committed);
        calls = none.calls();
    }
    const auto start = snapshot(dir);
    // From one rename on, every rename fails: the switch-over stops, and so
    // does its undoing, which puts the earlier list back by a rename.
    bool pending = false;
    for (std::size_t i = 0; i < calls.size() && !pending; ++i) {
        const qvtest::call_failure first = qvtest::occurrence_of(calls[i], EIO);
        if (first.name != "rename" && first.name != "renameat" && first.name != "renameat2") continue;
        std::vector<qvtest::call_failure> plan;
        for (int k = first.nth; k < first.nth + 40; ++k) plan.push_back({first.name, k, EIO});
        list_commit c;
        {
            qvtest::failing_calls fail(plan);
            qvtest::CapturedOutput quiet;
            c = commit_domain_list(domains, list, key, error);
        }
        if (c == list_commit::pending) {
            pending = true;
            const std::string told = domain_list_commit_message(c, error).utf8_string();
            EXPECT_NE(told.find("the next start finishes or undoes the change"), std::string::npos) << told;
            EXPECT_EQ(told.find("could not open"), std::string::npos) << told;
            EXPECT_NE(told.find(io_error), std::string::npos) << told;
            EXPECT_NE(qv::recover_journal(dir).result, qv::journal_recovery::outcome::failed);
        }
        qvtest::put_back_folder(dir, start);
    }
    EXPECT_TRUE(pending) << "no switch-over left half-done";
}

}  // namespace
