// Time stamps: the ".ects" file, the stamp digest, making, checking and
// inspecting.
#include "time_stamp.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/filename.h>

#include "developments.h"
#include "domain_file.h"
#include "ecc_state.h"
#include "file_hash.h"
#include "hash_names.h"
#include "files.h"
#include "hash_by_name.h"
#include "jacobian.h"
#include "messages.h"
#include "ops_text.h"
#include "sign.h"
#include "sign_files.h"
#include "signature_file.h"
#include "verify.h"
#include "verify_signature.h"
#include "zozud_file_hash.h"

// Read word by word, this line gives two words, the lone asterisk and the long run.
// read_timing_part passes over exactly two words before it expects "Timestamping", so the blank
// after the first asterisk must stay.
const char* const stamp_asterisk_line = "\n* ************************************************ ";
const char* const stamp_marker = "\n\nstamp_data: ";
// One newline shorter than stamp_marker, which a stamp is written with. Splitting at this form
// leaves the first of the two newlines at the end of the signature part and starts the timing part
// right after the blank.
const char* const stamp_split_marker = "\nstamp_data: ";

// The position in this table is the number that stamp_hash_name takes, and the short names are the
// ones make_time_stamp accepts. Checking goes further: stamp_file_digest also handles names that
// are not listed here, such as "Zozud_3", so a stamp can be checked under a hash that cannot be
// chosen for a new one.
const stamp_hash_choice stamp_hash_choices[stamp_hash_choice_count] = {
    {"sha256(256 bit)", "sha2"},
    {"sha512(512 bit)", "sha4"},
    {"JH (SHA3 Fin. 512 bit)", "JH"},
    {"skein(SHA3 Fin. 1024bit)", "skein"},
    {"Zozud_lx(4096 bit)", "Zozud_lx"},
    {"Zozud_lx3(4096 bit)", "Zozud_lx3"},
    {"Zozud_c(4096 bit, 3 path)", "Zozud_c"},
    {"Zozud_d(4096 bit, 4 path)", "Zozud_d"},
    {"Zozud_b(4096 bit, 2 path)", "Zozud_b"},
};

wxString stamp_hash_name(int choice) {
    // A choice outside the table gives an empty name, which is_stamp_hash_name then refuses, as no
    // entry has one.
    if (choice < 0 || choice >= stamp_hash_choice_count) return wxString();
    return stamp_hash_choices[choice].name;
}

bool is_stamp_hash_name(const wxString& name) {
    for (const stamp_hash_choice& c : stamp_hash_choices)
        if (name == c.name) return true;
    return false;
}

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// The result must be tested before use. An empty pointer is harmless at the end of the scope,
// because unique_ptr does not call its deleter on null.
FilePtr open_file(const wxString& path, const char* mode) {
    return FilePtr(std::fopen(ops::bytes_of(path).c_str(), mode), &std::fclose);
}

// Cuts at the newline first and then at a carriage return, so "a\r\nb" gives "a". This keeps a
// field from starting a line of its own in the timing text.
wxString first_line(const wxString& s) { return s.BeforeFirst('\n').BeforeFirst('\r'); }

// The timing text is read back word by word, so a field with blanks would fall apart into several
// words. "Main Street" has to travel as "Main_Street".
wxString blanks_to_underscores(wxString s) {
    s.Replace(" ", "_");
    return s;
}

// Converts a copy, so the caller's number stays as it was. A number that cannot be converted gives
// an empty string.
std::string hex_text(const longnumber& n) {
    longnumber copy(n);
    wxString t;
    if (!copy.to_hex(t, 0)) return std::string();
    return ops::bytes_of(t);
}

// Removes the named files when it goes.
struct scratch_files {
    std::vector<std::string> paths;
    std::string add(const char* stem) {
        // The path is noted before the caller creates the file, so a file left half-written by a
        // failed write is removed too. Removing a path where no file was made does nothing.
        paths.push_back(qv::private_temp_path(stem));
        return paths.back();
    }
    ~scratch_files() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};

bool write_bytes(const std::string& path, const void* data, std::size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    // The close comes first in the condition so that it also happens after a short write. Its
    // result counts because buffered bytes may reach the disk only then, and a full disk can show
    // up as late as this.
    return std::fclose(f) == 0 && ok;
}

