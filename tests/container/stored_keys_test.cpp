// Loading one key by its id from the locked key stores.
#include "stored_keys.h"

#include "key_stores_test.h"

using namespace kstest;

namespace {

// Gives the tests locked stores that hold one known key pair, own, and a way to swap a store's
// text for a damaged or unusual one while keeping it locked.
class StoredKeys : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(blank_key_stores(folder, key));
        // The base set-up has to run first, because own_key builds the pair on current_domain,
        // which is chosen there.
        own = own_key(1234, "own_id", "Ann_Lee");
        ASSERT_EQ(append_key_pair(folder, key, own, public_of(own)), store_result::ok);
    }
    // Puts `text` in place of a store, locked as the store is.
    void replace_store(const char* name, const std::string& text) {
        const std::string p = dir + name;
        write_file(p, text);
        // This compares pointers and not text, so a caller has to pass the constant
        // public_store_file itself. The two stores are locked by different functions, and a store
        // locked the wrong way would fail at the unlock, before its records are read.
        if (name == public_store_file)
            ASSERT_TRUE(lock_file(wxString::FromUTF8(p), key, "D_jeu_8d", 0));
        else
            ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(p), key, "Mjifs_0_5", false));
    }
    // Neither the domain name nor the point is checked here, which lets the tests build records
    // that the loader has to refuse.
    std::string public_record(const char* id, const char* domain, const ell_point& A) {
        ell_point P(A);
        wxString x, y;
        P.x.to_hex(x, 0);
        P.y.to_hex(y, 0);
        return public_store_entry(id, "Holder_Name", domain, x, y);
    }
    ell_privkey own;
};

TEST_F(StoredKeys, PublicKeyLoadsAndBadOnesLeaveTheRecord) {
    ell_pubkey out;
    ASSERT_TRUE(read_stored_pubkey_in(folder, key, out, "own_id"));
    EXPECT_EQ(out.key_id, "own_id");
    EXPECT_EQ(out.holder_name, "Ann_Lee");  // public names as stored
    EXPECT_EQ(out.domain_name, "p256r1");
    EXPECT_FALSE(out.A.infinity);
    EXPECT_TRUE(longnumber::equals(out.A.x, own.A.x));
    EXPECT_TRUE(longnumber::equals(out.A.y, own.A.y));
    EXPECT_TRUE(no_plain_files());

    // The same x with y raised by one: an x on the curve goes only with y and p - y, so this point
    // fails the curve check while its hex still reads well.
    ell_point off(own.A);
    off.y.increment();
    struct load_case {
        const char* what;
        std::string store;  // empty: the store as appended
        const char* id;
        const char* message;
    };
    // Rows with an empty store come first, since replace_store is not undone between rows and a
    // later one would read its predecessor's text. In "no Name label" the letters Name: still
    // occur inside DomName:, and they must not pass for the missing label. "no domain label" uses
    // DomainName:, the spelling of the private store.
    const load_case cases[] = {
        {"an unknown id", "", "nobody", "Key not found/File read Error!"},
        {"an id differing in case", "", "OWN_ID", "Key not found/File read Error!"},
        {"an unknown domain", public_record("k", "nowhere_9", own.A), "k",
         "reject to load key based on unknown domain!\nmust import domain: \"nowhere_9\" t first!"},
        {"a point off the curve", public_record("k", "p256r1", off), "k",
         "key is incompatible with own domain!?!\n will not load!\nresetting to last valid key"},
        {"no Name label", "id: k  Holder DomName: p256r1\nAx: 1 \n Ay: 2 \n", "k", "Name read Error!"},
        {"no domain label", "id: k  Name: H DomainName: p256r1\nAx: 1 \n Ay: 2 \n", "k", "Domain read Error!"},
        {"no Ax", "id: k  Name: H DomName: p256r1\n", "k", "Pubkey Ax read Error!"},
        {"no Ay", "id: k  Name: H DomName: p256r1\nAx: 1f \n", "k", "Pubkey Ay read Error!"},
        {"Ax without hex", "id: k  Name: H DomName: p256r1\nAx: xyz \n Ay: 1 \n", "k", "error reading Ax"},
        {"Ay without hex", "id: k  Name: H DomName: p256r1\nAx: 1 \n Ay: xyz \n", "k", "error reading Ay"},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good first record: the unlock refuses a plain store that does not
        // begin with one.
        if (!c.store.empty())
            replace_store(public_store_file, "id: first  Name: F DomName: p256r1\nAx: 1 \n Ay: 2 \n \n" + c.store);
        // A fresh record for each row, so the default id Trivial and domain empty checked below
        // show that a failed load filled in nothing.
        ell_pubkey keep;
        const std::string said = qvtest::said_while([&] { EXPECT_FALSE(read_stored_pubkey_in(folder, key, keep, c.id)); });
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(keep.key_id, "Trivial");
        EXPECT_EQ(keep.domain_name, "empty");
        EXPECT_TRUE(no_plain_files());
        EXPECT_TRUE(exists(dir + public_store_file + std::string("_cph")));
    }
}

