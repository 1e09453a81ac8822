/*
 * Acts on dialogs while their modal run keeps the test's own code waiting: timers and calls queued
 * on the application fire inside the dialog's event loop and press, select or close from there.
 * The modal hook records a window as it is about to open, then either returns a result in its
 * place or lets it run. Other helpers read back from GTK where text and buttons lie, in screen
 * coordinates, and judge the line breaks found there. The toolkit calls belong on the GUI thread
 * and need a display.
 */
#include "gui_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtk/gtk.h>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/weakref.h>

#include "file_names.h"
#include "thrower.h"

namespace apptest {

// The timer starts here, before the dialog runs, and the stopwatch too, so time spent before
// ShowModal counts towards the limit. The dialog is held by reference and has to outlive this
// object.
WhenModal::WhenModal(wxDialog& dialog, std::function<void()> act, int limit_ms)
    : dialog_(dialog), act_(std::move(act)), limit_ms_(limit_ms) {
    Start(20);
}

void WhenModal::Notify() {
    if (!dialog_.IsModal()) return;
    if (!acted_) {
        // Set before the call, since the action may run an event loop of its own in which this
        // timer ticks again; set afterwards, the action could be started twice.
        acted_ = true;
        if (act_) act_();
        return;
    }
    if (watch_.Time() > limit_ms_) {
        ADD_FAILURE() << "the dialog was still open after " << limit_ms_ << " ms";
        // Stopped first, so that no later tick reports the same failure again.
        Stop();
        dialog_.EndModal(-99);
    }
}

// The handler has run by the time this returns. A missing control is a fatal failure that leaves
// only this function, so the caller carries on after it.
void click(wxWindow* dialog, long id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no control " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void press_enter(wxWindow* dialog, long id) {
    wxWindow* box = dialog->FindWindow(id);
    ASSERT_NE(box, nullptr) << "no control " << id;
    wxCommandEvent event(wxEVT_TEXT_ENTER, id);
    event.SetEventObject(box);
    // A handler may read the text from the event instead of the box, so the event carries it. The
    // cast is unchecked: the id must belong to a text control.
    event.SetString(static_cast<wxTextCtrl*>(box)->GetValue());
    box->GetEventHandler()->ProcessEvent(event);
}

void press_key(wxTextCtrl* box, unsigned keyval) {
    ASSERT_NE(box, nullptr);
    GtkWidget* widget = box->GetHandle();
    // A multi-line box's handle is a scrolled window around the text view, while a single-line box
    // is the entry itself. The key has to go to the inner widget.
    if (GTK_IS_BIN(widget) && gtk_bin_get_child(GTK_BIN(widget))) widget = gtk_bin_get_child(GTK_BIN(widget));
    // The toolkit hands keys only to a box on the screen.
    ASSERT_TRUE(gtk_widget_get_mapped(widget)) << "the box is not shown";
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    // Return on a PC keyboard, should the map not say
    guint16 hardware = keyval == GDK_KEY_Return ? 36 : 0;
    // The first key that gives this value is taken. If the map has none, the default set above
    // stays.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n_keys) && n_keys > 0)
        hardware = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // A time of its own: the toolkit drops a key event that looks like the
    // one before (same time, same key).
    static guint32 last_time = 0;
    // Milliseconds, forced to be later than the last call's: with 5000 used before and the clock
    // still at 5000, this gives 5001. Press and release share one time, as their types differ.
    last_time = std::max<guint32>(last_time + 1, static_cast<guint32>(g_get_monotonic_time() / 1000));
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference on the window, so the event needs one of its own.
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = last_time;
        event->key.keyval = keyval;
        event->key.hardware_keycode = hardware;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}

void press_return_key(wxTextCtrl* box) { press_key(box, GDK_KEY_Return); }

// A drop event is not a command event and does not travel up to parent windows: the handler must
// sit on the field itself.
void drop(wxWindow* dialog, long field_id, const std::vector<wxString>& names) {
    wxWindow* field = dialog->FindWindow(field_id);
    ASSERT_NE(field, nullptr) << "no control " << field_id;
    // The event owns the array it is given.
    auto* files = new wxString[names.size()];
    std::copy(names.begin(), names.end(), files);
    wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(names.size()), files);
    event.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(event);
}