// A regular file's bytes; false when there is none or it cannot be read.
bool read_whole_file(const wxString& path, std::string& out) {
    // Clearing first means a refused path leaves no old bytes behind. After a read error `out` may
    // hold the beginning of the file, so callers must go by the return value.
    out.clear();
    if (path.empty() || !wxFileName::FileExists(path)) return false;
    FilePtr f = open_file(path, "rb");
    if (!f) return false;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) out.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells a complete
    // read from a broken one.
    return std::ferror(f.get()) == 0;
}

bool same_file(const wxString& a, const wxString& b) {
    struct stat sa {}, sb {};
    // Device and inode numbers also recognise one file reached through a symbolic or hard link.
    // They need both files to exist; for a target not yet written the full paths are compared
    // instead, with "./a.txt" and "a.txt" made equal first.
    if (::stat(ops::bytes_of(a).c_str(), &sa) == 0 && ::stat(ops::bytes_of(b).c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    wxFileName x(a), y(b);
    x.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    y.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return x.GetFullPath() == y.GetFullPath();
}

}  // namespace

// ---- the file and the digest ----------------------------------------------

wxString stamp_file_field(const wxString& stamped_path) {
    const wxFileName fn(stamped_path);
    // Only the name without its folders goes into the stamp: "/home/docs/my file.txt" becomes
    // "my_file.txt". The extension is added as it stands.
    wxString field = blanks_to_underscores(fn.GetName());
    if (fn.HasExt()) field += "." + fn.GetExt();
    return field;
}

wxString compose_timing_text(const timing_fields& f, const wxDateTime& when) {
    wxString comment = first_line(f.comment);
    comment.Replace(" ", "_");
    comment.Replace("\n", "_");
    wxString text;
    // The words "Timestamping", "for", "at:", "by", "using_key:" and "Comment:" and their order
    // are what read_timing_part looks for, and read_claimed_signer also searches for "by". A
    // change here needs the same change in both readers, and stamps already written keep the old
    // form.
    text << "Timestamping " << stamp_file_field(first_line(f.stamped_path)) << " for "
         << blanks_to_underscores(first_line(f.client)) << "\nat: " << when.Format("%Y-%m-%d") << " "
         << when.Format("%H:%M:%S") << " " << blanks_to_underscores(first_line(f.zone)) << " \nby "
         << blanks_to_underscores(first_line(f.holder)) << " using_key: " << first_line(f.key_id)
         << "\nComment: " << comment;
    return text;
}

std::string timing_file_bytes(const wxString& timing_text) {
    // The opening asterisk line must come first, as the reader skips its two words. The closing
    // one lies after the comment, where the reader has already stopped.
    return std::string(stamp_asterisk_line) + "\n\n" + ops::bytes_of(timing_text) + stamp_asterisk_line + "\n";
}

bool write_timing_file(const wxString& path, const wxString& timing_text) {
    return qv::write_private_file(ops::bytes_of(path), timing_file_bytes(timing_text));
}

// Making and checking both come through here, so one hash name leads to the same function and size
// on both sides. A changed size for a name would make its existing stamps fail the check.
bool stamp_file_digest(longnumber& out, const wxString& path_in, const wxString& name, bool timing_part,
                       bool show) {
    wxString path(path_in);
    if (name == "sha2") return sha2_file_hash(out, path, 256, show, 0);
    if (name == "sha4") return sha2_file_hash(out, path, 512, show, 0);
    if (name == "JH") return jh_file_hash(out, path, 512, show, 0);
    if (name == "skein") return skein_file_hash(out, path, show, 0);
    if (name == "Zozud_3") return zozud_3_file_hash(out, path, 128, show, 0);
    uint32_t n = timing_part ? 128 : 512;
    // The size depends on the part as well as the name. "Zozud_lx" takes 512 for the stamped file
    // and 128 for the timing part, "Zozud_o2" takes 256 and 128, and "Zozud_b" takes 512 for both
    // because the next line ignores the part.
    if (name == "Zozud_o2" && !timing_part) n = 256;
    if (name == "Zozud_ld" || name == "Zozud_lb" || name == "Zozud_b" || name == "Zozud_d") n = 512;
    return get_lonu_hash(out, path, n, name, show, 0);
}

bool stamp_digest(const longnumber& h1_in, const longnumber& h2_in, std::vector<unsigned char>& block) {
    longnumber h1(h1_in), h2(h2_in);
    // The sizes are taken on copies, so the caller's numbers stay untouched. The block holds the
    // digits of h1 followed by those of h2: with 64 of each it has 128 bytes and h2 begins at 64.
    // Exchanging the two gives another message, and no existing stamp would match it.
    const uint32_t l1 = h1.setsize(1), l2 = h2.setsize(1);
    block.assign(l1 + l2, 0);
    for (uint32_t i = 0; i < l1; ++i) block[i] = h1.digits[i];
    for (uint32_t i = 0; i < l2; ++i) block[l1 + i] = h2.digits[i];
    if (block.empty()) return false;
    // Callers write the block to a file as it stands after this call, and that file is what is
    // signed or verified. The three numbers therefore belong to the stamp format and must be the
    // same for making and checking.
    return develop_o(block.data(), static_cast<int>(block.size()), 2, 3, 2);
}

std::string time_stamp_bytes(const wxString& domain_name, const longnumber& r, const longnumber& s,
                             const wxString& hash_name, const wxString& timing_text) {
    const std::string signature = signature_text(domain_name, r, s, hash_name);
    // Without a signature there is no stamp at all: the empty result keeps a timing text from
    // going out unsigned.
    if (signature.empty()) return std::string();
    return signature + stamp_marker + timing_file_bytes(timing_text);
}

// ---- reading -------------------------------------------------------------

wxString timing_display(const timing_display_fields& f) {
    wxString t;
    t << "Timestamped  " << f.file << "    for client " << f.client << "\n"
      << "at: " << f.date << " " << f.time << "  " << f.zone << "\n"
      << "by stamper: " << f.holder << "   using_key_id: " << f.key_id << "\nComment: " << f.comment;
    return t;
}

wxString timing_read_message(timing_read r) {
    switch (r) {
        case timing_read::complete: return wxString();
        case timing_read::asterisks: return qv::tr("b_b read error");
        case timing_read::file: return qv::tr("filename read error");
        case timing_read::before_client: return qv::tr("date read error 0");
        case timing_read::client: return qv::tr("client read error");
        case timing_read::before_date: return qv::tr("date read error 1");
        case timing_read::date: return qv::tr("date read error 2");
        case timing_read::time: return qv::tr("timeread error");
        case timing_read::zone: return qv::tr("zone read error");
        case timing_read::incomplete: return qv::tr("incomple time file, \naborting read!");
        case timing_read::holder: return qv::tr("stampername read error, \naborting read");
        case timing_read::key_id: return qv::tr("stamper key ID read error, \naborting read");
        case timing_read::comment: return qv::tr("Comment read error\naborting read");
        case timing_read::cannot_open: return qv::tr("timefile opening error");
    }
    return wxString();
}

// Walks the text once in the order compose_timing_text writes it and stops at the first part that
// fails, returning which one. The fields read up to then stay in `out`, and check_time_stamp
// displays them even after a failure.
timing_read read_timing_part(const wxString& path, timing_display_fields& out) {
    out = timing_display_fields();
    FilePtr f = open_file(path, "rb");
    if (!f) return timing_read::cannot_open;
    text_scanner in(f.get());
    std::string w;
    // A null `into` reads a word and drops it; a failed read leaves the field as it was.
    auto word = [&](std::size_t width, wxString* into) {
        if (!in.word(w, width)) return false;
        if (into) *into = ops::from_bytes(w);
        return true;
    };
    // Passes words over until one equals `stop`; the last word read stands
    // in the date until the date itself is read.
    auto search = [&](const char* stop) {
        // Running out of words ends the search silently. The read that follows it then fails and
        // names the trouble: a text without "for" ends as timing_read::client.
        while (in.word(w, 500)) {
            out.date = ops::from_bytes(w);
            if (w == stop) return;
        }
    };
    if (!word(500, nullptr) || !word(500, nullptr)) return timing_read::asterisks;
    if (!in.label("Timestamping") || !word(500, &out.file)) return timing_read::file;
    search("for");
    if (!word(500, &out.client)) return timing_read::client;
    search("at:");
    if (!word(500, &out.date)) return timing_read::date;
    if (!word(500, &out.time)) return timing_read::time;
    if (!word(500, &out.zone)) return timing_read::zone;
    // Words before "by" still belong to the zone and are joined with underscores, so a text with
    // "Central European Time" gives "Central_European_Time". A zone written by compose_timing_text
    // is already one word, and the loop ends at its first word.
    for (;;) {
        if (!in.word(w, 500)) return timing_read::incomplete;
        if (w == "by") break;
        out.zone += "_" + ops::from_bytes(w);
    }
    if (!word(500, &out.holder)) return timing_read::holder;
    if (!in.label("using_key:") || !word(500, &out.key_id)) return timing_read::key_id;
    if (!in.label("Comment:") || !word(1000, &out.comment)) return timing_read::comment;
    return timing_read::complete;
}

time_stamp_parts::time_stamp_parts() = default;

// The two part files live as long as this object, so whoever uses timing_part or signature_part
// must keep the object until done. Paths that were never set are passed over.
time_stamp_parts::~time_stamp_parts() {
    if (!signature_part.empty()) std::remove(ops::bytes_of(signature_part).c_str());
    if (!timing_part.empty()) std::remove(ops::bytes_of(timing_part).c_str());
}

namespace {

// Streams `source` into the two parts: the bytes before the first marker,
// then the bytes after it.
bool split_stamp(const wxString& source, const std::string& head, const std::string& tail, bool& found) {
    // The marker may lie across two reads, so the last bytes of each read are held back until the
    // next one arrives. The first marker decides; a later one is copied into the tail like other
    // bytes. A source without a marker is no failure: `found` stays false, the head gets
    // everything and the tail is empty.
    found = false;
    FilePtr in = open_file(source, "rb");
    if (!in) return false;
    FilePtr out_head(std::fopen(head.c_str(), "wb"), &std::fclose);
    FilePtr out_tail(std::fopen(tail.c_str(), "wb"), &std::fclose);
    if (!out_head || !out_tail) return false;
    const std::string marker = stamp_split_marker;
    std::vector<char> buf(1 << 16);
    std::string pending;   // bytes that may still begin the marker
    bool ok = true;
    std::size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), in.get())) > 0) {
        if (found) {
            // Once a write has failed, `ok` stays false and the remaining writes are skipped,
            // although the source is still read to its end.
            ok = ok && std::fwrite(buf.data(), 1, got, out_tail.get()) == got;
            continue;
        }
        pending.append(buf.data(), got);
        const std::size_t at = pending.find(marker);
        if (at != std::string::npos) {
            found = true;
            ok = ok && std::fwrite(pending.data(), 1, at, out_head.get()) == at;
            const std::size_t rest = pending.size() - at - marker.size();
            ok = ok && std::fwrite(pending.data() + at + marker.size(), 1, rest, out_tail.get()) == rest;
            pending.clear();
            continue;
        }
        // The marker has 13 bytes, so at most 12 at the end can be an unfinished one. Of a first
        // read of 65536 bytes without a marker, 65524 are written and 12 kept; a marker with 5
        // bytes in this read and 8 in the next is then found whole.
        const std::size_t keep = marker.size() - 1;
        if (pending.size() > keep) {
            const std::size_t flush = pending.size() - keep;
            ok = ok && std::fwrite(pending.data(), 1, flush, out_head.get()) == flush;
            pending.erase(0, flush);
        }
    }
    // The bytes held back turned out not to begin a marker; without this write the head would lack
    // the end of the source.
    if (!found) ok = ok && std::fwrite(pending.data(), 1, pending.size(), out_head.get()) == pending.size();
    ok = ok && !std::ferror(in.get());
    // Releasing the pointer leaves the closing to this line, so its result can be tested and the
    // deleter does not close the file again. Both files are closed before the results are
    // combined, so a failure of the first does not skip the second.
    const bool closed_head = std::fclose(out_head.release()) == 0;
    const bool closed_tail = std::fclose(out_tail.release()) == 0;
    return ok && closed_head && closed_tail;
}

}  // namespace

