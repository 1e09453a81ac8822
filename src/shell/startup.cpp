#include "startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "app_settings.h"
#include "builtin_domain_list.h"
#include "domain_management.h"
#include "files.h"
#include "guard.h"
#include "mac_file.h"
#include "maintainer_signature.h"
#include "messages.h"
#include "path_text.h"
#include "paths.h"
#include "program_state.h"
#include "startup_recovery.h"
#include "stretch.h"

unsigned char local_mode = 1;

namespace shell {

const char* const product_folder = "quorvn";
const char* const config_file_name = "qvn_config.txt";
const char* const local_marker = "/local.flg";
const char* const public_store_locked_names[2] = {"e_ell_Keyfile.kyf_c3", "e_ell_Keyfile.kyf_cph"};

namespace {

// False gives in `error` the errno of the call that failed.
bool make_folder(const wxString& path, int& error) {
    return qv::make_private_directory(qv::path_bytes(path), error);
}

// The folder named by the configuration file: it must begin with "secrets:",
// then white space and one word. Returns "" when there is none; `readable`
// tells whether the file could be read at all.
wxString configured_folder(const wxString& path, bool& readable) {
    readable = false;
    std::FILE* f = std::fopen(qv::path_bytes(path).c_str(), "r");
    if (f == nullptr) return wxString();
    char word[401] = {0};
    char head[9] = {0};
    const bool labelled = std::fread(head, 1, 8, f) == 8 && std::memcmp(head, "secrets:", 8) == 0;
    const int n = labelled ? std::fscanf(f, "%400s", word) : 0;
    readable = !std::ferror(f);
    std::fclose(f);
    if (!labelled || n != 1) return wxString();
    return qv::path_text(word);
}

search_result create_standard_folders(const wxString& product, const wxString& secrets, const wxString& tray,
                                      const std::function<bool(const wxString&, const longnumber&)>& make_blank_stores) {
    // The product folder first, so that it too is the user's alone.
    int error = 0;
    if (!make_folder(product, error) || !make_folder(secrets, error)) {
        show_timed_message(qv::with_cause(qv::tr("Fatal, could not create x_secrets directory ?!?\n aborting"), error),
                           8);
        return search_result::aborted;
    }
    if (!make_folder(tray, error))
        show_timed_message(qv::with_cause(qv::tr("Error, could not create key_tray directory"), error), 4);
    secrets_directory = secrets;
    key_tray_directory = tray;
    set_storage_key_placeholder();
    // The folder is new: it holds no store that the blank ones could cover.
    if (!holds_public_store(secrets) && make_blank_stores) (void)make_blank_stores(secrets, storage_key);
    return search_result::created;
}

// The folder picker; "" when cancelled. A chosen folder keeps no trailing
// separator, a chosen key tray gets one, as the globals hold them.
wxString pick_folder(const wxString& message) {
    wxString chosen = qv::choose_path(qv::FileChoice::directory, message);
    while (chosen.length() > 1 && chosen.EndsWith("/")) chosen.RemoveLast();
    return chosen;
}

void locate_key_tray(const wxString& app_data) {
    const wxString tray = app_data + "/" + key_tray_directory;
    if (wxDirExists(tray)) key_tray_directory = tray;
}

}  // namespace

bool holds_public_store(const wxString& folder) {
    for (const char* name : public_store_locked_names)
        if (wxFileExists(folder + "/" + name)) return true;
    return false;
}

search_result locate_folders(const wxString& app_data,
                             const std::function<bool(const wxString&, const longnumber&)>& make_blank_stores) {
    // 1. The local folder of the working folder.
    if (wxFileExists(secrets_directory + local_marker)) {
        show_timed_message(qv::tr("Local secrets subfolder found in: ") + secrets_directory, 2);
        local_mode = 1;
        return search_result::local;
    }
    local_mode = 0;

    // 2. The product folder in the application-data folder.
    const wxString product = app_data + "/" + product_folder;
    const wxString standard_secrets = product + "/" + secrets_directory;
    const wxString standard_tray = product + "/" + key_tray_directory;
    if (!wxDirExists(product) || !wxDirExists(standard_secrets)) {
        if (qv::ask_yes_no(qv::tr("Standard program data folder is absent.\nShould empty version be created?")) == 1)
            return create_standard_folders(product, standard_secrets, standard_tray, make_blank_stores);
        show_timed_message(qv::tr("Well then \nI'll have to keep on searching elsewhere..."), 2);
    }
    if (wxDirExists(standard_secrets)) {
        secrets_directory = standard_secrets;
        if (wxDirExists(standard_tray))
            key_tray_directory = standard_tray;
        else
            show_timed_message(qv::tr("no key tray in parallel to x_secrets?!"), 3);
        locate_key_tray(app_data);
        return search_result::found;
    }
    show_timed_message(qv::tr("could not find x_secrets folder\ninvestigating again..."), 3);
    show_timed_message(qv::tr("missing secrets folder,\ntrying other locations..."), 3);

    // 3.1 The configuration file of the working folder.
    if (!wxFileExists(config_file_name)) {
        show_news(qv::tr("no config file found in Prog-Directory"));
    } else {
        bool readable = false;
        const wxString base = configured_folder(config_file_name, readable);
        if (!readable) {
            show_timed_message(qv::tr("qvn_config present, but unreadable\nread-abort!"), 3);
        } else if (base.empty()) {
            show_timed_message(qv::tr("qvn_config present, but malformed\nread-abort!"), 3);
        } else if (wxDirExists(base + "/" + secrets_directory)) {
            secrets_directory = base + "/" + secrets_directory;
            key_tray_directory = base + "/" + key_tray_directory;
            locate_key_tray(app_data);
            return search_result::found;
        } else {
            show_timed_message(qv::tr("qvn_config readable, but invaluable content"), 3);
        }
    }

    // 3.2 The fixed folders of old Windows installations have no place here.
    // 3.3 The choice by hand.
    show_timed_message(qv::tr("Cannot find ") + secrets_directory + qv::tr(" with x_secrets folder\nmust select manually"), 10);
    show_timed_message(qv::tr("Warning!\nstandard secrets folder not found"), 10);
    const wxString chosen = pick_folder(qv::tr("secrets folder not found, Please locate manually!"));
    if (chosen.empty()) {
        show_timed_message(qv::tr("Aborting"), 1);
        return search_result::aborted;
    }
    if (!holds_public_store(chosen)) {
        show_news(qv::tr("All attemts to locate \nsecrets folder failed\nAborting!"));
        return search_result::aborted;
    }
    secrets_directory = chosen;
    show_timed_message(secrets_directory + qv::tr("  seems correct."), 5);
    locate_key_tray(app_data);
    return search_result::found;
}

void set_storage_key_placeholder() {
    scratch_lonu.from_string_bytes(kyprep_placeholder_word);
    storage_key.copy_from(scratch_lonu, 0);
}

void load_domain_list(const std::function<int()>& ask_mismatch) {
    const wxString list = secrets_directory + "/ellipse_list.els";
    if (!wxFileExists(list)) {
        add_builtin_domains(known_domains);
        show_timed_message(qv::tr("Ellipse list not found.\nThe built-in domains p256r1, stretchdom_253, "
                                  "stretchdom_1024 and brennick_768_1 are used for this run."),
                           3);
        return;
    }
    // Only an explicit yes of the alarm (or the maintainer's signature) keeps a
    // list whose MAC does not match.
    int answer = -1;
    const list_decision decision = decide_domain_list(
        list_check_place::start_up, !qv::storage_key_is_placeholder(),
        verify_mac_file(storage_key, list, list + ".mac", true), [&list] { return verify_maintainer_signature(list); },
        [&] { return answer = ask_mismatch ? ask_mismatch() : -1; });
    switch (decision) {
        case list_decision::load: known_domains.load(list, 0); return;
        case list_decision::remac_and_load:
            (void)write_mac_file(storage_key, list, domain_list_mac_hash, domain_list_mac_cipher);
            known_domains.load(list, 0);
            return;
        case list_decision::builtins_all:
        case list_decision::builtins_two:
        case list_decision::leave_untouched:
        case list_decision::not_in_force:
            if (answer == alarm_check_all)
                show_news(qv::tr("not implemented yet,\nwould take excessively long.\nThe list is not used; "
                                 "the built-in domains are used for this run."));
            known_domains.add(&current_domain, 0);
            known_domains.add(&stretch_domain, 0);
            if (decision == list_decision::builtins_all) {
                ell_domain stretch1024;
                stretch1024.set_stretchdom_1024();
                known_domains.add(&stretch1024, 0);
            }
            return;
    }
}

bool run_startup_sequence(const startup_hooks& hooks) {
    const search_result where =
        locate_folders(qv::path_text(qv::app_data_directory()), hooks.make_blank_stores);
    if (where == search_result::aborted) return false;
    // Half-done changes and leftovers of a process that was killed, settled before anything reads the folder.
    (void)qv::recover_secrets_folder(secrets_directory);
    // From here on a temporary beside a user's file is recorded there first.
    qv::set_output_record_folder(qv::path_bytes(secrets_directory));
    set_storage_key_placeholder();
    stretch_domain.set_stretchdom_253();
    build_maintainer_key();
    if (random_pool.needs_priming() && !(hooks.prime_pool ? hooks.prime_pool() : random_pool.prime_pool()))
        return false;
    const bool has_passphrase = wxFileExists(secrets_directory + "/paphr_hash.flea");
    const bool logged_in = hooks.login && hooks.login(has_passphrase);
    storage_key.lock_in_memory();
    if (!logged_in) return false;
    read_settings();
    build_maintainer_key();
    // A new secrets folder gets its domain list now that the storage key can
    // MAC it: the first key pair's domain must be known to load that key.
    if (!has_passphrase) (void)write_builtin_domain_list(secrets_directory, storage_key);
    load_domain_list(hooks.ask_domain_mismatch);
    return true;
}

}  // namespace shell
