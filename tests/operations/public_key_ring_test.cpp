// The public-key ring: the files' bytes after imports, moves and deletes,
// hostile ".pell" files, half-written records, failed rewrites, the picker's
// load and the outside key's save.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <map>
#include <string>

#include "captured_output.h"
#include "cipher_support.h"
#include "ecc_state.h"
#include "files.h"
#include "journal.h"
#include "key_file_stage.h"
#include "key_file_io.h"
#include "key_files.h"
#include "key_stores.h"
#include "longnumber.h"
#include "ops_test_util.h"
#include "program_values.h"
#include "public_key_ring.h"

namespace {

// The points G, 2G and 3G of brainpoolP256r1 (G as published; 2G and 3G
// worked out by hand with the affine formulas in Python).
const std::string G_x = "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262";
const std::string G_y = "547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997";
const std::string G2_x = "743cf1b8b5cd4f2eb55f8aa369593ac436ef044166699e37d51a14c2ce13ea0e";
const std::string G2_y = "36ed163337deba9c946fe0bb776529da38df059f69249406892ada097eeb7cd4";
const std::string G3_x = "a8f217b77338f1d4d6624c3ab4f6cc16d2aa843d0c0fca016b91e2ad25cae39d";
const std::string G3_y = "4b49cafc7dac26bb0aa2a6850a1b40f5fac10e4589348fb77e65cc5602b74f9d";
// G's x plus p: the same point modulo p, but not a coordinate below p.
const std::string G_x_plus_p = "135ce06956d6d01876ab152c09a054522281a1e05b8e343ea5a579bdaba3c85d9";

std::string pell(const std::string& id, const std::string& name, const std::string& domain, const std::string& ax,
                 const std::string& ay) {
    return "ID_of_key: " + id + " \nName_of_Keyholder: " + name + " \nEllipCurve_Domain_Name: " + domain +
           " \nAx: " + ax + " \nAy: " + ay + " \n";
}

// One key's name entry and store record in the ring's layouts.
std::string name_line(const std::string& id, const std::string& name) {
    return "id: " + id + "  Name: " + name + "  \n";
}
std::string store_record(const std::string& id, const std::string& name, const std::string& x, const std::string& y) {
    return "id: " + id + "  Name: " + name + " DomName: p256r1\nAx: " + x + " \n Ay: " + y + " \n \n";
}

longnumber key_from(const char* text) {
    longnumber k;
    k.set_bytes(reinterpret_cast<const unsigned char*>(text), static_cast<int32_t>(std::strlen(text)));
    return k;
}

class Ring : public ::testing::Test {
protected:
    void SetUp() override {
        longnumber::set_random_source(longnumber::default_random_bytes);
        qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
            return longnumber::default_random_bytes(out, static_cast<uint32_t>(n));
        });
        gui_messages = 0;
        lock_key_files = 1;
        dir = qvtest::fresh_dir("ring");
        folder = wxString::FromUTF8(dir);
        trays = qvtest::fresh_dir("tray");
        key = key_from("the storage key of the ring tests, 40 b.");
        current_domain.set_p256r1();
        known_domains.clear();
        known_domains.add(&current_domain, 0);
        ASSERT_TRUE(blank_key_stores(folder, key));
    }
    void TearDown() override {
        lock_key_files = 1;
    }

    // The plain text of one of the public files, its locked form untouched.
    std::string plain(const char* name) {
        key_file_io::key_file f = key_file_io::in_folder(folder, name);
        qv::secure_string text;
        if (key_file_io::read_whole(f, key, text) != store_read::ok) return "<unreadable>";
        return std::string(text.data(), text.size());
    }
    std::string names() { return plain(public_names_file); }
    std::string store() { return plain(public_store_file); }

    wxString pell_file(const std::string& file, const std::string& text) {
        const std::string path = trays + "/" + file;
        qvtest::write_file(path, text);
        return wxString::FromUTF8(path);
    }
    ring_import import(const std::string& id, const std::string& name, const std::string& x, const std::string& y) {
        return import_pell_into_ring(folder, key, pell_file(id + ".pell", pell(id, name, "p256r1", x, y)));
    }
    void three_keys() {
        ASSERT_EQ(import("K1", "Ann", G_x, G_y), ring_import::imported);
        ASSERT_EQ(import("K2", "Bob", G2_x, G2_y), ring_import::imported);
        ASSERT_EQ(import("K3", "Cy", G3_x, G3_y), ring_import::imported);
    }
    std::map<std::string, std::string> files() { return kept_files(dir); }
    static std::map<std::string, std::string> kept_files(const std::string& d) {
        std::map<std::string, std::string> out;
        for (const std::string& n : opstest::list_dir(d)) out[n] = qvtest::read_file(d + "/" + n);
        return out;
    }
    // The names of the public files at rest: the locked forms and nothing else.
    std::set<std::string> public_names_at_rest() {
        std::set<std::string> out;
        for (const std::string& n : opstest::list_dir(dir))
            if (n.rfind("e_ell_", 0) == 0) out.insert(n);
        return out;
    }
    // Neither the work folder nor a staged file of a switch-over is left.
    bool no_work_left() {
        if (qv::file_exists(dir + key_file_stage::work_folder_name)) return false;
        for (const std::string& n : opstest::list_dir(dir))
            if (n.find(qv::journal_staged_suffix) != std::string::npos) return false;
        return true;
    }

    std::string dir, trays;
    wxString folder;
    longnumber key;
};

