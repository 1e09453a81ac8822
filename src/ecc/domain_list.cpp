// The domain list and the domain file writer.
#include "domain_list.h"

#include "files.h"
#include "messages.h"
#include "path_text.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>

// Keeps an ordered list of curve domains, each owned through a pointer, and writes it out as text.
// Additions go through add_named, which refuses names already present and records that storable
// rejects, then stores a deep copy prepared for use. Lookups scan by name and copy the match out,
// and reordering moves only the pointers. The count is kept beside the vector and bounds every
// loop and index check, so code that changes the items must change it too. Saving checks storable
// again, since the items are public.
bool ecc_a_is_minus3(const longnumber& a, const longnumber& p);   // curve.cpp

namespace {

// Readers take words of at most this many characters.
constexpr size_t kMaxWord = 498;

std::string utf8_of(const wxString& s) {
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

bool has_blank(const std::string& s) {
    // The text is UTF-8, whose multi-byte characters use only bytes from 0x80 up, so no part of
    // one can be mistaken for a blank. The set is the one text_scanner::is_space splits words at.
    for (unsigned char c : s)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    return false;
}

bool hex_of(const longnumber& n, std::string& out) {
    longnumber copy(n);
    wxString h;
    if (!copy.to_hex(h, 0)) return false;
    out = h.ToStdString();
    return true;
}

}  // namespace

// The length of the text hex_of writes for n: two digits a byte, "0" for 0.
static std::size_t hex_width(const longnumber& n) {
    const std::uint32_t len = n.current_len();
    return len == 0 ? 1 : 2 * static_cast<std::size_t>(len);
}

bool ellipse_portfolio::storable(const ell_domain& D) {
    std::string name = utf8_of(D.name);
    // The limit counts UTF-8 bytes, not characters: a name of 250 two-byte letters has 500 bytes
    // and is refused.
    if (name.empty() || name.size() > kMaxWord || has_blank(name)) return false;
    // A number of 249 bytes gives exactly 498 digits and passes; one of 250 bytes gives 500 and is
    // refused.
    for (const longnumber* n : {&D.p, &D.a, &D.b, &D.q, &D.G.x, &D.G.y})
        if (hex_width(*n) > kMaxWord) return false;
    return true;
}

ellipse_portfolio::~ellipse_portfolio() { free(); }

void ellipse_portfolio::free() {
    items.clear();
    items.shrink_to_fit();
    count = 0;
}

void ellipse_portfolio::clear() {
    // Unlike free(), this keeps the array's capacity, so a reload can fill it again without
    // growing it from nothing.
    items.clear();
    count = 0;
}

bool ellipse_portfolio::contains(const wxString& name) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i]->name.length() == name.length() && items[i]->name == name) return true;
    return false;
}

int ellipse_portfolio::find(ell_domain& out, const wxString& name) const {
    for (int32_t i = 0; i < count; ++i) {
        if (items[i]->name.length() == name.length() && items[i]->name == name) {
            // The caller gets a deep copy, which stays valid when the entry is later moved or
            // removed.
            out.assign(*items[i]);
            return i;
        }
    }
    return -1;
}

int ellipse_portfolio::find(const wxString& name, ell_domain& out) const { return find(out, name); }

std::unordered_set<std::wstring> ellipse_portfolio::name_set() const {
    std::unordered_set<std::wstring> names;
    // Leaves room for the names a load will add, so that the table rehashes less often.
    names.reserve(static_cast<size_t>(count) * 2 + 16);
    for (int32_t i = 0; i < count; ++i) names.insert(items[i]->name.ToStdWstring());
    return names;
}

int ellipse_portfolio::add(const ell_domain* domain, uint8_t show) { return add_named(domain, show, nullptr); }

