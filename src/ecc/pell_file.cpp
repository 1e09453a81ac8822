// The ".pell" reader.
#include "pell_file.h"
#include "path_text.h"

#include "domain_file.h"
#include "ecc_state.h"
#include "messages.h"
#include "paths.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// stat follows symbolic links, so a link to a regular file passes, while a directory or a named
// pipe does not; opening a pipe that has no writer would block.
bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool read_pell(ell_pubkey& key, const wxString& path) {
    const std::string file = qv::path_bytes(path);
    if (!is_regular_file(file)) {
        show_news(qv::tr("File not present!"));
        return false;
    }
    // The limit counts characters of the wxString, not bytes of the path handed to fopen.
    if (path.length() > 600) {
        show_timed_message(qv::tr("Filename has excessive length\n will not load key!"), 3);
        return false;
    }
    std::unique_ptr<FILE, FileCloser> f(std::fopen(file.c_str(), "r"));
    if (!f) {
        show_timed_message(qv::tr("malformed key\ncannot load"), 2);
        return false;
    }
    text_scanner in(f.get());
    // The order here is the order in the file, and the code below picks the words by index: 0 key
    // id, 1 holder, 2 domain, 3 and 4 the coordinates.
    struct field {
        const char* label;
        std::size_t width;
        std::string word;
    } fields[] = {
        {"ID_of_key:", 300, {}},
        {"Name_of_Keyholder:", 300, {}},
        {"EllipCurve_Domain_Name:", 300, {}},
        {"Ax:", 600, {}},
        {"Ay:", 600, {}},
    };
    for (field& fl : fields) {
        if (!in.label(fl.label) || !in.word(fl.word, fl.width)) {
            show_timed_message(qv::tr("malformed key\ncannot load"), 2);
            return false;
        }
    }
    f.reset();

    wxString key_id = wxString::FromUTF8(fields[0].word.data(), fields[0].word.size());
    wxString holder = wxString::FromUTF8(fields[1].word.data(), fields[1].word.size());
    wxString domain_name = wxString::FromUTF8(fields[2].word.data(), fields[2].word.size());
    // FromUTF8 gives an empty string for invalid UTF-8, so the empty tests also refuse undecodable
    // names. The domain name passes only if safe_base_name leaves it unchanged.
    bool words_ok = !key_id.empty() && !holder.empty() && !domain_name.empty() &&
                    qv::safe_base_name(fields[2].word) == fields[2].word && is_hex_word(fields[3].word) &&
                    is_hex_word(fields[4].word);
    if (!words_ok) {
        show_timed_message(qv::tr("malformed key\ncannot load"), 2);
        return false;
    }
    ell_point A;
    A.x.from_hex(wxString::FromUTF8(fields[3].word.c_str()));
    A.y.from_hex(wxString::FromUTF8(fields[4].word.c_str()));
    A.x.setsize(1);
    A.y.setsize(1);
    A.infinity = 0;

    ell_domain domain;
    if (find_known_domain(domain_name, domain)) {
        ell_point copy(A);
        // The range test keeps a single spelling for each point: with p = 23, x = 25 is refused
        // although it equals 2 mod 23. The curve test works on a copy, so A reaches the key as it
        // was read.
        if (longnumber::compare(A.x, domain.p) >= 0 || longnumber::compare(A.y, domain.p) >= 0 ||
            !is_on_curve(copy, domain)) {
            show_timed_message(qv::tr("key is not a point of its domain\ncannot load"), 2);
            return false;
        }
    }
    // First write to the caller's record; every refusal has returned by now.
    key.key_id = key_id;
    key.holder_name = holder;
    key.domain_name = domain_name;
    key.A.assign(A);
    key.A.infinity = 0;
    return true;
}
