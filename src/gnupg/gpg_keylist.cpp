/*
 * Runs GnuPG's colon listings and turns them into parallel arrays, where one index names the same
 * key throughout a ring's arrays. A refresh first fetches the listing and cuts it to the list
 * limit, then walks its records to fill the arrays, and for the secret ring ends by renewing the
 * selected key id. The fingerprint lookup uses neither the arrays nor the limit: it asks GnuPG
 * afresh, so it can also find a key the lists left out. The arrays, positions and selected ids are
 * globals used here without a lock.
 */
#include "gpg_keylist.h"

#include "gpg_runner.h"
#include "gpg_status.h"
#include "messages.h"

wxArrayString gpg_sec_keyid, gpg_sec_length, gpg_sec_algo, gpg_sec_uid, gpg_sec_fpr, gpg_sec_validity,
    gpg_sec_display;
wxArrayString gpg_pub_keyid, gpg_pub_length, gpg_pub_algo, gpg_pub_uid, gpg_pub_fpr, gpg_pub_validity,
    gpg_pub_display;
// Positions in the arrays above. A refresh may shorten a list, so a position has to be checked
// against the new count before use, as parse_keys does for the secret one.
std::int32_t gpg_sec_index = 0, gpg_pub_index = 0;
wxString gpg_sec_selected_id, gpg_pub_selected_id;

namespace {

// Field positions of a colon listing record.
constexpr std::size_t f_validity = 1, f_length = 2, f_algo = 3, f_keyid = 4, f_user_id = 9,
                      f_fingerprint = 9;

// Validity letters that make a key unusable; the list shows them.
const char* const unusable_marks = "eridn";

wxString from_utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// A line without a colon gives npos, and substr then returns the whole line, so the kind is still
// found.
std::string record_kind(const wxString& line) {
    const std::string s(line.utf8_str());
    return s.substr(0, s.find(':'));
}

bool list_keys(bool secret, wxArrayString& lines) {
    GpgCommand cmd;
    cmd.args = {"--batch", "--with-colons", "--fixed-list-mode", "--fingerprint",
                secret ? "--list-secret-keys" : "--list-keys"};
    wxArrayString out, err;
    GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    // An empty ring lists nothing and still succeeds.
    if (run.ok()) {
        lines.Clear();
        // Whole records of the first keys: a key is several lines (its
        // fingerprint, keygrip, user ids and subkeys), so a count of lines
        // would cut keys off, or cut one in half.
        const std::string key_record = secret ? "sec" : "pub";
        const std::size_t keep = secret ? max_listed_secret_keys : max_listed_public_keys;
        std::size_t keys = 0;
        for (const wxString& line : out) {
            // The count steps before the test: with keep = 100, the 101st key record makes it 101,
            // and that record and all lines after it are dropped. Lines ahead of the first key
            // record meet a count of 0 and are kept.
            if (record_kind(line) == key_record) ++keys;
            if (keys <= keep) lines.Add(line);
        }
        if (keys > keep)
            show_timed_message(wxString::Format(qv::tr("Only the first %d keys are listed:\n%d keys were left out."),
                                                static_cast<int>(keep), static_cast<int>(keys - keep)),
                               3);
        return true;
    }
    wxString msg = secret ? qv::tr("Error: \ncould not get private Keylist!\n\n")
                          : qv::tr("Error: \ncould not get public Keylist!\n\n");
    for (std::size_t i = 0; i < err.size() && i < 10; ++i) msg << "\n" << err[i];
    lines.Clear();
    show_timed_message(msg, 20);
    return false;
}

// Fetches first and parses second: parse_key_listing clears the arrays, so leaving with -1 before
// it runs is what keeps the old list whole.
int parse_keys(bool secret) {
    wxArrayString lines;
    if (!list_keys(secret, lines)) {
        show_news(secret ? qv::tr("Error in get privkeylist") : qv::tr("Error in get pubkeylist"));
        return -1;
    }
    int n = secret ? parse_key_listing(lines, true,
                                       {&gpg_sec_keyid, &gpg_sec_length, &gpg_sec_algo, &gpg_sec_uid,
                                        &gpg_sec_fpr, &gpg_sec_validity, &gpg_sec_display})
                   : parse_key_listing(lines, false,
                                       {&gpg_pub_keyid, &gpg_pub_length, &gpg_pub_algo, &gpg_pub_uid,
                                        &gpg_pub_fpr, &gpg_pub_validity, &gpg_pub_display});
    // The selection follows the position, not the key: whatever now stands at gpg_sec_index
    // becomes the selected id. With two keys listed, index 1 is taken and index 2 leaves the id as
    // it was.
    if (secret && gpg_sec_index >= 0 && gpg_sec_index < n)
        gpg_sec_selected_id = gpg_sec_keyid[static_cast<std::size_t>(gpg_sec_index)];
    return n;
}

}  // namespace

// A code without a name here is returned unchanged, so the list shows the bare number.
wxString gpg_algorithm_name(const wxString& code) {
    if (code == "1") return qv::tr("RSA");
    if (code == "17") return qv::tr("DSA");
    if (code == "16") return qv::tr("elGamal(no sig)");
    if (code == "20") return qv::tr("elGamal");
    return code;
}

