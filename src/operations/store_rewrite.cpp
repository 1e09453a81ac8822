/*
 * Replaces key files, or the domain list with its MAC, as one change. New contents are prepared in
 * a work folder and staged for their targets, and a journal then puts the whole set in place; a
 * failure before the commit abandons what was staged. For key files, a caller reads the old text,
 * builds the new one and hands over all replacements together, while the domain list is also read
 * back and its MAC verified before staging. Causes travel as errno values, which are cleared
 * before a call and taken straight after it, because later cleanups could change them.
 */
#include "store_rewrite.h"

#include <cerrno>
#include <filesystem>

#include "curve.h"
#include "domain_list.h"
#include "files.h"
#include "journal.h"
#include "key_file_io.h"
#include "key_file_stage.h"
#include "key_files.h"
#include "locks.h"
#include "mac_file.h"
#include "messages.h"
#include "ops_text.h"
#include "path_text.h"
#include "program_values.h"

store_read read_for_rewrite(const wxString& folder, const longnumber& key, const char* name,
                            qv::secure_string& text) {
    key_file_io::key_file f = key_file_io::in_folder(folder, name);
    const store_read r = key_file_io::read_whole(f, key, text);
    // A file that does not exist yet reads as an empty text, so a rewrite can create it.
    if (r == store_read::missing) {
        text.wipe();
        return store_read::ok;
    }
    if (r != store_read::ok) return r;
    // Text that is not made of whole records is refused here. A rewrite built from the records a
    // reader could get out of it would drop whatever follows the stray part.
    return key_file_text_parses(std::string(text.data(), text.size()), f.kind) ? store_read::ok : store_read::stray_text;
}

// The result is a set of bits: 0 when the id is free, 1 when the private names hold it, 2 for the
// public names and 3 for both. It is -1 when a file could not be read or parsed, and then
// failed_file names that file. A caller must treat -1 as unknown, not as free.
int key_id_use(const wxString& folder, const longnumber& key, const wxString& id, int& error,
               const char** failed_file) {
    error = 0;
    int use = 0;
    for (const char* name : {private_names_file, public_names_file}) {
        qv::secure_string text;
        std::vector<key_name_record> entries;
        if (failed_file) *failed_file = name;
        // Cleared so that an old errno cannot be reported as the cause of this read.
        errno = 0;
        const store_read r = read_for_rewrite(folder, key, name, text);
        if (r != store_read::ok) {
            // Taken here, before anything else runs: a file call's cause,
            // or none for a file that did not open under the key.
            error = r == store_read::stray_text ? 0 : errno;
            return -1;
        }
        // This return leaves error at 0, since no file call failed.
        if (!parse_key_names(std::string(text.data(), text.size()), entries)) return -1;
        for (const key_name_record& e : entries)
            if (e.id == id) use |= name == private_names_file ? 1 : 2;
    }
    if (failed_file) *failed_file = nullptr;
    return use;
}

int key_id_use(const wxString& folder, const longnumber& key, const wxString& id) {
    int error = 0;
    return key_id_use(folder, key, id, error);
}

// A folder that could not be made does not throw; ok_ and error_ hold the result, so it has to be
// checked before files are put in it.
work_folder::work_folder() : path_(qv::private_temp_path("keyfile")) { ok_ = qv::make_private_directory(path_, error_); }

work_folder::~work_folder() {
    // With an error_code, a failed removal is dropped silently instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string work_folder::file(const std::string& name) const {
    // Both "a" and "/a" give the same path below the folder, without a doubled slash.
    return !name.empty() && name[0] == '/' ? path_ + name : path_ + "/" + name;
}

bool commit_store_rewrite(const wxString& folder, const longnumber& key, const std::vector<store_replacement>& files) {
    // The errno of the first file call that failed reaches the caller after
    // the cleanups (0 when none failed, or a text was refused).
    key_file_stage::cause_on_return cause;
    // Failed, held_back and pending all become false here. False therefore does not prove that the
    // old files are still in place; a caller that needs the difference uses the other overload.
    return commit_store_rewrite(folder, key, files, cause.error) == rewrite_commit::committed;
}