stamp_read_result read_time_stamp(const wxString& path, time_stamp_parts& parts) {
    if (!wxFileName::FileExists(path)) return stamp_read_result::cannot_open;
    const std::string head = qv::private_temp_path("ects_signature");
    const std::string tail = qv::private_temp_path("ects_timing");
    // The paths are stored before the split, so the destructor of `parts` also removes files from
    // a split that failed. Give each call a fresh object: a second call would overwrite the paths,
    // and the earlier files would stay behind.
    parts.signature_part = ops::path_from_bytes(head);
    parts.timing_part = ops::path_from_bytes(tail);
    if (!split_stamp(path, head, tail, parts.marker_found)) return stamp_read_result::split_failed;
    signature_fields fields;
    switch (read_signature_file(parts.signature_part, fields, time_stamp_widths)) {
        case signature_read_result::read: break;
        case signature_read_result::cannot_open: return stamp_read_result::cannot_open;
        case signature_read_result::domain_unreadable: return stamp_read_result::domain_unreadable;
        case signature_read_result::r_unreadable:
            // The domain name was read before r failed, so it is handed on for the caller even
            // though the result is an error.
            parts.domain_name = fields.domain_name;
            return stamp_read_result::r_unreadable;
        case signature_read_result::s_unreadable:
            parts.domain_name = fields.domain_name;
            return stamp_read_result::s_unreadable;
    }
    parts.domain_name = fields.domain_name;
    parts.r.copy_from(fields.r, 0);
    parts.s.copy_from(fields.s, 0);
    parts.hash_read = fields.hash_read;
    // A signature part without a hash name still counts as read, with this name in its place.
    // hash_read stays false so that check_time_stamp can warn about it.
    parts.hash_name = fields.hash_read ? fields.hash_name : wxString("Mjifs_0_5");
    return stamp_read_result::read;
}

