#include "secret_field.h"

#include <gtk/gtk.h>

#include <algorithm>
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

// A multi-line buffer joins neighbouring characters into one segment of
// storage unless a tag begins or ends between them, and frees the segments it
// joins or splits unwiped. Each character gets one of three states (no tag,
// one tag or the other, tags that change nothing shown), never the state of
// a neighbour, so that no segment holds more than one character: whether the
// text is put in here or typed, and after a deletion. (A text pasted in comes
// as one segment all the same.)
GtkTextTag* apart_tag(GtkTextBuffer* buffer, int k) {
    static const char* const names[2] = {"qv-apart-1", "qv-apart-2"};
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), names[k]);
    return tag ? tag : gtk_text_buffer_create_tag(buffer, names[k], nullptr);
}

// The state of the character at `offset`; -1 where there is none.
int apart_state(GtkTextBuffer* buffer, gint offset) {
    if (offset < 0 || offset >= gtk_text_buffer_get_char_count(buffer)) return -1;
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    for (int k = 0; k < 2; ++k)
        if (gtk_text_iter_has_tag(&at, apart_tag(buffer, k))) return k + 1;
    return 0;
}

// The characters from `from` to `to` set apart from their neighbours (the
// one after the range keeps its state).
void set_apart(GtkTextBuffer* buffer, gint from, gint to) {
    to = std::min(to, gtk_text_buffer_get_char_count(buffer));
    for (gint i = std::max(from, 0); i < to; ++i) {
        const int left = apart_state(buffer, i - 1);
        const int right = i + 1 < to ? -1 : apart_state(buffer, i + 1);
        int state = 0;
        while (state == left || state == right) ++state;
        if (apart_state(buffer, i) == state) continue;
        for (int k = 0; k < 2; ++k) {
            // Iterators do not outlive a change of the buffer.
            GtkTextIter start, end;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, i);
            gtk_text_buffer_get_iter_at_offset(buffer, &end, i + 1);
            if (state == k + 1)
                gtk_text_buffer_apply_tag(buffer, apart_tag(buffer, k), &start, &end);
            else
                gtk_text_buffer_remove_tag(buffer, apart_tag(buffer, k), &start, &end);
        }
    }
}

// After the buffer's own handlers: the insertion's end, and the place of a
// deletion.
void inserted_apart(GtkTextBuffer* buffer, GtkTextIter* end, gchar* text, gint len, gpointer) {
    const gint to = gtk_text_iter_get_offset(end);
    set_apart(buffer, to - static_cast<gint>(g_utf8_strlen(text, len)), to);
}

void deleted_apart(GtkTextBuffer* buffer, GtkTextIter* at, GtkTextIter*, gpointer) {
    const gint offset = gtk_text_iter_get_offset(at);
    set_apart(buffer, offset, offset + 1);
}

void keep_characters_apart(GtkTextBuffer* buffer) {
    static const char key[] = "qv-characters-apart";
    if (g_object_get_data(G_OBJECT(buffer), key)) return;
    g_object_set_data(G_OBJECT(buffer), key, GINT_TO_POINTER(1));
    g_signal_connect_after(buffer, "insert-text", G_CALLBACK(inserted_apart), nullptr);
    g_signal_connect_after(buffer, "delete-range", G_CALLBACK(deleted_apart), nullptr);
}

}  // namespace

secure_string read_secret_field(const wxTextCtrl& field) {
    secure_string out;
    if (GtkEntry* entry = entry_of(field)) {
        GtkEntryBuffer* buffer = gtk_entry_get_buffer(entry);
        // The buffer's own storage, not a copy.
        out.assign(gtk_entry_buffer_get_text(buffer), gtk_entry_buffer_get_bytes(buffer));
    } else if (GtkTextBuffer* buffer = text_buffer_of(field)) {
        // Character by character out of the buffer's own segments: the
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
    // From here on, what is put in or typed is kept in segments of one
    // character.
    if (buffer) keep_characters_apart(buffer);
    // One character at a time, as typing puts them in: the insertion's
    // signals hand their handlers a copy of the text up to its end mark and
    // free it unwiped, a copy here of one character.
    char one[5] = {};
    gint at = 0;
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
            gtk_text_buffer_insert(buffer, &end, one, static_cast<gint>(len));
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
