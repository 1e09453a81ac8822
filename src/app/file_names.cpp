#include "file_names.h"

#include "path_text.h"

namespace qv {

// The one conversion the layers below use for every path they open.
wxMBConv& file_name_conversion() { return path_conversion(); }

void install_file_name_conversion() { wxConvFileName = &file_name_conversion(); }

}  // namespace qv