// Null both when the id is unknown and when the control is not a text box.
wxTextCtrl* text_box(wxWindow* dialog, long id) {
    return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
}

Watcher::Watcher() { Register(); }
Watcher::~Watcher() { Unregister(); }

// Runs before the window opens. Fields that do not apply to the kind found keep their defaults, so
// timer_ms stays -1 for anything but a thrower.
int Watcher::Enter(wxDialog* dialog) {
    SeenDialog s;
    s.thread = std::this_thread::get_id();
    if (auto* m = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        s.kind = "message";
        s.text = m->GetMessage();
        s.caption = m->GetCaption();
        s.style = m->GetMessageDialogStyle();
    } else if (auto* t = dynamic_cast<thrower*>(dialog)) {
        s.kind = "thrower";
        s.text = text_box(t, thrower::ID_TEXTCTRL1)->GetValue();
        s.timer_ms = t->timer().IsRunning() ? t->timer().GetInterval() : 0;
    } else if (auto* f = dynamic_cast<wxFileDialogBase*>(dialog)) {
        s.kind = "file";
        s.text = f->GetMessage();
        s.wildcard = f->GetWildcard();
        s.directory = f->GetDirectory();
        s.style = f->GetWindowStyleFlag();
    } else if (auto* d = dynamic_cast<wxDirDialogBase*>(dialog)) {
        s.kind = "dir";
        s.text = d->GetMessage();
        s.directory = d->GetPath();
    } else {
        s.kind = "other";
    }
    const bool is_thrower = s.kind == "thrower";
    // Recorded before the answer is asked for, so windows that never open are listed too and the
    // answer can look at its own entry. A dialog that passes the hook twice is listed twice.
    seen.push_back(s);
    // With no answer set, the window runs for real.
    int rc = answer ? answer(dialog) : wxID_NONE;
    if (rc == wxID_NONE) {
        ++open;
        if (is_thrower && close_throwers) {
            // The queued call runs later, in the dialog's own loop. By then the dialog may have
            // ended or been destroyed, which the weak reference and IsModal tell.
            wxWeakRef<wxDialog> ref(dialog);
            wxTheApp->CallAfter([ref]() {
                if (ref && ref->IsModal()) click(ref.get(), thrower::ID_BUTTON1);
            });
        }
    }
    return rc;
}

// The toolkit calls this only for windows that Enter let run, so it balances the increment there.
void Watcher::Exit(wxDialog*) { --open; }

namespace {
// Holds the loop and the condition by reference; both must outlive the timer, as they do in
// run_events_until.
class LoopStopper : public wxTimer {
public:
    LoopStopper(wxGUIEventLoop& loop, const std::function<bool()>& done, int limit_ms)
        : loop_(loop), done_(done), limit_ms_(limit_ms) {}
    void Notify() override {
        // IsRunning is false while a nested loop, such as a dialog's, is the active one. The exit
        // then waits for that loop to end, even past the limit.
        if (loop_.IsRunning() && (done_() || watch_.Time() > limit_ms_)) {
            Stop();
            loop_.ScheduleExit();
        }
    }

private:
    wxGUIEventLoop& loop_;
    const std::function<bool()>& done_;
    int limit_ms_;
    wxStopWatch watch_;
};
}  // namespace

namespace {
// The choosers being answered: the toolkit's file dialog passes the modal
// hook twice as it opens.
std::set<wxDialog*>& answering() {
    static std::set<wxDialog*> choosers;
    return choosers;
}

// Selects the names in a shown chooser, then accepts once it holds them.
class NativeChooserAnswer : public wxTimer {
public:
    // Owns itself: made with new and deleted through finish(). The names are sorted because held()
    // returns a sorted list and the two are compared whole. select() reads the first name, so
    // there must be one.
    NativeChooserAnswer(wxDialog* chooser, std::vector<std::string> names, bool accept)
        : key_(chooser), chooser_(chooser), names_(std::move(names)), accept_(accept) {
        std::sort(names_.begin(), names_.end());
        answering().insert(chooser);
        Start(20);
    }

