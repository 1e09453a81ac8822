#include "elliptic_decipher.h"

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms.h"
#include "ecc_state.h"
#include "files.h"
#include "hybrid.h"
#include "jacobian.h"
#include "messages.h"
#include "ops_text.h"
#include "path_text.h"
#include "placed_file.h"
#include "point_encipher.h"
#include "reze_cap.h"
#include "secret_text.h"
#include "splice.h"

using qv::tr;

namespace {

// The hybrid readers' names, with their (w, v, M).
struct hybrid_row {
    const char* name;
    std::int32_t w, v, M;
};
const hybrid_row hybrid_rows[] = {
    {"F_cnt_1c", 4, 3, 480}, {"F_cnt_1d", 4, 3, 480}, {"D_jeu_8d", 4, 3, 480}, {"flight", 2, 1, 480},
    {"flightx", 2, 1, 480},  {"threefish", 0, 0, 128}, {"chimera", 2, 1, 512},
};

// The older files' names.
const char* const block_names[] = {"Zozud_4",  "Zozud_5",  "Zozud_x2", "Zrvbe_y1", "Zozud_o2",
                                   "Akwcc_i9", "Zozud_l",  "Zozud_ls", "Zozud_l3", "Zozud_lb",
                                   "Zozud_lc", "Zozud_ld", "aes"};

const hybrid_row* find_hybrid(const wxString& name) {
    for (const hybrid_row& r : hybrid_rows)
        if (name == tr(r.name)) return &r;
    return nullptr;
}

bool is_block_name(const wxString& name) {
    for (const char* n : block_names)
        if (name == tr(n)) return true;
    return false;
}

// The key's own domain: the current one when it has its name, else the
// listed one; the current one with a warning when neither.
ell_domain domain_of_key(const ell_privkey& key) {
    if (key.domain_name == current_domain.name) return current_domain;
    ell_domain d;
    if (find_known_domain(key.domain_name, d)) return d;
    show_timed_message(tr("unknown key domain\ncannot decipher!\ndesperately trying with default!"), 7);
    return current_domain;
}

// The recipient's point d*G, computed on a copy of the scalar: the
// multiplication reduces its argument below q in place.
ell_point recipient_point(const ell_privkey& key, const ell_domain& domain) {
    ell_point A;
    A.assign(domain.G);
    longnumber d;
    d.copy_from(key.d, 0);
    ell_multiply(A, d, domain, 0);
    d.clear();
    return A;
}

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string base_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ends_with_sf(const std::string& name) {
    const std::string sf = ops::bytes_of(tr(".sf"));
    return name.size() > sf.size() && name.compare(name.size() - sf.size(), sf.size(), sf) == 0;
}

void remove_quietly(const std::string& path) {
    if (!path.empty()) std::remove(path.c_str());
}

struct temp_file {
    std::string path;
    ~temp_file() { remove_quietly(path); }
};

// Takes the cap off: the intrinsic attempt first, then the caller's words,
// until a snippet header reads or the caller gives up.
decipher_outcome take_cap_off(const wxString& cipher, decipher_request& req, const cap_question& ask_cap,
                              const other_key_question& other_key, std::int32_t& cap_length,
                              elliptic_header& header) {
    const ell_domain domain = domain_of_key(req.key);
    const ell_point A = recipient_point(req.key, domain);
    temp_file snippet{qv::private_temp_path("snippet")};
    const wxString snippet_path = qv::path_text(snippet.path);
    if (decap_file(tr("intrinsic"), cipher, snippet_path, tr("X:"), A, cap_length, false, true, false)) {
        show_timed_message(tr("Might have intrinsic REZE-Cap :-)"), 2);
        const header_scan h = read_elliptic_header(snippet_path, header);
        remove_quietly(snippet.path);
        if (h == header_scan::complete || h == header_scan::no_algorithm) return decipher_outcome::deciphered;
        // A wrong key yields "X:" by chance now and then: what it gives
        // then does not parse, and the word caps are tried.
        show_timed_message(tr("cap is not intrinsic\nplease try extrinsic"), 5);
    }
    for (;;) {
        if (!ask_cap) return decipher_outcome::cap_aborted;
        cap_answer answer = ask_cap();
        if (!answer.given) {
            show_timed_message(tr("Aborted, Do nothing!"), 3);
            return decipher_outcome::cap_aborted;
        }
        const bool decapped =
            decap_file(answer.keyword, cipher, snippet_path, tr("X:"), A, cap_length, false, true, answer.legacy);
        qv::wipe_text(answer.keyword);
        if (!decapped) {
            show_timed_message(tr("attempt failed!\nTry again ?"), 3);
            continue;
        }
        header = elliptic_header();
        const header_scan h = read_elliptic_header(snippet_path, header);
        const bool read = h == header_scan::complete || h == header_scan::no_algorithm;
        remove_quietly(snippet.path);
        if (read && header.key_id != req.key.key_id && other_key) other_key(header.key_id, req.key);
        if (!read) {
            show_timed_message(tr("attempt failed!\nTry again ?"), 3);
            continue;
        }
        show_timed_message(tr("successful decapping!"), 1);
        return decipher_outcome::deciphered;
    }
}

void warn_mismatches(const elliptic_header& header, const ell_privkey& key) {
    if (header.key_id != key.key_id)
        show_news(tr("Attention, cipher-Key id: ") + header.key_id + tr("\nand local key: ") + key.key_id +
                  tr(" don't match\nif decipher fails, might try other key!"));
    if (header.domain_name != key.domain_name)
        show_news(tr("Attention, cipher-domain name: ") + header.domain_name + tr("\nand key domain name: ") +
                  key.domain_name + tr(" don't match\nif decipher fails, might load other domain!"));
}

// Copies the bytes of `source` from `offset` on into the new file `to`;
// `made` receives its path on success.
bool copy_tail(const std::string& source, std::int64_t offset, const std::string& to, std::string& made) {
    made = to;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(made.c_str(), "wb");
    bool ok = out && std::fseek(in, static_cast<long>(offset), SEEK_SET) == 0;
    std::vector<char> buf(1 << 16);
    while (ok) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) {
            ok = !std::ferror(in);
            break;
        }
        ok = std::fwrite(buf.data(), 1, n, out) == n;
    }
    std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        remove_quietly(made);
        made.clear();
    }
    return ok;
}

