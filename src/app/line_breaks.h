// Long lines fitted to a width on the screen: the one way the message windows
// break a line too wide for them (the timed message window and the toolkit's
// message box alike), so that a long file name is read whole.
#pragma once
#include <functional>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

namespace qv {

// Breaks every line of `text` that is wider than `width` pixels, as
// `width_of` measures a line, into lines that fit, keeping every character:
// a line feed goes in after the line's last blank when it has one, so that
// words stay whole, else before the first character that would run past the
// width. Removing the line feeds put in gives the text back.
wxString break_to_width(const wxString& text, int width, const std::function<int(const wxString&)>& width_of);

// The text of a message for the toolkit's message box, in as many boxes as
// it needs on `screen` (the client area of the screen the box opens on): its
// long lines broken within a width that keeps the box, its frame and its
// caption on the screen (never wider than the box's own width for a line of
// words, so a message of short lines looks as it always did), and its lines
// shared out among boxes that each fit the screen's height with their OK
// button. One text, unchanged, for a message that fits one box.
std::vector<wxString> message_box_pages(const wxString& text, const wxRect& screen);

// The client area of the screen a window without a parent opens on: the one
// the program's main window is on, else the first.
wxRect message_screen();

}  // namespace qv
