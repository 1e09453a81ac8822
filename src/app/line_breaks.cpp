#include "line_breaks.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/display.h>
#include <wx/window.h>

namespace qv {

wxString break_to_width(const wxString& text, int width, const std::function<int(const wxString&)>& width_of) {
    wxString out;
    wxString line;
    std::size_t blank_end = 0;  // the length of `line` up to its last blank, 0 if none
    for (const wxUniChar c : text) {
        if (c == '\n') {
            out += line;
            out += c;
            line.clear();
            blank_end = 0;
            continue;
        }
        line += c;
        if (line.length() > 1 && width_of(line) > width) {
            const std::size_t cut = blank_end > 0 ? blank_end : line.length() - 1;
            out += line.Left(cut);
            out += '\n';
            line = line.Mid(cut);
            blank_end = 0;
        }
        if (c == ' ') blank_end = line.length();
    }
    return out + line;
}

namespace {

// The part of the screen a message box may take: the rest is left for the
// frame and the caption that the window manager puts round it.
constexpr int screen_share_percent = 90;

// A message box of the toolkit's own, never shown, whose message label
// measures texts as the shown box will lay them out: the same font, the
// same weight, the same width for a line of words.
class MessageBoxProbe {
public:
    MessageBoxProbe()
        : dialog_(gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", "x")) {
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog_));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* c = children; c != nullptr && label_ == nullptr; c = c->next)
            if (GTK_IS_LABEL(c->data)) label_ = GTK_LABEL(c->data);
        g_list_free(children);
        layout_ = gtk_widget_create_pango_layout(GTK_WIDGET(label_), nullptr);
        // The weight and size the box gives its message, if any.
        pango_layout_set_attributes(layout_, gtk_label_get_attributes(label_));
    }
    ~MessageBoxProbe() {
        g_object_unref(layout_);
        gtk_widget_destroy(dialog_);
    }
    MessageBoxProbe(const MessageBoxProbe&) = delete;
    MessageBoxProbe& operator=(const MessageBoxProbe&) = delete;

    // The text's size as the label lays it out, lines as they are.
    wxSize text_size(const wxString& text) {
        pango_layout_set_text(layout_, text.utf8_str(), -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout_, &width, &height);
        return wxSize(width, height);
    }

    // The width at which the label breaks a line of words by itself: its
    // count of characters at the width the toolkit reckons for one.
    int words_width() {
        PangoContext* context = pango_layout_get_context(layout_);
        PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context),
                                                              pango_context_get_language(context));
        const int per_char = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                      pango_font_metrics_get_approximate_digit_width(metrics));
        pango_font_metrics_unref(metrics);
        const int chars = gtk_label_get_max_width_chars(label_);
        return chars > 0 ? PANGO_PIXELS_FLOOR(chars * per_char) : 0;
    }

    // What the box adds round its message: the whole box's size for a text
    // less the text's own size.
    wxSize frame_of(const wxString& text) {
        gtk_label_set_text(label_, text.utf8_str());
        GtkRequisition natural;
        gtk_widget_get_preferred_size(dialog_, nullptr, &natural);
        return wxSize(natural.width, natural.height) - text_size(text);
    }

private:
    GtkWidget* dialog_;
    GtkLabel* label_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

}  // namespace

std::vector<wxString> message_box_pages(const wxString& text, const wxRect& screen) {
    MessageBoxProbe probe;
    const wxSize room(screen.width * screen_share_percent / 100, screen.height * screen_share_percent / 100);
    // A text wide enough that the box is as wide as the text, not as its
    // button, and narrow enough that the label does not break it.
    const wxSize frame = probe.frame_of(wxString('M', 20));
    int width = room.x - frame.x;
    const int words = probe.words_width();
    if (words > 0) width = std::min(width, words);
    // A pixel to spare for rounding, and never narrower than a few characters.
    width = std::max(width - 2, probe.text_size("MMMMM").x);
    const wxString lines = break_to_width(text, width, [&](const wxString& line) { return probe.text_size(line).x; });

    // The lines shared out among boxes that fit the screen's height; a line
    // is never split between two, and the empty lines where one box ends
    // and the next begins (a text's last line feeds among them) are left out.
    const int height = std::max(room.y - frame.y, 1);
    std::vector<wxString> pages(1);
    bool first_line = true;
    bool full = false;  // the last box takes no more lines
    for (const wxString& line : wxSplit(lines, '\n', '\0')) {
        if (first_line) {
            pages.back() = line;
            first_line = false;
            continue;
        }
        if (!full) {
            const wxString longer = pages.back() + "\n" + line;
            if (probe.text_size(longer).y <= height) {
                pages.back() = longer;
                continue;
            }
            full = true;
        }
        if (line.empty()) continue;
        pages.push_back(line);
        full = false;
    }
    return pages;
}

wxRect message_screen() {
    wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    const int index = main != nullptr ? wxDisplay::GetFromWindow(main) : wxNOT_FOUND;
    return wxDisplay(static_cast<unsigned>(std::max(index, 0))).GetClientArea();
}

}  // namespace qv
