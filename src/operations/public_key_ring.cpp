/*
 * Keeps the list of public keys that is stored in two encrypted files, one with full records and
 * one with id and name. Changes to the order or a deletion read the whole ring, alter it in memory
 * and write both files anew in one step, whereas a new key from outside is checked against its
 * domain and then appended. Loading and importing for a dialog fill a key object that the caller
 * owns. The functions answer with outcome enums, and the notice_of overloads at the end turn these
 * into the text, channel and display time the user sees.
 */
#include "public_key_ring.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "domain_file.h"
#include "ecc_state.h"
#include "files.h"
#include "key_file_io.h"
#include "key_files.h"
#include "longnumber.h"
#include "messages.h"
#include "ops_text.h"
#include "paths.h"
#include "pell_file.h"
#include "program_values.h"
#include "public_component.h"
#include "secure_buffer.h"
#include "store_rewrite.h"
#include "stored_keys.h"

using key_file_io::key_file;
using key_file_io::opened;

namespace {

wxString hex_of(const longnumber& x) {
    longnumber copy(x);
    wxString hex;
    copy.to_hex(hex, 0);
    return hex;
}

// Decides whether a deleted key was the current one. The holder's name is not compared, so two
// copies that differ in the name alone count as the same key.
bool same_key(const ell_pubkey& a, const ell_pubkey& b) {
    return a.key_id == b.key_id && a.domain_name == b.domain_name && a.A.infinity == b.A.infinity &&
           longnumber::compare(a.A.x, b.A.x) == 0 && longnumber::compare(a.A.y, b.A.y) == 0;
}

// The place of the selected key in the ring: the row's place when the key
// there has the row's id, else the first key of that id; -1 when none has it.
int place_of(const PublicKeyList& ring, const ring_selection& selected) {
    // The bounds are tested before the element is read. A row that no longer fits, such as row 3
    // in a ring of three keys, falls through to the search by id.
    if (selected.row >= 0 && static_cast<std::size_t>(selected.row) < ring.size() &&
        ring[static_cast<std::size_t>(selected.row)].key_id == selected.id)
        return selected.row;
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (ring[i].key_id == selected.id) return static_cast<int>(i);
    return -1;
}

// Both files read whole under `key`: a name file that does not open is never
// replaced by a rewrite.
ring_read read_for_rewrite(const wxString& folder, const longnumber& key, PublicKeyList& ring) {
    // The rows are thrown away; the name file is read just to prove that it opens under this key.
    // Stray text in it is tolerated because the rewrite rebuilds that file from the ring, whereas
    // setkylist refuses stray text in the store, which is the source of the rebuild.
    std::vector<key_name_record> rows;
    const store_read names = read_key_names(folder, key, false, rows);
    if (names != store_read::ok && names != store_read::stray_text) return ring_read::unreadable;
    return setkylist(folder, key, ring);
}

// Whether a point may stand for a key of `domain`: finite, both coordinates
// below p, on the curve.
bool point_of_domain(const ell_point& A, const ell_domain& domain) {
    // Coordinates must be fully reduced, so that a point has one spelling: with p = 23, x = 26
    // would be the same residue as 3, and just 3 is accepted.
    if (longnumber::compare(A.x, domain.p) >= 0 || longnumber::compare(A.y, domain.p) >= 0) return false;
    ell_point probe(A);
    return is_on_curve(probe, domain);
}

// The strict check has to come before the conversion, because from_hex skips characters that are
// not hex digits and could take a damaged "1g2" for 12. A failed grow also counts as failure, so
// callers must not use `out` after false.
bool from_hex_word(const wxString& text, longnumber& out) {
    if (!is_hex_word(text.utf8_string())) return false;
    if (!out.from_hex(text)) return false;
    out.setsize(1);
    return out.grow(4) != 0;
}

// The checks a key from outside passes before its id is looked at: a domain
// of the domain list (the current domain does not count on its own), a point
// on its curve, not the neutral element.
enum class outside_check { ok, unknown_domain, off_curve, neutral };
outside_check check_outside_point(const ell_pubkey& k) {
    ell_domain domain;
    // find also fills `domain`, which the curve check below needs; a negative answer is treated
    // like a name that is not in the list.
    if (!known_domains.contains(k.domain_name) || known_domains.find(k.domain_name, domain) < 0)
        return outside_check::unknown_domain;
    // The curve check is left out for a point flagged as infinite, so that such a key is answered
    // with neutral and not with off_curve.
    if (!k.A.infinity && !point_of_domain(k.A, domain)) return outside_check::off_curve;
    if (k.A.infinity) return outside_check::neutral;
    return outside_check::ok;
}

bool storable_fields(const ell_pubkey& k) {
    // The id also names the export's file: it must be a plain file name.
    return key_field_ok(k.key_id) && key_field_ok(k.holder_name) && key_field_ok(k.domain_name) &&
           qv::safe_base_name(k.key_id.utf8_string()) == k.key_id.utf8_string();
}

// A key from outside appended to the ring once its id is free in both
// key-name files; the same append the other writers of a public key use.
enum class append_outcome { stored, bad_field, id_in_public, id_in_private, write_failed, lock_failed };
append_outcome append_outside_key(const wxString& folder, const longnumber& key, const ell_pubkey& k) {
    if (!storable_fields(k)) return append_outcome::bad_field;
    // The answer is a bit set: 1 for a private key, 2 for a public one. With 3 the public use is
    // the one reported. A negative answer leaves by the same way as bit 2, so nothing is appended
    // without a finished look at the ids.
    const int used = check_key_name_in(folder, key, k.key_id, false);
    if (used < 0 || (used & 2)) return append_outcome::id_in_public;
    if (used & 1) return append_outcome::id_in_private;
    // A store that does not open and a write that fails both end as write_failed; a failed lock
    // keeps its own outcome, because the notices treat it differently.
    switch (append_public_key(folder, key, k)) {
        case store_result::ok:
            return append_outcome::stored;
        case store_result::bad_field:
            return append_outcome::bad_field;
        case store_result::lock_failed:
            return append_outcome::lock_failed;
        case store_result::unlock_failed:
        case store_result::write_failed:
            break;
    }
    return append_outcome::write_failed;
}

// These three helpers translate when they are called, which is why the shared texts below are
// plain untranslated literals. Passing an already translated text would look it up a second time.
ring_notice news(const char* text) { return {ring_notice::channel::news, qv::tr(text), 0}; }
ring_notice timed(const char* text, int seconds) { return {ring_notice::channel::timed, qv::tr(text), seconds}; }
ring_notice box(const char* text) { return {ring_notice::channel::box, qv::tr(text), 0}; }

const char* const nothing_selected_text = "Nothing selected!\nDo nothing!";
const char* const keylist_text = "error, could not read keylist";
const char* const name_not_found_text = "Error, Name not found???";
const char* const rewrite_failed_text = "Error, Couldn't open public keyfile!\nNo storing!.";
const char* const bad_field_text =
    "The key ID, name or domain name cannot be stored:\nempty, with blanks or control characters, longer than 200 "
    "characters, or an ID that is no plain file name.\nDo nothing!";
// The leading line break is there because the notice for a saved key puts the id in front, leaving
// the id on a line of its own. The text for a private id begins the same way.
const char* const id_in_public_text = "\nThis key ID is already in use for a Public Key\n Please use other ID!";
const char* const id_in_private_text =
    "\nThis key ID is already used for a Private Key\nIf this is the corresponding Public Part-> derive in \"make "
    "new key\" dialog\nElse use other ID!\n Nothing done here!";

}  // namespace