// A damaged name header makes the reader keep the whole deciphered stream
// beside the file it read, which here is the workspace: it goes beside the
// cipher file instead, where the user can reach it.
void keep_rescued_stream(const std::string& rescued, const std::string& beside_cipher) {
    if (!qv::regular_file_exists(rescued)) return;
    std::string kept;
    if (place_file(rescued, beside_cipher, kept))
        show_news(tr("The deciphered data were moved to:\n") + qv::path_text(beside_cipher));
}

// Scans for the first "X:" at or after `from`; -1 when there is none.
std::int64_t next_mark(std::FILE* f, std::int64_t from) {
    if (std::fseek(f, static_cast<long>(from), SEEK_SET) != 0) return -1;
    std::vector<char> buf(1 << 16);
    std::int64_t base = from;
    char last = 0;
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        if (n == 0) return -1;
        if (last == 'X' && buf[0] == ':') return base - 1;
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (buf[i] == 'X' && buf[i + 1] == ':') return base + static_cast<std::int64_t>(i);
        last = buf[n - 1];
        base += static_cast<std::int64_t>(n);
    }
}

// The bytes of a segment that a name scan may look at: a name field starts
// within the first 100 bytes, with at most a few blanks and 400 bytes of name.
constexpr std::size_t segment_look = 4096;

std::string name_in_segment(const std::string& segment, bool first_pass) {
    // The reader of the names skips 30 random bytes and then scans; later
    // passes scan from the segment's start.
    const std::string padding(30, ' ');
    std::string name = qv_cipher::stored_file_name(first_pass ? segment : padding + segment);
    for (std::size_t k = 10; name.empty() && k < 100 && k < segment.size(); ++k)
        name = qv_cipher::stored_file_name(padding + segment.substr(k));
    return name;
}

