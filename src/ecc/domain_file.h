// Single-domain ".elps" files and the search for a base point on a curve.
//
// An ".elps" file is plain text: "ID:" as its first three characters, the
// domain's name (one word of at most 300 characters), then the labels
// "MODUL:", "coeff_A:", "coeff_B:", "q_MODUL:", "X0:" and "Y0:", each
// followed by its value in hexadecimal byte pairs, most significant first.
// Pairs may be separated by white space but not split. A value ends at the
// first chunk (one or two non-blank characters) that is not a pair of hex
// digits, for example " ;", which is consumed; or after 199 bytes.
//
// Also here: `text_scanner`, the reader of the program's labelled text files
// (".elps", ".els", ".pell"), which reads them the way formatted input with
// width-limited words does, without fixed buffers.
#pragma once
#include "curve.h"

#include <cstdio>
#include <string>
#include <wx/string.h>

// Reads a text file as labels and words. White space is blank, tab, line
// feed, vertical tab, form feed and carriage return, so files with CR LF line
// ends read like LF files.
class text_scanner {
public:
    explicit text_scanner(FILE* file) : file_(file) {}

    static bool is_space(int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Skips any run of white space, also none.
    void skip_space();
    // Skips white space, then matches `label` character by character. On a
    // mismatch the characters that matched are consumed and the first one that
    // did not is left unread. False also at the end of the file.
    bool label(const char* label);
    // Skips white space, then reads one word of 1 to `width` non-blank
    // characters; a longer word is cut and its rest stays unread. False (out
    // empty) at the end of the file.
    bool word(std::string& out, std::size_t width);
    // Skips white space, then reads one or two non-blank characters. False at
    // the end of the file.
    bool chunk(std::string& out) { return word(out, 2); }
    // True once a read met the end of the file (or a read error).
    bool at_end() const { return end_; }

private:
    int get();
    void unget(int c);
    FILE* file_;
    bool end_ = false;
};

// True when every character is a hexadecimal digit and there is at least one.
bool is_hex_word(const std::string& word);

// Fills `domain` from an ".elps" file. The file is read into a scratch record;
// `domain` is replaced only when every field was read, p is at most
// max_domain_bits long and G lies on the curve,
// or a point on the curve was found for it (find_primitive_point); then
// a_is_minus3 is set from p = a + 3 and p's sparse form is built. 1 on
// success; 0 (record untouched) otherwise, after a message.
int read_elps(ell_domain& domain, const wxString& path);

// Whether G is a finite point on the curve with both coordinates below p
// (p not zero). Neither argument changes.
bool base_point_on_curve(const ell_domain& domain);

// A domain read from an ".elps" file: the empty domain "empty" (all numbers
// 0, G the neutral element) when the file cannot be read.
ell_domain domain_from_elps_file(const wxString& path);

// When P is not on the curve of D (and p is 3 mod 4), replaces it by the
// first point whose x is P's x plus i (i = 0 to primitive_point_tries) and
// whose y is the smaller root, telling the outcome once at the end. 1 when P
// lies on the curve at the end, else 0 (P unchanged). The order of the point
// found is not tested.
// A modulus above max_domain_bits is refused at once (0, after "modulus p
// too large", P unchanged): every try costs a square root modulo p.
constexpr int primitive_point_tries = 64;
int find_primitive_point(ell_point& P, const ell_domain& D);

// The largest modulus of a domain this program uses (the built-in
// "stretchdom_1024"). An ".elps" file with a longer p is refused before
// anything else is read or computed; so is a base-point search on one.
constexpr int32_t max_domain_bits = 1024;
// Whether p is above max_domain_bits; tells the user so when it is.
bool modulus_too_large(const longnumber& p);