// ---------------------------------------------------------------------------

ring_read setkylist(const wxString& folder, const longnumber& key, PublicKeyList& ring) {
    // The ring is emptied at once and filled by a swap after the last record has passed. On
    // failure the caller therefore holds an empty ring, never the first few keys, and must check
    // the outcome before writing it back: an empty ring is a valid thing to write.
    ring.clear();
    std::vector<public_key_record> records;
    switch (read_public_store(folder, key, records)) {
        case store_read::ok:
            break;
        // Text outside the records would be lost if the store were rebuilt from the records alone,
        // so such a store is not handed on.
        case store_read::stray_text:
            return ring_read::malformed;
        default:
            return ring_read::unreadable;
    }
    PublicKeyList read;
    read.reserve(records.size());
    for (const public_key_record& r : records) {
        // A field that is not UTF-8 decodes to nothing: written back, it
        // would take the next label's place.
        if (r.id.empty() || r.name.empty() || r.domain.empty()) return ring_read::malformed;
        ell_point A;
        if (!from_hex_word(r.ax, A.x) || !from_hex_word(r.ay, A.y)) return ring_read::malformed;
        // The records carry two coordinates and no flag for the neutral element, so a key read
        // from the store is taken as finite.
        A.infinity = 0;
        read.push_back(ell_pubkey::from_parts(A, r.domain, r.id, r.name));
    }
    ring.swap(read);
    return ring_read::ok;
}