    void Notify() override {
        // The dialog was destroyed meanwhile; only the cleanup is left.
        if (!chooser_) return finish();
        if (!chooser_->IsModal()) return;
        auto* native = GTK_FILE_CHOOSER(chooser_->GetHandle());
        const std::vector<std::string> now = held(native);
        // Checked before selecting, so acceptance comes on a later tick than the selection, once
        // the chooser really reports it. One file too many also counts as a mismatch.
        if (now == names_) {
            gtk_dialog_response(GTK_DIALOG(chooser_->GetHandle()), accept_ ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
            return finish();
        }
        if (watch_.Time() > 8000) {
            std::string seen;
            for (const std::string& name : now) seen += " [" + name + "]";
            ADD_FAILURE() << "the chooser never held the names given; it held" << seen;
            // Cancelling ends the modal run, so the test fails instead of hanging.
            gtk_dialog_response(GTK_DIALOG(chooser_->GetHandle()), GTK_RESPONSE_CANCEL);
            return finish();
        }
        // A folder still loading may drop a selection made before: what it
        // does not hold yet is selected again now and then.
        if (!selected_ || watch_.Time() - selected_at_ > 300) {
            select(native);
            selected_ = true;
            // Selected at 40 ms, the names are selected again at the first tick past 340 ms if
            // they are still not held.
            selected_at_ = watch_.Time();
        }
    }

private:
    void select(GtkFileChooser* native) {
        const GtkFileChooserAction action = gtk_file_chooser_get_action(native);
        // Folder and save choosers are set up once; only an open chooser's selection is repeated.
        if (action != GTK_FILE_CHOOSER_ACTION_OPEN && selected_) return;
        if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
            gtk_file_chooser_set_current_folder(native, names_.front().c_str());
        } else if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            const std::string& name = names_.front();
            // For "/tmp/out/a.txt" the cut is 8: the folder is "/tmp/out" and the typed name
            // "a.txt".
            const std::size_t cut = name.rfind('/');
            gtk_file_chooser_set_current_folder(native, name.substr(0, cut).c_str());
            gtk_file_chooser_set_current_name(native, name.substr(cut + 1).c_str());
        } else if (names_.size() == 1) {
            gtk_file_chooser_select_filename(native, names_.front().c_str());
        } else {
            // One by one, GTK keeps only the last selection: the names are
            // the whole of their folder, and all of it is selected (Ctrl+A).
            const std::string folder = names_.front().substr(0, names_.front().rfind('/'));
            // Only the first round enters the folder. Later ones just select again, so its loading
            // is not started anew.
            if (!selected_) gtk_file_chooser_set_current_folder(native, folder.c_str());
            gtk_file_chooser_select_all(native);
        }
    }

    static std::vector<std::string> held(GtkFileChooser* native) {
        std::vector<std::string> names;
        // The caller owns both the list and its strings, hence the two kinds of free below.
        GSList* list = gtk_file_chooser_get_filenames(native);
        for (GSList* item = list; item != nullptr; item = item->next) {
            names.emplace_back(static_cast<const char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(list);
        std::sort(names.begin(), names.end());
        return names;
    }

    void finish() {
        Stop();
        answering().erase(key_);
        // finish() runs inside this timer's own Notify, so the deletion is put off until that call
        // has returned.
        wxTheApp->CallAfter([this] { delete this; });
    }

    // Used only as the set's key: the weak reference below turns null when the dialog goes, and
    // the entry must still be found to be erased.
    wxDialog* const key_;
    wxWeakRef<wxDialog> chooser_;
    std::vector<std::string> names_;
    const bool accept_;
    bool selected_ = false;
    long selected_at_ = 0;
    wxStopWatch watch_;
};
}  // namespace

void answer_chooser_natively(wxDialog* chooser, const std::vector<std::string>& names, bool accept) {
    // The second pass through the modal hook must not start a second answerer on the same dialog.
    if (answering().count(chooser) == 0) new NativeChooserAnswer(chooser, names, accept);
}

// The old conversion is saved in the initialiser, before the body replaces it. Nested objects must
// end in reverse order for the first one to come back.
ProgramFileNames::ProgramFileNames() : before_(wxConvFileName) { qv::install_file_name_conversion(); }
ProgramFileNames::~ProgramFileNames() { wxConvFileName = before_; }

std::vector<wxRect> character_rects_on_screen(wxTextCtrl* box) {
    std::vector<wxRect> rects;
    GtkWidget* widget = static_cast<GtkWidget*>(box->GetHandle());
    if (GTK_IS_BIN(widget) && gtk_bin_get_child(GTK_BIN(widget))) widget = gtk_bin_get_child(GTK_BIN(widget));
    // Only a multi-line box has a text view; any other gives an empty list.
    if (!GTK_IS_TEXT_VIEW(widget)) return rects;
    GtkTextView* view = GTK_TEXT_VIEW(widget);
    GdkWindow* text_window = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
    if (text_window == nullptr) return rects;
    gint origin_x = 0, origin_y = 0;
    gdk_window_get_origin(text_window, &origin_x, &origin_y);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    const gint count = gtk_text_buffer_get_char_count(buffer);
    for (gint i = 0; i < count; ++i) {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(buffer, &at, i);
        GdkRectangle r;
        gtk_text_view_get_iter_location(view, &at, &r);
        gint x = 0, y = 0;
        // Buffer coordinates ignore scrolling, window coordinates include it. Margins aside, a
        // character at y 40 in a view scrolled down by 30 is at 10 in the window, and at 210 on
        // the screen if the window starts at 200.
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_TEXT, r.x, r.y, &x, &y);
        rects.emplace_back(origin_x + x, origin_y + y, r.width, r.height);
    }
    return rects;
}

