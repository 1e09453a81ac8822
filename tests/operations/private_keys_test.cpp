// The secret-key transfer file (layout, export, import into a fresh folder),
// deleting a stored key by its id, and failures injected into every rewrite
// of the key files.
#include <memory>

#include "privkeys_test_util.h"

#include "cph_container.h"
#include "key_messages.h"
#include "lonu_lock.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_key_export.h"
#include "store_rewrite.h"
#include "stretch.h"

using namespace pktest;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

const std::string golden = GOLDEN_DIR;

class PrivateKeys : public Fixture {
protected:
    // A stored key pair on the default domain.
    ell_privkey stored(const char* id, const char* name) {
        ell_privkey k = new_key(id, name);
        store(k);
        return k;
    }

    // Exports `k` into a fresh key tray; returns the transfer file's path.
    std::string exported(const ell_privkey& k, const char* password) {
        tray = qvtest::fresh_dir("tray");
        const std::string chosen = tray + "/" + k.key_id.ToStdString();
        EXPECT_EQ(export_secret_key(k, wxString::FromUTF8(password), wxString::FromUTF8(chosen)),
                  export_outcome::exported);
        return chosen + ".ciph";
    }

    // Another secrets folder with blank key files under another key.
    struct other_folder {
        std::string dir;
        wxString folder;
        longnumber key;
    };
    static other_folder fresh_folder(const char* key_text) {
        other_folder o;
        o.dir = qvtest::fresh_dir("other");
        o.folder = wxString::FromUTF8(o.dir);
        o.key = key_from(key_text);
        qvtest::CapturedOutput quiet;
        EXPECT_TRUE(blank_key_stores(o.folder, o.key));
        return o;
    }

    static bool same_key(const ell_privkey& a, const ell_privkey& b) {
        return longnumber::compare(a.d, b.d) == 0 && a.key_id == b.key_id && a.holder_name == b.holder_name &&
               a.domain_name == b.domain_name;
    }

    std::string tray;
};

