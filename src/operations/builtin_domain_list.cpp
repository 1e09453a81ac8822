#include "builtin_domain_list.h"

#include "curve.h"
#include "domain_list.h"
#include "files.h"
#include "keys.h"
#include "mac_file.h"
#include "messages.h"
#include "ops_text.h"
#include "store_rewrite.h"
#include "stretch.h"

namespace {

constexpr const char* domain_list_file = "/ellipse_list.els";

}  // namespace

void add_builtin_domains(ellipse_portfolio& list) {
    void (ell_domain::*const builtins[])() = {&ell_domain::set_p256r1, &ell_domain::set_stretchdom_253,
                                              &ell_domain::set_stretchdom_1024, &ell_domain::set_brennick_768_1};
    for (auto set : builtins) {
        ell_domain d;
        (d.*set)();
        (void)list.add(&d, 0);
    }
}

bool is_placeholder_storage_key(const longnumber& key) {
    longnumber word;
    word.from_string_bytes(qv::tr(kyprep_placeholder_word));
    const ell_privkey placeholder;
    return key.is_zero() || longnumber::compare(key, word) == 0 || longnumber::compare(key, placeholder.d) == 0;
}

domain_list_outcome write_builtin_domain_list(const wxString& folder, const longnumber& storage_key) {
    const wxString list = folder + qv::tr(domain_list_file);
    const std::string list8 = ops::bytes_of(list);
    // A look that fails is no missing list: nothing is written over what may
    // be there.
    int looked = 0;
    if (qv::file_exists(list8, looked) || (looked == 0 && qv::file_exists(list8 + ".mac", looked)))
        return domain_list_outcome::already_there;
    if (looked != 0) {
        show_news(qv::with_cause(qv::tr("The domain list could not be looked at; it was not written."), looked));
        return domain_list_outcome::write_failed;
    }
    if (is_placeholder_storage_key(storage_key)) return domain_list_outcome::placeholder_key;
    ellipse_portfolio domains;
    add_builtin_domains(domains);
    int error = 0;
    const list_commit c = commit_domain_list(domains, list, storage_key, error);
    if (c == list_commit::committed) return domain_list_outcome::written;
    const wxString told = domain_list_commit_message(c, error);
    if (!told.empty()) show_news(told);
    return domain_list_outcome::write_failed;
}