// What recover_stored_name finds, from the first `n` bytes of the stream
// in memory: the name and the plaintext's start, with the notes it would
// show in their order (untranslated: this runs on a writer thread, where
// the lookup is not made). "" while these bytes do not tell (a mark it needs
// lies further on); a name found here is the one the whole stream gives.
std::string stored_name_in_head(const char* head, std::size_t n, std::int64_t& content_offset,
                                std::vector<std::pair<const char*, int>>& notes) {
    const std::string_view bytes(head, n);
    notes.clear();
    std::size_t start = 0;
    std::string name;
    for (int pass = 1; pass <= 11 && name.empty(); ++pass) {
        const std::size_t mark = bytes.find("X:", start);
        if (mark == std::string_view::npos) return std::string();
        const std::string segment(bytes.substr(start, std::min<std::size_t>(mark - start, segment_look)));
        name = name_in_segment(segment, pass == 1);
        if (!name.empty()) {
            if (pass > 1 || qv_cipher::stored_file_name(segment).empty()) notes.emplace_back("found it!!", 3);
            content_offset = static_cast<std::int64_t>(mark) + 2;
        } else {
            notes.emplace_back("could not determine filename yet :-0 ", 1);
        }
        start = mark + 2;
    }
    return name;
}

}  // namespace

wxString decipher_checks_note() {
    return tr("Checked: the header, the key agreement and the layout of the deciphered stream.\n"
              "Not checked: nothing in this file authenticates its body, and the signature of a "
              "compound is not verified here.");
}

std::string recover_stored_name(const std::string& stream_path, std::int64_t& content_offset) {
    std::FILE* f = std::fopen(stream_path.c_str(), "rb");
    if (!f) return std::string();
    std::int64_t start = 0;
    std::string name;
    for (int pass = 1; pass <= 11 && name.empty(); ++pass) {
        const std::int64_t mark = next_mark(f, start);
        if (mark < 0) break;
        const std::int64_t length = mark - start;
        std::string segment(static_cast<std::size_t>(std::min<std::int64_t>(length, segment_look)), '\0');
        if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0 ||
            std::fread(&segment[0], 1, segment.size(), f) != segment.size())
            break;
        name = name_in_segment(segment, pass == 1);
        if (!name.empty()) {
            if (pass > 1 || qv_cipher::stored_file_name(segment).empty()) show_timed_message(tr("found it!!"), 3);
            content_offset = mark + 2;
        } else {
            show_timed_message(tr("could not determine filename yet :-0 "), 1);
        }
        start = mark + 2;
    }
    std::fclose(f);
    return name;
}

std::string recover_stored_name_in(const std::string& bytes, std::int64_t& content_offset) {
    const std::string path = qv::private_temp_path("stream");
    if (!qv::write_private_file(path, bytes)) return std::string();
    std::string name = recover_stored_name(path, content_offset);
    remove_quietly(path);
    return name;
}

decipher_outcome split_signed_compound(const std::string& compound, const std::string& folder,
                                       const std::string& base, decipher_report& report) {
    // The halves are made whole in the private temporary folder and only
    // then put under their names, so that no earlier file is overwritten and
    // a kill leaves no half of the plaintext beside the user's files.
    private_workspace work;
    if (!work.ok()) return decipher_outcome::split_failed;
    const std::string head = work.file("sig"), tail = work.file("doc");
    decipher_outcome how = decipher_outcome::split_failed;
    switch (split_compound(compound, head, tail, tr("end_sig:"), tr("split_here:"))) {
        case compound_cut::at_signature_end: how = decipher_outcome::split; break;
        case compound_cut::at_split_mark: how = decipher_outcome::split_legacy; break;
        case compound_cut::no_split_mark:
        case compound_cut::failed: return decipher_outcome::split_failed;
    }
    const std::string sig_target = folder + "/" + base + ops::bytes_of(tr(".ecsg"));
    const std::string doc_target = folder + "/" + base;
    std::string kept_sig, kept_doc;
    if (!place_file(head, sig_target, kept_sig) || !place_file(tail, doc_target, kept_doc))
        return decipher_outcome::split_failed;
    report.signature = sig_target;
    report.restored = doc_target;
    if (!kept_doc.empty()) report.kept_old = kept_doc;
    remove_quietly(compound);
    return how;
}

namespace {

// An outcome of a run that failed: where a file call failed, its errno goes
// into the report, so that the words name the cause and not a damaged file.
decipher_outcome failed_call(decipher_report& report, decipher_outcome outcome) {
    report.error = errno;
    return outcome;
}

}  // namespace