int ellipse_portfolio::add_named(const ell_domain* domain, uint8_t show, std::unordered_set<std::wstring>* names) {
    if (!domain) return -1;
    // With a set at hand the test is one hash lookup; without one it scans the list.
    if (names ? names->count(domain->name.ToStdWstring()) != 0 : contains(domain->name)) {
        if (show)
            show_timed_message(wxString(qv::tr("domain named : \"")) + domain->name +
                                   qv::tr("\" \nis already in domain list.\nnot imported."),
                               3);
        return count;
    }
    // A domain the file readers could not take back would be lost on the
    // next start, together with every domain after it.
    if (!storable(*domain)) {
        if (show)
            show_timed_message(wxString(qv::tr("domain named : \"")) + domain->name +
                                   qv::tr("\" \ncannot be kept in the domain list:\n"
                                     "its name must be one word of 1 to 498 characters\n"
                                     "and its numbers at most 498 hex digits.\nnot imported."),
                               3);
        return count;
    }
    try {
        // Room for many more at once: growing by one moved the whole array
        // for every record of a long list.
        if (items.size() == items.capacity()) items.reserve(std::max<size_t>(16, items.size() * 2));
        if (names) names->insert(domain->name.ToStdWstring());
    } catch (const std::bad_alloc&) {
        show_news(qv::tr("Error reallocating root pointer in ellipse list!\nFatal!! \nPlease exit program!"));
        return -1;
    }
    auto copy = std::make_unique<ell_domain>(*domain);
    if (ecc_a_is_minus3(copy->a, copy->p)) copy->a_is_minus3 = 1;
    copy->p.make_sparse();
    copy->refresh_sizes();
    items.push_back(std::move(copy));
    count += 1;
    return count;
}

int ellipse_portfolio::remove_at(int index) {
    if (count == 0 || index < 0 || index >= count) return -1;
    // Destroys the record and shifts the later ones down, so indices above this one drop by one.
    items.erase(items.begin() + index);
    count -= 1;
    return index;
}

int ellipse_portfolio::move_to_front(int index) {
    if (index < 0 || index >= count) return -1;
    // Rotates only the range up to index: with A B C D and index 2 the result is C A B D, the
    // others keeping their order.
    std::rotate(items.begin(), items.begin() + index, items.begin() + index + 1);
    return index;
}

int ellipse_portfolio::move_to_end(int index) {
    if (index < 0 || index >= count) return -1;
    // Carries the entry to the back by neighbour swaps: A B C D with index 1 becomes A C B D, then
    // A C D B.
    for (int32_t i = index; i + 1 < count; ++i) std::swap(items[i], items[i + 1]);
    return index;
}

int ellipse_portfolio::swap(int i, int j) {
    // Testing the larger index against count covers both.
    if (i < 0 || j < 0 || (i > j ? i : j) >= count) return -1;
    std::swap(items[i], items[j]);
    return j;
}

bool ellipse_portfolio::save(const wxString& path) {
    // The whole text is built in memory first, so a refused entry returns before the file is
    // touched.
    std::string text = " \n";
    for (int32_t i = 0; i < count; ++i) {
        const ell_domain& D = *items[i];
        if (!storable(D)) {
            show_news(wxString(qv::tr("domain named : \"")) + D.name +
                      qv::tr("\" \ncannot be kept in the domain list.\ndomain list not saved."));
            errno = 0;
            return false;
        }
        std::string p, a, b, q, gx, gy;
        hex_of(D.p, p);
        hex_of(D.a, a);
        hex_of(D.b, b);
        hex_of(D.q, q);
        hex_of(D.G.x, gx);
        hex_of(D.G.y, gy);
        // The blank after each label and value ends the word there, as load reads them word by
        // word.
        text += "ID: " + utf8_of(D.name) + " \n";
        text += "MODUL: " + p + " \n";
        text += "coeff_A: " + a + " \n";
        text += "coeff_B: " + b + " \n";
        text += "q_MODUL: " + q + " \n";
        text += "X0: " + gx + " \n";
        text += "Y0: " + gy + " \n \n";
    }
    // load reads on after a record until it meets another ID: or this word; without it the last
    // record would end in a read error.
    text += " END ";
    errno = 0;
    if (!qv::replace_file_atomically(qv::path_bytes(path), text, 0600)) {
        // Saved at once because showing the message may change errno, and restored afterwards for
        // the caller.
        const int e = errno;
        show_news(qv::with_cause(qv::tr("could not open domain-list file for writing"), e));
        errno = e;
        return false;
    }
    return true;
}
