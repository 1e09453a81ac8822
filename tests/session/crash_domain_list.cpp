// The domain-list rewrite of the crash table, apart: its header and the key
// operations' headers each name an import and an export outcome.
#include "crash_domain_list.h"

#include "domain_list.h"
#include "domain_management.h"

namespace crashtest {

wxString list_path(const wxString& folder) { return domain_list_path(folder); }

void save_two_domains(const wxString& folder, const longnumber& key) {
    ellipse_portfolio list;
    ell_domain d;
    d.set_brennick_768_1();
    (void)list.add(&d, 0);
    d.set_p256r1();
    (void)list.add(&d, 0);
    (void)save_domain_list(list, domain_list_path(folder), key, [] { return true; });
}

}  // namespace crashtest
