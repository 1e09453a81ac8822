#include "splice.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cp1252.h"
#include "files.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "randpool.h"

namespace {

constexpr std::size_t block = 64 * 1024;

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

file_ptr open_read(const wxString& path) { return file_ptr(std::fopen(qv::path_bytes(path).c_str(), "rb")); }

// Copies the rest of `in` into `out`; false on a read or a write error.
bool copy_rest(std::FILE* in, qv::AtomicFile& out) {
    std::vector<char> buf(block);
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n > 0 && !out.write(buf.data(), n)) return false;
        if (n < buf.size()) return !std::ferror(in);
    }
}

bool combine(const wxString& pilot, const wxString& trailing, const wxString& target, const std::string& seam,
             std::int32_t filler_count) {
    file_ptr p = open_read(pilot);
    if (!p) {
        show_news(qv::tr("pilotfile could not be opened"));
        return false;
    }
    qv::AtomicFile out(qv::path_bytes(target));
    if (!out.ok()) {
        show_news(qv::tr("targetfile could not be opened"));
        return false;
    }
    if (!copy_rest(p.get(), out)) {
        show_news(qv::tr("Error: joining the files failed (read or write error)."));
        return false;
    }
    p.reset();
    file_ptr t = open_read(trailing);
    if (!t) {
        show_news(qv::tr("trailing file could not be opened"));
        return false;
    }
    bool ok = out.write(seam);
    for (std::int32_t i = 0; ok && i < filler_count; ++i) {
        const unsigned char b = random_pool.rand_byte();
        ok = out.write(&b, 1);
    }
    ok = ok && copy_rest(t.get(), out) && out.commit();
    if (!ok) show_news(qv::tr("Error: joining the files failed (read or write error)."));
    return ok;
}

std::string folder_of(const std::string& source) {
    const std::size_t slash = source.rfind('/');
    return slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
}

// Reads `in` until `marker` has been passed. Bytes before it go to `keep`
// (when given). Returns 1 when found, 0 at the end of the source (the
// unmatched bytes then went to `keep` too), -1 on a read or write error.
// `short_source` is set when the source ended before one marker's length.
int pass_marker(std::FILE* in, const std::string& marker, qv::AtomicFile* keep, bool& short_source) {
    const std::size_t n = marker.size();
    std::string window;
    std::vector<char> buf(block);
    std::size_t total = 0;
    short_source = false;
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
        if (got == 0 && std::ferror(in)) return -1;
        total += got;
        window.append(buf.data(), got);
        const std::size_t at = window.find(marker);
        if (at != std::string::npos) {
            if (keep && !keep->write(window.data(), at)) return -1;
            // Bytes after the marker that were already read are put back.
            const std::size_t after = at + n;
            const long back = static_cast<long>(window.size() - after);
            if (back > 0 && std::fseek(in, -back, SEEK_CUR) != 0) return -1;
            return 1;
        }
        if (got < buf.size()) {
            if (keep && !keep->write(window)) return -1;
            short_source = total < n;
            return 0;
        }
        const std::size_t out = window.size() - (n - 1);
        if (keep && !keep->write(window.data(), out)) return -1;
        window.erase(0, out);
    }
}

// Reads `in` until the first of `marks` (the earliest to start; on a tie the
// first listed) has been passed; the bytes before it go to `keep` (when
// given). Gives the mark's index, -1 at the end of the source (every byte
// then went to `keep`), -2 on a read or write error.
int pass_first_mark(std::FILE* in, const std::vector<std::string>& marks, qv::AtomicFile* keep) {
    std::size_t longest = 0;
    for (const std::string& m : marks) longest = std::max(longest, m.size());
    std::string window;
    std::vector<char> buf(block);
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
        if (got == 0 && std::ferror(in)) return -2;
        const bool end = got < buf.size();
        window.append(buf.data(), got);
        std::size_t at = std::string::npos;
        int which = -1;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const std::size_t p = window.find(marks[i]);
            if (p < at) {
                at = p;
                which = static_cast<int>(i);
            }
        }
        // A longer mark may start before the one found and still be
        // incomplete at the window's end: decide once it would be whole.
        if (which >= 0 && (end || at + longest <= window.size())) {
            if (keep && !keep->write(window.data(), at)) return -2;
            const long back = static_cast<long>(window.size() - (at + marks[which].size()));
            if (back > 0 && std::fseek(in, -back, SEEK_CUR) != 0) return -2;
            return which;
        }
        if (end) return keep && !keep->write(window) ? -2 : -1;
        if (which < 0 && window.size() >= longest) {
            const std::size_t out = window.size() - (longest - 1);
            if (keep && !keep->write(window.data(), out)) return -2;
            window.erase(0, out);
        }
    }
}

bool split(const wxString& source, const wxString& head_name, const wxString& tail_name, const wxString& marker,
           const wxString* restart) {
    const std::string m = marker.utf8_string();
    const std::string r = restart ? restart->utf8_string() : std::string();
    if (m.empty() || (restart && r.empty())) return false;
    const std::string src = qv::path_bytes(source);
    const std::string dir = folder_of(src);
    file_ptr in = open_read(source);
    if (!in) {
        show_news(qv::tr("could not open file to split"));
        return false;
    }
    qv::AtomicFile head(dir + qv::path_bytes(head_name));
    if (!head.ok()) {
        show_news(qv::tr("could not open splicehead file"));
        return false;
    }
    qv::AtomicFile tail(dir + qv::path_bytes(tail_name));
    if (!tail.ok()) {
        show_news(qv::tr("could not open splicetail file"));
        return false;
    }
    auto write_failed = [] {
        show_timed_message(qv::tr("Warning, couldn't write second outfile"), 1);
        return false;
    };
    // Not found: the head with the bytes read and an empty tail, as readers
    // of a failed split expect; nothing half-written.
    auto not_found = [&](const char* warning) {
        if (!head.commit() || !tail.commit()) return write_failed();
        if (warning) show_timed_message(qv::tr(warning), 1);
        return false;
    };
    bool short_source = false;
    const int found = pass_marker(in.get(), m, &head, short_source);
    if (found < 0) return write_failed();
    if (found == 0)
        return not_found(short_source ? nullptr
                                      : (restart ? "Warning, Splitmarker 1 not found" : "Warning, Splitmarker not found"));
    if (restart) {
        const int again = pass_marker(in.get(), r, nullptr, short_source);
        if (again < 0) return write_failed();
        if (again == 0) return not_found(short_source ? nullptr : "Warning, Restartmarker not found");
    }
    if (!copy_rest(in.get(), tail) || !head.commit() || !tail.commit()) return write_failed();
    return true;
}