TEST(SecretKeyFile, KeyTextAndHeaderLayouts) {
    EXPECT_EQ(export_key_text("abc-1f0a", "Ann_Lee", "p256r1", "00ab12"),
              read_file(golden + "/secret_key_text.golden"));
    EXPECT_EQ(export_header_text("0102ff", 50, "stretchdom_253"), read_file(golden + "/secret_key_header.golden"));

    export_key_fields f;
    ASSERT_TRUE(parse_export_key_text(read_file(golden + "/secret_key_text.golden"), f));
    EXPECT_EQ(f.id, "abc-1f0a");
    EXPECT_EQ(f.name, "Ann_Lee");
    EXPECT_EQ(f.domain, "p256r1");
    EXPECT_EQ(f.d_hex, "00ab12");
    // CR LF line ends read alike; a missing label, a d that is not hex or
    // is wider than the importers read is refused.
    EXPECT_TRUE(parse_export_key_text("id: a \r\nfullnam: b \r\ndomnam: c \r\nd: 0F ", f));
    EXPECT_FALSE(parse_export_key_text("id: a \nfullnam: b \nd: 0f ", f));
    EXPECT_FALSE(parse_export_key_text("id: a \nfullnam: b \ndomnam: c \nd: 0g ", f));
    EXPECT_FALSE(parse_export_key_text("id: a \nfullnam: b \ndomnam: c \nd: " + std::string(2047, 'a'), f));
    EXPECT_TRUE(parse_export_key_text("id: a \nfullnam: b \ndomnam: c \nd: " + std::string(2046, 'a'), f));
    EXPECT_FALSE(parse_export_key_text("id: " + std::string(401, 'i') + " \nfullnam: b \ndomnam: c \nd: 0f ", f));

    export_header h;
    ASSERT_EQ(parse_export_header(read_file(golden + "/secret_key_header.golden"), h), export_header_read::ok);
    EXPECT_EQ(h.salt_hex, "0102ff");
    EXPECT_EQ(h.algorithm, "Akwcc_i9");
    EXPECT_EQ(h.rounds, 50);
    EXPECT_EQ(h.stretch_domain, "stretchdom_253");
    struct row {
        const char* text;
        export_header_read expected;
        std::int32_t rounds;
    } rows[] = {
        {"salt: 01 algo: x stretch: 0x32 dom ", export_header_read::ok, 50},   // the forms of %i
        {"salt: 01 algo: x stretch: 062 dom ", export_header_read::ok, 50},
        {"salt: 01 algo: x stretch: -3 dom ", export_header_read::ok, -3},
        {"salt: 01 algo: x stretch: 5x dom ", export_header_read::no_stretch, 0},
        {"salt: 01 algo: x stretch: 99999999999 dom ", export_header_read::no_stretch, 0},
        {"salt: 01 algo: x stretch: 50 ", export_header_read::no_stretch_domain, 0},
        {"salt: 01 stretch: 50 dom ", export_header_read::no_algo, 0},
        {"algo: x stretch: 50 dom ", export_header_read::no_salt, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        export_header x;
        EXPECT_EQ(parse_export_header(r.text, x), r.expected);
        if (r.expected == export_header_read::ok) { EXPECT_EQ(x.rounds, r.rounds); }
    }
    std::string head, body;
    EXPECT_TRUE(split_transfer_file("salt: 1 end_header_info::\x01\x02", head, body));
    EXPECT_EQ(head, "salt: 1 ");
    EXPECT_EQ(body, "\x01\x02");
    EXPECT_FALSE(split_transfer_file("salt: 1 end_header_info:", head, body));
}

TEST_F(PrivateKeys, TransferFileIsHeaderSeparatorAndLockedKeyText) {
    const ell_privkey k = stored("alice", "Alice");
    const std::string path = exported(k, "a password");
    EXPECT_EQ(opstest::list_dir(tray), std::set<std::string>{"alice.ciph"});
    EXPECT_TRUE(no_leftovers());
    std::string head, body;
    ASSERT_TRUE(split_transfer_file(read_file(path), head, body));
    export_header h;
    ASSERT_EQ(parse_export_header(head, h), export_header_read::ok);
    EXPECT_EQ(head, export_header_text(h.salt_hex, 50, "stretchdom_253"));
    EXPECT_LE(h.salt_hex.length(), 128u);
    EXPECT_TRUE(opstest::is_lower_hex(h.salt_hex.ToStdString()));
    // The body is the key text locked under the export key: unlocked here by
    // hand, it is the layout above with d enciphered under that key.
    longnumber salt, export_key;
    ASSERT_TRUE(salt.from_hex(h.salt_hex));
    salt.setsize(1);
    salt.grow(2);
    ASSERT_TRUE(kyprep(export_key, "a password", &salt, &stretch_domain, 50, 64, 0));
    const std::string work = qvtest::fresh_dir("unlock");
    write_file(work + "/key_o5", body);
    ASSERT_TRUE(legacy_unlock_file(wxString::FromUTF8(work + "/key"), export_key, "Akwcc_i9", false, true));
    wxString d_hex;
    ASSERT_TRUE(exported_d_text(k.d, export_key, d_hex));
    EXPECT_EQ(read_file(work + "/key"), export_key_text("alice", "Alice", "p256r1", d_hex));
    // A new salt each time.
    const std::string again = exported(k, "a password");
    EXPECT_NE(read_file(again), read_file(path));
}

TEST_F(PrivateKeys, ExportThenImportInAFreshFolderGivesTheSameKey) {
    const ell_privkey k = stored("alice", "Alice");
    const std::string path = exported(k, "a password");
    const std::string bytes = read_file(path);

    // The wrong password stops the import: nothing changes.
    other_folder fresh = fresh_folder("the storage key of a second installation");
    const auto before = snapshot(fresh.dir);
    secret_key_notes notes;
    EXPECT_EQ(import_private_key(fresh.folder, fresh.key, wxString::FromUTF8(path), "another password", notes),
              import_outcome::unlock_failed);
    EXPECT_EQ(import_private_key(fresh.folder, fresh.key, wxString::FromUTF8(path), "", notes),
              import_outcome::empty_passphrase);
    EXPECT_EQ(snapshot(fresh.dir), before);

    EXPECT_EQ(import_private_key(fresh.folder, fresh.key, wxString::FromUTF8(path), "a password", notes),
              import_outcome::imported);
    EXPECT_FALSE(notes.unknown_key_domain);
    EXPECT_FALSE(notes.unusual_stretch_domain);
    ell_privkey back;
    {
        qvtest::CapturedOutput quiet;
        ASSERT_TRUE(read_stored_privkey_in(fresh.folder, fresh.key, back, "alice"));
    }
    EXPECT_TRUE(same_key(back, k));
    // The transfer file is only read; nothing is left beside it.
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(opstest::list_dir(tray), std::set<std::string>{"alice.ciph"});
    EXPECT_TRUE(no_leftovers());
    // Once stored, the id is taken.
    EXPECT_EQ(import_private_key(fresh.folder, fresh.key, wxString::FromUTF8(path), "a password", notes),
              import_outcome::private_id_used);

    // The key dialog's import gives the same key, unchanged id in a third folder.
    other_folder third = fresh_folder("the storage key of a third installation");
    ell_privkey shown;
    bool changed = true;
    EXPECT_EQ(import_secret_key(third.folder, third.key, wxString::FromUTF8(path), "a password", shown, notes,
                                changed),
              import_outcome::imported);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(same_key(shown, k));
}

TEST_F(PrivateKeys, ExportRefusals) {
    const ell_privkey k = stored("alice", "Alice");
    const std::string t = qvtest::fresh_dir("tray");
    const wxString chosen = wxString::FromUTF8(t + "/alice");
    // An empty password would make a file that no importer accepts.
    EXPECT_EQ(export_secret_key(k, "", chosen), export_outcome::empty_password);
    EXPECT_EQ(export_secret_key(k, "pw", ""), export_outcome::no_target);
    ell_privkey placeholder = k;
    placeholder.key_id = "ID?-1234";
    EXPECT_EQ(export_secret_key(placeholder, "pw", chosen), export_outcome::default_entry);
    placeholder = k;
    placeholder.holder_name = "NAME?";
    EXPECT_EQ(export_secret_key(placeholder, "pw", chosen), export_outcome::default_entry);
    EXPECT_TRUE(opstest::list_dir(t).empty());
    write_file(t + "/alice.ciph", "the user's own file");
    EXPECT_EQ(export_secret_key(k, "pw", chosen), export_outcome::name_collision);
    EXPECT_EQ(read_file(t + "/alice.ciph"), "the user's own file");
    EXPECT_EQ(opstest::list_dir(t), std::set<std::string>{"alice.ciph"});
    // Blanks are joined in the file.
    ell_privkey spaced = k;
    spaced.key_id = "my key";
    spaced.holder_name = "Ann Lee";
    ASSERT_EQ(export_secret_key(spaced, "pw", wxString::FromUTF8(t + "/spaced")), export_outcome::exported);
    ell_privkey back;
    secret_key_notes notes;
    ASSERT_EQ(read_secret_key_file(wxString::FromUTF8(t + "/spaced.ciph"), "pw", back, notes), secret_key_read::read);
    EXPECT_EQ(back.key_id, "my_key");
    EXPECT_EQ(back.holder_name, "Ann_Lee");
}

// A nude file: the key text locked under the password's bytes, the
// algorithm named by the file's ending. It is read, never rewritten.
TEST_F(PrivateKeys, NudeFilesImportAndStayAsTheyWere) {
    const ell_privkey k = new_key("nude", "Ann");
    struct row {
        const char* algorithm;
        const char* ending;
        bool guessed;
    } rows[] = {{"Akwcc_i9", "_o5", false}, {"Zrvbe_y1", "_x5", false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.algorithm);
        const std::string t = qvtest::fresh_dir("nude");
        longnumber pw;
        pw.from_string_bytes("nude password");
        longnumber d;
        ASSERT_TRUE(d.copy_value(k.d));
        d.setsize(1);
        std::uint32_t block = 0;
        ASSERT_TRUE(d.encipher(pw, r.algorithm, &block));
        wxString d_hex;
        ASSERT_TRUE(lonu_locked_to_hex(d, block, d_hex));
        write_file(t + "/nude.prv", export_key_text("nude", "Ann", "p256r1", d_hex));
        ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(t + "/nude.prv"), pw, r.algorithm, false));
        const std::string path = t + "/nude.prv" + r.ending;
        const std::string bytes = read_file(path);
        ell_privkey back;
        secret_key_notes notes;
        ASSERT_EQ(read_secret_key_file(wxString::FromUTF8(path), "nude password", back, notes), secret_key_read::read);
        EXPECT_EQ(notes.guessed_algorithm, r.guessed);
        EXPECT_EQ(longnumber::compare(back.d, k.d), 0);
        EXPECT_EQ(read_file(path), bytes);
        EXPECT_EQ(opstest::list_dir(t), std::set<std::string>{"nude.prv" + std::string(r.ending)});
        EXPECT_EQ(read_secret_key_file(wxString::FromUTF8(path), "wrong", back, notes),
                  secret_key_read::unlock_failed);
        EXPECT_EQ(read_file(path), bytes);
    }
    EXPECT_TRUE(no_leftovers());
}