// ---- making --------------------------------------------------------------

stamper_key_outcome refresh_stamper_key(ell_privkey& key) {
    ell_domain domain;
    stamper_key_outcome outcome = stamper_key_outcome::ready;
    if (!find_known_domain(key.domain_name, domain)) {
        show_timed_message(qv::tr("Domain of Key unknown!\nMust import key-domain first\ncannot sign."), 8);
        domain = ell_domain();
        outcome = stamper_key_outcome::unknown_domain;
    }
    longnumber d;   // the multiplication reduces its scalar in place
    // Locked before the copy, so the private number arrives in memory that is already locked.
    d.lock_in_memory();
    d.copy_from(key.d, 0);
    // A goes in as the base point and comes out as its multiple by d.
    ell_point A(domain.G);
    ell_multiply(A, d, domain, 1);
    key.A.assign(A);
    return outcome;
}

stamp_outcome make_time_stamp(const stamp_request& req, const ell_privkey& key,
                              const std::function<bool()>& guard) {
    // A missing guard counts as a refusal; calling an empty std::function would throw. This comes
    // before anything is read, shown or written.
    if (!guard || !guard()) return stamp_outcome::session_refused;
    if (is_placeholder_key(key)) {
        show_timed_message(qv::tr("You seem to have forgotten to select a valid signer key!\n"
                                  "Please load appropriate Private Key first!"),
                           20);
        return stamp_outcome::placeholder_key;
    }
    ell_domain domain;
    if (!find_known_domain(key.domain_name, domain)) {
        show_timed_message(qv::tr("key_domain doesn't match current domain\n nor does it match any in the ellipse "
                                  "portfolio\nwill not sign!\nPlease import domain matching key-domain!\n\n  "
                                  "SIGNING REFUSED!"),
                           10);
        return stamp_outcome::unknown_domain;
    }
    if (!is_stamp_hash_name(req.hash_name)) return stamp_outcome::unknown_hash;
    if (req.stamped_path.empty() || !wxFileName::FileExists(req.stamped_path)) {
        show_timed_message(qv::tr("file stamp does not exist!\nDo Nothing."), 3);
        return stamp_outcome::stamped_missing;
    }
    if (req.target_path.empty()) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::no_target;
    }
    // Tested while nothing has been written yet: the finished stamp takes the place of whatever
    // lies at the target path, and that would be the document itself.
    if (same_file(req.target_path, req.stamped_path)) {
        show_timed_message(qv::tr("The time stamp would replace the stamped file!\nChoose another time-stamp file."),
                           10);
        return stamp_outcome::target_is_stamped;
    }
    if (!qv::output_name_fits(ops::bytes_of(req.target_path))) return stamp_outcome::write_failed;

    std::string timing;
    // The file is read once and kept in memory. Both the copy that is hashed and the text appended
    // to the signature come from these bytes, so a change to the file on disk in the meantime
    // cannot separate them.
    if (!read_whole_file(req.timing_file, timing)) {
        show_timed_message(qv::tr("timefile does not exist!\nDo Nothing."), 3);
        return stamp_outcome::timing_missing;
    }
    // A copy of our own: the bytes hashed are the bytes appended.
    scratch_files scratch;
    const std::string timing_path = scratch.add("timing");
    if (!write_bytes(timing_path, timing.data(), timing.size())) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::write_failed;
    }
    const bool named_show = req.hash_name == "sha2" || req.hash_name == "sha4" || req.hash_name == "JH";
    longnumber h1, h2;
    // The stamped file comes first and the timing part second, each with its own flag, just as in
    // check_time_stamp. When the first digest fails the second is not attempted.
    if (!stamp_file_digest(h1, req.stamped_path, req.hash_name, false, true) ||
        !stamp_file_digest(h2, ops::path_from_bytes(timing_path), req.hash_name, true, named_show)) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::hash_failed;
    }
    std::vector<unsigned char> block;
    if (!stamp_digest(h1, h2, block)) {
        show_timed_message(qv::tr("Alarm! Error in timstamp!"), 20);
        return stamp_outcome::develop_failed;
    }
    // Signing works on a file, so the block passes through one; `scratch` removes it on every way
    // out of this function.
    const std::string message_path = scratch.add("stamp_message");
    if (!write_bytes(message_path, block.data(), block.size())) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::write_failed;
    }
    longnumber r, s;
    s.lock_in_memory();
    wxString hash_name = req.hash_name;
    if (ell_sign_file(ops::path_from_bytes(message_path), domain, key.d, r, s, hash_name, false, false, nullptr) !=
        sign_result::done) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::signing_failed;
    }
    // The checker reads r and s back with at most 500 digits each.
    const std::string signature = signature_text(key.domain_name, r, s, hash_name);
    // The timing bytes are appended as they were read, since they already carry their asterisk
    // lines. A missing signature leaves the text empty, and the next test catches that together
    // with numbers too long to be read back.
    const std::string text = signature.empty() ? std::string() : signature + stamp_marker + timing;
    if (text.empty() || hex_text(r).size() > time_stamp_widths.r || hex_text(s).size() > time_stamp_widths.s) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::signing_failed;
    }
    // A time stamp is public, like a signature file.
    qv::AtomicFile out(ops::bytes_of(req.target_path), 0644);
    // The commit is reached only after the whole text was written, so a failed write never puts a
    // partial stamp at the target.
    if (!out.ok() || !out.write(text) || !out.commit()) {
        show_timed_message(qv::tr("Error!\nFailed to create timestamp."), 20);
        return stamp_outcome::write_failed;
    }
    show_timed_message(qv::tr("Timestamp generated!"), 2);
    return stamp_outcome::stamped;
}

