#include "path_text.h"

namespace qv {

wxMBConv& path_conversion() {
    static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conversion;
}

std::string path_bytes(const wxString& name) {
    if (name.empty()) return std::string();
    const wxScopedCharBuffer bytes = name.mb_str(path_conversion());
    if (bytes.data() != nullptr && bytes.length() > 0) return std::string(bytes.data(), bytes.length());
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return std::string(utf8.data() != nullptr ? utf8.data() : "", utf8.length());
}

wxString path_text(const std::string& bytes) {
    if (bytes.empty()) return wxString();
    return wxString(bytes.data(), path_conversion(), bytes.size());
}

}  // namespace qv