// A key record appends one entry to six arrays at once, and later records only overwrite that last
// entry, so the six stay equal in length. The display loop at the end relies on this when it reads
// them all by one index.
int parse_key_listing(const wxArrayString& lines, bool secret, const KeyListArrays& into) {
    for (wxArrayString* a :
         {into.keyid, into.length, into.algo, into.uid, into.fpr, into.validity, into.display})
        a->Clear();
    const std::string key_record = secret ? "sec" : "pub";
    const wxString empty = qv::tr("empty");
    bool open = false;       // a key waits for its user id
    bool fpr_taken = false;  // the open key's own fingerprint has been read
    for (const wxString& line : lines) {
        std::vector<std::string> f = colon_fields(std::string(line.utf8_str()));
        const std::string& kind = f[0];
        if (kind == key_record) {
            // A key id that is not hexadecimal names no key GnuPG could be
            // asked about: the record, and what follows it, is not taken.
            open = is_hex_id(colon_field(f, f_keyid));
            fpr_taken = false;
            if (!open) continue;
            into.keyid->Add(from_utf8(colon_field(f, f_keyid)));
            into.length->Add(from_utf8(colon_field(f, f_length)));
            into.algo->Add(gpg_algorithm_name(from_utf8(colon_field(f, f_algo))));
            // Placeholders for the user id and fingerprint: a key whose listing lacks either still
            // fills its slot, and the keys after it stay aligned.
            into.uid->Add(empty);
            into.fpr->Add(empty);
            into.validity->Add(from_utf8(colon_field(f, f_validity)));
        } else if (kind == "sub" || kind == "ssb") {
            fpr_taken = true;  // the fingerprints that follow are the subkeys'
        } else if (kind == "fpr" && open && !fpr_taken) {
            if (is_fingerprint(colon_field(f, f_fingerprint)))
                into.fpr->Last() = from_utf8(colon_field(f, f_fingerprint));
            // Set even when the text was no fingerprint: the placeholder then stays, and no later
            // fpr record can be mistaken for the key's own.
            fpr_taken = true;
        } else if (kind == "uid" && open) {
            // Last() is this key's entry, since `open` is true only after a key record has added
            // one.
            into.uid->Last() = colon_user_id(colon_field(f, f_user_id));
            // Keeps the first user id only: later uid records of the same key find it closed and
            // are passed over.
            open = false;
        }
    }
    for (std::size_t i = 0; i < into.keyid->size(); ++i) {
        const wxString& id = (*into.keyid)[i];
        // A key id 0123456789ABCDEF with code 1, length 2048, user id "Test" and validity "e"
        // becomes "89ABCDEF   RSA 2048   Test   [e]".
        wxString line = id.length() > 8 ? id.Right(8) : id;
        line << "   " << (*into.algo)[i] << " " << (*into.length)[i] << "   " << (*into.uid)[i];
        const wxString& validity = (*into.validity)[i];
        // The length test comes first because Contains is true for an empty string, which would
        // put empty brackets behind a key without a validity letter.
        if (validity.length() == 1 && wxString(unusable_marks).Contains(validity))
            line << "   [" << validity << "]";
        into.display->Add(line);
    }
    return static_cast<int>(into.keyid->size());
}

bool list_secret_keys(wxArrayString& lines) { return list_keys(true, lines); }
bool list_public_keys(wxArrayString& lines) { return list_keys(false, lines); }
int parse_secret_keys() { return parse_keys(true); }
int parse_public_keys() { return parse_keys(false); }

// Keeps "no such key" apart from "GnuPG did not answer", because deletion takes not_found as proof
// that a key is gone. `fpr` is cleared first, so it is empty after every result but found.
KeyLookup gpg_find_fingerprint(const wxString& key_id, bool secret, std::string& fpr) {
    fpr.clear();
    if (key_id.empty()) return KeyLookup::not_found;
    GpgCommand cmd;
    cmd.args = {"--batch", "--with-colons", "--fixed-list-mode", "--fingerprint",
                secret ? "--list-secret-keys" : "--list-keys", "--"};
    cmd.add(key_id);
    wxArrayString out, err;
    const GpgRun run = run_gpg(cmd, wxArrayString(), out, err);
    // GnuPG ends with an error for a name no key answers to.
    if (!run.started || run.timed_out || run.exit_code < 0) return KeyLookup::gpg_failed;
    if (run.exit_code != 0) return KeyLookup::not_found;
    std::vector<std::string> fprs = primary_fingerprints(out);
    // Two matching keys count as not_found, so an ambiguous name never picks one of them by
    // listing order.
    if (fprs.size() != 1) return KeyLookup::not_found;
    fpr = fprs.front();
    return KeyLookup::found;
}

// Folds not_found and gpg_failed into one empty string; a caller that acts on a key's absence
// needs gpg_find_fingerprint instead.
std::string gpg_fingerprint_of(const wxString& key_id, bool secret) {
    std::string fpr;
    return gpg_find_fingerprint(key_id, secret, fpr) == KeyLookup::found ? fpr : std::string();
}
