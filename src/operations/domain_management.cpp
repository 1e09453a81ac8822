// Upkeep of the list of curve domains.
#include "domain_management.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/filename.h>

#include "domain_file.h"
#include "domain_soundness.h"
#include "files.h"
#include "mac_file.h"
#include "messages.h"
#include "ops_text.h"
#include "paths.h"
#include "store_rewrite.h"

wxString domain_list_path(const wxString& secrets_folder) { return secrets_folder + domain_list_name; }

wxString domain_line(const ell_domain& domain) {
    ell_domain copy(domain);   // order_bits recounts q
    return domain.name + wxString::Format(qv::tr("      %ld bit group order"), static_cast<long>(copy.order_bits()));
}

wxArrayString domain_lines(const ellipse_portfolio& list) {
    wxArrayString lines;
    for (int32_t i = 0; i < list.count; ++i) lines.Add(domain_line(*list.items[i]));
    return lines;
}

bool set_default_domain(const ellipse_portfolio& list, int index, ell_domain& current) {
    if (index < 0 || index >= list.count) return false;
    current.assign(*list.items[index]);
    (void)current.p.make_sparse();
    show_timed_message(qv::tr("Domain \"") + current.name + qv::tr("\"\nset as new default domain "), 3);
    return true;
}

void sort_domains(ellipse_portfolio& list, domain_order order) {
    // Bubble passes exchange only strictly misordered neighbours, so domains
    // whose group orders have the same length keep their order.
    bool exchanged = list.count > 1;
    while (exchanged) {
        exchanged = false;
        for (int32_t i = 0; i + 1 < list.count; ++i) {
            const int32_t a = list.items[i]->q.topbit();
            const int32_t b = list.items[i + 1]->q.topbit();
            if (order == domain_order::ascending ? a > b : a < b) {
                (void)list.swap(i, i + 1);
                exchanged = true;
            }
        }
    }
}

domain_import_outcome import_domains(ellipse_portfolio& list, const wxString& path) {
    if (path.empty()) return domain_import_outcome::cancelled;
    if (path.length() > import_path_limit) {
        show_timed_message(qv::tr("malformed filename too long\naborting!"), 3);
        return domain_import_outcome::path_too_long;
    }
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("Error, File does not exist!\n do nothing"), 4);
        return domain_import_outcome::missing_file;
    }
    const int before = list.count;
    int after = before;
    if (path.EndsWith(".elps")) {
        ell_domain read;
        if (read_elps(read, path) == 1) after = list.add(&read, 1);
    } else {
        after = list.load(path, 1);
    }
    return after != before ? domain_import_outcome::changed : domain_import_outcome::unchanged;
}

