// The public-key list dialog: lists the public-key ring in the user's order
// and, for the selected key, deletes it, exports it as a ".pell" file or moves
// it up, down, to the top or to the bottom; it also imports a ".pell" file as
// the last key of the ring. An action that changed the ring ends the dialog
// with `changed`, and the menu command opens a fresh one, which reads the
// files again. After two idle minutes it disarms the session and closes.
#pragma once
#include <wx/arrstr.h>
#include <wx/timer.h>

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxListBox;
class wxStaticText;
enum class ring_move;

class DeletePubEllky : public qv::guarded_dialog {
public:
    DeletePubEllky(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~DeletePubEllky() override;

    // The modal results; the close box (and a refused guard) give the
    // toolkit's cancel code.
    static constexpr int exited = 0;    // "Exit" or the inactivity close
    static constexpr int changed = 1;   // the ring changed: open the list again

    static const long ID_BUTTON2;       // Exit
    static const long ID_STATICTEXT1;   // heading
    static const long ID_STATICTEXT3;   // idle note
    static const long ID_EXP_BUTTON;    // Export Key
    static const long ID_BUTTON3;       // Import
    static const long ID_BUTTON5;       // Move sel onedown
    static const long ID_BUTTON4;       // Move sel oneup
    static const long ID_BUTTON6;       // Sel to Bottom
    static const long ID_BUTTON7;       // Move sel to Top
    static const long ID_BUTTON1;       // Delete Key
    static const long ID_LISTBOX1;
    static const long ID_TIMER1;

    const wxArrayString& listed() const { return listed_ids; }
    int idle_count() const { return idle_ticks; }

private:
    void fill_list();
    void end(int result);
    void end_refused() override;
    // Starts an action: the idle count from 0; false (the dialog ends) when
    // the session guard refuses.
    [[nodiscard]] bool begin_action();
    void move_selected(ring_move how);

    void on_exit(wxCommandEvent& event);
    void delete_pub_key(wxCommandEvent& event);
    void import_pell_key(wxCommandEvent& event);
    void export_pell_key(wxCommandEvent& event);
    void move_sel_up(wxCommandEvent& event);
    void move_sel_down(wxCommandEvent& event);
    void move_sel_top(wxCommandEvent& event);
    void move_sel_bottom(wxCommandEvent& event);
    void idle_tick(wxTimerEvent& event);

    wxButton* ExitButton = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxStaticText* StaticText3 = nullptr;
    wxButton* ExportButton = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button5 = nullptr;
    wxButton* Button4 = nullptr;
    wxButton* Button6 = nullptr;
    wxButton* Button7 = nullptr;
    wxButton* Button1 = nullptr;
    wxListBox* ListBox1 = nullptr;
    wxTimer Timer1;
    wxArrayString listed_ids;
    int idle_ticks = 0;
    bool nostop = false;

    qv::dialog_context context;
};
