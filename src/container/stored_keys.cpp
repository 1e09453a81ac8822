/*
 * Looks up one key by its id in a store's plain text, tests it and hands it to the caller's
 * record. Both loaders take the same path: store_text unlocks the file, reads it and closes it
 * again, scan_for walks the text, scan_found turns a failed search into a message, and
 * known_domain_of supplies the domain for the stored name. The target is set only after these
 * tests, which keeps a previously loaded key intact when one fails. The two functions without a
 * folder argument only supply the program's own folder and key and, for a private key, the target.
 */
#include "stored_keys.h"

#include <vector>

#include "ecc_state.h"
#include "key_file_io.h"
#include "key_files.h"
#include "key_store_text.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"
#include "secure_buffer.h"

using key_file_io::key_file;
using key_file_io::opened;

namespace {

// Finds the record of `id` and reads its fields after the id; `labels` are the
// store's labels, the first being "id:".
stored_key_scan scan_for(const std::string& text, const wxString& id, const std::vector<const char*>& labels,
                         std::vector<wxString>& values) {
    // Tries the id label at the current position and otherwise moves on by one byte, so the start
    // of a record need not be known. If an id occurs twice, the first record wins.
    key_store_text::scanner s(text);
    std::string word;
    for (;;) {
        if (s.field(labels[0], word)) {
            if (wxString::FromUTF8(word.data(), word.size()) == id) break;
            // Another key: its fields are stepped over as far as they are there.
            for (std::size_t i = 1; i < labels.size(); ++i) (void)s.field(labels[i], word);
            // No byte is skipped here, since the next record's id label may stand right where the
            // last field ended.
            continue;
        }
        if (!s.skip_byte()) return stored_key_scan::not_found;
    }
    // Sized for the whole label list at once, so a field that is missing later leaves an empty
    // string. After not_found the vector is still empty and must not be indexed.
    values.assign(labels.size(), wxString());
    values[0] = id;
    // Indexed by the label that was missing: if labels[3] fails, errors[3] gives first_number.
    // Entry 0 is only a filler, as the loop starts at 1. A list of more than five labels needs
    // more entries here.
    static const stored_key_scan errors[] = {stored_key_scan::found, stored_key_scan::name_error,
                                             stored_key_scan::domain_error, stored_key_scan::first_number,
                                             stored_key_scan::second_number};
    for (std::size_t i = 1; i < labels.size(); ++i) {
        if (!s.field(labels[i], word)) return errors[i];
        values[i] = wxString::FromUTF8(word.data(), word.size());
    }
    return stored_key_scan::found;
}

// The store's plain text, unlocked and closed again. False (after a message)
// when it could not be opened.
bool store_text(const wxString& folder, const longnumber& key, const char* name, qv::secure_string& text,
                bool& relocked, const char* unlock_message) {
    key_file f = key_file_io::in_folder(folder, name);
    const opened o = key_file_io::unlock(f, key);
    // A null unlock_message does not silence the failure: the code goes on, read becomes false and
    // the general message below is shown instead.
    if (o == opened::failed && unlock_message) {
        show_timed_message(qv::tr(unlock_message), 4);
        return false;
    }
    const bool read = o == opened::plain && key_file_io::read_text(qv::path_bytes(f.plain), text);
    // Runs even when the read failed, because an unlocked store must be closed either way. Without
    // a plain file there is nothing to lock, and relocked becomes true.
    relocked = o != opened::plain || key_file_io::relock_unchanged(f, key);
    if (!read)
        show_news(qv::tr(name == public_store_file ? "could not open public key file!\naborting."
                                                   : "could not open private key file!\naborting."));
    return read;
}

// Shows why the search found no whole record; true when it found one.
bool scan_found(stored_key_scan scan, const char* not_found, const char* first_missing, const char* second_missing) {
    switch (scan) {
        case stored_key_scan::found:
            return true;
        case stored_key_scan::not_found:
            show_timed_message(qv::tr(not_found), 3);
            break;
        case stored_key_scan::name_error:
            show_news(qv::tr("Name read Error!"));
            break;
        case stored_key_scan::domain_error:
            show_news(qv::tr("Domain read Error!"));
            break;
        case stored_key_scan::first_number:
            show_news(qv::tr(first_missing));
            break;
        case stored_key_scan::second_number:
            show_news(qv::tr(second_missing));
            break;
    }
    return false;
}

// A record holds only the name of its domain, so the parameters must come from the domains the
// program already knows. An unknown name ends the load.
bool known_domain_of(const wxString& name, ell_domain& domain) {
    if (find_known_domain(name, domain)) return true;
    show_news(qv::tr("reject to load key based on unknown domain!\nmust import domain: ") + qv::tr("\"") + name +
              qv::tr("\"") + qv::tr(" t first!"));
    return false;
}

}  // namespace