const std::set<std::string> locked_public = {"e_ell_Keyfile.kyf_cph", "e_ell_knamfile.knf_c3"};

// Three imports, a move and the delete of the middle key, each checked
// against the files' bytes written out by hand from the layouts.
TEST_F(Ring, ImportMoveDeleteGiveTheFilesBytes) {
    three_keys();
    // The appends follow the two blanks of the new folder's files.
    EXPECT_EQ(names(), "  id: K1  Name: Ann  \nid: K2  Name: Bob  \nid: K3  Name: Cy  \n");
    EXPECT_EQ(store(), "  id: K1  Name: Ann DomName: p256r1\nAx: " + G_x + " \n Ay: " + G_y +
                           " \n \nid: K2  Name: Bob DomName: p256r1\nAx: " + G2_x + " \n Ay: " + G2_y +
                           " \n \nid: K3  Name: Cy DomName: p256r1\nAx: " + G3_x + " \n Ay: " + G3_y + " \n \n");
    EXPECT_EQ(public_names_at_rest(), locked_public);

    std::vector<key_name_record> rows;
    ASSERT_EQ(list_ring_rows(folder, key, rows), ring_rows::ok);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ring_row_text(rows[1]), "K2  Bob");

    EXPECT_EQ(move_ring_key(folder, key, {2, "K3"}, ring_move::up), ring_move_result::moved);
    EXPECT_EQ(names(), name_line("K1", "Ann") + name_line("K3", "Cy") + name_line("K2", "Bob"));
    EXPECT_EQ(store(), store_record("K1", "Ann", G_x, G_y) + store_record("K3", "Cy", G3_x, G3_y) +
                           store_record("K2", "Bob", G2_x, G2_y));

    PublicKeyList ring;
    ASSERT_EQ(setkylist(folder, key, ring), ring_read::ok);
    ell_pubkey current = ring[1];
    EXPECT_EQ(delete_ring_key(folder, key, {1, "K3"}, current), ring_delete::deleted_current);
    EXPECT_EQ(names(), name_line("K1", "Ann") + name_line("K2", "Bob"));
    EXPECT_EQ(store(), store_record("K1", "Ann", G_x, G_y) + store_record("K2", "Bob", G2_x, G2_y));
    // Cleared, not replaced by the first key of the ring.
    EXPECT_EQ(current.key_id, "Trivial");
    EXPECT_EQ(current.domain_name, "empty");
    EXPECT_FALSE(current.accept(0));
    EXPECT_EQ(public_names_at_rest(), locked_public);
    EXPECT_TRUE(no_work_left());

    // The export writes the five lines and changes nothing in the ring.
    const auto before = files();
    const std::string out = trays + "/out.pell";
    EXPECT_EQ(export_ring_key(folder, key, {1, "K2"}, wxString::FromUTF8(out)), ring_export::exported);
    EXPECT_EQ(qvtest::read_file(out), pell("K2", "Bob", "p256r1", G2_x, G2_y));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(proposed_export_name("K2"), "K2.pell");
    // Read back: its id is still in the ring.
    EXPECT_EQ(import_pell_into_ring(folder, key, wxString::FromUTF8(out)), ring_import::id_in_public);
}