namespace {
// The message label of a GTK message dialog: the first label shown in its
// message area.
GtkLabel* message_label(GtkWidget* dialog) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    GtkLabel* label = nullptr;
    for (GList* c = children; c != nullptr && label == nullptr; c = c->next) {
        if (GTK_IS_LABEL(c->data) && gtk_widget_get_visible(GTK_WIDGET(c->data))) label = GTK_LABEL(c->data);
    }
    // The list is the caller's to free, the widgets in it are not.
    g_list_free(children);
    return label;
}

// A widget's allocation on the screen.
wxRect on_screen(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    gint x = 0, y = 0, origin_x = 0, origin_y = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
    return wxRect(origin_x + x, origin_y + y, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
}
}  // namespace

bool read_native_message(wxDialog* box, NativeMessage& out) {
    GtkWidget* dialog = box != nullptr ? static_cast<GtkWidget*>(box->GetHandle()) : nullptr;
    if (dialog == nullptr || !GTK_IS_MESSAGE_DIALOG(dialog) || !gtk_widget_get_mapped(dialog)) return false;
    GdkWindow* window = gtk_widget_get_window(dialog);
    GtkLabel* label = message_label(dialog);
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The checks come before the first write to out, so a false return leaves it untouched and the
    // caller can simply try again.
    if (window == nullptr || label == nullptr || ok == nullptr || !gtk_widget_get_mapped(ok)) return false;

    gint x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    out.window = wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    out.frame = wxRect(frame.x, frame.y, frame.width, frame.height);
    out.ok = on_screen(ok);
    const gchar* title = gtk_window_get_title(GTK_WINDOW(dialog));
    out.caption = wxString::FromUTF8(title != nullptr ? title : "");

    // The label's layout, placed where the label draws it.
    const gchar* text = gtk_label_get_text(label);
    out.text = wxString::FromUTF8(text);
    PangoLayout* layout = gtk_label_get_layout(label);
    gint layout_x = 0, layout_y = 0;
    gtk_label_get_layout_offsets(label, &layout_x, &layout_y);
    gint label_origin_x = 0, label_origin_y = 0;
    // The layout offsets count from the window the label draws in, so that window's origin is
    // added and not the label's own position.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(label)), &label_origin_x, &label_origin_y);
    out.chars.clear();
    for (const gchar* at = text; *at != '\0'; at = g_utf8_next_char(at)) {
        PangoRectangle r;
        // Pango takes a byte index while the loop steps by characters: after a two-byte "é" at 0
        // the next index is 2, yet one rectangle is added for it.
        pango_layout_index_to_pos(layout, static_cast<int>(at - text), &r);
        // A right-to-left glyph has a negative width.
        const int left = std::min(r.x, r.x + r.width), width = std::abs(r.width);
        // Pango counts 1024 units to a pixel. A glyph with x 2048 and width -1024 starts at 1024,
        // so it is stored at pixel 1 with width 1.
        out.chars.emplace_back(label_origin_x + layout_x + PANGO_PIXELS(left),
                               label_origin_y + layout_y + PANGO_PIXELS(r.y), PANGO_PIXELS(width),
                               PANGO_PIXELS(r.height));
    }
    return true;
}