// The ring given here becomes the entire content of both files: a key missing from it is deleted,
// and an empty ring writes two empty texts. Both texts follow the ring's order, which keeps a row
// of the name list at the same place as its record, as place_of expects.
ring_write writekylist(const wxString& folder, const longnumber& key, const PublicKeyList& ring) {
    std::string names, store;
    for (const ell_pubkey& k : ring) {
        names += public_name_entry(k.key_id, k.holder_name);
        store += public_store_entry(k.key_id, k.holder_name, k.domain_name, hex_of(k.A.x), hex_of(k.A.y));
    }
    // Both files in one journaled switch-over (store_rewrite.h): both or neither.
    std::vector<store_replacement> files(2);
    files[0].name = public_store_file;
    files[0].text.assign(store.data(), store.size());
    files[1].name = public_names_file;
    files[1].text.assign(names.data(), names.size());
    return commit_store_rewrite(folder, key, files) ? ring_write::ok : ring_write::failed;
}

// Swapping with an empty temporary also gives the vector's memory back, which clear() need not do.
void freekylist(PublicKeyList& ring) { PublicKeyList().swap(ring); }

// Stray text keeps the rows that were read, so a list can still be shown as partial. After any
// other failure the rows are cleared, so that no half-read list is taken for the ring.
ring_rows list_ring_rows(const wxString& folder, const longnumber& key, std::vector<key_name_record>& rows) {
    rows.clear();
    switch (read_key_names(folder, key, false, rows)) {
        case store_read::ok:
            return ring_rows::ok;
        case store_read::stray_text:
            return ring_rows::partial;
        default:
            rows.clear();
            return ring_rows::unreadable;
    }
}

wxString ring_row_text(const key_name_record& entry) { return entry.id + qv::tr("  ") + entry.name; }

ring_delete delete_ring_key(const wxString& folder, const longnumber& key, const ring_selection& selected,
                            ell_pubkey& current) {
    if (selected.row < 0) return ring_delete::nothing_selected;
    PublicKeyList ring;
    if (read_for_rewrite(folder, key, ring) != ring_read::ok) return ring_delete::unreadable;
    const int at = place_of(ring, selected);
    if (at < 0) return ring_delete::not_found;
    // A copy is needed, since erase moves the later keys down and the comparison with the current
    // key happens after the write.
    const ell_pubkey removed = ring[static_cast<std::size_t>(at)];
    ring.erase(ring.begin() + at);
    const ring_write written = writekylist(folder, key, ring);
    freekylist(ring);
    // The current key is let go of after the files have changed, not before; a failed rewrite
    // leaves both the stored ring and `current` as they were.
    if (written != ring_write::ok) return ring_delete::rewrite_failed;
    // The whole identity is compared, not the id alone: a current key with the same id but another
    // point or domain stays loaded.
    if (!same_key(removed, current)) return ring_delete::deleted;
    current = ell_pubkey();
    return ring_delete::deleted_current;
}