TEST_F(Ring, MovesFollowTheOrderRules) {
    three_keys();
    struct row {
        const char* id;
        ring_move how;
        ring_move_result result;
        const char* order;
    } rows[] = {
        {"K1", ring_move::up, ring_move_result::at_top, "K1K2K3"},
        {"K1", ring_move::top, ring_move_result::at_top, "K1K2K3"},
        {"K3", ring_move::down, ring_move_result::at_bottom, "K1K2K3"},
        {"K3", ring_move::bottom, ring_move_result::at_bottom, "K1K2K3"},
        {"K3", ring_move::top, ring_move_result::moved, "K3K1K2"},
        {"K3", ring_move::bottom, ring_move_result::moved, "K1K2K3"},
        {"K1", ring_move::down, ring_move_result::moved, "K2K1K3"},
        {"K9", ring_move::up, ring_move_result::not_found, "K2K1K3"},
    };
    for (const row& r : rows) {
        const auto before = files();
        EXPECT_EQ(move_ring_key(folder, key, {0, r.id}, r.how), r.result) << r.id;
        PublicKeyList ring;
        ASSERT_EQ(setkylist(folder, key, ring), ring_read::ok);
        std::string order;
        for (const ell_pubkey& k : ring) order += k.key_id.utf8_string();
        EXPECT_EQ(order, r.order) << r.id;
        if (r.result != ring_move_result::moved) { EXPECT_EQ(files(), before) << r.id; }
    }
    EXPECT_EQ(move_ring_key(folder, key, {-1, ""}, ring_move::up), ring_move_result::nothing_selected);
}

// The key removed is the one whose id the row shows, whatever its place.
TEST_F(Ring, DeleteFindsTheKeyByItsId) {
    three_keys();
    ell_pubkey current = ell_pubkey::from_parts(ell_point(), "p256r1", "K1", "Ann");
    // A row place that no longer matches the store (the list was read before
    // another change): the id decides.
    EXPECT_EQ(delete_ring_key(folder, key, {0, "K3"}, current), ring_delete::deleted);
    EXPECT_EQ(names(), name_line("K1", "Ann") + name_line("K2", "Bob"));
    EXPECT_EQ(current.key_id, "K1");
    EXPECT_EQ(delete_ring_key(folder, key, {0, "K7"}, current), ring_delete::not_found);
    EXPECT_EQ(delete_ring_key(folder, key, {-1, ""}, current), ring_delete::nothing_selected);

    // Two records of one id: the row's place tells them apart.
    PublicKeyList ring;
    ASSERT_EQ(setkylist(folder, key, ring), ring_read::ok);
    ring.push_back(ring[0]);
    ring.back().holder_name = "Ann_again";
    ASSERT_EQ(writekylist(folder, key, ring), ring_write::ok);
    EXPECT_EQ(delete_ring_key(folder, key, {2, "K1"}, current), ring_delete::deleted);
    EXPECT_EQ(names(), name_line("K1", "Ann") + name_line("K2", "Bob"));

    // The last keys go: both files empty, locked, and the ring grows again.
    EXPECT_EQ(delete_ring_key(folder, key, {0, "K1"}, current), ring_delete::deleted);
    EXPECT_EQ(delete_ring_key(folder, key, {0, "K2"}, current), ring_delete::deleted);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(store(), "");
    EXPECT_EQ(public_names_at_rest(), locked_public);
    EXPECT_EQ(delete_ring_key(folder, key, {0, "K2"}, current), ring_delete::not_found);
    EXPECT_EQ(move_ring_key(folder, key, {0, "K2"}, ring_move::up), ring_move_result::too_few);
    ASSERT_EQ(import("K5", "Eve", G2_x, G2_y), ring_import::imported);
    EXPECT_EQ(names(), name_line("K5", "Eve"));
}

