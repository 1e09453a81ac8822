/*
 * Builds, appends and reads back the records of the key files. An append checks and formats its
 * fields first, then stages every file's new locked form in a work folder and switches them over
 * through one journal, so a refused field costs no file access. A read unlocks a whole file into a
 * secure buffer and hands the text to the parser for that file's labels. The private scalar is
 * enciphered on its own before it enters the record text, so a parsed private record still needs
 * decipher_stored_d.
 */
#include "key_stores.h"

#include <cerrno>

#include <cstdio>
#include <initializer_list>

#include "journal.h"
#include "key_file_io.h"
#include "key_file_stage.h"
#include "key_files.h"
#include "key_store_text.h"
#include "keys.h"
#include "lonu_lock.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"
#include "secure_buffer.h"

using key_file_io::key_file;
using key_file_io::opened;

namespace {

// A layout's format string with each "%s" replaced by the next argument.
std::string format(const char* layout, std::initializer_list<wxString> args) {
    std::string out;
    auto arg = args.begin();
    for (const char* p = layout; *p; ++p) {
        // Only the layout is scanned, so a "%s" inside an argument is copied as it stands. A
        // placeholder with no argument left stays in the text literally.
        if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
            out += (arg++)->utf8_string();
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

wxString hex_of(const longnumber& x) {
    longnumber copy(x);
    wxString hex;
    copy.to_hex(hex, 0);
    return hex;
}

// The two hex widths every reader takes back whole.
constexpr std::size_t d_hex_limit = 400;
constexpr std::size_t point_hex_limit = 800;

// The texts a pair of appends writes, checked: empty when a field is refused.
struct entries {
    std::string name_entry;
    std::string store_entry;
};

// The scalar is enciphered before either text is built, so a failure leaves both entries empty.
bool private_entries(const longnumber& key, const ell_privkey& priv, entries& out) {
    if (!key_field_ok(priv.key_id) || !key_field_ok(priv.holder_name) || !key_field_ok(priv.domain_name) ||
        priv.d.current_len() == 0)
        return false;
    wxString d;
    // 400 hex digits are 200 bytes of enciphered block; a longer one is refused here, before any
    // file is opened.
    if (!encipher_stored_d(priv.d, key, d) || d.length() > d_hex_limit) return false;
    out.name_entry = private_name_entry(priv.key_id, priv.holder_name);
    out.store_entry = private_store_entry(priv.key_id, priv.holder_name, priv.domain_name, d);
    return true;
}

bool public_entries(const ell_pubkey& pub, entries& out) {
    // A point at infinity has no pair of coordinates that the Ax and Ay fields could carry.
    if (!key_field_ok(pub.key_id) || !key_field_ok(pub.holder_name) || !key_field_ok(pub.domain_name) ||
        pub.A.infinity)
        return false;
    const wxString ax = hex_of(pub.A.x), ay = hex_of(pub.A.y);
    if (ax.length() > point_hex_limit || ay.length() > point_hex_limit) return false;
    out.name_entry = public_name_entry(pub.key_id, pub.holder_name);
    out.store_entry = public_store_entry(pub.key_id, pub.holder_name, pub.domain_name, ax, ay);
    return true;
}

store_result result_of(key_file_stage::staged s) {
    switch (s) {
        case key_file_stage::staged::ok: return store_result::ok;
        case key_file_stage::staged::unlock_failed: return store_result::unlock_failed;
        case key_file_stage::staged::write_failed: return store_result::write_failed;
        case key_file_stage::staged::lock_failed: return store_result::lock_failed;
    }
    return store_result::write_failed;
}

const char* const held_back_text =
    "\nThe record of an earlier change is still in the folder: nothing was changed.\nThe next start finishes "
    "that change.";

// Borrows its entries: they are locals of the calling append function and must live until
// append_entries returns.
struct appended_pair {
    const char* names_name;
    const char* store_name;
    const entries* e;
};

// Appends to one or two pairs of files at once: every file's new locked form
// is made in the work folder and all are put in place by one journaled
// switch-over, so that either every file holds its new record or none does.
store_result append_entries(const wxString& folder, const longnumber& key,
                            std::initializer_list<appended_pair> pairs) {
    // The errno of a file call that failed reaches the caller after the
    // cleanups below (0 when none failed).
    key_file_stage::cause_on_return cause;
    // Locals are destroyed in reverse order: the work folder goes first, then the journal, and
    // cause last, after both cleanups have run.
    qv::file_journal journal(qv::path_bytes(folder), "key append");
    // Cleared so that a failure which sets no errno is not shown with the cause of some earlier
    // call.
    errno = 0;
    const std::string work = key_file_stage::fresh_work_folder(folder);
    auto clean = qv::on_exit([&] { key_file_stage::remove_work_folder(folder); });
    if (work.empty()) {
        cause.error = errno;
        show_news(qv::with_cause(qv::tr("Alert! could not write to key file:\n") + folder, cause.error));
        return store_result::write_failed;
    }
    for (const appended_pair& p : pairs) {
        for (const auto& [name, entry] : {std::make_pair(p.names_name, &p.e->name_entry),
                                          std::make_pair(p.store_name, &p.e->store_entry)}) {
            // Older C++ rules do not let a lambda capture a structured binding, so the pointer
            // gets a plain variable of its own.
            const std::string* added = entry;
            // The old text is carried over byte for byte and the new record goes behind it;
            // existing records are not parsed or rewritten.
            const key_file_stage::text_change append = [added](const std::string& text, qv::secure_string& out) {
                out.assign(text.data(), text.size());
                out.append(added->data(), added->size());
                return true;
            };
            // The same key is passed as old and new: an append keeps the lock's key, while the
            // recoding uses this staging step with two different ones.
            const store_result r =
                result_of(key_file_stage::stage_change(folder, work, name, key, key, true, append, journal));
            if (r != store_result::ok) {
                // Read before the message and the journal's cleanup, as either may change errno.
                cause.error = errno;
                // Only a failed write is shown here; for a failed unlock or lock this function
                // just returns the result.
                if (r == store_result::write_failed)
                    show_news(qv::with_cause(qv::tr("Alert! could not write to key file:\n") + folder + qv::tr(name),
                                             cause.error));
                // Earlier turns of the loop may already have staged files. They must not be
                // switched over without the rest, so the first failure gives up the whole journal.
                journal.abandon();
                return r;
            }
        }
    }
    // The commit's own cause, taken at its failed call: its cleanups (and a
    // folder fsync the file system refuses) cannot stand in for it.
    switch (journal.commit()) {
        case qv::journal_result::committed: return store_result::ok;
        case qv::journal_result::rolled_back:
            cause.error = journal.error();
            // Held back by the record of an earlier change: no file call of
            // this change failed; the cause is the one that record's removal
            // failed with.
            show_news(qv::with_cause(qv::tr("Alert! could not write to key file:\n") + folder +
                                         (journal.held_back() ? qv::tr(held_back_text) : wxString()),
                                     cause.error));
            return store_result::write_failed;
        case qv::journal_result::pending:
            cause.error = journal.error();
            show_news(qv::with_cause(qv::tr("The key files could not all be put in place; the next start finishes or "
                                            "undoes the change."),
                                     cause.error));
            // The result is the same as after a rollback; only the message tells the two apart.
            return store_result::write_failed;
    }
    return store_result::write_failed;
}

}  // namespace

namespace {
// White space and control characters of any script: a reader would split the
// field there, or it would not show as typed.
bool blank_or_control(uint32_t c) {
    // Tab (0x09) and the no-break space (0xa0) are caught by the first two ranges, while é (0xe9)
    // passes.
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200b) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}
}  // namespace

// The readers take one word per field. With a name "Ann Lee" the reader would take "Ann", then
// find "Lee" where the next label belongs and stop there. The limit counts characters, not UTF-8
// bytes: 200 pass, 201 do not.
bool key_field_ok(const wxString& field) {
    if (field.empty() || field.length() > key_field_limit) return false;
    for (wxString::const_iterator it = field.begin(); it != field.end(); ++it)
        if (blank_or_control((*it).GetValue())) return false;
    // The field is not empty at this point, so empty UTF-8 means the text could not be converted.
    return !field.utf8_string().empty();
}

// Works on a copy in locked memory because the enciphering replaces the number it is called on;
// the caller's d keeps its value.
bool encipher_stored_d(const longnumber& d, const longnumber& key, wxString& hex) {
    longnumber w;
    w.lock_in_memory();
    if (!w.copy_value(d)) return false;
    w.setsize(1);
    if (!w.grow(4)) return false;
    // Receives the size of the enciphered block, which the hex step needs: a 24-byte block with a
    // zero top byte must give 48 digits, not 46.
    uint32_t block = 0;
    if (!w.encipher(key, key_file_io::marker_algorithm, &block)) return false;
    // The whole block: a top byte of zero still takes its two digits, or the
    // reader would decipher a shorter block.
    return lonu_locked_to_hex(w, block, hex);
}

bool decipher_stored_d(const wxString& hex, const longnumber& key, longnumber& d) {
    longnumber w;
    w.lock_in_memory();
    // The block size is taken from the text, since the number alone would not show leading zero
    // bytes.
    uint32_t stored = 0;
    if (!lonu_locked_from_hex(w, hex, &stored)) return false;
    if (!w.decipher(key, key_file_io::marker_algorithm, stored)) return false;
    w.setsize(1);
    // Nothing before this line touches d, so text that cannot be read or deciphered leaves the
    // caller's value alone.
    d.lock_in_memory();
    if (!d.copy_value(w)) return false;
    d.setsize(1);
    return d.grow(4) != 0;
}

// Each record layout ends in white space, which keeps an appended record apart from the last
// value: "Name: Ann  " followed by "\n id: k2" still reads as the word Ann and then a new label.
std::string private_name_entry(const wxString& id, const wxString& name) {
    return format("\n id: %s  Name: %s  ", {id, name});
}

// The labels and their order must match private_labels, or the store no longer parses. The public
// layout spells its domain label differently, so the two cannot share one.
std::string private_store_entry(const wxString& id, const wxString& name, const wxString& domain,
                                const wxString& d_hex) {
    return format("\n id: %s  Name: %s DomainName: %s", {id, name, domain}) + format("\n d: %s ", {d_hex}) +
           " \n";
}

std::string public_name_entry(const wxString& id, const wxString& name) {
    return format("id: %s  Name: %s  \n", {id, name});
}

std::string public_store_entry(const wxString& id, const wxString& name, const wxString& domain,
                               const wxString& ax_hex, const wxString& ay_hex) {
    return format("id: %s  Name: %s DomName: %s\n", {id, name, domain}) +
           format("Ax: %s \n Ay: %s \n \n", {ax_hex, ay_hex});
}

// Expects r.d already enciphered under the new key. Its labels equal those of the appended layout,
// so one parser reads both, also mixed in one file.
std::string recoded_private_entry(const private_key_record& r) {
    return format(" id: %s Name: %s DomainName: %s d: %s \n", {r.id, r.name, r.domain, r.d});
}

// Adds to out without clearing it, and keeps the records read before a false result.
bool parse_key_names(const std::string& text, std::vector<key_name_record>& out) {
    return key_store_text::parse(text, key_store_text::names_labels, [&](const std::vector<wxString>& f) {
        out.push_back({f[0], f[1]});
    });
}

bool parse_private_store(const std::string& text, std::vector<private_key_record>& out) {
    return key_store_text::parse(text, key_store_text::private_labels, [&](const std::vector<wxString>& f) {
        out.push_back({f[0], f[1], f[2], f[3]});
    });
}

bool parse_public_store(const std::string& text, std::vector<public_key_record>& out) {
    return key_store_text::parse(text, key_store_text::public_labels, [&](const std::vector<wxString>& f) {
        out.push_back({f[0], f[1], f[2], f[3], f[4]});
    });
}

namespace {

// One read path for each record type; the parser passed in must belong to the named file.
template <class Record>
store_read read_records(const wxString& folder, const longnumber& key, const char* name,
                        bool (*parse)(const std::string&, std::vector<Record>&), std::vector<Record>& out) {
    key_file f = key_file_io::in_folder(folder, name);
    qv::secure_string text;
    const store_read r = key_file_io::read_whole(f, key, text);
    if (r != store_read::ok) return r;
    // Cleared only after the file was read, so a failed unlock or read leaves the caller's old
    // records in place. With stray text, out holds the whole records before it.
    out.clear();
    return parse(std::string(text.data(), text.size()), out) ? store_read::ok : store_read::stray_text;
}

}  // namespace

store_read read_key_names(const wxString& folder, const longnumber& key, bool private_names,
                          std::vector<key_name_record>& out) {
    return read_records(folder, key, private_names ? private_names_file : public_names_file, parse_key_names, out);
}

store_read read_private_store(const wxString& folder, const longnumber& key, std::vector<private_key_record>& out) {
    return read_records(folder, key, private_store_file, parse_private_store, out);
}

store_read read_public_store(const wxString& folder, const longnumber& key, std::vector<public_key_record>& out) {
    return read_records(folder, key, public_store_file, parse_public_store, out);
}

store_result append_private_key(const wxString& folder, const longnumber& key, const ell_privkey& priv) {
    entries e;
    if (!private_entries(key, priv, e)) return store_result::bad_field;
    return append_entries(folder, key, {{private_names_file, private_store_file, &e}});
}

store_result append_public_key(const wxString& folder, const longnumber& key, const ell_pubkey& pub) {
    entries e;
    if (!public_entries(pub, e)) return store_result::bad_field;
    return append_entries(folder, key, {{public_names_file, public_store_file, &e}});
}

store_result append_key_pair(const wxString& folder, const longnumber& key, const ell_privkey& priv,
                             const ell_pubkey& pub) {
    entries pe, qe;
    // Both halves are checked before any file is staged: a bad public field also keeps the private
    // record from being written.
    if (!private_entries(key, priv, pe) || !public_entries(pub, qe)) return store_result::bad_field;
    // All four files go into one call, hence one journal. Two separate appends could leave a
    // private key stored without its public one.
    return append_entries(folder, key,
                          {{private_names_file, private_store_file, &pe}, {public_names_file, public_store_file, &qe}});
}