decipher_outcome decipher_elliptic_file(const decipher_request& request_in, const std::function<bool()>& armed,
                                        const cap_question& ask_cap, const other_key_question& other_key,
                                        decipher_report& report) {
    report = decipher_report();
    if (armed && !armed()) return decipher_outcome::session_refused;
    decipher_request request = request_in;
    const std::string cipher = ops::bytes_of(request.cipher_path);
    if (!qv::regular_file_exists(cipher)) return decipher_outcome::cipher_missing;

    std::int32_t offset = 0;
    elliptic_header& header = report.header;
    const header_scan scan = read_elliptic_header(request.cipher_path, header);
    if (scan == header_scan::no_file) return decipher_outcome::cipher_missing;
    if (scan == header_scan::incomplete) {
        const decipher_outcome o = take_cap_off(request.cipher_path, request, ask_cap, other_key, offset, header);
        if (o != decipher_outcome::deciphered) return o;
        report.capped = true;
        report.cap_length = offset;
    }

    const hybrid_row* hybrid = find_hybrid(header.algorithm);
    report.block_family = is_block_name(header.algorithm);
    if (!hybrid && !report.block_family) return decipher_outcome::unknown_algorithm;

    if (!report.capped && !find_terminator(request.cipher_path, tr("X:"), offset, 1000)) {
        show_timed_message(tr("endmark not found!"), 3);
        offset = 0;
    }
    warn_mismatches(header, request.key);
    report.used_key = request.key;

    // The key agreement on the key's own domain, never the one the header
    // names, and only with a point that belongs to it.
    const ell_domain domain = domain_of_key(request.key);
    if (!recipient_point_usable(header.B, domain)) return decipher_outcome::point_refused;
    longnumber key;
    if (!ell_deciph_point(request.key.d, header.B, key, domain)) return decipher_outcome::key_agreement_failed;
    key.setsize(1);
    key.grow(4);
    struct wipe {
        longnumber& k;
        ~wipe() { k.clear(); }
    } wipe_key{key};

    // Everything is restored whole in a workspace of the private temporary
    // folder first, and only finished outputs are put beside the user's files.
    const std::string folder = folder_of(cipher);
    private_workspace work;
    if (!work.ok()) return decipher_outcome::restore_failed;
    std::string made, name;
    if (hybrid) {
        // The readers restore the plaintext beside the file they read: given
        // a link in the workspace, they restore it there.
        errno = 0;
        const std::string link = work.link_to(cipher);
        if (link.empty()) return failed_call(report, decipher_outcome::restore_failed);
        errno = 0;
        if (!decipher_hybrid(offset, link, made, key.digits, static_cast<std::int32_t>(key.len), hybrid->w,
                             hybrid->v, hybrid->M, 1, header.algorithm, request.show_progress)) {
            const int e = errno;
            keep_rescued_stream(link + "_hl", cipher + "_hl");
            errno = e;
            return failed_call(report, decipher_outcome::body_failed);
        }
        name = base_of(made);
    } else {
        qv_cipher::engine_params p{};
        if (!qv_cipher::hybrid_body_params(header.algorithm, p)) return decipher_outcome::unknown_algorithm;
        // Straight to the plaintext's place when the stream's head tells it
        // and it is a plain file (the temporary beside its place recorded,
        // so a kill leaves nothing the next start does not remove); a
        // compound, a name the cipher file has itself, or a head that does
        // not tell, goes the long way through the workspace below.
        std::vector<std::pair<const char*, int>> notes;
        const std::string own_name = base_of(cipher);
        const place_finder find = [&](const char* head, std::size_t n, stream_place& place) {
            std::int64_t content = 0;
            const std::string stored = stored_name_in_head(head, n, content, notes);
            if (stored.empty() || stored == own_name || (ends_with_sf(stored) && !request.no_split)) return false;
            place.target = folder + "/" + stored;
            place.content = content;
            return true;
        };
        std::string placed, kept_first;
        errno = 0;
        switch (decipher_hybrid_placed(offset, cipher, key.digits, static_cast<std::int32_t>(key.len), p.w, p.v, p.M,
                                       1, header.algorithm, request.show_progress, find, placed, kept_first)) {
            case placed_body::placed:
                for (const auto& [text, seconds] : notes) show_timed_message(tr(text), seconds);
                report.restored = placed;
                if (!kept_first.empty()) {
                    report.kept_old = kept_first;
                    show_news(tr("Attention, File with orig name already exists\nwill rename to *_old and continue"));
                }
                return decipher_outcome::deciphered;
            case placed_body::body_failed:
                return failed_call(report, decipher_outcome::body_failed);
            case placed_body::write_failed:
                return failed_call(report, decipher_outcome::restore_failed);
            case placed_body::undecided:
                break;
        }
        notes.clear();
        std::string stream = work.file("stream");
        errno = 0;
        if (!decipher_hybrid(offset, cipher, stream, key.digits, static_cast<std::int32_t>(key.len), p.w, p.v, p.M,
                             1, header.algorithm, request.show_progress))
            return failed_call(report, decipher_outcome::body_failed);
        std::int64_t content = 0;
        name = recover_stored_name(stream, content);
        if (name.empty()) {
            show_news(tr("could not determine filename?!?\n cannot proceed :-0 "));
            return decipher_outcome::name_unreadable;
        }
        errno = 0;
        if (!copy_tail(stream, content, work.file("plain"), made))
            return failed_call(report, decipher_outcome::restore_failed);
        remove_quietly(stream);
    }

    // The cipher file itself is never displaced by what it holds.
    const bool split = ends_with_sf(name) && !request.no_split;
    const std::string base = split ? name.substr(0, name.size() - 3) : name;
    const std::string own = base_of(cipher);
    if (own == name || (split && (own == base || own == base + ops::bytes_of(tr(".ecsg"))))) {
        show_timed_message(tr("Error, could not open plain file!\naborting."), 5);
        return decipher_outcome::restore_failed;
    }
    if (split) {
        show_timed_message(tr("recovered file is compoundfile of signature+document\nwill try to split."), 2);
        const decipher_outcome how = split_signed_compound(made, folder, base, report);
        if (how != decipher_outcome::split_failed) return how;
    }
    // A plain file, or a compound that stays whole.
    const std::string restored = folder + "/" + name;
    std::string kept;
    errno = 0;
    if (!place_file(made, restored, kept)) {
        show_news(qv::with_cause(tr("Sorry renaming unseccessful"), errno));
        return failed_call(report, decipher_outcome::restore_failed);
    }
    report.restored = restored;
    if (!kept.empty()) {
        report.kept_old = kept;
        show_news(tr("Attention, File with orig name already exists\nwill rename to *_old and continue"));
    }
    return split ? decipher_outcome::split_failed : decipher_outcome::deciphered;
}