stored_key_scan scan_stored_public(const std::string& text, const wxString& id, public_key_record& out) {
    std::vector<wxString> v;
    const stored_key_scan r = scan_for(text, id, key_store_text::public_labels, v);
    // If only Ay is missing, Ax is still handed out, so that the loader can test it. Other
    // failures leave out as it was.
    if (r == stored_key_scan::found) out = {v[0], v[1], v[2], v[3], v[4]};
    else if (r == stored_key_scan::second_number) out.ax = v[3];
    return r;
}

stored_key_scan scan_stored_private(const std::string& text, const wxString& id, private_key_record& out) {
    std::vector<wxString> v;
    const stored_key_scan r = scan_for(text, id, key_store_text::private_labels, v);
    if (r == stored_key_scan::found) out = {v[0], v[1], v[2], v[3]};
    return r;
}

bool read_stored_pubkey_in(const wxString& folder, const longnumber& key, ell_pubkey& out, const wxString& id) {
    qv::secure_string text;
    bool relocked = true;
    if (!store_text(folder, key, public_store_file, text, relocked, "could not unlock public key file!\naborting."))
        return false;
    public_key_record r;
    const stored_key_scan scan = scan_stored_public(std::string(text.data(), text.size()), id, r);
    // With Ay missing and an unreadable Ax, the user sees "error reading Ax"; with a readable Ax,
    // scan_found reports the missing Ay.
    longnumber x, y;
    // Ax is read as a number before Ay is looked for.
    if (scan == stored_key_scan::second_number && !x.from_hex(r.ax)) {
        show_news(qv::tr("error reading Ax"));
        return false;
    }
    if (!scan_found(scan, "Key not found/File read Error!", "Pubkey Ax read Error!", "Pubkey Ay read Error!"))
        return false;
    if (!x.from_hex(r.ax)) {
        show_news(qv::tr("error reading Ax"));
        return false;
    }
    // A store left unlocked does not stop the load; the user is told and the key is still tested
    // and taken.
    if (!relocked) show_timed_message(qv::tr("Alert! could not lock public key file!\nmust clean up manually."), 4);
    if (!y.from_hex(r.ay)) {
        show_news(qv::tr("error reading Ay"));
        return false;
    }
    for (longnumber* c : {&x, &y}) {
        c->setsize(1);
        c->grow(4);
    }
    ell_domain domain;
    if (!known_domain_of(r.domain, domain)) return false;
    // The curve test gets its own copy, so the point stored below is the one that was read.
    const ell_point A(x, y);
    ell_point check(A);
    if (!is_on_curve(check, domain)) {
        show_news(qv::tr("key is incompatible with own domain!?!\n will not load!\nresetting to last valid key"));
        return false;
    }
    out.set(A, r.domain, id, r.name);
    return true;
}

bool read_stored_privkey_in(const wxString& folder, const longnumber& key, ell_privkey& out, const wxString& id,
                            bool announce) {
    qv::secure_string text;
    bool relocked = true;
    if (!store_text(folder, key, private_store_file, text, relocked, nullptr)) return false;
    private_key_record r;
    if (!scan_found(scan_stored_private(std::string(text.data(), text.size()), id, r),
                    "Private Key not found/File read Error!", "Privkey d read Error!", "Privkey d read Error!"))
        return false;
    longnumber d;
    // Called before d receives the private number, not after.
    d.lock_in_memory();
    // The d field is still enciphered in the unlocked text, under the same key that opens the
    // store.
    if (!decipher_stored_d(r.d, key, d)) {
        show_news(qv::tr("error reading d"));
        return false;
    }
    // A stored "first_second" becomes "first second". The public loader passes the name on as
    // stored.
    wxString holder = r.name;
    holder.Replace("_", " ");
    ell_domain domain;
    if (!known_domain_of(r.domain, domain)) return false;
    out.set(d, domain.name, id, holder);
    // Must follow out.set, which still needs the number.
    d.clear();
    if (announce) show_timed_message(qv::tr("new private key accepted."), 2);
    return true;
}

bool read_stored_pubkey(ell_pubkey& out, const wxString& id) {
    return read_stored_pubkey_in(secrets_directory, key_files_key(), out, id);
}

// The announce argument keeps its default, so a successful load is reported to the user.
bool read_stored_privkey(void*, const wxString& id) {
    return read_stored_privkey_in(secrets_directory, key_files_key(), current_privkey, id);
}