// The row merely tells that something is selected; the place is found by the id, and the first
// match counts. The order of the keys is the order in the files, so moving one means writing the
// ring again.
ring_move_result move_ring_key(const wxString& folder, const longnumber& key, const ring_selection& selected,
                               ring_move how) {
    if (selected.row < 0) return ring_move_result::nothing_selected;
    PublicKeyList ring;
    if (read_for_rewrite(folder, key, ring) != ring_read::ok) return ring_move_result::unreadable;
    const std::size_t n = ring.size();
    // A ring of none or one has no order to change. This is answered before the search, so an id
    // that is not there gives too_few and not not_found in such a ring.
    if (n < 2) return ring_move_result::too_few;
    std::size_t i = 0;
    while (i < n && ring[i].key_id != selected.id) ++i;
    if (i == n) return ring_move_result::not_found;
    const bool upward = how == ring_move::up || how == ring_move::top;
    // These two tests also guard the iterators below: `at - 1` needs a key before it and `at + 1`
    // as an element needs one after it.
    if (upward && i == 0) return ring_move_result::at_top;
    if (!upward && i == n - 1) return ring_move_result::at_bottom;
    auto at = ring.begin() + static_cast<std::ptrdiff_t>(i);
    switch (how) {
        case ring_move::up:
            std::iter_swap(at - 1, at);
            break;
        case ring_move::down:
            std::iter_swap(at, at + 1);
            break;
        case ring_move::top:
            // Rotating keeps the order of the other keys, which a swap with the first would not:
            // moving C to the top of A B C D gives C A B D.
            std::rotate(ring.begin(), at, at + 1);
            break;
        case ring_move::bottom:
            // The mirror image: moving B to the bottom of A B C D rotates the part B C D into C D
            // B and gives A C D B.
            std::rotate(at, at + 1, ring.end());
            break;
    }
    const ring_write written = writekylist(folder, key, ring);
    freekylist(ring);
    return written == ring_write::ok ? ring_move_result::moved : ring_move_result::rewrite_failed;
}

// The file is read into a local key, and the ring files are not touched until the domain, the
// point and accept have all passed. The order also decides the message: a key with several faults
// is reported by the first check that fails.
ring_import import_pell_into_ring(const wxString& folder, const longnumber& key, const wxString& path) {
    if (path.empty()) return ring_import::no_file;
    ell_pubkey k;
    if (!read_pell(k, path)) return ring_import::unreadable;
    switch (check_outside_point(k)) {
        case outside_check::ok:
            break;
        case outside_check::unknown_domain:
            return ring_import::unknown_domain;
        case outside_check::off_curve:
            return ring_import::off_curve;
        case outside_check::neutral:
            return ring_import::neutral;
    }
    if (!k.accept(1)) return ring_import::not_accepted;
    switch (append_outside_key(folder, key, k)) {
        case append_outcome::stored:
            return ring_import::imported;
        case append_outcome::bad_field:
            return ring_import::bad_field;
        case append_outcome::id_in_public:
            return ring_import::id_in_public;
        case append_outcome::id_in_private:
            return ring_import::id_in_private;
        case append_outcome::lock_failed:
            return ring_import::lock_failed;
        case append_outcome::write_failed:
            break;
    }
    return ring_import::write_failed;
}

// The suffix is added before the name is cleaned, so the cleaning sees the complete file name. An
// empty id proposes nothing, where it would otherwise yield a bare ".pell".
wxString proposed_export_name(const wxString& id) {
    if (id.empty()) return wxString();
    return ops::from_bytes(qv::safe_base_name((id + qv::tr(".pell")).utf8_string()));
}

