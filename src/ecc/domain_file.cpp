// The ".elps" reader, the base-point search and the text scanner of the
// labelled key and domain files.
#include "domain_file.h"
#include "path_text.h"

#include "messages.h"
#include "paths.h"

#include <memory>
#include <vector>

bool ecc_a_is_minus3(const longnumber& a, const longnumber& p);   // curve.cpp

// ---- text_scanner ----------------------------------------------------------

int text_scanner::get() {
    // The scanner's file is read by this thread alone.
    int c = getc_unlocked(file_);
    if (c == EOF) end_ = true;
    return c;
}

void text_scanner::unget(int c) {
    if (c != EOF) std::ungetc(c, file_);
}

void text_scanner::skip_space() {
    int c;
    do c = get();
    while (c != EOF && is_space(c));
    unget(c);
}

bool text_scanner::label(const char* text) {
    skip_space();
    for (const char* l = text; *l; ++l) {
        int c = get();
        if (c == EOF) return false;
        if (c != static_cast<unsigned char>(*l)) {
            unget(c);
            return false;
        }
    }
    return true;
}

bool text_scanner::word(std::string& out, std::size_t width) {
    out.clear();
    skip_space();
    while (out.size() < width) {
        int c = get();
        if (c == EOF) break;
        if (is_space(c)) {
            unget(c);
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    return !out.empty();
}

bool is_hex_word(const std::string& word) {
    if (word.empty()) return false;
    for (unsigned char c : word) {
        const bool digit = static_cast<unsigned>(c - '0') < 10u;
        const bool letter = static_cast<unsigned>((c | 0x20u) - 'a') < 6u;
        if (!digit && !letter) return false;
    }
    return true;
}

// ---- the ".elps" reader -------------------------------------------------------

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using file_ptr = std::unique_ptr<FILE, FileCloser>;

constexpr int kMaxValueBytes = 199;

enum class value_read { ok, end_of_file, malformed };

// Reads one value of byte pairs into n (most significant pair first).
// A lone hex digit closing the value would drop half a byte: refused.
value_read read_pairs(text_scanner& in, longnumber& n, int& count) {
    std::vector<unsigned char> bytes;
    std::string c;
    while (static_cast<int>(bytes.size()) < kMaxValueBytes) {
        if (!in.chunk(c)) break;   // the end of the file ends the value
        if (c.size() == 2 && is_hex_word(c)) {
            bytes.push_back(static_cast<unsigned char>(hex_digit_value(c[0]) * 16 + hex_digit_value(c[1])));
            continue;
        }
        if (hex_digit_value(static_cast<unsigned char>(c[0])) <= 15) return value_read::malformed;
        break;
    }
    count = static_cast<int>(bytes.size());
    n.resize(200, 1);
    n.clear();
    {
        auto w = n.write_bytes();
        for (int i = 0; i < count; ++i) w[i] = bytes[count - 1 - i];
    }
    n.grow(4);
    return value_read::ok;
}

}  // namespace

bool base_point_on_curve(const ell_domain& domain) {
    // G counts as on the curve only with both coordinates below p.
    if (domain.G.infinity || domain.p.is_zero()) return false;
    ell_point G(domain.G);
    return longnumber::compare(domain.G.x, domain.p) < 0 && longnumber::compare(domain.G.y, domain.p) < 0 &&
           is_on_curve(G, domain);
}

int read_elps(ell_domain& domain, const wxString& path) {
    file_ptr f(std::fopen(qv::path_bytes(path).c_str(), "r"));
    if (!f) {
        show_news(qv::tr("could not open elliptic-domain-file"));
        return 0;
    }
    text_scanner in(f.get());

    // "ID:" opens the file, with nothing before it.
    bool name_ok = std::getc(f.get()) == 'I' && std::getc(f.get()) == 'D' && std::getc(f.get()) == ':';
    std::string name_bytes;
    wxString name;
    if (name_ok && in.word(name_bytes, 300)) {
        name = wxString::FromUTF8(name_bytes.data(), name_bytes.size());
        // Domain names end up as file names: only a plain base name will do.
        name_ok = !name.empty() && qv::safe_base_name(name_bytes) == name_bytes;
    } else {
        name_ok = false;
    }
    if (!name_ok) {
        show_news(qv::tr("error, could not read name"));
        return 0;
    }

    ell_domain scratch;
    scratch.name = name;
    struct field {
        const char* label;
        longnumber* value;
        const char* error;
        const char* warning;
        int seconds;
    };
    const field fields[] = {
        {"MODUL:", &scratch.p, "error, could not read Modul p", "Warning, insufficient byte-# read", 3},
        {"coeff_A:", &scratch.a, "error, could not Coefficient a", "Warning, insufficient byte-# read", 3},
        {"coeff_B:", &scratch.b, "error, could not read coefficient b", "Warning, insufficient byte-# read", 3},
        {"q_MODUL:", &scratch.q, "error, could not read Group order q", "Warning, insufficient byte-# read", 3},
        {"X0:", &scratch.G.x, "error, could not read Point X0", "Warning, very low byte-# read", 5},
        {"Y0:", &scratch.G.y, "error, could not read Point Y0", "Warning, very low byte-# read", 3},
    };
    for (const field& fl : fields) {
        int count = 0;
        // A label that does not match leaves the reader inside some other
        // text: what followed would be read as the wrong numbers.
        if (!in.label(fl.label) || read_pairs(in, *fl.value, count) != value_read::ok) {
            show_news(qv::tr(fl.error));
            return 0;
        }
        if (count <= 3) show_timed_message(qv::tr(fl.warning), fl.seconds);
        if (fl.value == &scratch.p && modulus_too_large(scratch.p)) return 0;
    }
    f.reset();
    scratch.G.infinity = 0;
    if (scratch.p.is_zero()) {
        show_news(qv::tr("error, could not read Modul p"));
        return 0;
    }

    if (!base_point_on_curve(scratch)) {
        show_timed_message(qv::tr("wrong domain parameters or incomplete sp"
                                  "ec of Do! \nsupposedly primitive "
                                  "point d0 is not on curve\n please load valid Domain!"),
                           10);
        show_timed_message(qv::tr("trying to evaluate suggestion for primitive point.\nmight try manually "
                                  "edit elps file afterwards"),
                           3);
        if (!find_primitive_point(scratch.G, scratch)) return 0;
    }
    scratch.a_is_minus3 = ecc_a_is_minus3(scratch.a, scratch.p) ? 1 : 0;
    scratch.p.make_sparse();
    scratch.refresh_sizes();
    domain = scratch;
    return 1;
}

ell_domain domain_from_elps_file(const wxString& path) {
    ell_domain D;
    D.name = qv::tr("empty");
    for (longnumber* n : {&D.a, &D.b, &D.p, &D.q, &D.G.x, &D.G.y}) {
        n->drop_sparse();
        n->resize(8);
        n->clear();
        n->setsize(1);
    }
    D.G.infinity = 1;
    D.a_is_minus3 = 0;
    if (read_elps(D, path))
        show_timed_message(qv::tr("Loaded elliptic domain: ") + D.name, 5);
    else
        show_news(qv::tr("Elliptic domain parameter file not found"));
    return D;
}

// ---- the base-point search ------------------------------------------------------

bool modulus_too_large(const longnumber& p) {
    if (p.topbit() < max_domain_bits) return false;
    show_news(qv::tr("modulus p too large:\nthe domains of this program\nhave at most 1024 bits"));
    return true;
}

int find_primitive_point(ell_point& P, const ell_domain& D) {
    if (modulus_too_large(D.p)) return 0;
    {
        ell_point copy(P);
        if (is_on_curve(copy, D)) return 1;
    }
    if (!D.p.is_3_mod_4()) {
        show_timed_message(qv::tr("module is not 3 mod4"), 3);
        return 0;
    }
    ell_point T(P);
    if (!T.solve_y(D, 1)) {
        // Room for the carry of x + i beyond p.
        uint32_t room = D.p.current_len() + 2;
        if (T.x.capacity < room) T.x.resize(room);
        // Half of all x have a point on a sound curve: running out of tries
        // means the domain is not one. No message inside the loop, so a
        // damaged file costs a bounded wait and one answer.
        int i = 1;
        for (;; ++i) {
            if (i > primitive_point_tries) {
                show_news(qv::tr("Found nothing after many attempts"));
                return 0;
            }
            T.x.increment();
            if (T.solve_y(D, 1)) break;
        }
        show_timed_message(wxString::Format(qv::tr("Successful after %i attempts"), i), 1);
        wxString hx, hy;
        T.x.to_hex(hx, 0);
        T.y.to_hex(hy, 0);
        show_news(qv::tr("Found primitive point:\nDox: ") + hx + "\nDoy: " + hy);
    }
    ell_point check(T);
    if (!is_on_curve(check, D)) {
        show_news(qv::tr("something wrong here in get point!?!"));
        return 0;
    }
    P.assign(T);
    return 1;
}
