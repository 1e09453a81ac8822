// The public-key ring: the public keys the program keeps, in the user's
// order, in the public key-name file and the public key store of the secrets
// folder. Listing, reading and rewriting the ring, deleting, reordering,
// importing and exporting ".pell" files, the picker's load of one key, and
// the outside public key's import and save.
//
// Nothing here reads a control, opens a chooser or asks a question: a dialog
// passes the selected row, the chosen path and the current key, and turns
// the outcome into its message with notice_of(). Every access to a key file
// unlocks it only for the moment of its read or write and locks it again.
// Lower routines (the unlock and lock of a file, the ".pell" reader,
// ell_pubkey::accept) still tell their own reasons.
//
// Every rewrite of the ring is the key files' one journaled rewrite
// (store_rewrite.h): both files are locked and checked first, then put in
// place together or not at all, also when the process dies half-way (the
// next start finishes or undoes it). A failed rewrite leaves both files as
// they were.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "key_stores.h"
#include "keys.h"
#include "public_component.h"   // pell_text: the five lines of a ".pell" file

class longnumber;

// The ring in memory, in store order.
using PublicKeyList = std::vector<ell_pubkey>;

// The row the user chose: its place in the list (-1: none) and the key id
// the row shows. The id decides; the place only tells two keys of the same
// id apart.
struct ring_selection {
    int row = -1;
    wxString id;
};

// ---------------------------------------------------------------------------
// Reading and rewriting

enum class [[nodiscard]] ring_read {
    ok,
    unreadable,   // the store did not unlock, is missing or could not be read
    malformed,    // text that is not a whole record (a record cut short and
                  // followed by the next key's fields among it), or a
                  // coordinate that is not hexadecimal: nothing is taken
};
// The whole store, in its order; `ring` is emptied first and holds nothing
// unless the result is ok. Each record holds a finite point.
ring_read setkylist(const wxString& folder, const longnumber& key, PublicKeyList& ring);

enum class [[nodiscard]] ring_write { ok, failed };
// Writes both files anew from the list, one name entry and one store record
// per key in list order ("id: %s  Name: %s  \n"; "id: %s  Name: %s DomName:
// %s\n" and "Ax: %s \n Ay: %s \n \n", coordinates in lower-case hex).
ring_write writekylist(const wxString& folder, const longnumber& key, const PublicKeyList& ring);
// Lets go of a list's records and their memory once an action is done with
// them; the list is empty afterwards.
void freekylist(PublicKeyList& ring);

// The rows of the list dialog and the picker: the entries of the public
// key-name file in its order.
enum class [[nodiscard]] ring_rows {
    ok,
    partial,      // the file holds text that is not an entry: the rows before it
    unreadable,   // no rows
};
ring_rows list_ring_rows(const wxString& folder, const longnumber& key, std::vector<key_name_record>& rows);
// A row as the lists show it: the id, two blanks, the holder's name.
wxString ring_row_text(const key_name_record& entry);

// ---------------------------------------------------------------------------
// Editing the ring (the list dialog)

enum class [[nodiscard]] ring_delete {
    deleted,            // removed; the current public key was another key
    deleted_current,    // removed, and it was the current public key, which
                        // is now the placeholder key (no key)
    nothing_selected,
    unreadable,         // the ring could not be read whole: nothing written
    not_found,          // the id is in no record of the store: nothing written
    rewrite_failed,     // both files as they were; `current` unchanged
};
// Removes the key of the selected row, found by its id in the store (of two
// records with that id, the one at the row's place). `current` is the
// program's current public key.
ring_delete delete_ring_key(const wxString& folder, const longnumber& key, const ring_selection& selected,
                            ell_pubkey& current);

enum class ring_move { up, down, top, bottom };
enum class [[nodiscard]] ring_move_result {
    moved,
    nothing_selected,
    unreadable,
    too_few,          // fewer than two keys: nothing moves, nothing is said
    not_found,
    at_top,           // up or top on the first key
    at_bottom,        // down or bottom on the last key
    rewrite_failed,   // both files as they were
};
// Moves the first key of the selected id (in store order) one place up or
// down, or to the top or the bottom, and rewrites the ring.
ring_move_result move_ring_key(const wxString& folder, const longnumber& key, const ring_selection& selected,
                               ring_move how);

