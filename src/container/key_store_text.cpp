#include "key_store_text.h"

#include <cstring>

namespace key_store_text {

const std::vector<const char*> names_labels = {"id:", "Name:"};
const std::vector<const char*> private_labels = {"id:", "Name:", "DomainName:", "d:"};
const std::vector<const char*> public_labels = {"id:", "Name:", "DomName:", "Ax:", "Ay:"};

namespace {
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }
}  // namespace

void scanner::skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

bool scanner::field(const char* label, std::string& value) {
    const std::size_t start = pos_;
    skip_space();
    const std::size_t n = std::strlen(label);
    if (text_.compare(pos_, n, label) != 0) {
        pos_ = start;
        return false;
    }
    pos_ += n;
    skip_space();
    std::size_t end = pos_;
    while (end < text_.size() && !is_space(text_[end])) ++end;
    if (end == pos_) {
        pos_ = start;
        return false;
    }
    value.assign(text_, pos_, end - pos_);
    pos_ = end;
    return true;
}

bool scanner::at_end() {
    skip_space();
    return pos_ >= text_.size();
}

bool scanner::skip_byte() {
    if (pos_ >= text_.size()) return false;
    ++pos_;
    return true;
}

bool parse(const std::string& text, const std::vector<const char*>& labels,
           const std::function<void(const std::vector<wxString>&)>& emit) {
    scanner s(text);
    std::vector<wxString> values(labels.size());
    std::string word;
    while (!s.at_end()) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (!s.field(labels[i], word)) return false;
            values[i] = wxString::FromUTF8(word.data(), word.size());
        }
        emit(values);
    }
    return true;
}

}  // namespace key_store_text
