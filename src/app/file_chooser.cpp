#include "file_chooser.h"

#include <gtk/gtk.h>

#include "path_text.h"

namespace qv {

std::vector<wxString> run_chooser(wxDialog& chooser) {
    std::vector<wxString> names;
    if (chooser.ShowModal() != wxID_OK) return names;
    // The native dialog lives as long as the toolkit's, and still holds the
    // answer once it has been hidden. A folder chooser with nothing selected
    // in it answers its current folder, as the toolkit's does.
    GtkWidget* widget = chooser.GetHandle();
    if (widget == nullptr || !GTK_IS_FILE_CHOOSER(widget)) return names;
    GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(widget));
    for (GSList* item = chosen; item != nullptr; item = item->next) {
        names.push_back(path_text(static_cast<const char*>(item->data)));
        g_free(item->data);
    }
    g_slist_free(chosen);
    return names;
}

}  // namespace qv
