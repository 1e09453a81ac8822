#include "app_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <wx/filefn.h>

#include "files.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"

wxString docpath;
wxString cryptpath;
wxString last_sign_dir;
wxString last_crypt_dir;
wxString pubkey;
wxString privkey;
std::int32_t def_cip = -1;
std::int32_t def_hash = -1;

using qv::settings_hash_count;
using qv_cipher::settings_cipher_count;

namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::streamoff max_settings_bytes = 1 << 20;

// The word that stands for an empty text in the file.
const char* const empty_word = "empty";

std::string utf8(const wxString& text) {
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The value of the first line labelled `label` ("docpath" finds
// " docpath: value "), trimmed; false when no line carries the label.
bool find_record(const std::vector<std::string>& lines, const char* label, std::string& value) {
    const std::string tag = std::string(label) + ":";
    for (const std::string& line : lines) {
        size_t start = 0;
        while (start < line.size() && is_blank(line[start])) ++start;
        if (line.compare(start, tag.size(), tag) == 0) {
            value = trimmed(line.substr(start + tag.size()));
            // No setting holds a NUL: such a record is unreadable, not a
            // value cut short or carried on to the file's next writing.
            return value.find('\0') == std::string::npos;
        }
    }
    return false;
}

// Lines ended by LF, CR LF or a lone CR (files from other systems).
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

wxString text_value(const std::string& word) {
    if (word == empty_word) return wxString();
    return wxString::FromUTF8(word.data(), word.size());
}

// A text record: the value, "empty" for an empty text; false when the
// record is missing.
bool read_text(const std::vector<std::string>& lines, const char* label, wxString& target) {
    std::string word;
    if (!find_record(lines, label, word)) return false;
    target = text_value(word);
    return true;
}

// An integer in any form of the C runtime's "%i": sign, decimal, 0x hex or
// leading-0 octal; false when the value does not begin with one.
bool read_integer(const std::string& word, long& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);
    if (end == word.c_str()) return false;
    out = v;
    return true;
}

std::string text_record(const wxString& value) {
    return value.empty() ? std::string(empty_word) : utf8(value);
}

}  // namespace

settings_values current_settings() {
    settings_values v;
    v.docpath = docpath;
    v.cryptpath = cryptpath;
    v.pubkey = pubkey;
    v.privkey = privkey;
    v.def_cip = def_cip;
    v.def_hash = def_hash;
    v.use_MC = use_MC;
    return v;
}

void apply_settings(const settings_values& v) {
    docpath = v.docpath;
    cryptpath = v.cryptpath;
    pubkey = v.pubkey;
    privkey = v.privkey;
    def_cip = v.def_cip;
    def_hash = v.def_hash;
    use_MC = v.use_MC;
}

std::string settings_file_text(const settings_values& v) {
    const int cip = (v.def_cip >= 0 && v.def_cip < settings_cipher_count) ? v.def_cip : fallback_cipher_index;
    const int hash = (v.def_hash >= 0 && v.def_hash < settings_hash_count) ? v.def_hash : fallback_hash_index;
    std::string text;
    text += " docpath: " + text_record(v.docpath) + " \n";
    text += "\n cryptpath: " + text_record(v.cryptpath) + " \n";
    text += "\n pubkey: " + text_record(v.pubkey) + " \n";
    text += "\n privkey: " + text_record(v.privkey) + " \n";
    text += std::string("\n def_cip: ") + qv_cipher::settings_cipher_word(cip) + " \n";
    text += std::string("\n def_hash: ") + qv::settings_hash_word(hash) + " \n";
    text += "\n use_MC: " + std::to_string(v.use_MC) + " \n";
    return text;
}

void parse_settings_text(const std::string& text, settings_values& v) {
    const std::vector<std::string> lines = split_lines(text);
    std::string word;

    if (!find_record(lines, "docpath", word)) {
        show_timed_message(qv::tr("Could not read docpath parameter!"), 2);
    } else if (word == empty_word) {
        v.docpath.clear();
        show_timed_message(qv::tr("docpath still empty"), 1);
    } else if (word.empty()) {
        v.docpath.clear();
        show_timed_message(qv::tr("docpath info missing"), 1);
    } else {
        v.docpath = text_value(word);
    }

    if (!read_text(lines, "cryptpath", v.cryptpath))
        show_timed_message(qv::tr("cryptpath still empty!"), 1);
    if (!read_text(lines, "pubkey", v.pubkey))
        show_timed_message(qv::tr("default public key still empty!"), 1);
    if (!read_text(lines, "privkey", v.privkey))
        show_timed_message(qv::tr("default private key still empty!"), 1);

    if (!find_record(lines, "def_cip", word)) {
        show_timed_message(qv::tr("default cipher still undetermined!"), 1);
    } else {
        v.def_cip = qv_cipher::settings_cipher_index(word);
        if (v.def_cip < 0) {
            show_timed_message(qv::tr("Warning, could not assign default cipher."), 3);
            v.def_cip = fallback_cipher_index;
        }
    }

    if (!find_record(lines, "def_hash", word)) {
        show_timed_message(qv::tr("default hash still undetermined!"), 1);
    } else {
        v.def_hash = qv::settings_hash_index(word);
        if (v.def_hash < 0) {
            show_timed_message(qv::tr("Warning, could not assign default hash."), 3);
            v.def_hash = 1;
        }
    }

    long threads = 0;
    if (find_record(lines, "use_MC", word) && read_integer(word, threads)) {
        v.use_MC = threads > 10 ? 10 : threads < 0 ? 0 : static_cast<int>(threads);
    } else {
        show_timed_message(qv::tr("Could not read in \nmultithreading prefs\nwill use 2. "), 2);
        v.use_MC = 2;
    }
}

wxString settings_file_path() { return secrets_directory + "/settings.txt"; }

bool read_settings_file(const wxString& path) {
    std::ifstream in(qv::path_bytes(path), std::ios::binary);
    if (!in) {
        show_timed_message(qv::tr("Could not open the settings file\n") + path +
                               qv::tr("\nthe settings keep their values."),
                           5);
        return false;
    }
    std::string text;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamoff>(text.size()) > max_settings_bytes) {
            show_timed_message(qv::tr("The settings file is far too large to be one:\n") + path +
                                   qv::tr("\nthe settings keep their values."),
                               5);
            return false;
        }
    }
    if (in.bad()) {
        show_timed_message(qv::tr("Could not read the settings file\n") + path +
                               qv::tr("\nthe settings keep their values."),
                           5);
        return false;
    }
    settings_values v = current_settings();
    parse_settings_text(text, v);
    apply_settings(v);
    return true;
}

void settle_settings() {
    if (def_cip < 0 || def_cip >= settings_cipher_count) def_cip = fallback_cipher_index;
    if (def_hash < 0 || def_hash >= settings_hash_count) def_hash = fallback_hash_index;
}

void read_settings() {
    const wxString path = settings_file_path();
    if (wxFileExists(path)) (void)read_settings_file(path);
    // A first run has no file yet, and a file may lack a record: either way
    // the session goes on with the values the file will be written with,
    // not with "none chosen" until the next start reads them back.
    settle_settings();
}

bool write_settings_file(const wxString& path) {
    settle_settings();
    if (!qv::replace_file_atomically(qv::path_bytes(path), settings_file_text(current_settings()))) {
        show_timed_message(qv::tr("Could not write the settings file\n") + path, 5);
        return false;
    }
    return true;
}
