// Signing one file or many into ".ecsg" signature files beside them.
//
// The operations take everything a dialog would read from its controls as
// arguments (the key, the key's domain, the documents, the hash name, the
// deterministic choice and its word) and take the one question they may have
// to ask (overwrite an existing signature file?) as a callback. They return an
// outcome that the dialog turns into its texts; the signing routines of the
// curve core still tell the user their own reasons through the message
// interface.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "curve.h"
#include "files.h"
#include "keys.h"

class precalc_worker;

// Whether `key` is one of the program's placeholder keys (the start-up key or
// the one a disarmed session leaves): such a key must never sign.
bool is_placeholder_key(const ell_privkey& key);

enum class [[nodiscard]] sign_outcome : int {
    signed_file = 0,        // the signature file is written
    no_key = 1,             // a placeholder key is loaded: nothing signed
    unknown_domain = 2,     // the key's domain is neither the signing domain nor in known_domains
    document_missing = 3,
    signing_failed = 4,     // the signing routine failed and said why; no file written
    kept_existing = 5,      // a signature file exists and the answer was not to overwrite it
    unreadable_fields = 6,  // refused: the verifier could not read this signature back
    write_failed = 7,       // the signature file could not be written; no part of it is left
};

// What a signature made from the prepared values tells on the way, for the
// dialog to show at that moment.
enum class sign_notice {
    worker_start_failed,    // the precalculation worker could not be created
    worker_run_failed,      // it was created but could not be run
    no_worker_running,      // no worker was registered: the values are made now
    values_already_used,    // the record is spent: a fresh k is drawn
};

struct sign_choice {
    wxString hash_name;            // as the signature file will record it
    bool deterministic = false;    // k derived from the hash, the key and the word
    bool with_word = false;        // deterministic only: use `determinate`
    wxString determinate;          // the determinate word (cut to 100 characters)
};

// Signs `document` with `key`. `signing_domain` holds the domain the dialog
// found for the key; when its name is not the key's domain name, the key's
// domain is looked up in known_domains and copied into it. A randomised
// signature takes the values `worker` has prepared (waiting for it first; a
// worker is started when none is registered) and starts the worker again for
// the next signature once the file is written; with `worker` null a fresh k is
// drawn. `overwrite` is asked only when the signature file already exists.
sign_outcome sign_document(const ell_privkey& key, ell_domain& signing_domain, const wxString& document,
                           const sign_choice& choice, precalc_worker* worker,
                           const std::function<bool()>& overwrite,
                           const std::function<void(sign_notice)>& notice = {});

// What became of a run over many documents.
struct sign_many_report {
    sign_outcome refused = sign_outcome::signed_file;   // no_key or unknown_domain: nothing was tried
    std::vector<sign_outcome> outcomes;                 // one per document, in order
    std::size_t signed_count = 0;
    std::size_t failed_count = 0;
};

// Signs each document in turn with a freshly drawn (or derived) k, leaving
// any precalculation worker alone. A vanished document, a failed signature or
// a failed write counts as failed and the run goes on. An existing signature
// file is handled as `existing` says. `before_each` is told the position of
// each document before it is signed and `after_each` its outcome.
sign_many_report sign_documents(const ell_privkey& key, ell_domain& signing_domain,
                                const std::vector<wxString>& documents, const sign_choice& choice,
                                qv::ExistingFile existing,
                                const std::function<void(std::size_t)>& before_each = {},
                                const std::function<void(std::size_t, sign_outcome)>& after_each = {});
