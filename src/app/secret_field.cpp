#include "secret_field.h"

#include <gtk/gtk.h>

#include <cstring>

#include <wx/eventfilter.h>
#include <wx/textctrl.h>

namespace qv {

namespace {

// The native widget behind the field: a GtkEntry for a single line, a
// GtkTextView inside a scrolled window for several.
GtkEntry* entry_of(const wxTextCtrl& field) {
    GtkWidget* w = field.GetHandle();
    return w && GTK_IS_ENTRY(w) ? GTK_ENTRY(w) : nullptr;
}

GtkTextBuffer* text_buffer_of(const wxTextCtrl& field) {
    GtkWidget* w = field.GetHandle();
    if (w && GTK_IS_BIN(w)) w = gtk_bin_get_child(GTK_BIN(w));
    return w && GTK_IS_TEXT_VIEW(w) ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)) : nullptr;
}

}  // namespace

secure_string read_secret_field(const wxTextCtrl& field) {
    secure_string out;
    if (GtkEntry* entry = entry_of(field)) {
        GtkEntryBuffer* buffer = gtk_entry_get_buffer(entry);
        // The buffer's own storage, not a copy.
        out.assign(gtk_entry_buffer_get_text(buffer), gtk_entry_buffer_get_bytes(buffer));
    } else if (GtkTextBuffer* buffer = text_buffer_of(field)) {
        // Character by character out of the buffer's own pieces: the
        // toolkit's whole-text call gathers the text in a string that grows,
        // and each block it outgrows goes back unwiped.
        out.reserve(4 * static_cast<std::size_t>(gtk_text_buffer_get_char_count(buffer)));
        char one[6];
        GtkTextIter at;
        gtk_text_buffer_get_start_iter(buffer, &at);
        for (; !gtk_text_iter_is_end(&at); gtk_text_iter_forward_char(&at)) {
            // A picture or a child widget holds no text.
            if (gtk_text_iter_get_pixbuf(&at) || gtk_text_iter_get_child_anchor(&at)) continue;
            const gint len = g_unichar_to_utf8(gtk_text_iter_get_char(&at), one);
            out.append(one, static_cast<std::size_t>(len));
        }
        secure_wipe(one, sizeof one);
    }
    return out;
}

void read_secret_field(const wxTextCtrl& field, secret_text& out) {
    const secure_string utf8 = read_secret_field(field);
    (void)assign_utf8_secret(out.str(), utf8.data(), utf8.size());
}

// The changes made here are no user's edit: like a set value, they send no
// text-changed event (a wxEventBlocker on wxEVT_TEXT over each).
void empty_secret_field(wxTextCtrl& field) {
    wxEventBlocker quiet(&field, wxEVT_TEXT);
    if (GtkEntry* entry = entry_of(field)) {
        gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
    } else if (GtkTextBuffer* buffer = text_buffer_of(field)) {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gtk_text_buffer_delete(buffer, &start, &end);
    }
}

void put_secret_field(wxTextCtrl& field, const char* utf8, std::size_t n) {
    empty_secret_field(field);
    wxEventBlocker quiet(&field, wxEVT_TEXT);
    GtkEntry* entry = entry_of(field);
    GtkTextBuffer* buffer = entry ? nullptr : text_buffer_of(field);
    // A multi-line buffer joins neighbouring characters into one piece of
    // storage unless a tag begins or ends between them, and frees a piece
    // unwiped when its text is deleted: every second character carries a tag
    // that changes nothing shown, so that no piece holds more than one.
    GtkTextTag* apart = buffer ? gtk_text_buffer_create_tag(buffer, nullptr, nullptr) : nullptr;
    // One character at a time, as typing puts them in: the insertion's
    // signals hand their handlers a copy of the text up to its end mark and
    // free it unwiped, a copy here of one character.
    char one[5] = {};
    gint at = 0;
    bool tagged = false;
    for (std::size_t i = 0; i < n;) {
        std::size_t len = 1;
        while (i + len < n && len < 4 && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) ++len;
        std::memcpy(one, utf8 + i, len);
        one[len] = '\0';
        if (entry) {
            gtk_editable_insert_text(GTK_EDITABLE(entry), one, static_cast<gint>(len), &at);
        } else if (buffer) {
            GtkTextIter end;
            gtk_text_buffer_get_end_iter(buffer, &end);
            if (tagged)
                gtk_text_buffer_insert_with_tags(buffer, &end, one, static_cast<gint>(len), apart, nullptr);
            else
                gtk_text_buffer_insert(buffer, &end, one, static_cast<gint>(len));
            tagged = !tagged;
        }
        i += len;
    }
    secure_wipe(one, sizeof one);
}

void take_return_key(wxTextCtrl& field) {
    field.Bind(wxEVT_KEY_DOWN, [&field](wxKeyEvent& key) {
        const int code = key.GetKeyCode();
        if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && field.HasFlag(wxTE_PROCESS_ENTER)) {
            // The event the toolkit would send, without the text in it.
            wxCommandEvent enter(wxEVT_TEXT_ENTER, field.GetId());
            enter.SetEventObject(&field);
            if (field.HandleWindowEvent(enter)) return;
        }
        key.Skip();
    });
}

void cover_secret_field(wxTextCtrl& field, const wxString& filler) {
    empty_secret_field(field);
    // The set value reads the old text first: it is empty by now.
    field.ChangeValue(filler);
}

}  // namespace qv