TEST_F(Ring, HostilePellFilesAreRefused) {
    const std::string long_id(250, 'i');
    struct row {
        const char* what;
        std::string text;
        ring_import result;
    } rows[] = {
        {"off the curve", pell("K1", "Ann", "p256r1", G_x, G2_y), ring_import::unreadable},
        {"x not below p", pell("K1", "Ann", "p256r1", G_x_plus_p, G_y), ring_import::unreadable},
        {"neutral element", pell("K1", "Ann", "p256r1", "0", "0"), ring_import::unreadable},
        {"unknown domain", pell("K1", "Ann", "p384x", G_x, G_y), ring_import::unknown_domain},
        {"traversal id", pell("../../etc/passwd", "Ann", "p256r1", G_x, G_y), ring_import::bad_field},
        {"id with a separator", pell("a/b", "Ann", "p256r1", G_x, G_y), ring_import::bad_field},
        {"control character", pell("K1", "An\x01n", "p256r1", G_x, G_y), ring_import::bad_field},
        {"over-long id", pell(long_id, "Ann", "p256r1", G_x, G_y), ring_import::bad_field},
        {"huge id", pell(std::string(5000, 'i'), "Ann", "p256r1", G_x, G_y), ring_import::unreadable},
        {"huge coordinate", pell("K1", "Ann", "p256r1", std::string(5000, '1'), G_y), ring_import::unreadable},
        {"not hex", pell("K1", "Ann", "p256r1", "xyz", G_y), ring_import::unreadable},
        {"cut short", pell("K1", "Ann", "p256r1", G_x, G_y).substr(0, 90), ring_import::unreadable},
    };
    ASSERT_EQ(import("K0", "Zed", G3_x, G3_y), ring_import::imported);
    const auto before = files();
    for (const row& r : rows) {
        EXPECT_EQ(import_pell_into_ring(folder, key, pell_file("hostile.pell", r.text)), r.result) << r.what;
        EXPECT_EQ(files(), before) << r.what;
    }
    EXPECT_EQ(import_pell_into_ring(folder, key, ""), ring_import::no_file);
    // The traversal id never names a file outside the chooser's folder.
    EXPECT_EQ(proposed_export_name("../../etc/passwd"), "passwd.pell");
    EXPECT_EQ(proposed_export_name(""), "");
}

// A record cut short and followed by the next key's fields never becomes a
// key with the first id and the second point; a damaged store ends the scan.
TEST_F(Ring, HalfWrittenRecordsAreRefused) {
    lock_key_files = 0;
    const std::string half = "id: A  Name: a DomName: p256r1\n" + store_record("B", "b", G_x, G_y);
    qvtest::write_file(dir + public_store_file, half);
    qvtest::write_file(dir + public_names_file, name_line("A", "a") + name_line("B", "b"));
    PublicKeyList ring;
    EXPECT_EQ(setkylist(folder, key, ring), ring_read::malformed);
    EXPECT_TRUE(ring.empty());
    ell_pubkey target;
    const ell_pubkey before = target;
    EXPECT_EQ(load_ring_key(folder, key, "A", target), ring_load::ax_error);
    EXPECT_EQ(target.key_id, before.key_id);
    EXPECT_EQ(load_ring_key(folder, key, "B", target), ring_load::accepted);
    ell_pubkey current;
    EXPECT_EQ(delete_ring_key(folder, key, {0, "A"}, current), ring_delete::unreadable);
    EXPECT_EQ(move_ring_key(folder, key, {1, "B"}, ring_move::up), ring_move_result::unreadable);
    EXPECT_EQ(qvtest::read_file(dir + public_store_file), half);

    // Labels without values, and a field far beyond every width: each scan
    // moves on or stops.
    for (const std::string& damaged :
         {std::string("id: A Name: DomName: Ax: Ay:"), "id: A Name: " + std::string(100000, 'n') + " DomName:",
          std::string("id: id: id: Name: Name:\n\n\n"), std::string(50000, ':'),
          store_record("\xff\xfe", "a", G_x, G_y)}) {
        qvtest::write_file(dir + public_store_file, damaged);
        EXPECT_EQ(setkylist(folder, key, ring), ring_read::malformed);
        EXPECT_NE(load_ring_key(folder, key, "A", target), ring_load::accepted);
    }
}

// The process ending as the switch-over puts either file in place: after
// the start-up's recovery both files hold the old ring or both the new one,
// locked, with no plain text anywhere.
std::string ring_kill_target;
void kill_at_ring_rename(const char* step, const std::string& path) {
    if (std::strcmp(step, "rename") == 0 && path.find(ring_kill_target) != std::string::npos)
        ::kill(::getpid(), SIGKILL);
}

