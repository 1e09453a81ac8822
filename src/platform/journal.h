// A change that spans several files of one folder, made all or nothing, and
// finished or undone by the next start when the process dies half-way.
//
// Use:
//   file_journal j(folder, "passphrase");
//   // for each file to replace: write its complete new bytes to
//   // file_journal::staged_path(target) (AtomicFile, so it is fsynced), then
//   if (!j.stage(target)) ...;          // or j.stage_removal(target)
//   switch (j.commit()) ...             // every file replaced, or none
// and at start-up, before anything reads the folder:
//   recover_journal(folder)             // finishes or undoes what it finds
//
// How commit() works, step by step (each step durable before the next):
//   1. every target that exists gets a second name, target + ".recode_prev"
//      (on a file system without hard links, a whole copy under that name:
//      the target is only ever replaced by a rename or removed, so the copy
//      keeps its earlier bytes as well as a second name would);
//   2. the intent record (journal_file_name in the folder) is written with
//      AtomicFile: a label, and for each file its name, whether it existed,
//      and the size and checksum of its staged bytes;
//   3. each staged file is renamed over its target (a removal unlinks it);
//   4. the intent record is removed: from here on the change is done;
//   5. the second names are removed.
// A failure in step 3 puts back every target from its second name.
//
// What recover_journal() does with an intent record it finds: when every
// staged file is complete (still staged with the recorded size and
// checksum, or already in place), it carries out step 3 for those still
// staged (roll forward); otherwise it puts back every target that was
// already replaced from its second name and drops the staged files (roll
// back). Either way it then removes the record and the second names. Each
// of these steps may be repeated: a recovery that is itself killed is simply
// run again. Without a record, staged files and second names are
// leftovers of a change that never reached step 2 or that passed step 4;
// remove_journal_leftovers() drops them.
//
// A look at a file that fails (an error of the disk, not the file's
// absence) is never taken for an answer: a step that needs it is not taken,
// so that a commit undoes the change or leaves it pending, a recovery that
// could not take every step reports "failed" and keeps the record, and
// remove_journal_leftovers() removes nothing while it cannot tell that no
// record is there.
//
// Only one journaled change runs in a folder at a time; commit() refuses
// while an intent record is there. The targets must lie in the journal's
// folder; their names hold no line break.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

extern const char* const journal_file_name;        // "/pending_change.jnl"
extern const char* const journal_staged_suffix;    // ".recode"
extern const char* const journal_previous_suffix;  // ".recode_prev"

enum class [[nodiscard]] journal_result {
    committed = 0,    // every target holds its new bytes (or is removed)
    rolled_back = 1,  // nothing changed: every target as it was
    pending = 2,      // a step failed and could not be undone: the record stays, and
                      // the next start finishes or undoes the change
};

class file_journal {
public:
    file_journal(std::string folder, std::string label);
    ~file_journal();  // drops the staged files of a journal never committed
    file_journal(const file_journal&) = delete;
    file_journal& operator=(const file_journal&) = delete;

    // Where the new bytes of `target` are to be written before stage().
    static std::string staged_path(const std::string& target);

    // Records that the complete file at staged_path(target) replaces
    // `target`. False (nothing recorded) when it cannot be read, or the
    // target is not a file name in the folder.
    [[nodiscard]] bool stage(const std::string& target);
    // Records that `target` is to be removed with the change.
    [[nodiscard]] bool stage_removal(const std::string& target);

    // A result other than committed leaves in error() (and in errno) the
    // errno of the first file call of the commit that failed, 0 when none
    // did (another change's record was there): the cleanups that follow the
    // failure never replace it.
    [[nodiscard]] journal_result commit();
    int error() const { return error_; }
    // True when the commit found the record of another change in the folder
    // and so changed nothing: a record this process could not remove after
    // its change was done (error() is then the cause that removal failed
    // with), or one it did not write (error() is 0).
    bool held_back() const { return held_back_; }
    // Drops every staged file; nothing changes.
    void abandon();

    bool empty() const { return entries_.empty(); }

    struct entry {
        std::string name;       // base name in the folder
        bool removal = false;
        bool had_target = false;
        std::int64_t size = 0;  // of the staged bytes
        std::uint64_t sum = 0;
    };

private:
    std::string folder_;
    std::string label_;
    std::vector<entry> entries_;
    bool done_ = false;
    int error_ = 0;
    bool held_back_ = false;
    journal_result switch_over();
};

struct journal_recovery {
    enum class outcome {
        none,            // no intent record
        rolled_forward,  // the change recorded is now complete
        rolled_back,     // the change recorded is undone
        failed,          // the record is unreadable or a step failed: left in place
    } result = outcome::none;
    std::string label;   // the label the change was recorded with
    int look_error = 0;  // failed: the errno of the look at the record, which found nothing out
};

// Finishes or undoes the change whose intent record is in `folder`.
journal_recovery recover_journal(const std::string& folder);

// Without an intent record in `folder`: removes the staged files
// ("*.recode") and the second names ("*.recode_prev") that a change left. Gives how many were removed; does nothing
// while a record is there.
int remove_journal_leftovers(const std::string& folder);

}  // namespace qv
