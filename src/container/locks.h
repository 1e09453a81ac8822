// In-place locks of a file X under a key.
//
// The container lock keeps X as the authenticated container X_cph; the marker
// lock (the older one) keeps it as X followed by the algorithm's marker
// ("_c3" under "Mjifs_0_5"), with nothing but the engine's output. A new
// locked form replaces an older one only once it is complete and checked,
// and X is removed only after that. An unlock never overwrites an existing X
// silently: the earlier X is kept as "X_old" (or "_old2", ...) and the user is
// told. Paths longer than the limits (1000 characters for the container, 800
// for the marker lock) are refused, never cut.
//
// A false result leaves errno holding the error of the file call that failed
// (a full disk, an I/O error), or 0 when none failed and the file itself was
// refused (a wrong key, a damaged or missing locked form, a name refused).
// The message said matches: a failed call is told by its cause
// (qv::failure_cause) and the locked form stays whole; only the second kind
// says the cipher may be damaged.
#pragma once
#include <wx/string.h>

#include "cph_container.h"

class longnumber;

// Container lock. `expected_name`, when given, is the only algorithm an
// unlock accepts (the name the caller locks with); `check` may refuse a
// plaintext whose framing does not parse.
[[nodiscard]] bool lock_file(const wxString& path, const longnumber& key, const wxString& name, unsigned char show);
[[nodiscard]] bool unlock_file(const wxString& path, const longnumber& key, unsigned char show, unsigned char strict,
                               unsigned char remove, const wxString& expected_name = wxString(),
                               const plaintext_check& check = plaintext_check());
[[nodiscard]] bool unlock_file_keep(const wxString& path, const longnumber& key, unsigned char show,
                                    unsigned char strict, const wxString& expected_name = wxString(),
                                    const plaintext_check& check = plaintext_check());
[[nodiscard]] bool relock_file(const wxString& path, const longnumber& key, const wxString& name, unsigned char show);

// Marker lock.
[[nodiscard]] bool legacy_lock_file(const wxString& path, const longnumber& key, const wxString& name,
                                    bool show_progress);
[[nodiscard]] bool legacy_unlock_file(const wxString& path, const longnumber& key, const wxString& name,
                                      bool show_progress, bool remove_cipher,
                                      const plaintext_check& check = plaintext_check());
[[nodiscard]] bool legacy_unlock_file_keep(const wxString& path, const longnumber& key, const wxString& name,
                                           bool show_progress, const plaintext_check& check = plaintext_check());
[[nodiscard]] bool legacy_relock_file(const wxString& path, const longnumber& key, const wxString& name,
                                      bool show_progress);

// The marker a name's cipher files carry ("_c3" for "Mjifs_0_5"); nullptr for
// a name the marker lock does not know.
const char* lock_marker(const wxString& name);