TEST_F(PrivateKeys, DialogImportLengthensAnIdTakenByAPrivateKey) {
    // A private key stored without its public part.
    const ell_privkey k = new_key("dup", "Ann");
    ASSERT_EQ(append_private_key(folder, key, k), store_result::ok);
    const std::string path = exported(k, "pw");
    ell_privkey shown;
    secret_key_notes notes;
    bool changed = false;
    ASSERT_EQ(import_secret_key(folder, key, wxString::FromUTF8(path), "pw", shown, notes, changed),
              import_outcome::imported);
    EXPECT_TRUE(changed);
    EXPECT_EQ(shown.key_id, "dupx");
    // An id a public key has is taken as it is (its store is refused later).
    ASSERT_EQ(append_public_key(folder, key, public_part(k)), store_result::ok);
    ASSERT_EQ(import_secret_key(folder, key, wxString::FromUTF8(path), "pw", shown, notes, changed),
              import_outcome::imported);
    EXPECT_FALSE(changed);
    EXPECT_EQ(shown.key_id, "dup");
    // A key of a domain the program does not know is not imported.
    ell_privkey foreign = k;
    foreign.key_id = "foreign";
    foreign.domain_name = "nowhere_domain";
    const std::string t = qvtest::fresh_dir("tray");
    ASSERT_EQ(export_secret_key(foreign, "pw", wxString::FromUTF8(t + "/f")), export_outcome::exported);
    ell_privkey untouched;
    EXPECT_EQ(import_secret_key(folder, key, wxString::FromUTF8(t + "/f.ciph"), "pw", untouched, notes, changed),
              import_outcome::unknown_domain);
    EXPECT_EQ(untouched.key_id, ell_privkey().key_id);
}