TEST_F(Ring, FailedRewritesLeaveTheRingAsItWas) {
    three_keys();
    const auto before = files();
    const std::string old_order = store();
    ASSERT_EQ(move_ring_key(folder, key, {1, "K2"}, ring_move::top), ring_move_result::moved);
    const std::string new_order = store(), new_names = names();
    ASSERT_NE(new_order, old_order);
    for (const char* refused : {"e_ell_Keyfile.kyf_cph", "e_ell_knamfile.knf_c3"}) {
        for (const auto& [name, bytes] : before) qvtest::write_file(dir + "/" + name, bytes);
        ring_kill_target = refused;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qv::set_file_step_observer(&kill_at_ring_rename);
            (void)move_ring_key(folder, key, {1, "K2"}, ring_move::top);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << refused;
        // What the start-up does before the login.
        EXPECT_NE(qv::recover_journal(dir).result, qv::journal_recovery::outcome::failed);
        (void)qv::remove_journal_leftovers(dir);
        key_file_stage::remove_work_folder(folder);
        EXPECT_EQ(public_names_at_rest(), locked_public) << refused;
        const std::string now = store();
        EXPECT_TRUE(now == old_order || now == new_order) << refused << "\n" << now;
        if (now == new_order) { EXPECT_EQ(names(), new_names) << refused; }
        if (now == old_order) { EXPECT_EQ(files(), before) << refused; }
        for (const auto& [name, bytes] : files()) EXPECT_EQ(bytes.find("Bob"), std::string::npos) << name;
    }
    for (const auto& [name, bytes] : before) qvtest::write_file(dir + "/" + name, bytes);

    // A file size limit: the ring's plain text still fits (so it can be read),
    // its new locked form does not.
    const std::size_t plain_size = store().size();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{plain_size, plain_size};
        setrlimit(RLIMIT_FSIZE, &lim);
        const ring_move_result r = move_ring_key(folder, key, {1, "K2"}, ring_move::top);
        _exit(r == ring_move_result::rewrite_failed ? 0 : 1 + static_cast<int>(r));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(no_work_left());

    // No work folder can be made: nothing is rewritten, and it is said.
    {
        opstest::unmakeable_work_folder no_work(dir);
        if (no_work.active()) {
            qvtest::CapturedOutput quiet;
            EXPECT_EQ(move_ring_key(folder, key, {1, "K2"}, ring_move::top), ring_move_result::rewrite_failed);
            ell_pubkey current;
            EXPECT_EQ(delete_ring_key(folder, key, {1, "K2"}, current), ring_delete::rewrite_failed);
        }
    }
    EXPECT_EQ(files(), before);

    // Under a key that does not open the files nothing is read or written.
    const longnumber wrong = key_from("a key that locked none of these files..");
    ell_pubkey current;
    EXPECT_EQ(delete_ring_key(folder, wrong, {1, "K2"}, current), ring_delete::unreadable);
    EXPECT_EQ(files(), before);
}

TEST_F(Ring, PickerRefusesWhatItCannotUse) {
    lock_key_files = 0;
    std::string text = store_record("good", "g", G2_x, G2_y) +
                       "id: nodom  Name: n DomName: p384x\nAx: " + G_x + " \n Ay: " + G_y + " \n \n" +
                       store_record("off", "o", G_x, G2_y) + store_record("big", "b", G_x_plus_p, G_y) +
                       store_record("zero", "z", "0", "0") + store_record("nothex", "h", "xyz", G_y) +
                       "id: short  Name: s DomName: p256r1\nAx: " + G_x + " \n";
    qvtest::write_file(dir + public_store_file, text);
    struct row {
        const char* id;
        ring_load result;
    } rows[] = {
        {"nodom", ring_load::unknown_domain}, {"off", ring_load::off_curve}, {"big", ring_load::off_curve},
        {"zero", ring_load::off_curve},       {"nothex", ring_load::ax_not_hex}, {"short", ring_load::ay_error},
        {"absent", ring_load::not_found},
    };
    ell_pubkey target = ell_pubkey::from_parts(ell_point(), "p256r1", "before", "B");
    for (const row& r : rows) {
        EXPECT_EQ(load_ring_key(folder, key, r.id, target), r.result) << r.id;
        EXPECT_EQ(target.key_id, "before") << r.id;
        EXPECT_EQ(target.A.infinity, 1) << r.id;
    }
    // Accepted: the record carries the store's key as a finite point.
    EXPECT_EQ(load_ring_key(folder, key, "good", target), ring_load::accepted);
    EXPECT_EQ(target.key_id, "good");
    EXPECT_EQ(target.A.infinity, 0);
    EXPECT_EQ(qvtest::read_file(dir + public_store_file), text);
    EXPECT_EQ(notice_of(ring_load::unknown_domain).text,
              "unknown key domain => key not usable!\nMust import domain first\nkey loading rejected!");

    lock_key_files = 1;
    std::remove((dir + public_store_file).c_str());
    EXPECT_EQ(load_ring_key(folder, key_from("not the key of this folder's files"), "good", target),
              ring_load::unlock_failed);
}

