// The ".ecsg" signature file: its one writer and its one reader.
#include "signature_file.h"

#include "domain_file.h"
#include "ops_text.h"

#include <cstdio>
#include <memory>

namespace {

// One word the readers can take back whole: 1 to `width` bytes of UTF-8, none
// of them white space or a control character.
bool readable_word(const std::string& w, std::size_t width) {
    // The width counts bytes, not characters: a name of 30 two-byte letters takes 60 bytes and is
    // refused at a width of 50.
    if (w.empty() || w.size() > width) return false;
    // The bytes are taken as unsigned so that those of multi-byte UTF-8 letters, 0x80 and up, pass
    // the lower bound. As negative chars they would be refused as control characters.
    for (unsigned char c : w)
        if (c < 0x21 || c == 0x7f) return false;
    return true;
}

std::string hex_of(const longnumber& n) {
    longnumber copy(n);   // to_hex recounts its number
    wxString text;
    // A failed conversion gives an empty string, which readable_word refuses, so it ends as
    // unreadable fields and not as a file with a blank number.
    if (!copy.to_hex(text, 0)) return std::string();
    return ops::bytes_of(text);
}

}  // namespace

wxString signature_path_for(const wxString& document) { return document + ".ecsg"; }

bool signature_fields_readable(const wxString& domain_name, const longnumber& r, const longnumber& s,
                               const wxString& hash_name) {
    // The answer comes from building the real text, so this test and the writer cannot disagree
    // about what is readable.
    return !signature_text(domain_name, r, s, hash_name).empty();
}

std::string signature_text(const wxString& domain_name, const longnumber& r, const longnumber& s,
                           const wxString& hash_name) {
    const signature_widths& w = verifier_widths;
    const std::string domain = ops::bytes_of(domain_name);
    const std::string hash = ops::bytes_of(hash_name);
    const std::string r_hex = hex_of(r);
    const std::string s_hex = hex_of(s);
    if (!readable_word(domain, w.domain) || !readable_word(hash, w.hash) || !readable_word(r_hex, w.r) ||
        !readable_word(s_hex, w.s))
        return std::string();
    // With r = 255 and s = 16 the middle lines read " r: ff" and " s: 10 ". The spaces after s and
    // after the hash name belong to the layout.
    return "Domnam: " + domain + "\n r: " + r_hex + "\n s: " + s_hex + " " + "\nHash: " + hash + " ";
}

signature_write_result write_signature_file(const wxString& document, const wxString& domain_name,
                                            const longnumber& r, const longnumber& s, const wxString& hash_name,
                                            qv::ExistingFile existing) {
    // The text is built before any path is opened, so refused fields leave an existing signature
    // file untouched.
    const std::string text = signature_text(domain_name, r, s, hash_name);
    if (text.empty()) return signature_write_result::unreadable_fields;
    if (!qv::output_name_fits(ops::bytes_of(signature_path_for(document)))) return signature_write_result::write_failed;
    // A signature is public: readable by others like the document beside it.
    qv::AtomicFile file(ops::bytes_of(signature_path_for(document)), 0644, existing);
    // The steps short-circuit: commit is reached only when the temporary file opened and took the
    // whole text.
    if (!file.ok() || !file.write(text) || !file.commit()) return signature_write_result::write_failed;
    return signature_write_result::written;
}

signature_read_result read_signature_file(const wxString& path, signature_fields& out,
                                          const signature_widths& widths) {
    // Cleared first so that a reused out cannot show the hash name of an earlier file. The other
    // fields keep their old values when reading stops before them.
    out.hash_read = false;
    out.hash_name.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(ops::bytes_of(path).c_str(), "rb"), &std::fclose);
    if (!f) return signature_read_result::cannot_open;
    text_scanner in(f.get());
    std::string word;

    // "Domnam:" opens the file: no white space may come before it.
    const int first = std::getc(f.get());
    if (first == EOF || text_scanner::is_space(first)) return signature_read_result::domain_unreadable;
    std::ungetc(first, f.get());
    // A value that is too long shows up at the next item: with a width of 50, a domain name of 60
    // characters leaves 10 behind where "r:" should stand, and the result is r_unreadable.
    if (!in.label("Domnam:") || !in.word(word, widths.domain)) return signature_read_result::domain_unreadable;
    out.domain_name = ops::from_bytes(word);

    if (!in.label("r:") || !in.word(word, widths.r)) return signature_read_result::r_unreadable;
    // A word that is not hexadecimal becomes zero and reading goes on, so a result of read does
    // not mean that r and s are in range for a signature.
    if (!out.r.from_hex(ops::from_bytes(word))) out.r.set_zero();   // no digits: no signature
    out.r.setsize(1);

    if (!in.label("s:") || !in.word(word, widths.s)) return signature_read_result::s_unreadable;
    if (!out.s.from_hex(ops::from_bytes(word))) out.s.set_zero();
    out.s.setsize(1);

    // A missing hash line is no failure. The result is still read, and hash_read tells the caller
    // that no name was found.
    if (in.label("Hash:") && in.word(word, widths.hash)) {
        out.hash_name = ops::from_bytes(word);
        out.hash_read = true;
    }
    return signature_read_result::read;
}