TEST(DeleteText, KeptRecordsInTheRewriteLayoutWithTheirStoredD) {
    std::string names, store;
    ASSERT_TRUE(private_texts_without(read_file(golden + "/delete_input_store.txt"), "middle", names, store));
    EXPECT_EQ(store, read_file(golden + "/deleted_store.golden"));
    EXPECT_EQ(names, read_file(golden + "/deleted_names.golden"));
    EXPECT_FALSE(private_texts_without(read_file(golden + "/delete_input_store.txt"), "absent", names, store));
    // The only key: both files blank.
    ASSERT_TRUE(private_texts_without("\n id: only  Name: x DomainName: p256r1\n d: 0a  \n", "only", names, store));
    EXPECT_EQ(names, "  ");
    EXPECT_EQ(store, "  ");
}

TEST_F(PrivateKeys, DeleteTheMiddleOfThreeKeys) {
    const ell_privkey a = stored("first", "Ann"), b = stored("middle", "Bob"), c = stored("last", "Cy");
    const std::string store_before = plain_of(private_store_file, key);
    const auto public_before = std::make_pair(plain_of(public_names_file, key), plain_of(public_store_file, key));
    std::string names_expected, store_expected;
    ASSERT_TRUE(private_texts_without(store_before, "middle", names_expected, store_expected));

    ASSERT_EQ(delete_private_key(folder, key, "middle"), delete_outcome::deleted);
    EXPECT_EQ(plain_of(private_store_file, key), store_expected);
    EXPECT_EQ(plain_of(private_names_file, key), names_expected);
    EXPECT_TRUE(loads(a));
    EXPECT_TRUE(loads(c));
    EXPECT_FALSE(loads(b));
    // The public ring is another matter.
    EXPECT_EQ(std::make_pair(plain_of(public_names_file, key), plain_of(public_store_file, key)), public_before);
    EXPECT_TRUE(no_leftovers());

    // By id, not position: deleting "last" keeps "first".
    ASSERT_EQ(delete_private_key(folder, key, "last"), delete_outcome::deleted);
    EXPECT_TRUE(loads(a));
    ASSERT_EQ(delete_private_key(folder, key, "first"), delete_outcome::deleted);
    EXPECT_EQ(plain_of(private_store_file, key), "  ");
    EXPECT_EQ(plain_of(private_names_file, key), "  ");
}

