// The editor of the list of known curve domains and of the default domain:
// every known domain with the size of its group order; choose one, make it
// the default, delete, sort, move, import and export domains, analyse one or
// show its numbers, make the list permanent under a fresh MAC, or leave and
// get the stored list back. It also serves once as the picker of a new key's
// domain.
//
// It works on the list in memory (the context's `domains`); reordering and
// importing end it with `reopen`, so that the opener shows it again over the
// changed list.
#pragma once

#include "dialog_context.h"
#include "guarded_dialog.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class DomainSelector : public qv::guarded_dialog {
public:
    DomainSelector(wxWindow* parent, const qv::dialog_context& context, wxWindowID id = -1,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~DomainSelector() override;

    // The modal results besides the chosen domain's index (0 to count - 1);
    // the close box and a refused guard give the toolkit's cancel code.
    static constexpr int none_chosen = -1;   // "Ok" without a selection, or "Exit, discard"
    static constexpr int reopen = -2;        // sorted, moved or imported: show again

    // Shown once as the picker of a new key's domain: its modal result.
    static int pick(wxWindow* parent, const qv::dialog_context& context);
    // Makes the selector the program's picker of a new key's domain
    // (qv::set_domain_selector); called once at start-up.
    static void install();

    static const long ID_BUTTON1;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT1;
    static const long ID_LISTBOX1;
    static const long ID_BUTTON9;
    static const long ID_BUTTON3;
    static const long ID_BUTTON4;
    static const long ID_BUTTON5;
    static const long ID_BUTTON7;
    static const long ID_BUTTON6;
    static const long ID_BUTTON8;
    static const long ID_BUTTON10;
    static const long ID_BUTTON11;
    static const long ID_BUTTON12;
    static const long ID_BUTTON13;

private:
    // The session guard (a refusal ends the dialog), then whether the
    // storage key is a passphrase key: the domain list's MAC may be checked
    // and written.
    [[nodiscard]] bool key_in_force();
    void fill_list();
    // The selected line as an index of the list, -1 when none or out of it.
    int selected_domain() const;
    // Ends the modal run (or sets the result of a dialog not shown).
    void end(int result);

    void OnOk(wxCommandEvent& event);
    void OnExitDiscard(wxCommandEvent& event);
    void OnSetDefault(wxCommandEvent& event);
    void OnDeleteDomain(wxCommandEvent& event);
    void OnSortAscending(wxCommandEvent& event);
    void OnSortDescending(wxCommandEvent& event);
    void OnImportDomains(wxCommandEvent& event);
    void OnMoveToTop(wxCommandEvent& event);
    void OnMoveToBottom(wxCommandEvent& event);
    void OnExportDomain(wxCommandEvent& event);
    void OnAnalyzeDomain(wxCommandEvent& event);
    void OnMakePermanent(wxCommandEvent& event);
    void OnShowDomainParameters(wxCommandEvent& event);

    wxButton* Button10 = nullptr;
    wxButton* Button11 = nullptr;
    wxButton* Button12 = nullptr;
    wxButton* Button13 = nullptr;
    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button4 = nullptr;
    wxButton* Button5 = nullptr;
    wxButton* Button6 = nullptr;
    wxButton* Button7 = nullptr;
    wxButton* Button8 = nullptr;
    wxButton* Button9 = nullptr;
    wxListBox* ListBox1 = nullptr;
    wxStaticText* StaticText1 = nullptr;
    wxTextCtrl* TextCtrl1 = nullptr;

    qv::dialog_context context;
};
