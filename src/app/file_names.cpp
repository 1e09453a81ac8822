#include "file_names.h"

namespace qv {

wxMBConv& file_name_conversion() {
    // UTF-8 with each byte that is not part of a UTF-8 sequence mapped to a
    // private-use character and back.
    static wxConvBrokenFileNames conversion(wxString("UTF-8"));
    return conversion;
}

void install_file_name_conversion() { wxConvFileName = &file_name_conversion(); }

}  // namespace qv
