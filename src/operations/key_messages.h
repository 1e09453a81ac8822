// What the key dialogs tell the user after each private-key operation: the
// program's texts for every outcome, with the way each is shown, so that a
// dialog handler only calls the operation and shows what comes back.
#pragma once
#include <vector>

#include <wx/string.h>

#include "key_pair.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_key_export.h"

struct key_message {
    wxString text;
    int seconds;   // -1: the information box (show_news); otherwise a timed message of this many seconds
};
using key_messages = std::vector<key_message>;

// Shows each message in turn through the messaging interface.
void show_key_messages(const key_messages& messages);

key_messages new_key_messages(new_key_outcome outcome);

// `public_only`: the outcome of "produce internal\nPublic Key entry" when the
// public part alone was to be stored (not the whole pair). `error`: the
// cause store_key_pair or store_public_entry gave (named with
// ids_unreadable and not_stored).
key_messages store_messages(store_outcome outcome, bool public_only, int error = 0);

// `chosen`: the path the user chose (the file is that with ".ciph").
// `error`: the cause export_secret_key gave (named with encipher_failed and
// write_failed).
key_messages export_messages(export_outcome outcome, const wxString& chosen, int error = 0);

// `into_store`: the list dialog's import (the key is stored), else the key
// dialog's (the key is shown, to be stored there). `id` is the key's id as
// read from the file (for the id refusals); `id_changed` as the key dialog's
// import gave it. A step that failed at a file call is told with the file
// and the cause `notes` gives.
key_messages import_messages(import_outcome outcome, const secret_key_notes& notes, bool into_store,
                             const wxString& id, bool id_changed);

// A completed deletion says nothing: the list is shown afresh.
key_messages delete_messages(delete_outcome outcome);

// `error` and `failed_file`: as export_public_part gave them.
key_messages pell_export_messages(pell_export_outcome outcome, const wxString& path, int error = 0,
                                  const char* failed_file = nullptr);