// After a deletion the current key and the default id let go of the deleted
// id, and of nothing else.
TEST_F(PrivateKeys, DeletedIdLeavesTheCurrentKeyAndTheDefault) {
    const ell_privkey b = stored("middle", "Bob");
    const struct {
        const char* deleted;
        const char* current_after;   // the placeholder's id, or the key kept
        const char* default_before;
        const char* default_after;
    } rows[] = {
        {"middle", "BSE", "middle", ""},        // the key in use and the default
        {"middle", "BSE", "first", "first"},    // the key in use only
        {"first", "middle", "first", ""},       // the default only
        {"first", "middle", "other", "other"},  // neither
    };
    for (const auto& r : rows) {
        ell_privkey current = b;
        wxString default_id = r.default_before;
        forget_deleted_private_key(r.deleted, current, default_id);
        EXPECT_EQ(current.key_id, r.current_after) << r.deleted << " " << r.default_before;
        EXPECT_EQ(default_id, r.default_after) << r.deleted << " " << r.default_before;
        if (current.key_id == "middle") {
            EXPECT_EQ(longnumber::compare(current.d, b.d), 0);
        } else {
            EXPECT_NE(longnumber::compare(current.d, b.d), 0);
        }
    }
}

TEST_F(PrivateKeys, DeleteRefusalsChangeNothing) {
    const ell_privkey a = stored("first", "Ann");
    const auto before = snapshot(dir);
    EXPECT_EQ(delete_private_key(folder, key, "absent"), delete_outcome::not_found);
    EXPECT_EQ(snapshot(dir), before);
    // A failed unlock never empties the store.
    {
        qvtest::CapturedOutput quiet;
        EXPECT_EQ(delete_private_key(folder, key_from("not the storage key"), "first"),
                  delete_outcome::unlock_failed);
    }
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_TRUE(loads(a));
    // Without a store there is nothing to rewrite from.
    std::remove((dir + private_store_file + std::string("_c3")).c_str());
    EXPECT_EQ(delete_private_key(folder, key, "first"), delete_outcome::unreadable);
    EXPECT_TRUE(no_leftovers());
}

