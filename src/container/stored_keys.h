// Loading one key by its id from the internal key stores: a public key into
// a caller's record, a private key into the current private key.
//
// Each store is unlocked (its locked form stays), scanned and closed again
// on every path. A record is found by its "id:" label wherever it stands;
// stray bytes between records are stepped over (the unlock itself refuses a
// store whose text does not begin with a record). Every failure
// shows its reason and leaves the out record (or current_privkey) unchanged.
#pragma once
#include <string>

#include <wx/string.h>

#include "key_stores.h"

class longnumber;
class ell_privkey;
class ell_pubkey;

// Accepts a public key only when its domain is the current domain or in the
// domain list and its point lies on that domain's curve.
[[nodiscard]] bool read_stored_pubkey(ell_pubkey& out, const wxString& id);
// The first argument is not used; the key goes to current_privkey, whose
// public point is left as it was. The holder's name is stored with "_" for
// each blank and loaded with blanks.
[[nodiscard]] bool read_stored_privkey(void* unused, const wxString& id);

// The same in a given folder under a given key, into a given record.
[[nodiscard]] bool read_stored_pubkey_in(const wxString& folder, const longnumber& key, ell_pubkey& out,
                                         const wxString& id);
// A private key loaded says so in a timed message; `announce` false keeps
// quiet (a key taken again, which the user did not choose anew).
[[nodiscard]] bool read_stored_privkey_in(const wxString& folder, const longnumber& key, ell_privkey& out,
                                          const wxString& id, bool announce = true);

// The search of the loaders over a store's plain text.
enum class stored_key_scan {
    found,
    not_found,
    name_error,      // the record's "Name:" field is missing
    domain_error,    // "DomName:" / "DomainName:" missing
    first_number,    // "Ax:" (public) or "d:" (private) missing
    second_number,   // "Ay:" missing
};
[[nodiscard]] stored_key_scan scan_stored_public(const std::string& text, const wxString& id,
                                                 public_key_record& out);
[[nodiscard]] stored_key_scan scan_stored_private(const std::string& text, const wxString& id,
                                                  private_key_record& out);
