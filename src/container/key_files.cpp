#include "key_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <vector>

#include "files.h"
#include "locks.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "text_scan.h"

const char* const private_names_file = "/ell_knamfile.knf";
const char* const private_store_file = "/ell_Keyfile.kyf";
const char* const public_names_file = "/e_ell_knamfile.knf";
const char* const public_store_file = "/e_ell_Keyfile.kyf";

namespace {

constexpr const char* marker_name = "Mjifs_0_5";
constexpr const char* store_name = "D_jeu_8d";
constexpr std::size_t id_width = 400;

std::string read_all(const std::string& path, bool& ok) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ok = f != nullptr;
    if (!f) return s;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    ok = !std::ferror(f);
    std::fclose(f);
    return s;
}

// The words of a text, split at white space; the first `most` of them.
std::vector<std::string> words(const std::string& text, std::size_t most = static_cast<std::size_t>(-1)) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < text.size() && w.size() < most) {
        while (i < text.size() && qv::is_scan_space(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !qv::is_scan_space(text[j])) ++j;
        if (j > i) w.emplace_back(text, i, j - i);
        i = j;
    }
    return w;
}

// One key-name file, unlocked, scanned with " id: %400s Name: %400s \n" and
// locked again. 1 found, 0 free, -1 the file could not be unlocked or read.
int check_one(const wxString& folder, const longnumber& key, const std::string& id, bool priv, bool show) {
    const wxString path = folder + qv::tr(priv ? private_names_file : public_names_file);
    const std::string p = qv::path_bytes(path);
    auto parses = [](const std::string& plain) { return key_file_parses(plain, key_file_kind::names); };
    // A locked form that does not unlock ends the check: nothing is locked
    // over it, so the good file survives for another try.
    // The locked form stays while the plain copy is read: a process killed
    // meanwhile leaves a copy that the start-up recovery removes.
    // Where a file call fails, the file is there: the system's cause is told
    // (and left in errno for the caller), not that the file was not found.
    // The unlock writes a plain copy (a link, a write, a rename) as well as
    // it reads the locked form, so its failure is told as an unlock, never
    // as a read; only the read of the plain copy is.
    const auto not_read = [priv](int error, bool unlocking) {
        if (error == 0)
            show_news(qv::tr(priv ? "Could not find private key name file\naborting!"
                                  : "Could not find public key name file\naborting!"));
        else if (unlocking)
            show_news(qv::with_cause(qv::tr(priv ? "Could not unlock private key name file\naborting!"
                                                 : "Could not unlock public key name file\naborting!"),
                                     error));
        else
            show_news(qv::with_cause(qv::tr(priv ? "Could not read private key name file\naborting!"
                                                 : "Could not read public key name file\naborting!"),
                                     error));
        errno = error;
        return -1;
    };
    // A look that fails says nothing of the file: told by its cause, never
    // as a file not found.
    const qv::file_look sealed = qv::look_at(p + "_c3");
    if (sealed.failed()) return not_read(sealed.error, false);
    if (sealed.there()) {
        errno = 0;
        if (!legacy_unlock_file_keep(path, key, qv::tr(marker_name), false, parses)) return not_read(errno, true);
    }
    bool ok = false;
    errno = 0;
    const std::string text = read_all(p, ok);
    // (A file that is not there is told as not found.)
    const int reading = ok || errno == ENOENT ? 0 : errno;
    int found = 0;
    if (ok) {
        // " id: %400s Name: %400s \n": a record that does not fit ends the scan;
        // an id whose "Name:" is missing is still compared.
        const std::vector<std::string> w = words(text);
        for (std::size_t i = 0; i + 1 < w.size() + 1 && i < w.size(); i += 4) {
            if (w[i] != "id:" || i + 1 >= w.size()) break;
            if (w[i + 1].substr(0, id_width) == id) {
                found = 1;
                break;
            }
            if (w[i + 1].size() > id_width) break;
            if (i + 3 >= w.size() || w[i + 2] != "Name:") break;
            if (w[i + 3].size() > id_width) break;
        }
    }
    if (found && show)
        show_timed_message(wxString::FromUTF8(id) + qv::tr(priv ? "\nname already in use for private key id!"
                                                                : "\nname already in use for public key id!\navoid "
                                                                  "conflict and try other name!"),
                           2);
    // A look at the plain copy that fails answers nothing: the relock runs
    // all the same (beside the locked form it only removes the copy, which
    // may not be there), and the check fails with the look's cause.
    const qv::file_look plain = qv::look_at(p);
    const int looking = plain.failed() ? plain.error : 0;
    if (plain.there() || plain.failed()) {
        errno = 0;
        if (!legacy_relock_file(path, key, qv::tr(marker_name), false)) {
            errno = reading != 0 ? reading : looking != 0 ? looking : errno;
            return -1;
        }
    }
    if (looking != 0) return not_read(reading != 0 ? reading : looking, false);
    if (!ok) return not_read(reading, false);
    return found;
}