ring_export export_ring_key(const wxString& folder, const longnumber& key, const ring_selection& selected,
                            const wxString& path) {
    if (selected.row < 0) return ring_export::nothing_selected;
    if (path.empty()) return ring_export::cancelled;
    if (path.length() > export_path_limit) return ring_export::path_too_long;
    PublicKeyList ring;
    // An export changes nothing in the ring, so the store alone is read; a name file that does not
    // open stops a deletion or a move but not this.
    if (setkylist(folder, key, ring) != ring_read::ok) return ring_export::unreadable;
    const int at = place_of(ring, selected);
    if (at < 0) return ring_export::not_found;
    // The user's answer to the chooser's question allows replacing a file.
    const std::string lines = pell_text(ring[static_cast<std::size_t>(at)]);
    freekylist(ring);
    // The text is complete before the file is replaced, and the mode 0644 lets other users read
    // it, which suits a public key.
    if (!qv::replace_file_atomically(ops::bytes_of(path), lines, 0644)) return ring_export::cannot_write;
    return ring_export::exported;
}

// Looks one record up by its id in the text of the store, without building the ring. `target` is
// written after the last check, so each refusal leaves the caller with the key it had before; the
// notices that speak of the last valid key rely on this.
ring_load load_ring_key(const wxString& folder, const longnumber& key, const wxString& id, ell_pubkey& target) {
    key_file f = key_file_io::in_folder(folder, public_store_file);
    qv::secure_string text;
    // Stray text is refused here as well, since any answer but ok ends as unlock_failed.
    if (key_file_io::read_whole(f, key, text) != store_read::ok) return ring_load::unlock_failed;
    public_key_record r;
    switch (scan_stored_public(std::string(text.data(), text.size()), id, r)) {
        case stored_key_scan::found:
            break;
        case stored_key_scan::not_found:
            return ring_load::not_found;
        case stored_key_scan::name_error:
            return ring_load::name_error;
        case stored_key_scan::domain_error:
            return ring_load::domain_error;
        case stored_key_scan::first_number:
            return ring_load::ax_error;
        case stored_key_scan::second_number:
            // The scan stopped at the second number, yet the first may already be bad. Ax is
            // looked at again so that the earlier fault is the one named.
            return is_hex_word(r.ax.utf8_string()) ? ring_load::ay_error : ring_load::ax_not_hex;
    }
    ell_point A;
    if (!from_hex_word(r.ax, A.x)) return ring_load::ax_not_hex;
    if (!from_hex_word(r.ay, A.y)) return ring_load::ay_not_hex;
    A.infinity = 0;
    ell_domain domain;
    if (!find_known_domain(r.domain, domain)) return ring_load::unknown_domain;
    if (!point_of_domain(A, domain)) return ring_load::off_curve;
    // With no flag in the record, the pair 0, 0 is what counts as the neutral element here. It is
    // reached after the curve check, so on a curve that does not contain 0, 0 the answer is
    // off_curve.
    if (A.x.is_zero() && A.y.is_zero()) return ring_load::neutral;
    target.set(A, r.domain, r.id, r.name);
    target.A.infinity = 0;
    return ring_load::accepted;
}

outside_import import_outside_key(const wxString& path, ell_pubkey& shown) {
    // The work is done on a copy and assigned back at the end, so a file that is refused leaves
    // the shown key alone.
    ell_pubkey k(shown);
    if (path.empty() || !read_pell(k, path)) return outside_import::unreadable;
    switch (check_outside_point(k)) {
        case outside_check::ok:
            break;
        case outside_check::unknown_domain:
            return outside_import::unknown_domain;
        case outside_check::off_curve:
        // This outcome type has no value for the neutral element, so it shares the answer for a
        // point that does not fit its domain.
        case outside_check::neutral:
            return outside_import::off_curve;
    }
    shown = k;
    return outside_import::imported;
}