TEST_F(StoredKeys, StrayBytesAndOtherRecordsAreSteppedOver) {
    const std::string rec = public_record("wanted", "p256r1", own.A);
    // Both records hold the same point, so only the id tells which one was taken. The stray Ax:
    // label between them must not be read as part of either record.
    replace_store(public_store_file, public_record("other", "p256r1", own.A) + "Ax: stray \n  @@ junk ~~\r\n" + rec +
                                         "trailing");
    ell_pubkey out;
    ASSERT_TRUE(read_stored_pubkey_in(folder, key, out, "wanted"));
    EXPECT_EQ(out.key_id, "wanted");
    // The text has to be fetched before replace_store overwrites the store. It then goes back
    // behind a foreign record and garbage that touches its first byte.
    const std::string priv = plain_of(private_store_file, key);
    replace_store(private_store_file, "\r\n id: nope  Name: N DomainName: p256r1\r\n d: 01 \r\n garbage" + priv + " tail");
    ell_privkey k = own_key(5, "kept", "K");
    ASSERT_TRUE(read_stored_privkey_in(folder, key, k, "own_id"));
    EXPECT_TRUE(longnumber::equals(k.d, own.d));
}

TEST_F(StoredKeys, PrivateKeyLoadsWithBlanksInTheName) {
    ell_privkey current = own_key(99, "before", "B");
    // Copied before the load, because current is both the old key and the place the new one is
    // written to.
    const ell_point A_before(current.A);
    const std::string said = qvtest::said_while([&] { ASSERT_TRUE(read_stored_privkey_in(folder, key, current, "own_id")); });
    EXPECT_NE(said.find("new private key accepted."), std::string::npos);
    EXPECT_TRUE(longnumber::equals(current.d, own.d));
    EXPECT_EQ(current.key_id, "own_id");
    // The stored Ann_Lee comes back with a blank from the private store, whereas the public load
    // above keeps the underscore.
    EXPECT_EQ(current.holder_name, "Ann Lee");
    EXPECT_EQ(current.domain_name, "p256r1");
    EXPECT_TRUE(longnumber::equals(current.A.x, A_before.x));  // the point is not touched
    EXPECT_TRUE(no_plain_files());
    // The program-wide forms: the secrets folder, the storage key, current_privkey.
    const wxString saved_dir = secrets_directory;
    const longnumber saved_key = storage_key;
    // These globals outlive the test, so the old values are put back at the end. The checks in
    // between are EXPECT, as a failed ASSERT would return before that.
    secrets_directory = folder;
    storage_key = key;
    EXPECT_TRUE(read_stored_privkey(nullptr, "own_id"));
    EXPECT_TRUE(longnumber::equals(current_privkey.d, own.d));
    ell_pubkey pub;
    EXPECT_TRUE(read_stored_pubkey(pub, "own_id"));
    EXPECT_EQ(pub.key_id, "own_id");
    secrets_directory = saved_dir;
    storage_key = saved_key;
}