// ---- checking ------------------------------------------------------------

stamp_verdict check_time_stamp(const wxString& stamped_path, const wxString& stamp_path, const ell_pubkey& key,
                               const std::function<bool()>& guard, stamp_check_report& report) {
    // Reset before the first return, so a refused or failed check does not leave the display of an
    // earlier one in the report.
    report = stamp_check_report();
    if (!guard || !guard()) return stamp_verdict::session_refused;
    if (!wxFileName::FileExists(stamp_path)) {
        show_timed_message(qv::tr("stampfile does not exist!\nDo Nothing."), 3);
        return stamp_verdict::stamp_missing;
    }
    if (!wxFileName::FileExists(stamped_path)) {
        show_timed_message(qv::tr("stamped file does not exist!\nDo Nothing."), 3);
        return stamp_verdict::stamped_missing;
    }
    if (stamp_path.length() > stamp_check_path_limit) {
        show_timed_message(qv::tr("ECCS-Stampfile-Filename too long\naborting"), 5);
        return stamp_verdict::stamp_path_too_long;
    }
    if (stamped_path.length() > stamp_check_path_limit) {
        show_timed_message(qv::tr("ECCS-Stampee-Filename too long\naborting"), 5);
        return stamp_verdict::stamped_path_too_long;
    }
    time_stamp_parts parts;
    const stamp_read_result read = read_time_stamp(stamp_path, parts);
    // Dealt with ahead of the other read errors, so that the marker warning and the advice on
    // trust appear only when there are parts to talk about.
    if (read == stamp_read_result::split_failed) {
        show_timed_message(qv::tr("Splitting ects-file not successful\nAborting"), 20);
        return stamp_verdict::split_failed;
    }
    // A missing marker only warns here. The timing part is then empty, and the check ends at the
    // latest where its digest is needed.
    if (!parts.marker_found) show_timed_message(qv::tr("Warning, Splitmarker not found"), 1);
    show_timed_message(qv::tr("Make sure You trust the\nSource of the Public Key!!!!\n\nTrust in the Signature "
                              "depends on \ntrust in the authenticity of the Public Key!"),
                       20);
    switch (read) {
        case stamp_read_result::read: break;
        case stamp_read_result::split_failed: break;
        case stamp_read_result::cannot_open: show_news(qv::tr("file opening error")); return stamp_verdict::stamp_unopenable;
        case stamp_read_result::domain_unreadable:
            show_news(qv::tr("Domnam read error"));
            return stamp_verdict::domain_unreadable;
        case stamp_read_result::r_unreadable:
            show_news(qv::tr("Parameter r read error"));
            return stamp_verdict::r_unreadable;
        case stamp_read_result::s_unreadable:
            show_news(qv::tr("Parameter s read error"));
            return stamp_verdict::s_unreadable;
    }
    // Neither a missing nor an unknown hash name ends the check. It goes on with the name in
    // `parts`, and the digests and the signature decide.
    if (!parts.hash_read) show_news(qv::tr("Warning, \ncould not read Hash specifier"));
    else if (!qv::is_signature_hash_name(parts.hash_name))
        show_timed_message(qv::tr("warning: unknown Hash specifier!"), 5);

    // A digest that fails and a signature that does not match give the same message and the same
    // verdict.
    auto reject = [&] {
        show_news(qv::tr("Rejected!\nSignature does not correspond\n to File and/or public Key."));
        return stamp_verdict::rejected;
    };
    const wxString& name = parts.hash_name;
    const bool named_show = name == "sha2" || name == "sha4" || name == "JH" || name == "skein" || name == "Zozud_3";
    longnumber h1, h2;
    // A digest that cannot be made (an empty timing part, say) proves nothing.
    if (!stamp_file_digest(h1, stamped_path, name, false, true) ||
        !stamp_file_digest(h2, parts.timing_part, name, true, named_show))
        return reject();
    std::vector<unsigned char> block;
    if (!stamp_digest(h1, h2, block)) {
        show_timed_message(qv::tr("Alarm! Error in timstamp!"), 20);
        return stamp_verdict::develop_failed;
    }
    scratch_files scratch;
    const std::string message_path = scratch.add("stamp_message");
    (void)write_bytes(message_path, block.data(), block.size());

    // The signature counts only in the domain of the key it is checked with. A stamp naming
    // another domain is reported as a conflict, with both names, instead of as a bad signature.
    if (!(key.domain_name == parts.domain_name)) {
        show_news(qv::tr("Domain name conflict!\nSignature claimed domain: ") + parts.domain_name +
                  qv::tr("\n                  key claimed domain: ") + key.domain_name +
                  qv::tr("\n You Must get this straight! \nWill not prove in ambiguous domain!"));
        return stamp_verdict::domain_conflict;
    }
    ell_domain domain;
    if (!find_known_domain(parts.domain_name, domain)) {
        show_timed_message(qv::tr("key/signature_domain doesn't match any in the ellipse portfolio\n\nCAN NOT "
                                  "VERIFY !\n\nPlease import domain matching key-domain!"),
                           10);
        return stamp_verdict::unknown_domain;
    }
    ell_point A;
    A.assign(key.A);
    if (!ell_verify_file(ops::path_from_bytes(message_path), domain, A, parts.r, parts.s, name, true)) return reject();

    timing_display_fields fields;
    // The timing text is read for display only after the signature has held, so no times or names
    // from a rejected stamp reach the report. Trouble in reading it is told to the user but leaves
    // the verdict valid, because the signature covers the bytes of the text and not its layout.
    report.reading = read_timing_part(parts.timing_part, fields);
    if (report.reading != timing_read::complete)
        show_timed_message(timing_read_message(report.reading), report.reading == timing_read::incomplete ? 3 : 2);
    report.display_read = report.reading != timing_read::cannot_open;
    if (report.display_read) report.display = timing_display(fields);
    return stamp_verdict::valid;
}