// The typed texts go into `shown` before anything is checked. After a refusal the caller's key
// therefore holds the new entries and not the previous key, unlike in import_outside_key.
outside_save save_outside_key(const wxString& folder, const longnumber& key, const outside_key_texts& texts,
                              ell_pubkey& shown) {
    // Stored fields must be single words, so each blank becomes an underscore: "my new key" is
    // kept as "my_new_key". The parameter is taken by value, which leaves the caller's texts as
    // typed.
    auto blanks_out = [](wxString text) {
        text.Replace(" ", "_");
        return text;
    };
    shown.key_id = blanks_out(texts.id);
    shown.holder_name = blanks_out(texts.name);
    shown.domain_name = blanks_out(texts.domain);
    // As typed: characters that are not hex digits are skipped; a text
    // without digits is reported by the parser and leaves the coordinate.
    (void)shown.A.x.from_hex(texts.ax);
    (void)shown.A.y.from_hex(texts.ay);
    shown.A.x.setsize(1);
    shown.A.y.setsize(1);
    if (!shown.accept(1)) return outside_save::not_accepted;
    ell_domain domain;
    // The domain is needed to test the point, so an unknown one gives the same answer as a point
    // off its curve; the two cannot be told apart by the outcome.
    if (!find_known_domain(shown.domain_name, domain) || !point_of_domain(shown.A, domain))
        return outside_save::not_accepted;
    switch (append_outside_key(folder, key, shown)) {
        case append_outcome::stored:
            return outside_save::saved;
        case append_outcome::bad_field:
            return outside_save::bad_field;
        case append_outcome::id_in_public:
            return outside_save::id_in_public;
        case append_outcome::id_in_private:
            return outside_save::id_in_private;
        case append_outcome::lock_failed:
            return outside_save::lock_failed;
        case append_outcome::write_failed:
            break;
    }
    return outside_save::write_failed;
}

// ---------------------------------------------------------------------------

ring_notice notice_of(ring_delete outcome) {
    // The switches in these overloads have no default, so a compiler that warns about unhandled
    // enum values can point out a newly added outcome. The empty notice after the switch serves
    // the outcomes that break out of it.
    switch (outcome) {
        case ring_delete::nothing_selected:
            return timed(nothing_selected_text, 2);
        case ring_delete::unreadable:
            return timed(keylist_text, 4);
        case ring_delete::not_found:
            return news(name_not_found_text);
        case ring_delete::rewrite_failed:
            return timed(rewrite_failed_text, 8);
        // Both kinds of deletion give an empty notice; a caller that wants to tell the user about
        // a dropped current key has to go by the outcome itself.
        case ring_delete::deleted:
        case ring_delete::deleted_current:
            break;
    }
    return {};
}

ring_notice notice_of(ring_move_result outcome) {
    switch (outcome) {
        case ring_move_result::nothing_selected:
            return timed(nothing_selected_text, 2);
        case ring_move_result::unreadable:
            return timed(keylist_text, 4);
        case ring_move_result::not_found:
            return news(name_not_found_text);
        case ring_move_result::at_top:
            return news("Already on top\ndo nothing");
        case ring_move_result::at_bottom:
            return news("Already on bottom\ndo nothing");
        case ring_move_result::rewrite_failed:
            return timed(rewrite_failed_text, 8);
        case ring_move_result::moved:
        // A ring too small to reorder is passed over without a text, just like a move that worked.
        case ring_move_result::too_few:
            break;
    }
    return {};
}

ring_notice notice_of(ring_import outcome) {
    switch (outcome) {
        case ring_import::no_file:
            return box("importfile doesn't exist!\nDo nothing!");
        case ring_import::unreadable:
            return box("invalid importfile\nDo nothing!");
        case ring_import::unknown_domain:
            return box("claimed key domain is not known\n will not load!");
        case ring_import::off_curve:
            return box("key is incompatible with claimed domain\n will not load!");
        case ring_import::neutral:
            return box("key is neutral element\n will not load!");
        case ring_import::not_accepted:
            return timed("invalid public key", 2);
        case ring_import::bad_field:
            return news(bad_field_text);
        case ring_import::id_in_public:
            return news(id_in_public_text);
        case ring_import::id_in_private:
            return timed(id_in_private_text, 20);
        case ring_import::write_failed:
            return timed(rewrite_failed_text, 8);
        case ring_import::imported:
        // A failed lock yields the empty notice, the same as success, so a caller must look at the
        // outcome and not take an empty text as proof that the key was stored.
        case ring_import::lock_failed:
            break;
    }
    return {};
}

