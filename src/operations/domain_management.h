// Upkeep of the program's list of curve domains: the list's lines, choosing
// the default, sorting, importing domain files, exporting one domain under
// its name, analysing a domain, saving the list under a fresh MAC, and what
// becomes of the list when its MAC does not match.
//
// Nothing here reads a control or asks a modal question: the answers come in
// as arguments or callbacks. The operations tell the user their findings
// through the message interface and return an outcome the dialog acts on.
#pragma once
#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "curve.h"
#include "domain_list.h"

class longnumber;

// The name of the domain list in the secrets folder, and of its MAC file.
inline constexpr const char* domain_list_name = "/ellipse_list.els";
wxString domain_list_path(const wxString& secrets_folder);

// Asked right before a MAC is written under the storage key: true only while
// the session is armed and the key is a passphrase key, never a placeholder
// (the dialog passes check_armed() && !qv::storage_key_is_placeholder()).
using key_in_force = std::function<bool()>;

// One line per domain, in list order: the name, six blanks and the bit length
// of its group order, "p256r1      256 bit group order".
wxString domain_line(const ell_domain& domain);
wxArrayString domain_lines(const ellipse_portfolio& list);

// Copies the domain at `index` into `current` and tells the user; false (and
// nothing changed) for an index outside the list.
bool set_default_domain(const ellipse_portfolio& list, int index, ell_domain& current);

// Sorts by the bit length of the group order, stably (equal lengths keep
// their order): smaller first for ascending.
enum class domain_order { ascending, descending };
void sort_domains(ellipse_portfolio& list, domain_order order);

enum class [[nodiscard]] domain_import_outcome : int {
    cancelled = 0,        // no path chosen: nothing said, nothing changed
    path_too_long = 1,    // more than 600 characters
    missing_file = 2,
    changed = 3,          // the loader's count differs from the count before: the list may have grown
    unchanged = 4,        // every record was there already (or none could be read into an empty list)
};
inline constexpr std::size_t import_path_limit = 600;
// Adds every domain of the file whose name the list does not hold yet: a
// single-domain ".elps" file through its own reader, any other file as a
// domain-list file (".els", one or many records).
domain_import_outcome import_domains(ellipse_portfolio& list, const wxString& path);

enum class [[nodiscard]] domain_export_outcome : int {
    written = 0,
    unsafe_name = 1,      // the name is not a plain base name ("../x", "a/b", ...): nothing written
    unstorable = 2,       // the domain cannot be kept in a domain file
    write_failed = 3,
};
// Writes the domain to `folder` + its name + ".els" (a separator is put in
// when the folder does not end with one), replacing an earlier export.
domain_export_outcome export_domain(const ell_domain& domain, const wxString& folder, wxString* written_path = nullptr);

enum class [[nodiscard]] analysis_outcome : int {
    passed = 0,           // sound (at once or after the repair) and MOV passed
    weak = 1,             // sound, MOV failed
    cannot_fix = 2,       // not sound and no replacement base point found
    could_not_fix = 3,    // a base point was found but the domain is still not sound
};
// The soundness test; when it fails, a repair of the base point (which stays
// in `domain`) and the test again; then the MOV test on a sound domain.
analysis_outcome analyze_domain(ell_domain& domain);

// The caption of the parameter box of a selected domain (its text is
// domain_parameters_text of default_domain.h).
wxString selected_domain_parameters_caption();

enum class [[nodiscard]] list_save_outcome : int {
    saved = 0,            // the list and its fresh MAC are in place
    session_disarmed = 1, // no real storage key: nothing written
    list_failed = 2,      // the list could not be written whole: nothing replaced
    check_failed = 3,     // the written list did not read back as the list: nothing replaced
    mac_failed = 4,       // the MAC could not be made or written: nothing replaced
};
// Writes the list to a temporary file beside `list_path`, reads it back and
// compares it with the list, makes its MAC, and only then renames the list
// and its ".mac" into place. The MAC is only ever made over a complete list.
list_save_outcome save_domain_list(ellipse_portfolio& list, const wxString& list_path, const longnumber& key,
                                   const key_in_force& in_force);

// The answers of the alarm dialog for a domain list whose MAC does not match.
enum alarm_answer : int {
    alarm_minilist = 0,    // leave the file aside, go on with the built-in domains
    alarm_check_all = 1,   // check every domain (no such check exists yet)
    alarm_accept = 2,      // accept the file as it is and give it a new MAC
};

// Where a list whose MAC failed is met.
enum class list_check_place { start_up, recode, selector_exit };

// What to do with the list.
enum class [[nodiscard]] list_decision : int {
    load = 0,              // the MAC matches: take the list
    remac_and_load = 1,    // accepted (explicit yes, or the maintainer's signature): new MAC, then take it
    leave_untouched = 2,   // touch neither the list in memory nor the MAC file
    builtins_all = 3,      // current, stretch and "stretchdom_1024" domains
    builtins_two = 4,      // current and stretch domains only
    not_in_force = 5,      // no real storage key: the MAC can neither be checked nor written
};

// The decision for a list, given whether its MAC matched. When it did not,
// the maintainer's signature is consulted where the program has always
// consulted it (at start-up and when the key stores are re-enciphered), then
// the alarm is asked. Only an explicit yes (alarm_accept) keeps the list:
// "check all" is not implemented and keeps nothing; a closed alarm counts as
// no. `maintainer_signed` and `ask_alarm` are called only when needed.
list_decision decide_domain_list(list_check_place place, bool in_force, bool mac_matches,
                                 const std::function<bool()>& maintainer_signed,
                                 const std::function<int()>& ask_alarm);

// "Exit, discard the session's changes" of the domain selector: reloads the
// stored list when its MAC matches, otherwise acts on the alarm's answer; then
// puts the built-in default domain back into `current`. Returns the decision
// taken. `stretch` is the stretch domain.
list_decision discard_domain_changes(ellipse_portfolio& list, ell_domain& current, const ell_domain& stretch,
                                     const wxString& list_path, const longnumber& key,
                                     const key_in_force& in_force, const std::function<int()>& ask_alarm);
