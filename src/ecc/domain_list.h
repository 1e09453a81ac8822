// The list of known curve domains and the text format of domain files (the
// domain-list file "ellipse_list.els" and single-domain ".els" files).
//
// File format: " \n", then per domain the lines "ID: %s \n", "MODUL: %s \n",
// "coeff_A: %s \n", "coeff_B: %s \n", "q_MODUL: %s \n", "X0: %s \n" and
// "Y0: %s \n \n" (name in UTF-8, numbers in lower-case hex), then " END "
// with no line end. Readers take white-space separated words of at most 498
// characters, so a domain is only stored when it can be read back: a name of
// one word (no white space) of 1 to 498 bytes, and numbers of at most 498
// hexadecimal digits.
#pragma once
#include "curve.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include <wx/string.h>

class ellipse_portfolio {
public:
    // The records owned by the list, in list order; `count` is their number.
    std::vector<std::unique_ptr<ell_domain>> items;
    int32_t count = 0;

    ellipse_portfolio() = default;
    ~ellipse_portfolio();
    ellipse_portfolio(const ellipse_portfolio&) = delete;
    ellipse_portfolio& operator=(const ellipse_portfolio&) = delete;

    // Destroys every entry and frees the array.
    void free();
    // Destroys every entry; count := 0.
    void clear();

    bool contains(const wxString& name) const;
    // Index of the first entry of that name, copied into out; -1 (out
    // unchanged) when there is none. Both argument orders are accepted.
    int find(ell_domain& out, const wxString& name) const;
    int find(const wxString& name, ell_domain& out) const;

    // Appends a copy (a_is_minus3 and p's sparse form recomputed). Returns
    // the new count; the unchanged count for a name already present or a
    // domain that could not be stored in a domain file (with a 3-second
    // message when show is set); -1 for a null domain or out of memory.
    int add(const ell_domain* domain, uint8_t show);

    int remove_at(int index);
    int move_to_front(int index);
    int move_to_end(int index);
    int swap(int i, int j);

    // Reads a domain-list file and appends each record with add() (which
    // refuses names already present). Returns 0 when the file cannot be
    // opened, holds no "ID:" or its first record is incomplete; otherwise the
    // value of the last add(). Never empties the list (domain_list_read.cpp).
    // `error`, when given, gets the errno of an open or read that failed (its
    // cause is told), 0 when the file was read or its text was at fault.
    int load(const wxString& path, uint8_t messages, int* error = nullptr);
    // Empties the list, then loads the path with messages off.
    int reload(const wxString& path);

    // Writes the whole list in the domain file format, replacing the file
    // atomically. False (file unchanged) when it cannot be written or when an
    // entry could not be read back, after a message; errno then holds the
    // error of the file call that failed (0 for a refused entry).
    bool save(const wxString& path);

    // Whether the domain can be written to a domain file and read back.
    static bool storable(const ell_domain& domain);

private:
    // add() with the names of the list at hand: a load of many records asks
    // this set instead of reading every earlier name for each record. The
    // set lives only for one load, since callers may change `items` freely.
    int add_named(const ell_domain* domain, uint8_t show, std::unordered_set<std::wstring>* names);
    std::unordered_set<std::wstring> name_set() const;
};
