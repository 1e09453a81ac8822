// The key stores moved from one key to another on behalf of the first run and
// the passphrase change, with the two questions the move may need answered by
// the layers that can answer them.
#pragma once
#include <wx/string.h>

#include "journal.h"
#include "key_stores.h"

namespace qv {

// The application installs the domain-list alert and the maintainer
// signature check. Until it does, an unverified domain list keeps its MAC
// under the old key (the answer "ignore") and no maintainer signature counts.
void set_recode_questions(domain_mac_question ask, maintainer_check maintainer_signed);

// recode_key_stores in `folder` with the installed questions.
[[nodiscard]] bool recode_stores(const wxString& folder, const longnumber& new_key, const longnumber& old_key);

// stage_key_store_recoding in `folder` with the installed questions: the
// stores' new locked forms staged in `journal` for the caller's switch-over.
[[nodiscard]] bool stage_stores_recoding(const wxString& folder, const longnumber& new_key,
                                         const longnumber& old_key, file_journal& journal, bool& ignore_list);

// The locked forms of the two key-file pairs (private names and store,
// public names and store). A pair is whole when both its files are there;
// the public store counts in either of its locked forms.
struct key_pair_files {
    wxString first;
    wxString second;
    bool first_there = false;
    bool second_there = false;
    int error = 0;  // the errno of a look that failed: then nothing is known
};
key_pair_files private_pair(const wxString& folder);
key_pair_files public_pair(const wxString& folder);

}  // namespace qv
