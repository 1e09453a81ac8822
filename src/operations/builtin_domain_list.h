// The built-in curve domains as a domain list: what a new secrets folder's
// domain list starts with, and what the program uses while it has none.
//
// The program's first key pair is made on "brennick_768_1", so that domain
// must be in the list, or the key could not be loaded.
#pragma once
#include <wx/string.h>

class ellipse_portfolio;
class longnumber;

// Appends "p256r1", "stretchdom_253", "stretchdom_1024" and "brennick_768_1"
// (each unless the list has one of that name already).
void add_builtin_domains(ellipse_portfolio& list);

// Whether `key` is a placeholder the storage key holds before a login or
// after a disarm (zero, the placeholder word's bytes, or the placeholder
// private scalar): nothing may be locked or MACed under it.
bool is_placeholder_storage_key(const longnumber& key);

enum class [[nodiscard]] domain_list_outcome {
    written,
    already_there,    // the folder has a domain list (or its MAC file): nothing changed
    placeholder_key,  // refused: the storage key is not yet a passphrase key
    write_failed,     // nothing was left behind
};

// Writes the domain list "/ellipse_list.els" of a new secrets folder with the
// built-in domains, and its MAC file under `storage_key` ("sha4",
// "Zozud_l3"), checked, both put in place together (store_rewrite.h:
// commit_domain_list): neither file is left when either cannot be made.
domain_list_outcome write_builtin_domain_list(const wxString& folder, const longnumber& storage_key);
