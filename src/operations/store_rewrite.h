// Internal to the operations library: the one place where the private-key
// operations replace key files of the secrets folder.
//
// Each new plain text is locked in the secrets folder's work folder, checked
// by unlocking it again, and staged for one journaled switch-over
// (journal.h, key_file_stage.h) that puts every file in place or none, also
// when the process dies half-way: the next start finishes or undoes it and
// removes the work folder. No plain key text rests anywhere else. Each call
// is a change of its own: the work folder and the journal of a folder serve
// one change at a time, so none of these runs inside another change of the
// same folder.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

#include "key_stores.h"
#include "secure_buffer.h"

class ellipse_portfolio;
class longnumber;

// The widest stored d that every reader of the private store takes back
// (the passphrase change and the key deletion read 400 digits).
constexpr std::size_t stored_d_digits = 400;

struct store_replacement {
    const char* name;            // one of the four key files (key_files.h)
    qv::secure_string text;      // its whole new plain text
};

// Replaces the files in `folder`, each locked under `key` as it rests (the
// marker lock with "Mjifs_0_5"; the public store in its container with
// "D_jeu_8d", which also takes the place of a marker form it had). False
// when any step fails: every file as it was, or (when a step of the
// switch-over could not be undone) the change is left for the next start
// to finish or undo whole; errno then holds the cause of the first file call
// that failed (0 when none did: a text that is not whole records, a file
// that did not open under the key), whatever the cleanups after it did.
[[nodiscard]] bool commit_store_rewrite(const wxString& folder, const longnumber& key,
                                        const std::vector<store_replacement>& files);
enum class [[nodiscard]] rewrite_commit {
    committed,
    failed,      // every file as it was
    held_back,   // the record of an earlier change is in the folder: every file as it was
    pending,     // a step of the switch-over could not be undone: the next start finishes or undoes it
};
// The same, with `error` the errno of the first file call that failed (0
// where none did; for held_back, the cause the earlier record's removal
// failed with, see file_journal::held_back).
rewrite_commit commit_store_rewrite(const wxString& folder, const longnumber& key,
                                    const std::vector<store_replacement>& files, int& error);

enum class [[nodiscard]] list_commit {
    committed,      // the list and its MAC are in place
    list_failed,    // the list could not be written (the writer said why): nothing replaced
    place_failed,   // the switch-over failed: nothing replaced, or left for the next start
    check_failed,   // the written list (or its MAC) did not read back as made: nothing replaced
    mac_failed,     // the MAC could not be made (the writer said why): nothing replaced
    held_back,      // the record of an earlier change is in the folder: nothing replaced
    pending,        // the switch-over stopped half-way: the next start finishes or undoes it
};
// Replaces the domain list at `list_path` and its ".mac" together: the list
// is written in the work folder of its folder, read back and compared with
// `list` (an empty list is a file without records), MACed under `key`
// ("sha4", "Zozud_l3"), and both files go in place by one journaled
// switch-over, so that the MAC is only ever made over a complete list and
// never meets a list it was not made over.
// `error` gets the errno of the file call that failed (0 where none did: the
// list read back wrong, the MAC was refused; for held_back, the cause the
// earlier record's removal failed with); list_failed and mac_failed were
// told with it by their writers, the others are the caller's to tell.
list_commit commit_domain_list(ellipse_portfolio& list, const wxString& list_path, const longnumber& key,
                               int& error);
// What the caller of commit_domain_list tells for an outcome its writers did
// not tell (place_failed, check_failed, held_back, pending), with the cause
// of `error`; "" for the others.
wxString domain_list_commit_message(list_commit outcome, int error);

// The whole plain text of a key file of `folder` under `key`, read and
// closed again unchanged. A file with neither form reads as empty; a text
// that is not whole records gives stray_text.
[[nodiscard]] store_read read_for_rewrite(const wxString& folder, const longnumber& key, const char* name,
                                          qv::secure_string& text);

// Where an id stands: bit 0 in the private key-name file, bit 1 in the
// public one; -1 when either could not be read. Both files are only read
// (their locked forms stay as they are, also when a write fails on the way).
// With -1, `error` is the errno of the file call that failed (0: none did,
// the file did not open under the key or is not whole records), and
// `*failed_file` (when given) the name of the file that could not be read.
[[nodiscard]] int key_id_use(const wxString& folder, const longnumber& key, const wxString& id, int& error,
                             const char** failed_file = nullptr);
[[nodiscard]] int key_id_use(const wxString& folder, const longnumber& key, const wxString& id);

// A folder of its own in the private temporary folder, removed with
// everything in it when the scope ends.
class work_folder {
public:
    work_folder();
    ~work_folder();
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;
    bool ok() const { return ok_; }
    // When the folder could not be made: the errno of the call that failed.
    int error() const { return error_; }
    // A path in the folder; `name` begins with or without "/".
    std::string file(const std::string& name) const;

private:
    std::string path_;
    bool ok_ = false;
    int error_ = 0;
};