std::string prepared_id(const wxString& id) {
    wxString cut = id;
    if (cut.length() > id_width) {
        show_news(qv::tr("Alert! suggested Key-ID excessively long\n truncating!"));
        cut = cut.Left(id_width);
    }
    return cut.utf8_string();
}

}  // namespace

const longnumber& key_files_key() { return storage_key; }

bool key_file_text_parses(const std::string& text, key_file_kind kind) {
    for (unsigned char c : text)
        if (c < 0x20 && !qv::is_scan_space(static_cast<char>(c))) return false;
    // Not UTF-8 (the conversion gives nothing): a wrong key or name.
    if (!text.empty() && wxString::FromUTF8(text.data(), text.size()).empty()) return false;
    static const char* const names_labels[] = {"id:", "Name:"};
    static const char* const private_labels[] = {"id:", "Name:", "DomainName:", "d:"};
    static const char* const public_labels[] = {"id:", "Name:", "DomName:", "Ax:", "Ay:"};
    const char* const* labels = names_labels;
    std::size_t n = 2;
    if (kind == key_file_kind::private_store) labels = private_labels, n = 4;
    if (kind == key_file_kind::public_store) labels = public_labels, n = 5;
    // The readers stop at the first record that does not fit, so only the
    // start is demanded: a blank file, or the first record's labels.
    const std::vector<std::string> w = words(text, 2 * n);
    for (std::size_t i = 0; i < w.size() && i < 2 * n; i += 2)
        if (w[i] != labels[i / 2]) return false;
    return true;
}

bool key_file_parses(const std::string& path, key_file_kind kind) {
    bool ok = false;
    const std::string text = read_all(path, ok);
    return ok && key_file_text_parses(text, kind);
}

int check_key_name_in(const wxString& folder, const longnumber& key, wxString id, bool show) {
    const std::string s = prepared_id(id);
    errno = 0;
    const int priv = check_one(folder, key, s, true, show);
    if (priv < 0) return -1;
    const int pub = check_one(folder, key, s, false, show);
    if (pub < 0) return -1;
    return priv | (pub << 1);
}

int check_key_name(wxString id, bool show) { return check_key_name_in(secrets_directory, key_files_key(), id, show); }

bool check_pub_key_name(wxString id, bool show) {
    return check_one(secrets_directory, key_files_key(), prepared_id(id), false, show) == 0;
}

bool check_priv_key_name(wxString id, bool show) {
    return check_one(secrets_directory, key_files_key(), prepared_id(id), true, show) == 0;
}