TEST_F(StoredKeys, PrivateFailuresLeaveTheKey) {
    struct load_case {
        const char* what;
        std::string store;
        const char* id;
        const char* message;
    };
    // The private store spells its label DomainName:, so the row "no domain label" offers the
    // public DomName: instead. As in the public table, the row with an empty store must come
    // first.
    const load_case cases[] = {
        {"an unknown id", "", "nobody", "Private Key not found/File read Error!"},
        {"an unknown domain", " id: k Name: N DomainName: nowhere_9 d: 0102030405060708090a0b0c0d0e \n", "k",
         "reject to load key based on unknown domain!\nmust import domain: \"nowhere_9\" t first!"},
        {"no Name label", " id: k  Holder DomainName: p256r1 d: 01 \n", "k", "Name read Error!"},
        {"no domain label", " id: k Name: N DomName: p256r1 d: 01 \n", "k", "Domain read Error!"},
        {"no d", " id: k Name: N DomainName: p256r1 \n", "k", "Privkey d read Error!"},
        {"d without hex", " id: k Name: N DomainName: p256r1 d: zz \n", "k", "error reading d"},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.store.empty())
            replace_store(private_store_file, " id: first Name: F DomainName: p256r1 d: 01 \n" + c.store);
        // The key starts out valid, with d = 5 and its own id, so a load that stored some fields
        // before failing would be noticed.
        ell_privkey keep = own_key(5, "kept", "K");
        const std::string said = qvtest::said_while([&] { EXPECT_FALSE(read_stored_privkey_in(folder, key, keep, c.id)); });
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(keep.key_id, "kept");
        longnumber five;
        five.set_int(5);
        EXPECT_TRUE(longnumber::equals(keep.d, five));
        EXPECT_TRUE(no_plain_files());
    }
}

TEST_F(StoredKeys, StoresThatDoNotOpen) {
    // Names and bytes of the files, compared after both failed loads: a wrong key must not change,
    // add or remove a file.
    const auto before = snapshot(dir);
    ell_pubkey pub;
    ell_privkey priv = own_key(5, "kept", "K");
    qv::script_yes_no(1);  // a risky decipherment would be taken if it were offered
    std::string said = qvtest::said_while([&] { EXPECT_FALSE(read_stored_pubkey_in(folder, other, pub, "own_id")); });
    EXPECT_NE(said.find("could not unlock public key file!\naborting."), std::string::npos);
    EXPECT_EQ(said.find("Take the risk"), std::string::npos);
    // The yes was not asked for, so it is dropped here and cannot answer a question of a later
    // load.
    qv::clear_scripted_answers();
    said = qvtest::said_while([&] { EXPECT_FALSE(read_stored_privkey_in(folder, other, priv, "own_id")); });
    EXPECT_NE(said.find("could not open private key file!\naborting."), std::string::npos);
    EXPECT_EQ(priv.key_id, "kept");
    EXPECT_EQ(snapshot(dir), before);
    // No store at all.
    const std::string empty = qvtest::fresh_dir("none");
    said = qvtest::said_while(
        [&] { EXPECT_FALSE(read_stored_privkey_in(wxString::FromUTF8(empty), key, priv, "own_id")); });
    // A store that does not exist gives the same message as one that the key does not open.
    EXPECT_NE(said.find("could not open private key file!\naborting."), std::string::npos);
    EXPECT_FALSE(read_stored_pubkey_in(wxString::FromUTF8(empty), key, pub, "own_id"));
}

TEST_F(StoredKeys, ScanOfThePlainText) {
    public_key_record r;
    EXPECT_EQ(scan_stored_public("id: a Name: n DomName: d Ax: 1 Ay: 2", "a", r), stored_key_scan::found);
    EXPECT_EQ(r.ay, "2");
    EXPECT_EQ(scan_stored_public("id: a Name: n DomName: d Ax: 1", "a", r), stored_key_scan::second_number);
    // The record of a lacks its domain and numbers, but another id is wanted, so the answer is
    // not_found and not an error about a.
    EXPECT_EQ(scan_stored_public("id: a Name: n", "b", r), stored_key_scan::not_found);
    EXPECT_EQ(scan_stored_public("", "b", r), stored_key_scan::not_found);
    private_key_record p;
    // The id: inside xid:a does not end the search, and the value of d may run up to the end of
    // the text without a line end.
    EXPECT_EQ(scan_stored_private("xid:a\n id: b Name: n DomainName: d d: 0f", "b", p), stored_key_scan::found);
    EXPECT_EQ(p.d, "0f");
    // The d is there, but the missing domain label is what gets reported.
    EXPECT_EQ(scan_stored_private("id: b Name: n d: 0f", "b", p), stored_key_scan::domain_error);
}

}  // namespace
