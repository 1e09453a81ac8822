#include "text_utils.h"

#include <algorithm>
#include <cctype>

int split_at_char(const wxString& text, wxArrayString& pieces, wxUniChar delimiter) {
    pieces.Clear();
    wxString run;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        if (*it == delimiter) {
            if (!run.empty()) pieces.Add(run);
            run.clear();
        } else {
            run += *it;
        }
    }
    if (!run.empty()) pieces.Add(run);
    return static_cast<int>(pieces.GetCount());
}

int suggest_key_id(const wxString& name, wxString& identifier) {
    wxString copy = name;
    copy.Trim(true).Trim(false);
    wxString id = copy.Left(2);
    if (copy.length() >= 2) copy.Remove(0, 2);
    for (;;) {
        const int blank = copy.Find(' ');
        if (blank == wxNOT_FOUND) break;
        copy = copy.Mid(static_cast<size_t>(blank));
        copy.Trim(false);
        if (copy.empty()) break;
        id += copy.Left(2);
    }
    identifier = id;
    return 1;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int read_hex_bytes_rev(FILE* file, unsigned char* buffer, int n) {
    int count = 0;
    while (count < n) {
        char token[3] = {0, 0, 0};
        if (std::fscanf(file, " %2s", token) != 1) break;
        if (token[0] == 0 || token[1] == 0) break;
        const int hi = hex_value(token[0]), lo = hex_value(token[1]);
        if (hi < 0 || lo < 0) break;
        buffer[count++] = static_cast<unsigned char>(16 * hi + lo);
    }
    std::reverse(buffer, buffer + count);
    return count;
}