key_file_leftovers remove_key_file_leftovers(const wxString& folder) {
    key_file_leftovers out;
    // A look that fails answers nothing: what it looked at is left as it
    // was (the next start looks again), and its cause is kept.
    const auto regular = [&out](const std::string& path) {
        const qv::file_look found = qv::look_at(path);
        if (found.failed() && out.error == 0) out.error = found.error;
        return found.regular;
    };
    auto drop = [&](const std::string& path) {
        if (regular(path) && qv::remove_file(path)) ++out.removed;
    };
    // The work folder holds nothing but plain copies made while a change
    // was staged.
    const std::string work = qv::path_bytes(folder + "/.key_work");
    std::error_code ec;
    if (std::filesystem::is_directory(work, ec)) {
        std::filesystem::remove_all(work, ec);
        if (!ec) ++out.removed;
    }
    for (const char* name : {private_names_file, private_store_file, public_names_file, public_store_file}) {
        const std::string X = qv::path_bytes(folder + qv::tr(name));
        const std::string c3 = X + "_c3", cph = X + "_cph";
        const int before = out.error;
        // The temporaries of the unlock: the plain text being deciphered,
        // and a second name of the locked form.
        drop(X + ".new");
        if (regular(X + ".new_c3")) {
            if (regular(c3))
                drop(X + ".new_c3");
            else if (out.error == before && qv::rename_file(X + ".new_c3", c3))
                ++out.removed;
        }
        // The container being built and the cipher it is built from.
        drop(cph + ".new");
        if (name == public_store_file) drop(X + "_1b");
        // A marker form kept while the public store moved to its container.
        if (regular(c3 + ".conv")) {
            if (regular(c3) || regular(cph))
                drop(c3 + ".conv");
            else if (out.error == before && qv::rename_file(c3 + ".conv", c3))
                ++out.removed;
        }
        // A plain key file beside a locked form is a copy of it that a use
        // did not close: the locked form is the file. Without one the plain
        // file is all there is, and it is locked again after the login.
        // With locking off the plain files are the stores.
        const qv::file_look plain = lock_key_files ? qv::look_at(X) : qv::file_look{};
        if (plain.failed() && lock_key_files && out.error == 0) out.error = plain.error;
        if (plain.there()) {
            if (!regular(X)) continue;
            if (regular(c3) || (name == public_store_file && regular(cph))) {
                if (qv::remove_file(X)) ++out.plain_removed;
            } else if (out.error == before) {
                ++out.plain_kept;
            }
        }
    }
    return out;
}

int relock_left_plain_key_files(const wxString& folder, const longnumber& key) {
    int found = 0;
    // What became of one plain file: locked again, or the lock's failure
    // with the system's cause (errno as the failed lock left it).
    const auto tell = [](bool locked, const wxString& path) {
        show_news(qv::with_cause(qv::tr(locked ? "A plain key file was left unlocked (the program did not end "
                                                 "normally); it is locked again:\n"
                                               : "Alert! A plain key file was left unlocked and could not be "
                                                 "locked:\n") +
                                     path,
                                 locked ? 0 : errno));
    };
    // A look that fails is told by its cause: the file may be there, plain.
    const auto seen = [](const wxString& path) {
        const qv::file_look found = qv::look_at(qv::path_bytes(path));
        if (found.failed())
            show_news(qv::with_cause(qv::tr("A key file could not be looked at; it may be left unlocked:\n") + path,
                                     found.error));
        return found.there();
    };
    for (const char* name : {private_names_file, private_store_file, public_names_file}) {
        const wxString path = folder + qv::tr(name);
        if (!seen(path)) continue;
        ++found;
        errno = 0;
        const bool locked = key_file_parses(qv::path_bytes(path), name == private_store_file
                                                                    ? key_file_kind::private_store
                                                                    : key_file_kind::names) &&
                            legacy_lock_file(path, key, qv::tr(marker_name), false);
        tell(locked, path);
    }
    const wxString store = folder + qv::tr(public_store_file);
    if (seen(store)) {
        ++found;
        errno = 0;
        const bool locked = key_file_parses(qv::path_bytes(store), key_file_kind::public_store) &&
                            lock_file(store, key, qv::tr(store_name), 0);
        tell(locked, store);
    }
    return found;
}