// Each rewrite, run in a child whose writes fail past a size (a full disk)
// or whose secrets folder it may not write: every key is still there and
// loads, no plain key text and no half-made file is left, and the operation
// either did all of its work or none.
TEST_F(PrivateKeys, FailuresInjectedIntoEveryRewrite) {
    const ell_privkey a = stored("first", "Ann"), b = stored("middle", "Bob");
    const ell_privkey incoming = new_key("incoming", "Dee");
    const std::string transfer = exported(incoming, "pw");
    struct operation {
        const char* name;
        std::function<bool()> run;         // true: completed
        std::function<bool()> completed;   // the state after a completed run
    };
    const std::vector<operation> operations = {
        {"delete", [&] { return delete_private_key(folder, key, "middle") == delete_outcome::deleted; },
         [&] { return !loads(b); }},
        {"import",
         [&] {
             secret_key_notes n;
             return import_private_key(folder, key, wxString::FromUTF8(transfer), "pw", n) == import_outcome::imported;
         },
         [&] { return loads(incoming); }},
        {"store",
         [&] {
             ell_privkey k = incoming;
             k.key_id = "stored";
             return store_key_pair(folder, key, k, ell_domain(), key_id_suffix(k.A), [] { return 1; }) ==
                    store_outcome::stored;
         },
         [&] {
             ell_privkey k = incoming;
             k.key_id = "stored";
             return loads(k);
         }},
    };
    // -2: an unwritable folder; -3: the new store cannot be put beside the
    // old one (the files staged before it are dropped again); -4: the work
    // folder cannot be made (where root can mount a read-only one there).
    const std::vector<long> limits = {-2, -3, -4, 0, 64, 300, 700, 1500, 4000};
    const std::string blocker = dir + private_store_file + std::string("_c3") + qv::journal_staged_suffix;
    for (const operation& op : operations) {
        for (long limit : limits) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(limit));
            const auto before = contents();
            const auto bytes = snapshot(dir);
            qvtest::CapturedOutput quiet;
            if (limit == -3) { ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0); }
            std::unique_ptr<opstest::unmakeable_work_folder> no_work;
            if (limit == -4) {
                no_work = std::make_unique<opstest::unmakeable_work_folder>(dir);
                if (!no_work->active()) continue;
            }
            const int rc = limit == -2 ? in_child([&] { return op.run() ? 0 : 1; }, -1, dir)
                                       : in_child([&] { return op.run() ? 0 : 1; }, limit < 0 ? -1 : limit);
            no_work.reset();
            ASSERT_TRUE(rc == 0 || rc == 1) << rc;
            if (limit < 0) { EXPECT_EQ(rc, 1); }
            if (limit == -3) rmdir(blocker.c_str());
            EXPECT_TRUE(no_leftovers());
            EXPECT_TRUE(loads(a));
            if (rc == 0) {
                EXPECT_TRUE(op.completed());
                // Undo it for the next case.
                ASSERT_EQ(snapshot(dir).size(), bytes.size());
                for (const auto& f : bytes) write_file(dir + "/" + f.first, f.second);
                for (const auto& f : snapshot(dir))
                    if (!bytes.count(f.first)) std::remove((dir + "/" + f.first).c_str());
            } else {
                EXPECT_EQ(contents(), before);
            }
            EXPECT_TRUE(loads(b));
        }
    }
}

}  // namespace

namespace {

// Every refusal and failure has something to tell; the texts a user already
// knows are kept as they were.
TEST(KeyMessages, EveryOutcomeTellsItsReason) {
    const secret_key_notes none;
    for (int o = 0; o <= static_cast<int>(import_outcome::id_exhausted); ++o)
        for (bool into_store : {false, true})
            EXPECT_FALSE(import_messages(static_cast<import_outcome>(o), none, into_store, "id", false).empty()) << o;
    for (int o = 0; o <= static_cast<int>(store_outcome::not_stored); ++o)
        for (bool public_only : {false, true})
            EXPECT_FALSE(store_messages(static_cast<store_outcome>(o), public_only).empty()) << o;
    for (int o = 0; o <= static_cast<int>(export_outcome::write_failed); ++o)
        EXPECT_FALSE(export_messages(static_cast<export_outcome>(o), "/k/alice").empty()) << o;
    for (int o = 1; o <= static_cast<int>(delete_outcome::write_failed); ++o)
        EXPECT_FALSE(delete_messages(static_cast<delete_outcome>(o)).empty()) << o;
    EXPECT_TRUE(delete_messages(delete_outcome::deleted).empty());
    for (int o = 0; o <= static_cast<int>(pell_export_outcome::write_failed); ++o)
        EXPECT_FALSE(pell_export_messages(static_cast<pell_export_outcome>(o), "/k/a.pell").empty()) << o;

    const key_messages stored = store_messages(store_outcome::stored, false);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].text, "Private key securely stored\n in internal storage");
    EXPECT_EQ(stored[0].seconds, 3);
    const key_messages taken = import_messages(import_outcome::private_id_used, none, true, "abc", false);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text,
              "abc\nKey ID already in use for private key\ncannot import!\nyou must first remove conflicting key!");
    EXPECT_EQ(taken[0].seconds, -1);
    EXPECT_EQ(export_messages(export_outcome::name_collision, "/k/alice")[0].text,
              "Name collision for key cipher!\n/k/alice.ciph already exixts.\nChose other name, aborting");
    EXPECT_EQ(qvtest::said_while([&] { show_key_messages(stored); }),
              "Private key securely stored\n in internal storage"
              "public key also file saved to \nprotected internal storage!");
}

}  // namespace
