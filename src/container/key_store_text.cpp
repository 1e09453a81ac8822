/*
 * Cuts key-file text into records: parse walks a label list over a scanner and hands a record on
 * once its last field has matched.
 */
#include "key_store_text.h"

namespace key_store_text {

const std::vector<const char*> names_labels = {"id:", "Name:"};
const std::vector<const char*> private_labels = {"id:", "Name:", "DomainName:", "d:"};
const std::vector<const char*> public_labels = {"id:", "Name:", "DomName:", "Ax:", "Ay:"};

bool scanner::field(const char* label, std::string& value) {
    const std::size_t start = in_.position();
    if (in_.spaced_label(label) && in_.word(std::string::npos, value)) return true;
    // The label may have matched with no word behind it, so the position returns to before the
    // label.
    in_.set_position(start);
    return false;
}

bool scanner::at_end() { return in_.at_end(); }

bool scanner::skip_byte() {
    if (in_.position() >= size_) return false;
    in_.set_position(in_.position() + 1);
    return true;
}

bool parse(const std::string& text, const std::vector<const char*>& labels,
           const std::function<void(const std::vector<wxString>&)>& emit) {
    scanner s(text);
    std::vector<wxString> values(labels.size());
    std::string word;
    while (!s.at_end()) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Records emitted earlier stay with the caller; a half-read one is never handed on.
            if (!s.field(labels[i], word)) return false;
            values[i] = wxString::FromUTF8(word.data(), word.size());
        }
        emit(values);
    }
    return true;
}

}  // namespace key_store_text