void close_native_message(wxDialog* box) {
    gtk_dialog_response(GTK_DIALOG(box->GetHandle()), GTK_RESPONSE_OK);
}

std::string broken_inside_a_word(const wxString& shown, const wxString& original, const std::vector<wxRect>& chars) {
    // Which line feeds of `shown` are the original's own.
    std::vector<bool> own_feed(shown.length(), false);
    // Walks both texts together; a feed in the shown text that does not meet one in the original
    // was put in by the layout. With "ab cd\nef" shown as "ab \ncd\nef", the feed at 3 meets "c"
    // and is not the original's, the one at 6 is.
    for (std::size_t i = 0, j = 0; i < shown.length(); ++i) {
        // (Empty lines may be left out where one box ends and the next begins.)
        while (j < original.length() && original[j] == '\n' && shown[i] != '\n') ++j;
        if (j < original.length() && shown[i] == original[j]) {
            own_feed[i] = shown[i] == '\n';
            ++j;
        }
    }
    wxString line;
    for (std::size_t i = 0; i < shown.length(); ++i) {
        const bool feed = shown[i] == '\n';
        // A wrap without a line feed shows only in the positions: this character lies lower than
        // the one before. After a feed the drop is expected and not counted.
        const bool wrapped = !feed && i > 0 && shown[i - 1] != '\n' && i < chars.size() &&
                             chars[i].y > chars[i - 1].y;
        if (wrapped || (feed && !own_feed[i])) {
            // A line ends here that the original goes on past.
            const std::size_t next = feed ? i + 1 : i;
            const bool at_blank = line.EndsWith(" ") || (next < shown.length() && shown[next] == ' ');
            // "hello wor" followed by "ld" gives "hello wor|ld". A line without a blank had
            // nowhere better to break and passes, as does one broken beside a blank.
            if (line.Find(' ') != wxNOT_FOUND && !at_blank)
                return (line + "|" + (next < shown.length() ? shown.Mid(next, 12) : wxString())).utf8_string();
        }
        if (feed) {
            line.clear();
        } else {
            // The wrapped character already belongs to the new line, so the old line is cleared
            // before it is added.
            if (wrapped) line.clear();
            line += shown[i];
        }
    }
    return std::string();
}

bool save_screen_area(const wxRect& wanted, const wxString& path) {
    wxRect area = wanted;
    if (area.IsEmpty()) {
        int width = 0, height = 0;
        wxDisplaySize(&width, &height);
        area = wxRect(0, 0, width, height);
    }
    wxBitmap shot(area.width, area.height, 24);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    // Saving fails unless wxWidgets' PNG image handler has been registered.
    return shot.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}

bool save_screenshot(wxWindow* window, const wxString& path) {
    // Copied from the screen, so anything lying over the window is in the picture too.
    return save_screen_area(window->GetScreenRect(), path);
}

wxString test_output_folder(const wxString& name) {
    const wxString dir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/" + name;
    // Makes missing parents as well and accepts a folder that is already there. The path is
    // returned whether or not this succeeds.
    wxFileName::Mkdir(dir, 0755, wxPATH_MKDIR_FULL);
    return dir;
}

bool run_events_until(const std::function<bool()>& done, int limit_ms) {
    // A condition that already holds returns without handling a single event. One that never holds
    // just runs events for the time given.
    if (done()) return true;
    wxGUIEventLoop loop;
    // Declared after the loop, so it is destroyed before the loop it refers to.
    LoopStopper stopper(loop, done, limit_ms);
    stopper.Start(10);
    loop.Run();
    // Asked again instead of noting why the loop ended, so a condition met just at the limit still
    // counts. It is called many times and must bear that.
    return done();
}

// The assertion handler lives from here to TearDown; a fixture that overrides either must call
// this one too.
void GuiTest::SetUp() { asserts_.emplace(); }
void GuiTest::TearDown() { asserts_.reset(); }

}  // namespace apptest