// ---- inspecting ----------------------------------------------------------

bool read_claimed_signer(const wxString& stamp_path, wxString& name) {
    // Only reads the name that the stamp claims; nothing is verified here. The first 19 words are
    // passed over untested, and a file with fewer than 20 words gives false. Once 20 words were
    // read the result is true, with "unknown" as the name where none was found.
    FilePtr f = open_file(stamp_path, "rb");
    if (!f) return false;
    text_scanner in(f.get());
    std::string w;
    wxString word;
    for (int i = 0; i < 20; ++i) {
        if (!in.word(w, 1000)) return false;
        word = ops::from_bytes(w);
    }
    const wxString could_not = qv::tr("warning:\nCould not read claimed signer name!");
    // The name is the word after a "by"; `missing` is said when there is none.
    auto name_after_by = [&](const wxString& missing) {
        if (in.word(w, 1000)) {
            name = ops::from_bytes(w);
        } else {
            show_timed_message(missing, 3);
            name = "unknown";
        }
        return true;
    };
    if (word == "by") return name_after_by(could_not);
    // At the end of the file the last word is compared again, so the count
    // still reaches 50.
    int count = 20;
    // Tests words 21 to 49 for "by". Reaching 50 ends the search as not found, even when word 50
    // is a "by", because the count is tested after the loop.
    for (;;) {
        if (in.word(w, 1000)) word = ops::from_bytes(w);
        ++count;
        if (word == "by" || count > 49) break;
    }
    if (count >= 50) {
        show_timed_message(could_not, 3);
        name = "unknown";
        return true;
    }
    return name_after_by(qv::tr("warning:\nCould still not read claimed signer name!"));
}