TEST_F(Ring, OutsideKeySavedFromTheTypedTexts) {
    ell_pubkey shown;
    std::string upper = G_x;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(save_outside_key(folder, key, {"my key", "Ann Lee", "p256r1", upper, G_y}, shown),
              outside_save::saved);
    EXPECT_EQ(shown.key_id, "my_key");
    EXPECT_EQ(names(), "  " + name_line("my_key", "Ann_Lee"));
    EXPECT_EQ(store(), "  " + store_record("my_key", "Ann_Lee", G_x, G_y));

    // The id checks lock the key-name files afresh: the texts are compared.
    const std::string names_before = names(), store_before = store();
    EXPECT_EQ(save_outside_key(folder, key, {"my key", "Bob", "p256r1", G2_x, G2_y}, shown),
              outside_save::id_in_public);
    EXPECT_EQ(notice_of(outside_save::id_in_public, "my_key").text,
              "my_key\nThis key ID is already in use for a Public Key\n Please use other ID!");
    EXPECT_EQ(save_outside_key(folder, key, {"k2", "Bob", "empty", G2_x, G2_y}, shown), outside_save::not_accepted);
    EXPECT_EQ(save_outside_key(folder, key, {"k2", "Bob", "p256r1", G2_x, G_y}, shown), outside_save::not_accepted);
    EXPECT_EQ(save_outside_key(folder, key, {"k2", "Bob", "p256r1", G_x_plus_p, G_y}, shown),
              outside_save::not_accepted);
    EXPECT_EQ(save_outside_key(folder, key, {"", "Bob", "p256r1", G2_x, G2_y}, shown), outside_save::bad_field);
    EXPECT_EQ(save_outside_key(folder, key, {"k\t2", "Bob", "p256r1", G2_x, G2_y}, shown), outside_save::bad_field);
    EXPECT_EQ(names(), names_before);
    EXPECT_EQ(store(), store_before);
    EXPECT_EQ(public_names_at_rest(), locked_public);

    // An import from a file: a domain only current, not listed, is refused
    // and the shown key stays.
    ell_pubkey kept = shown;
    known_domains.clear();
    EXPECT_EQ(import_outside_key(pell_file("k.pell", pell("k", "K", "p256r1", G2_x, G2_y)), shown),
              outside_import::unknown_domain);
    EXPECT_EQ(shown.key_id, kept.key_id);
    known_domains.add(&current_domain, 0);
    EXPECT_EQ(import_outside_key(pell_file("k.pell", pell("k", "K", "p256r1", G2_x, G2_y)), shown),
              outside_import::imported);
    EXPECT_EQ(shown.key_id, "k");
    EXPECT_EQ(import_outside_key("", shown), outside_import::unreadable);
}

TEST_F(Ring, ExportRefusalsTouchNothing) {
    three_keys();
    const auto before = files();
    const std::string at_limit = std::string(export_path_limit - trays.size() - 1, 'e');
    EXPECT_EQ(export_ring_key(folder, key, {0, "K1"}, ""), ring_export::cancelled);
    EXPECT_EQ(export_ring_key(folder, key, {-1, ""}, "x.pell"), ring_export::nothing_selected);
    EXPECT_EQ(export_ring_key(folder, key, {0, "K1"}, wxString::FromUTF8(trays + "/" + at_limit + "e")),
              ring_export::path_too_long);
    EXPECT_EQ(export_ring_key(folder, key, {0, "K9"}, wxString::FromUTF8(trays + "/k9.pell")),
              ring_export::not_found);
    EXPECT_EQ(export_ring_key(folder, key, {0, "K1"}, wxString::FromUTF8(trays + "/no/such/folder/k.pell")),
              ring_export::cannot_write);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(public_names_at_rest(), locked_public);
    EXPECT_EQ(notice_of(ring_export::exported, "/t/k.pell").text, "Public key exported to \n\n/t/k.pell");
}

}  // namespace
