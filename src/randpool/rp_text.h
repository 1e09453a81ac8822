// The program's own texts as shown to the user.
#pragma once
#include <wx/intl.h>
#include <wx/string.h>

#include "messages.h"

namespace rp {
// The translation of a program text. The toolkit keeps a per-thread table of
// texts it has no translation for and frees it only for its own threads, so
// on other threads (whose messages go through the GUI thread anyway) the text
// is taken as written.
inline wxString text(const char* s) {
    const wxString t = wxString::FromUTF8(s);
    return qv::is_gui_thread() ? wxGetTranslation(t) : t;
}
}  // namespace rp