inspect_outcome inspect_stamped_file(const wxString& path, const std::function<bool()>& treat_as_document,
                                     inspection& out) {
    if (path.empty() || !wxFileName::FileExists(path)) return inspect_outcome::no_file;
    // Set before the later tests, so the document and its folder are known to the caller also when
    // the stamp turns out to be missing or unreadable.
    out.document = path;
    out.folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    if (path.EndsWith(".ecsg") || path.EndsWith(".ects")) {
        // Without a callback the answer counts as no, and the suffix is cut off.
        if (!(treat_as_document && treat_as_document())) {
            // Both suffixes have five characters. "a.txt.ects" and "a.txt.ecsg" both lead to the
            // document "a.txt" and the stamp "a.txt.ects". When the file is to be taken as a
            // document itself, "a.txt.ects" keeps its name and its stamp is "a.txt.ects.ects".
            const wxString shortened = path.Left(path.length() - 5);
            if (!wxFileName::FileExists(shortened)) return inspect_outcome::kept_suffix_no_file;
            out.document = shortened;
        }
    }
    out.stamp_path = out.document + ".ects";
    if (!wxFileName::FileExists(out.stamp_path))
        show_timed_message(qv::tr("Warning!\nTime Stamp of the stated name does not exist!"), 5);
    if (out.stamp_path.length() > inspect_stamp_path_limit) {
        show_news(qv::tr("Alert!\nmalformed overly long Filename\n rejecting verification!"));
        return inspect_outcome::stamp_path_too_long;
    }
    if (!wxFileName::FileExists(out.stamp_path)) {
        show_news(qv::tr("file opening error"));
        return inspect_outcome::stamp_unopenable;
    }
    wxString name;
    if (!read_claimed_signer(out.stamp_path, name)) {
        show_timed_message(qv::tr("warning:\nCould not read claimed signer name!"), 3);
        return inspect_outcome::name_unread;
    }
    // Filled in only on success; on the earlier returns claimed_name keeps what the caller had in
    // it.
    out.claimed_name = name;
    return inspect_outcome::inspected;
}