void show_decipher_outcome(decipher_outcome outcome, int error) {
    // Say plainly what a success rests on.
    if (outcome == decipher_outcome::deciphered || outcome == decipher_outcome::split ||
        outcome == decipher_outcome::split_legacy)
        show_timed_message(decipher_checks_note(), 5);
    switch (outcome) {
        case decipher_outcome::deciphered:
            show_timed_message(tr("successfully deciphered!\nPlaintext was put into the\ncipherfile's folder."), 4);
            break;
        case decipher_outcome::split:
            show_news(tr("splitting successful!\n you may now check validity of the signature manually\nnot done "
                         "automatically for security reasons:\nmust select public signer key with due awareness!!"));
            break;
        case decipher_outcome::split_legacy:
            show_news(tr("Legacy splitting successful!\nNow manually check the sig validity\nfor security reasons no "
                         "autochecking:\nYou must manually select presumed signer key with diligence!!"));
            break;
        case decipher_outcome::split_failed:
            show_news(tr("sorry, couldn't split. Compound\nfile might have been corrupted in transfer?"));
            break;
        case decipher_outcome::session_refused:
        case decipher_outcome::cap_aborted:
            break;
        case decipher_outcome::cipher_missing:
            show_timed_message(tr("file to decipher does not exist!\nDo Nothing."), 3);
            break;
        case decipher_outcome::header_unreadable:
            show_news(tr("Invalid elliptic cipher file\n cannot decipher!\nyou might try to manually edit/fix Keyid "
                         "and domain-name if Bx,By seem reasonable\nand then try again."));
            break;
        case decipher_outcome::unknown_algorithm:
            show_timed_message(tr("unknown algorithm, aborting!"), 3);
            break;
        case decipher_outcome::point_refused:
            show_news(tr("The cipher's point does not lie on the key's curve.\nCannot decipher with this key."));
            break;
        case decipher_outcome::body_failed:
        case decipher_outcome::restore_failed:
            if (error != 0) {
                show_news(qv::with_cause(tr("Could not decipher, aborting"), error));
                break;
            }
            [[fallthrough]];
        case decipher_outcome::key_agreement_failed:
        case decipher_outcome::name_unreadable:
            show_timed_message(tr("Could not decipher, aborting"), 3);
            break;
    }
}