ring_notice notice_of(ring_export outcome, const wxString& path) {
    switch (outcome) {
        case ring_export::nothing_selected:
            return timed(nothing_selected_text, 2);
        case ring_export::cancelled:
            return timed("cancelled\naborting.", 3);
        case ring_export::path_too_long:
            return timed("more than 800 byte Filename! Are you nuts?\naborting.", 5);
        case ring_export::unreadable:
            return timed(keylist_text, 4);
        case ring_export::not_found:
            return news(name_not_found_text);
        case ring_export::cannot_write: {
            ring_notice n = news(
                "Error!\nCannot open file in selected directory\nPlease check if directory exists!\nexpected: ");
            // The path is added after the translation: the lookup needs the fixed text, and a path
            // inside it would never match an entry.
            n.text += path + qv::tr("\naborting!");
            return n;
        }
        case ring_export::exported: {
            ring_notice n = timed("Public key exported to \n\n", 5);
            n.text += path;
            return n;
        }
    }
    return {};
}

ring_notice notice_of(ring_load outcome) {
    switch (outcome) {
        case ring_load::accepted:
            // Here success has a text too, so no outcome of a load gives an empty notice.
            return timed("new public key accepted", 2);
        case ring_load::unlock_failed:
            return timed("unlocking public key file failed, aborting", 3);
        case ring_load::not_found:
            return news("File read Error!");
        case ring_load::name_error:
            return news("Name read Error!");
        case ring_load::domain_error:
            return news("Domain read Error!");
        case ring_load::ax_error:
            return news("Pubkey Ax read Error!");
        case ring_load::ax_not_hex:
            return news("error reading Ax");
        case ring_load::ay_error:
            return news("Pubkey Ay read Error!");
        case ring_load::ay_not_hex:
            return news("error reading Ay");
        case ring_load::unknown_domain:
            return news("unknown key domain => key not usable!\nMust import domain first\nkey loading rejected!");
        case ring_load::off_curve:
            return box("key is incompatible with own domain!?!\n will not load!\nresetting to last valid key");
        case ring_load::neutral:
            return box("key is neutral element!?!\n will not load!\nresetting to last valid key");
    }
    return {};
}

ring_notice notice_of(outside_import outcome) {
    switch (outcome) {
        case outside_import::unreadable:
            return news("malformed key\n aborting key_load!");
        case outside_import::unknown_domain:
            return box("claimed key domain is not known\n will not load!\nresetting to last key");
        case outside_import::off_curve:
            return box("key is incompatible with claimed domain\n will not load!\nresetting to last key");
        // Success gives the empty notice; the imported key in `shown` is itself the result to
        // display.
        case outside_import::imported:
            break;
    }
    return {};
}

ring_notice notice_of(outside_save outcome, const wxString& id) {
    switch (outcome) {
        case outside_save::saved:
            return news("public key saved to \nprotected internal storage!");
        case outside_save::not_accepted:
            return timed("invalid public key", 2);
        case outside_save::bad_field:
            return news(bad_field_text);
        case outside_save::id_in_public: {
            ring_notice n = news(id_in_public_text);
            // The id goes in front of the translated text, whose leading line break then separates
            // the two: for "k1" the notice shows k1 and the explanation starts on the next line.
            n.text = id + n.text;
            return n;
        }
        case outside_save::id_in_private: {
            ring_notice n = timed(id_in_private_text, 20);
            n.text = id + n.text;
            return n;
        }
        case outside_save::write_failed:
            return timed(rewrite_failed_text, 8);
        // As with the import into the ring, a failed lock gives no text, whereas a saved key has
        // one here.
        case outside_save::lock_failed:
            break;
    }
    return {};
}