rewrite_commit commit_store_rewrite(const wxString& folder, const longnumber& key,
                                    const std::vector<store_replacement>& files, int& error) {
    // Each cause is taken at its failed call, before the cleanups run.
    error = 0;
    qv::file_journal journal(qv::path_bytes(folder), "key rewrite");
    errno = 0;
    const std::string work = key_file_stage::fresh_work_folder(folder);
    if (work.empty()) error = errno;
    // Set up before the test for an empty path, so the cleanup also runs when making the folder
    // failed; the cause is already saved by then. Being declared after the journal, it runs before
    // the journal is destroyed.
    auto clean = qv::on_exit([&] { key_file_stage::remove_work_folder(folder); });
    if (work.empty()) return rewrite_commit::failed;
    for (const store_replacement& r : files) {
        // Only whole records are ever written: a reader would stop at the
        // first text that is not one.
        if (!key_file_text_parses(std::string(r.text.data(), r.text.size()), key_file_io::in_folder(folder, r.name).kind)) {
            // Files staged in earlier passes are given up too: if the third of three texts is
            // refused, none of the three targets is replaced. The error stays 0, which tells a
            // refused text from a failed file call.
            journal.abandon();
            return rewrite_commit::failed;
        }
        errno = 0;
        if (key_file_stage::stage_replacement(folder, work, r.name, key, r.text, journal) != key_file_stage::staged::ok) {
            error = errno;
            journal.abandon();
            return rewrite_commit::failed;
        }
    }
    // The targets change at this point. A rollback is split by held_back(), which marks an earlier
    // change's record standing in the way, and pending means that the change is neither finished
    // nor undone yet.
    switch (journal.commit()) {
        case qv::journal_result::committed: return rewrite_commit::committed;
        case qv::journal_result::rolled_back:
            error = journal.error();
            return journal.held_back() ? rewrite_commit::held_back : rewrite_commit::failed;
        case qv::journal_result::pending: error = journal.error(); return rewrite_commit::pending;
    }
    return rewrite_commit::failed;
}

namespace {

bool same_domain(const ell_domain& x, const ell_domain& y) {
    if (!(x.name == y.name)) return false;
    // The two arrays pair up by position, so a number added to one must be added at the same place
    // in the other, and the loop bound raised with it.
    const longnumber* a[] = {&x.p, &x.a, &x.b, &x.q, &x.G.x, &x.G.y};
    const longnumber* b[] = {&y.p, &y.a, &y.b, &y.q, &y.G.x, &y.G.y};
    for (int i = 0; i < 6; ++i)
        if (longnumber::compare(*a[i], *b[i]) != 0) return false;
    return true;
}

}  // namespace

