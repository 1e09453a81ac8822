/*
 * Reads the text header at the start of an elliptic cipher file and finds what deciphering needs:
 * a domain, the point B and a stored private key. read_header_for_decipher gets the fields through
 * read_elliptic_header, which loads the start of the file and hands it to scan_elliptic_header; it
 * then looks up the domain and tests B on it. select_stored_key_by_id works from the key store and
 * takes the header's domain name from its caller. Both settle the domain alike: the current one if
 * the name matches, else a search of known_domains, and a miss shows a notice without ending the
 * call.
 */
#include "elliptic_header.h"

#include <vector>

#include "ecc_state.h"
#include "key_stores.h"
#include "keys.h"
#include "messages.h"
#include "ops_text.h"
#include "text_scan.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

using qv::tr;

namespace {

// Paths longer than this are an attack rather than a file of the user's.
constexpr std::size_t header_path_limit = 1000;

// A coordinate from its hexadecimal text; characters that are not hex digits
// are passed over, and a text without any gives 0.
void coordinate_from_hex(const std::string& text, longnumber& out) {
    // Other characters are dropped wherever they stand and do not end the number: "0x1F" becomes
    // "01F".
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) digits += c;
    if (digits.empty()) {
        out.set_int(0);
        return;
    }
    out.from_hex(wxString::FromAscii(digits.c_str()));
}

}  // namespace

header_scan scan_elliptic_header(const std::string& bytes, elliptic_header& out) {
    qv::text_scan in(bytes);
    std::string kid, domain, bx, by, algo;
    // The chain stops at the first item that fails, so the strings of items not reached stay
    // empty, which the two tests below rely on.
    const bool four = in.label("kid:") && in.word(200, kid) && in.spaced_label("domnam:") && in.word(100, domain) &&
                      in.spaced_label("Bx:") && in.word(1000, bx) && in.spaced_label("By:") && in.word(1000, by);
    if (!kid.empty()) out.key_id = ops::from_bytes(kid);
    if (!domain.empty()) out.domain_name = ops::from_bytes(domain);
    if (!four) return header_scan::incomplete;
    coordinate_from_hex(bx, out.B.x);
    coordinate_from_hex(by, out.B.y);
    // Cleared by hand because the text gives only coordinates; two zero coordinates make the point
    // (0, 0), not the neutral element.
    out.B.infinity = 0;
    const bool five = in.spaced_label("algo:") && in.word(50, algo);
    out.algorithm = five ? ops::from_bytes(algo) : wxString("Mjifs_0_5");
    return five ? header_scan::complete : header_scan::no_algorithm;
}

header_scan read_elliptic_header(const wxString& path, elliptic_header& out) {
    const std::string p = ops::bytes_of(path);
    struct stat st {};
    // Tested before the open, so a folder is refused and a named pipe cannot block fopen; stat
    // follows links, so a link to a regular file passes.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return header_scan::no_file;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(p.c_str(), "rb"), &std::fclose);
    if (!f) return header_scan::no_file;
    std::string bytes(64 * 1024, '\0');
    // Cutting to the count that fread returns removes the zero filler, so a short file is scanned
    // without padding.
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f.get()));
    return scan_elliptic_header(bytes, out);
}

header_check read_header_for_decipher(const wxString& path_in, const ell_domain& current, elliptic_header& out,
                                      ell_domain& domain) {
    wxString path = path_in;
    if (path.length() > header_path_limit) {
        show_news(tr("Alert! Filename excessively long\n truncating!\nmust check for malicious attack!"));
        path.Truncate(header_path_limit);
    }
    // Read into a local first: the scan fills fields even when it is incomplete, and `out` must
    // stay untouched then.
    elliptic_header h;
    const header_scan scan = read_elliptic_header(path, h);
    if (scan != header_scan::complete && scan != header_scan::no_algorithm) return header_check::unreadable;
    if (scan == header_scan::no_algorithm)
        show_news(tr("could not read Algorithm specifier\ntrying Mjifs_0_5 as default"));
    if (h.key_id == tr("xxx"))
        show_news(tr("Hidden recipient key ID in cipher!\n You must select presumed private key."));
    if (h.domain_name == current.name)
        domain = current;
    else if (known_domains.find(domain, h.domain_name) < 0)
        show_timed_message(tr("unknown or hidden key domain\nmay not be able to decipher!"), 3);
    out = h;
    // The test comes after `out` is filled, so an off_curve result still delivers the header. With
    // an unlisted domain it runs on whatever `domain` held at the call.
    ell_point B(h.B);
    if (is_on_curve(B, domain)) return header_check::usable;
    show_news(tr("B not in elliptic curve\nmust load other domain!"));
    return header_check::off_curve;
}

key_selection select_stored_key_by_id(const wxString& folder, const longnumber& storage_key, const wxString& id,
                                      const wxString& header_domain, const ell_domain& current,
                                      ell_privkey& chosen, ell_domain& domain) {
    std::vector<private_key_record> records;
    // A store that stops early still gives the records before the stray text.
    (void)read_private_store(folder, storage_key, records);
    // Points into `records`, so the vector must not change while the pointer is in use.
    const private_key_record* found = nullptr;
    for (const private_key_record& r : records)
        if (r.id == id) {
            found = &r;
            break;
        }
    if (!found) {
        show_news(tr("Key read Error!"));
        return key_selection::not_found;
    }
    longnumber d;
    // Asked for before the scalar is deciphered into d, not after.
    d.lock_in_memory();
    if (!decipher_stored_d(found->d, storage_key, d)) {
        show_news(tr("error reading d"));
        return key_selection::bad_scalar;
    }
    // Undoes the joining of blanks; an underscore that was typed as such also comes back as a
    // blank.
    wxString holder = found->name;
    holder.Replace("_", " ");
    if (found->domain == current.name)
        domain = current;
    else if (known_domains.find(domain, header_domain) < 0)
        show_timed_message(tr("unknown key domain\ncannot decipher!"), 3);
    // The key keeps its own domain's name: it is deciphered (and later used)
    // on the domain it was made on, whatever the header claims.
    chosen.set(d, found->domain, id, holder);
    d.clear();
    show_timed_message(tr("sucessfully selected appropriate private key."), 3);
    return key_selection::selected;
}
