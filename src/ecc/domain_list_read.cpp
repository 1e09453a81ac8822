// Reading the domain-list file (and single-domain ".els" files) into the list
// of known domains.
#include "domain_file.h"
#include "path_text.h"
#include "domain_list.h"

#include "messages.h"
#include "paths.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Words of the file are at most this many characters.
constexpr std::size_t kMaxWord = 498;

// A record is kept only when it can serve as a domain: p above 3, q at
// least 2 and at most one bit longer than p (no point has an order above
// p + 1 + 2 sqrt(p)), and G a finite point on the curve with coordinates below p. A file from
// elsewhere could otherwise hand the program a curve on which keys and
// signatures are attacked.
bool sound_record(const ell_domain& d) {
    if (d.p.topbit() < 2 || d.q.topbit() < 1 || d.q.topbit() > d.p.topbit() + 1) return false;
    return base_point_on_curve(d);
}

// A read that ended early: by a read that failed (its cause told and given
// to `error`) or by the text itself.
void read_error(FILE* f, int* error) {
    const int e = std::ferror(f) ? errno : 0;
    if (error) *error = e;
    show_timed_message(qv::with_cause(qv::tr("error reading ellipse list file.\naborting"), e), 4);
}

}  // namespace

int ellipse_portfolio::load(const wxString& path, uint8_t messages, int* error) {
    if (error) *error = 0;
    ell_domain scratch;
    errno = 0;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(qv::path_bytes(path).c_str(), "r"));
    if (!f) {
        const int e = errno;
        if (error) *error = e;
        show_news(qv::with_cause(qv::tr("could not open domain-list file"), e));
        return 0;
    }
    text_scanner in(f.get());
    const std::string id_word = qv::tr("ID:").utf8_string();
    const std::string end_word = qv::tr("END").utf8_string();
    std::string token;
    auto is = [&token](const std::string& w) { return token == w; };

    do {
        if (!in.word(token, kMaxWord)) {
            read_error(f.get(), error);
            return 0;
        }
    } while (!is(id_word));

    struct field {
        const char* label;
        longnumber* value;
    };
    const field fields[] = {
        {"MODUL:", &scratch.p},  {"coeff_A:", &scratch.a}, {"coeff_B:", &scratch.b},
        {"q_MODUL:", &scratch.q}, {"X0:", &scratch.G.x},    {"Y0:", &scratch.G.y},
    };
    int result = 0;
    std::unordered_set<std::wstring> names = name_set();
    while (is(id_word)) {
        std::string name;
        if (!in.word(name, kMaxWord)) {
            read_error(f.get(), error);
            return result;
        }
        std::string values[6];
        for (int i = 0; i < 6; ++i) {
            if (!in.label(fields[i].label) || !in.word(values[i], kMaxWord)) {
                read_error(f.get(), error);
                return result;
            }
        }
        // A record whose numbers are not plain hexadecimal, or whose name
        // could not serve as a file name, is left out whole: reading only the
        // digits of a damaged value would give a different domain.
        wxString wname = wxString::FromUTF8(name.data(), name.size());
        bool usable = !wname.empty() && qv::safe_base_name(name) == name;
        for (const std::string& v : values) usable = usable && is_hex_word(v);
        if (usable) {
            scratch.name = wname;
            scratch.p.drop_sparse();
            for (int i = 0; i < 6; ++i) {
                fields[i].value->from_hex_bytes(values[i]);
                fields[i].value->setsize(1);
            }
            scratch.G.infinity = 0;
            if (sound_record(scratch)) {
                result = add_named(&scratch, messages, &names);
            } else {
                show_timed_message(wxString(qv::tr("domain named : \"")) + wname +
                                       qv::tr("\" \nis not a sound domain: its base point is not on its "
                                              "curve or its numbers are out of range.\nnot imported."),
                                   3);
            }
        } else {
            show_timed_message(wxString(qv::tr("domain named : \"")) + wxString::FromUTF8(name.c_str()) +
                                   qv::tr("\" \ncannot be read from the domain list.\nnot imported."),
                               3);
        }
        do {
            if (!in.word(token, kMaxWord)) {
                read_error(f.get(), error);
                return result;
            }
        } while (!is(id_word) && !is(end_word));
    }
    show_timed_message(qv::tr("ellipse list file read properly"), 1);
    return result;
}

int ellipse_portfolio::reload(const wxString& path) {
    clear();
    return load(path, 0);
}