enum class [[nodiscard]] ring_import {
    imported,         // the key is the last of the ring
    no_file,          // no path (the chooser was cancelled)
    unreadable,       // the ".pell" reader refused the file (it said why)
    unknown_domain,   // the domain is not in the domain list
    off_curve,        // the point is not on the domain's curve (or a coordinate is not below p)
    neutral,          // the point is the neutral element
    not_accepted,     // ell_pubkey::accept refused it (it said why)
    bad_field,        // the id, name or domain name cannot be stored: empty, holding white
                      // space or control characters, too long, or an id that is no plain file name
    id_in_public,     // the id is taken in the public key-name file (or that file did not open)
    id_in_private,    // the id is taken in the private key-name file
    write_failed,     // the public files could not be opened or written: as they were
    lock_failed,      // written; a relock failed and said so
};
// Reads a ".pell" file, checks the key and appends it to the ring.
ring_import import_pell_into_ring(const wxString& folder, const longnumber& key, const wxString& path);

enum class [[nodiscard]] ring_export {
    exported,
    nothing_selected,
    cancelled,        // no path
    path_too_long,    // more than export_path_limit characters
    unreadable,       // the ring could not be read
    not_found,
    cannot_write,     // the file could not be written (an earlier file there is as it was)
};
constexpr std::size_t export_path_limit = 800;
// Writes the selected key as a ".pell" file at `path` (the chooser has
// already asked before an existing file is replaced). The ring is only read.
ring_export export_ring_key(const wxString& folder, const longnumber& key, const ring_selection& selected,
                            const wxString& path);
// The five lines of a ".pell" file: pell_text of public_component.h.
// The file name the export proposes: the key id followed by ".pell", reduced
// to a plain file name ("" when the id is none).
wxString proposed_export_name(const wxString& id);

// ---------------------------------------------------------------------------
// The picker

enum class [[nodiscard]] ring_load {
    accepted,
    unlock_failed,    // the store did not open
    not_found,        // the id is not in the store
    name_error,       // the record ends (or breaks off) before its holder's name
    domain_error,
    ax_error,
    ax_not_hex,
    ay_error,
    ay_not_hex,
    unknown_domain,   // neither the current domain nor one in the domain list
    off_curve,        // not on the curve, or a coordinate not below p
    neutral,          // both coordinates zero: the program's neutral element
};
// Loads the key of `id` from the store into `target`, after its checks.
// `target` changes only when the result is accepted; the key's point is then
// finite.
ring_load load_ring_key(const wxString& folder, const longnumber& key, const wxString& id, ell_pubkey& target);

// ---------------------------------------------------------------------------
// The outside public key

enum class [[nodiscard]] outside_import {
    imported,         // `shown` holds the key
    unreadable,       // the reader said why (also no path)
    unknown_domain,   // not in the domain list
    off_curve,
};
// A key from a ".pell" file into `shown`, which changes only when imported.
outside_import import_outside_key(const wxString& path, ell_pubkey& shown);

// The five texts of the dialog.
struct outside_key_texts {
    wxString id;
    wxString name;
    wxString domain;
    wxString ax;
    wxString ay;
};
enum class [[nodiscard]] outside_save {
    saved,
    not_accepted,     // ell_pubkey::accept refused it (it said why), or a coordinate is not below p
    bad_field,
    id_in_public,
    id_in_private,
    write_failed,
    lock_failed,      // written; a relock failed and said so
};
// Takes the texts into `shown` (each blank of the id, name and domain
// replaced by "_"; the coordinates parsed from hex, other characters
// skipped), tests the key and its id, and appends it to the ring. `shown`
// keeps the typed values whatever the outcome.
outside_save save_outside_key(const wxString& folder, const longnumber& key, const outside_key_texts& texts,
                              ell_pubkey& shown);

// ---------------------------------------------------------------------------
// What the dialog tells the user about an outcome.

struct ring_notice {
    enum class channel {
        none,    // nothing to say (or the routine that failed has said it)
        news,    // show_news
        timed,   // show_timed_message for `seconds`
        box,     // the toolkit's message box captioned "Message"
    };
    channel how = channel::none;
    wxString text;
    int seconds = 0;
};
ring_notice notice_of(ring_delete outcome);
ring_notice notice_of(ring_move_result outcome);
ring_notice notice_of(ring_import outcome);
// `path`: the export's file.
ring_notice notice_of(ring_export outcome, const wxString& path);
ring_notice notice_of(ring_load outcome);
ring_notice notice_of(outside_import outcome);
// `id`: the key id the messages name.
ring_notice notice_of(outside_save outcome, const wxString& id);