list_commit commit_domain_list(ellipse_portfolio& list, const wxString& list_path, const longnumber& key,
                               int& error) {
    error = 0;
    const std::string target = ops::bytes_of(list_path);
    const std::size_t slash = target.find_last_of('/');
    // The folder is the part before the last slash: "/k/list.els" gives "/k", and a bare
    // "list.els" gives the current folder.
    const wxString folder = ops::path_from_bytes(slash == std::string::npos ? std::string(".") : target.substr(0, slash));
    // The list's folder must be there: it is not made for it.
    std::error_code ec;
    if (!std::filesystem::is_directory(ops::bytes_of(folder), ec)) {
        // A folder that is simply absent is reported with error 0; other causes, such as a denied
        // permission, pass on their code.
        if (ec && ec != std::errc::no_such_file_or_directory) error = ec.value();
        return list_commit::place_failed;
    }
    qv::file_journal journal(ops::bytes_of(folder), "domain list");
    errno = 0;
    const std::string work = key_file_stage::fresh_work_folder(folder);
    error = work.empty() ? errno : 0;
    auto clean = qv::on_exit([&] { key_file_stage::remove_work_folder(folder); });
    if (work.empty()) return list_commit::place_failed;
    // The work copy has a fixed name. The target's own name comes in at staging.
    const std::string made = work + "/ellipse_list.els";
    const wxString made_w = ops::path_from_bytes(made);
    errno = 0;
    if (!list.save(made_w)) {
        error = errno;
        return list_commit::list_failed;
    }
    // Read back: the file must give exactly the list, or it is not made
    // permanent. A read that failed is told by its cause, not as a list
    // that read back wrong.
    if (list.count > 0) {
        ellipse_portfolio back;
        int reading = 0;
        // The count is compared first, and a mismatch keeps the loop below from running, so it
        // cannot index past the shorter list. Order counts as well, since items are compared
        // position by position.
        bool same = back.load(made_w, 0, &reading) == list.count;
        if (reading != 0) {
            error = reading;
            return list_commit::list_failed;
        }
        for (int32_t i = 0; same && i < list.count; ++i) same = same_domain(*back.items[i], *list.items[i]);
        if (!same) return list_commit::check_failed;
    }
    errno = 0;
    // The MAC is made over the work copy after the read-back, so a list that came back different
    // does not get one.
    if (!write_mac_file(key, made_w, domain_list_mac_hash, domain_list_mac_cipher)) {
        error = errno;
        return list_commit::mac_failed;
    }
    errno = 0;
    // The new MAC is checked while both files are still in the work folder, so a bad one stops the
    // change before the saved list is touched.
    if (!verify_mac_file(key, made_w, "default", true)) {
        error = errno;
        return list_commit::check_failed;
    }
    // The list and its MAC go into the same journal, because a new list beside an old MAC would
    // fail verification. For "/k/list.els" the second target is "/k/list.els.mac".
    for (const std::string& suffix : {std::string(), std::string(".mac")}) {
        const std::string staged = qv::file_journal::staged_path(target + suffix);
        errno = 0;
        // The copy must be complete before the journal hears of it. If either step fails, this
        // staged file is removed by name and abandon() gives up what the journal already holds.
        if (!key_file_stage::copy_whole(made + suffix, staged) || !journal.stage(target + suffix)) {
            error = errno;
            (void)qv::remove_file(staged);
            journal.abandon();
            return list_commit::place_failed;
        }
    }
    switch (journal.commit()) {
        case qv::journal_result::committed: return list_commit::committed;
        case qv::journal_result::rolled_back:
            error = journal.error();
            return journal.held_back() ? list_commit::held_back : list_commit::place_failed;
        case qv::journal_result::pending: error = journal.error(); return list_commit::pending;
    }
    return list_commit::place_failed;
}

// An empty result means there is no text from here: that covers success, and also list_failed and
// mac_failed, so a caller cannot take an empty text as proof that the list was saved.
wxString domain_list_commit_message(list_commit outcome, int error) {
    switch (outcome) {
        case list_commit::place_failed:
            return qv::with_cause(qv::tr("could not open domain-list file for writing"), error);
        case list_commit::check_failed:
            // A read that failed says nothing of what was written.
            if (error != 0)
                return qv::with_cause(qv::tr("The domain list could not be read back:\ndomain list not saved."),
                                      error);
            return qv::tr("The domain list did not read back as written:\ndomain list not saved.");
        case list_commit::held_back:
            // Nothing was opened: an earlier change's record stands in the way.
            return qv::with_cause(qv::tr("The domain list was not saved: the record of an earlier change is still "
                                         "in its folder.\nThe next start finishes that change."),
                                  error);
        case list_commit::pending:
            return qv::with_cause(qv::tr("The domain list and its MAC could not both be put in place; the next start "
                                         "finishes or undoes the change."),
                                  error);
        case list_commit::committed:
        case list_commit::list_failed:
        case list_commit::mac_failed: break;
    }
    return wxString();
}
