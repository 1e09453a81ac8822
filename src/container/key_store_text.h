// Scanning the plain text of the key files: labelled fields, each value one
// word, read the way the program's formatted input reads them (a label
// matches character for character, any run of white space, also none, may
// stand around labels and values).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "text_scan.h"

namespace key_store_text {

// The labels of one record of each file, in their order.
extern const std::vector<const char*> names_labels;    // "id:", "Name:"
extern const std::vector<const char*> private_labels;  // ... "DomainName:", "d:"
extern const std::vector<const char*> public_labels;   // ... "DomName:", "Ax:", "Ay:"

class scanner {
public:
    explicit scanner(const std::string& text) : in_(text), size_(text.size()) {}
    // White space, `label`, white space, then one word into `value`. False
    // (nothing taken) when the label or the word is not there.
    bool field(const char* label, std::string& value);
    // True when only white space is left.
    bool at_end();
    // Steps over one byte (the loaders' search for the next record).
    bool skip_byte();
    std::size_t position() const { return in_.position(); }

private:
    qv::text_scan in_;
    std::size_t size_;
};

// Reads whole records one after another and hands each record's values (as
// UTF-8 texts) to `emit`. True when the text ends after a whole record (or
// holds none); false when it stops at text that is not a whole record.
bool parse(const std::string& text, const std::vector<const char*>& labels,
           const std::function<void(const std::vector<wxString>&)>& emit);

}  // namespace key_store_text
