/*
 * Passes the recoding of the key stores on to the key store functions and adds the two questions
 * they may have to ask. set_recode_questions keeps both in one process-wide record, which
 * recode_stores and stage_stores_recoding read afresh at each call; it must therefore run before
 * them if the built-in answers are not wanted. private_pair and public_pair use none of this: they
 * only look for the locked files.
 */
#include "store_recoding.h"

#include <utility>

#include "files.h"
#include "key_files.h"
#include "path_text.h"

namespace qv {

namespace {
struct questions {
    domain_mac_question ask;
    maintainer_check maintainer_signed;
};
// The record is built at the first call, so it is ready even for code that runs during static
// initialisation.
questions& installed() {
    static questions q;
    return q;
}
// A look that failed keeps its errno in `error` (the first one's).
bool exists(const wxString& path, int& error) {
    const file_look found = look_at(qv::path_bytes(path));
    if (found.failed() && error == 0) error = found.error;
    return found.there();
}
}  // namespace

void set_recode_questions(domain_mac_question ask, maintainer_check maintainer_signed) {
    installed() = questions{std::move(ask), std::move(maintainer_signed)};
}

namespace {
domain_mac_question installed_ask() {
    const questions& q = installed();
    return q.ask ? q.ask : domain_mac_question([] { return 0; });
}
maintainer_check installed_maintainer_check() {
    const questions& q = installed();
    return q.maintainer_signed ? q.maintainer_signed : maintainer_check([](const wxString&) { return false; });
}
}  // namespace

bool recode_stores(const wxString& folder, const longnumber& new_key, const longnumber& old_key) {
    return recode_key_stores(folder, new_key, old_key, installed_ask(), installed_maintainer_check());
}

bool stage_stores_recoding(const wxString& folder, const longnumber& new_key, const longnumber& old_key,
                           file_journal& journal, bool& ignore_list) {
    return stage_key_store_recoding(folder, new_key, old_key, installed_ask(), installed_maintainer_check(), journal,
                                    ignore_list);
}

key_pair_files private_pair(const wxString& folder) {
    key_pair_files p;
    p.first = folder + private_names_file + "_c3";
    p.second = folder + private_store_file + "_c3";
    p.first_there = exists(p.first, p.error);
    p.second_there = exists(p.second, p.error);
    return p;
}

key_pair_files public_pair(const wxString& folder) {
    key_pair_files p;
    p.first = folder + public_names_file + "_c3";
    p.second = folder + public_store_file + "_cph";
    p.first_there = exists(p.first, p.error);
    // The second form is looked at only when "_cph" is not found; with "_cph" there, a failing
    // look at "_c3" cannot set the error.
    p.second_there = exists(p.second, p.error) || exists(folder + public_store_file + "_c3", p.error);
    return p;
}

}  // namespace qv