namespace {

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

domain_export_outcome export_domain(const ell_domain& domain, const wxString& folder, wxString* written_path) {
    // The name becomes a file name: it must name a file in the folder and
    // nothing else.
    const std::string name = ops::bytes_of(domain.name);
    if (name.empty() || qv::safe_base_name(name) != name) {
        show_news(qv::tr("The domain name is no plain file name:\ndomain not exported."));
        return domain_export_outcome::unsafe_name;
    }
    ellipse_portfolio one;
    if (one.add(&domain, 0) != 1) {
        show_news(qv::tr("The domain cannot be kept in a domain file:\ndomain not exported."));
        return domain_export_outcome::unstorable;
    }
    wxString target = folder;
    if (!target.empty() && !target.EndsWith("/")) target += "/";
    target += domain.name + ".els";
    if (written_path) *written_path = target;

    // The one writer of the domain file format writes into the private
    // temporary folder; the file then goes into place whole.
    const std::string scratch = qv::private_temp_path("domain_export");
    std::string bytes;
    errno = 0;
    const bool made = one.save(ops::path_from_bytes(scratch)) && read_whole(scratch, bytes);
    int cause = made ? 0 : errno;
    std::remove(scratch.c_str());
    errno = 0;
    const bool placed = made && qv::replace_file_atomically(ops::bytes_of(target), bytes, 0644);
    if (made && !placed) cause = errno;
    if (!placed) {
        show_news(qv::with_cause(qv::tr("could not open domain file for writing"), cause));
        return domain_export_outcome::write_failed;
    }
    show_timed_message(qv::tr("wrote domain file named: ") + domain.name + qv::tr(".els\n to keytray directory"), 4);
    return domain_export_outcome::written;
}

analysis_outcome analyze_domain(ell_domain& domain) {
    if (!test_domain_soundness(domain)) {
        show_timed_message(qv::tr("Domain is not even sound!\nrecommended to delete domain!\ntry temporary fix!"), 10);
        if (!find_primitive_point(domain.G, domain)) {
            show_timed_message(qv::tr("cannot fix!"), 4);
            return analysis_outcome::cannot_fix;
        }
        if (!test_domain_soundness(domain)) {
            show_timed_message(qv::tr("Could not fix!"), 4);
            return analysis_outcome::could_not_fix;
        }
    }
    if (mov_condition_test(domain) != 0) {
        show_news(qv::tr("Domain passed all Tests"));
        return analysis_outcome::passed;
    }
    show_news(qv::tr("Domain seems sound\nbut failed crypto-strength test"));
    return analysis_outcome::weak;
}

wxString selected_domain_parameters_caption() { return qv::tr("The Parameters of the selected Domain are:"); }

list_save_outcome save_domain_list(ellipse_portfolio& list, const wxString& list_path, const longnumber& key,
                                   const key_in_force& in_force) {
    if (!in_force || !in_force()) {
        show_timed_message(qv::tr("Session not armed:\ndomain list not saved."), 3);
        return list_save_outcome::session_disarmed;
    }
    int error = 0;
    const list_commit c = commit_domain_list(list, list_path, key, error);
    const wxString told = domain_list_commit_message(c, error);
    if (!told.empty()) show_news(told);
    switch (c) {
        case list_commit::committed: break;
        case list_commit::list_failed:
        case list_commit::place_failed:
        case list_commit::held_back:
        case list_commit::pending: return list_save_outcome::list_failed;
        case list_commit::check_failed: return list_save_outcome::check_failed;
        case list_commit::mac_failed: return list_save_outcome::mac_failed;
    }
    show_timed_message(qv::tr("Wrote new domains-file\nand secured it with MAC."), 2);
    return list_save_outcome::saved;
}

list_decision decide_domain_list(list_check_place place, bool in_force, bool mac_matches,
                                 const std::function<bool()>& maintainer_signed,
                                 const std::function<int()>& ask_alarm) {
    if (!in_force) return list_decision::not_in_force;
    if (mac_matches) return list_decision::load;
    if (place != list_check_place::selector_exit && maintainer_signed && maintainer_signed())
        return list_decision::remac_and_load;
    const int answer = ask_alarm ? ask_alarm() : -1;
    switch (answer) {
        case alarm_accept: return list_decision::remac_and_load;
        case alarm_check_all:
            // No check of every domain exists: the list is not taken on trust.
            return place == list_check_place::start_up ? list_decision::builtins_two
                                                       : list_decision::leave_untouched;
        case alarm_minilist:
            return place == list_check_place::recode ? list_decision::builtins_two : list_decision::builtins_all;
        default: return list_decision::builtins_two;
    }
}

list_decision discard_domain_changes(ellipse_portfolio& list, ell_domain& current, const ell_domain& stretch,
                                     const wxString& list_path, const longnumber& key,
                                     const key_in_force& in_force, const std::function<int()>& ask_alarm) {
    const bool armed = in_force && in_force();
    const bool matches = armed && verify_mac_file(key, list_path, list_path + ".mac", false);
    const list_decision decision =
        decide_domain_list(list_check_place::selector_exit, armed, matches, nullptr, ask_alarm);
    switch (decision) {
        case list_decision::load: (void)list.reload(list_path); break;
        case list_decision::remac_and_load:
            // Asked again: the alarm may have waited long enough for the
            // session to be disarmed.
            if (in_force()) {
                (void)write_mac_file(key, list_path, domain_list_mac_hash, domain_list_mac_cipher);
                (void)list.load(list_path, 0);
            }
            break;
        case list_decision::leave_untouched: show_timed_message(qv::tr("not implemented yet"), 2); break;
        case list_decision::builtins_all:
        case list_decision::builtins_two: {
            (void)list.add(&current, 0);
            (void)list.add(&stretch, 0);
            if (decision == list_decision::builtins_all) {
                ell_domain stretch1024;
                stretch1024.set_stretchdom_1024();
                (void)list.add(&stretch1024, 0);
            }
            break;
        }
        case list_decision::not_in_force:
            show_timed_message(qv::tr("Session not armed:\nthe stored domain list was not read."), 3);
            break;
    }
    const ell_domain p256r1;
    current.assign(p256r1);
    return decision;
}