// The terminator as the bytes a file holds: each byte of 0x80 or more stands
// for its Windows-1252 character. Empty when a character has no such byte.
std::string single_byte_form(const wxString& text) {
    bool lossless = true;
    std::string bytes = qv::utf8_to_cp1252(text.utf8_string(), &lossless);
    return lossless ? bytes : std::string();
}

}  // namespace

compound_cut split_compound(const std::string& source, const std::string& head_path, const std::string& tail_path,
                            const wxString& signature_end, const wxString& split_mark) {
    const std::string end_mark = signature_end.utf8_string(), split_at = split_mark.utf8_string();
    if (end_mark.empty() || split_at.empty()) return compound_cut::failed;
    file_ptr in(std::fopen(source.c_str(), "rb"));
    if (!in) {
        show_news(qv::tr("could not open file to split"));
        return compound_cut::failed;
    }
    qv::AtomicFile head(head_path), tail(tail_path);
    if (!head.ok() || !tail.ok()) {
        show_news(qv::tr(!head.ok() ? "could not open splicehead file" : "could not open splicetail file"));
        return compound_cut::failed;
    }
    auto write_failed = [] {
        show_timed_message(qv::tr("Warning, couldn't write second outfile"), 1);
        return compound_cut::failed;
    };
    const int first = pass_first_mark(in.get(), {end_mark, split_at}, &head);
    if (first == -2) return write_failed();
    if (first == -1) return compound_cut::no_split_mark;
    compound_cut how = compound_cut::at_split_mark;
    if (first == 0) {
        // The padding between the two marks is dropped.
        const int next = pass_first_mark(in.get(), {split_at}, nullptr);
        if (next == -2) return write_failed();
        if (next == -1) return compound_cut::no_split_mark;
        how = compound_cut::at_signature_end;
    }
    if (!copy_rest(in.get(), tail) || !head.commit() || !tail.commit()) return write_failed();
    return how;
}

bool join_files(const wxString& pilot, const wxString& trailing, const wxString& target) {
    return combine(pilot, trailing, target, std::string(), 0);
}

bool splice_files(const wxString& pilot, const wxString& trailing, const wxString& target, const wxString& marker,
                  std::int32_t filler_count) {
    return combine(pilot, trailing, target, marker.utf8_string(), filler_count < 0 ? 0 : filler_count);
}

bool split_file(const wxString& source, const wxString& head_name, const wxString& tail_name,
                const wxString& marker) {
    return split(source, head_name, tail_name, marker, nullptr);
}

bool split_file_restart(const wxString& source, const wxString& head_name, const wxString& tail_name,
                        const wxString& marker, const wxString& restart) {
    return split(source, head_name, tail_name, marker, &restart);
}

namespace {

// The offset just past the first `needle` whose start is at most `last_start`.
bool seek_in_file(const wxString& path, const std::string& needle, std::uint64_t last_start, std::uint64_t& out,
                  const char* open_failure) {
    file_ptr in = open_read(path);
    if (!in) {
        show_news(qv::tr(open_failure));
        return false;
    }
    const std::uint64_t want = last_start + needle.size();
    std::string head;
    std::vector<char> buf(block);
    while (head.size() < want) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), in.get());
        head.append(buf.data(), got);
        if (got < buf.size()) break;
    }
    const std::size_t at = head.find(needle);
    if (at == std::string::npos || at > last_start) return false;
    out = at + needle.size();
    return true;
}

}  // namespace

bool seek_delimiter(const wxString& path, const wxString& delimiter, std::uint32_t& position, std::uint32_t limit) {
    position = 0;
    if (delimiter.empty()) {
        show_timed_message(qv::tr("Zero Terminator length - are you nuts?"), 3);
        return false;
    }
    const std::string bytes = single_byte_form(delimiter);
    if (bytes.empty()) {
        show_news(qv::tr("Error: Illegal symbol in delimiter\nAborting!"));
        return false;
    }
    // The limit is tested after each shift, against the count of bytes read:
    // a delimiter at the very start is found whatever the limit.
    const std::uint64_t last = limit >= bytes.size() ? limit - bytes.size() : 0;
    std::uint64_t at = 0;
    if (!seek_in_file(path, bytes, last, at, "could not open target file")) return false;
    position = static_cast<std::uint32_t>(at);
    return true;
}

bool find_terminator(const wxString& path, const wxString& terminator, std::int32_t& out, std::uint32_t limit) {
    if (terminator.empty()) return false;
    const std::string bytes = single_byte_form(terminator);
    if (bytes.empty() || limit == 0) return false;
    std::uint64_t at = 0;
    if (!seek_in_file(path, bytes, limit - 1, at, "could not open file to seek terminator")) return false;
    out = static_cast<std::int32_t>(at);
    return true;
}
