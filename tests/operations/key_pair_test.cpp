// Making, checking and storing key pairs, the public component and its
// ".pell" file, and the domain list a new secrets folder starts with.
#include "privkeys_test_util.h"

#include "domain_list.h"
#include "jacobian.h"
#include "mac_file.h"
#include "pell_file.h"
#include "public_component.h"
#include "sign.h"
#include "stretch.h"
#include "verify.h"

using namespace pktest;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

// Groups the tests that work on a secrets folder. The `KeyEntry` tests use plain TEST instead,
// since they check only texts and a point and need neither `folder` nor `key`.
class KeyPair : public Fixture {};

// The defaults are matched against the text as typed, before blanks are joined. "ID?" counts only
// at the start of an id, while a name must equal "NAME?" exactly, so one trailing blank already
// makes it an ordinary name. Tabs and line breaks are refused rather than converted.
TEST(KeyEntry, FieldsAreCheckedAsTyped) {
    struct row {
        const char* id;
        const char* name;
        key_entry expected;
    } rows[] = {
        {"ID?-9f3e", "Ann Lee", key_entry::default_id},
        {"abc-9f3e", "NAME?", key_entry::default_name},
        {"abc", "NAME? ", key_entry::ok},          // not the default: stored as "NAME?_"
        {"my ID?-9f3e", "Ann", key_entry::ok},     // "ID?" further on is no default
        {"", "Ann", key_entry::empty},
        {"abc", "", key_entry::empty},
        {"a\tb", "Ann", key_entry::unusable},
        {"abc", "line\nbreak", key_entry::unusable},
        {"my key-9f3e", "New Holder", key_entry::ok},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.id) + "|" + r.name);
        EXPECT_EQ(check_key_entry(wxString::FromUTF8(r.id), wxString::FromUTF8(r.name)), r.expected);
    }
    // The limit is inclusive and counts characters: a field of exactly `key_field_limit` passes
    // and one more is refused, for the id and the name alike.
    const wxString longest(wxUniChar('k'), key_field_limit), too_long(wxUniChar('k'), key_field_limit + 1);
    EXPECT_EQ(check_key_entry(longest, "Ann"), key_entry::ok);
    EXPECT_EQ(check_key_entry(too_long, "Ann"), key_entry::unusable);
    EXPECT_EQ(check_key_entry("abc", too_long), key_entry::unusable);
    // Blanks separate the fields in a stored record (" id: my_key  Name: Ann_Lee  "), so a blank
    // inside a field has to become an underscore.
    EXPECT_EQ(joined_field("my key-9f3e"), "my_key-9f3e");
}

TEST(KeyEntry, IdSuffixIsEnforced) {
    // An id without a suffix gets one appended, and an id that ends in another key's suffix has it
    // replaced, so "ABC-1234" does not grow into "ABC-1234-9f3e".
    EXPECT_EQ(id_with_suffix("ABC", "-9f3e"), "ABC-9f3e");
    EXPECT_EQ(id_with_suffix("ABC-1234", "-9f3e"), "ABC-9f3e");
    // The old suffix is replaced wherever it occurs, not just at the end: both "-1234" parts of
    // "-1234x-1234" change.
    EXPECT_EQ(id_with_suffix("-1234x-1234", "-9f3e"), "-9f3ex-9f3e");
    EXPECT_TRUE(id_has_suffix("ABC-9f3e", "-9f3e"));
    EXPECT_FALSE(id_has_suffix("ABC-9f3f", "-9f3e"));
    ell_point A;
    // The suffix takes the leading byte of each coordinate, 9f from x and 3e from y. The other
    // bytes differ on purpose: taking the trailing ones would give "-0205".
    A.x.from_hex("9f0102");
    A.y.from_hex("3e0405");
    A.infinity = 0;
    EXPECT_EQ(key_id_suffix(A), "-9f3e");
}

TEST_F(KeyPair, NewKeyIsAPairOnItsDomain) {
    // Pointers to the setter methods let one body run on both domains, so nothing below may depend
    // on the size of a particular one.
    for (auto set : {&ell_domain::set_p256r1, &ell_domain::set_brennick_768_1}) {
        ell_domain domain;
        (domain.*set)();
        SCOPED_TRACE(domain.name.ToStdString());
        ASSERT_TRUE(domain_fits_key_files(domain));
        ell_privkey k;
        ASSERT_EQ(make_new_key(domain, k), new_key_outcome::made);
        EXPECT_FALSE(k.d.is_zero());
        // Together with the zero check this pins the range of a private key, 0 < d < q.
        EXPECT_LT(longnumber::compare(k.d, domain.q), 0);
        longnumber d(k.d);
        // `A` starts as the base point and is multiplied in place, so it ends as d times G,
        // computed here independently of the point that `make_new_key` stored in the key.
        ell_point A(domain.G);
        ell_multiply(A, d, domain, 0);
        EXPECT_EQ(longnumber::compare(A.x, k.A.x), 0);
        EXPECT_EQ(longnumber::compare(A.y, k.A.y), 0);
        EXPECT_EQ(k.domain_name, domain.name);
        EXPECT_EQ(k.holder_name, "NAME?");
        EXPECT_EQ(k.key_id, "ID?" + key_id_suffix(k.A));
        // Three characters of "ID?" plus five of a suffix such as "-9f3e". The "ID?" start is what
        // lets `check_key_entry` recognise an id that the user has not changed yet.
        EXPECT_EQ(k.key_id.length(), 8u);
    }
    // Two keys are two different keys.
    ell_privkey a, b;
    // Both calls use the same domain, so a source of d that repeated itself would show up as equal
    // keys.
    ASSERT_EQ(make_new_key(ell_domain(), a), new_key_outcome::made);
    ASSERT_EQ(make_new_key(ell_domain(), b), new_key_outcome::made);
    EXPECT_NE(longnumber::compare(a.d, b.d), 0);
}

TEST_F(KeyPair, DomainTooWideForTheReadersIsRefusedAtCreation) {
    ell_domain wide;
    // An order of 250 bytes: its enciphered d would pass the 400 digits
    // that the private store's readers take.
    wide.q.from_hex(wxString('f', 500));
    wide.name = "wide_domain";
    EXPECT_FALSE(domain_fits_key_files(wide));
    ell_privkey k;
    // The copy shows that a refusal leaves the caller's d as it was, so a key already held there
    // is not lost.
    const ell_privkey before(k);
    EXPECT_EQ(make_new_key(wide, k), new_key_outcome::domain_too_wide);
    EXPECT_EQ(longnumber::compare(k.d, before.d), 0);
    EXPECT_FALSE(domain_too_wide_message().empty());
    // Every built-in domain fits.
    ellipse_portfolio builtins;
    add_builtin_domains(builtins);
    // The exact count also keeps the loop below from passing on an empty list.
    ASSERT_EQ(builtins.count, 4);
    for (const auto& d : builtins.items) EXPECT_TRUE(domain_fits_key_files(*d)) << d->name;
}

TEST_F(KeyPair, CreateStoreReloadSignVerify) {
    ell_domain domain;
    ell_privkey k = new_key("alice", "Alice Example", domain);
    store(k, domain);
    // Storing writes the joined fields back into `k`, so the caller goes on with the id and name
    // that the files hold: "Alice Example" has become "Alice_Example".
    EXPECT_EQ(k.key_id, "alice");
    EXPECT_EQ(k.holder_name, "Alice_Example");
    EXPECT_TRUE(no_leftovers());

    ell_privkey back;
    ell_pubkey pub;
    {
        qvtest::CapturedOutput quiet;
        ASSERT_TRUE(read_stored_privkey_in(folder, key, back, "alice"));
        ASSERT_TRUE(read_stored_pubkey_in(folder, key, pub, "alice"));
    }
    EXPECT_EQ(longnumber::compare(back.d, k.d), 0);
    EXPECT_EQ(back.domain_name, "p256r1");

    const std::string doc = qvtest::fresh_dir("docs") + "/letter.txt";
    write_file(doc, "a letter to be signed with the stored key");
    longnumber r, s;
    wxString hash = "sha2";
    // The signature is made with the d read back and checked with the public point read back, so
    // damage to either stored half makes this test fail.
    ASSERT_EQ(ell_sign_file(wxString::FromUTF8(doc), domain, back.d, r, s, hash, false, false, nullptr),
              sign_result::done);
    EXPECT_TRUE(ell_verify_file(wxString::FromUTF8(doc), domain, pub.A, r, s, hash, false));
    // Same length, one letter changed (y to z): the old signature must no longer match.
    write_file(doc, "a letter to be signed with the stored kez");
    EXPECT_FALSE(ell_verify_file(wxString::FromUTF8(doc), domain, pub.A, r, s, hash, false));
}

TEST_F(KeyPair, StoreRefusesWithoutTouchingAFile) {
    ell_privkey first = new_key("taken", "Ann");
    store(first);
    const auto before = contents();
    // A default id or name is refused as typed: the id-extension question
    // is for an id the user chose, never for the default.
    struct row {
        const char* id;
        const char* name;
        store_outcome expected;
        bool extension_asked;
    } rows[] = {
        {"ID?-1234", "Ann", store_outcome::default_id, false},
        {"ID?mine", "Ann", store_outcome::default_id, false},
        {"fresh", "NAME?", store_outcome::default_name, false},
        {"fresh", "", store_outcome::unusable_entry, true},
        {"taken", "Ann", store_outcome::private_id_used, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.id);
        ell_privkey k = new_key(r.id, r.name);
        bool asked = false;
        // The answer 1 keeps the id as typed, which the "taken" row needs: with 0 the id would
        // gain the key's suffix and no longer collide. The "fresh" row with an empty name shows
        // the order of the checks: the question is asked first and the entry is refused
        // afterwards.
        EXPECT_EQ(store_key_pair(folder, key, k, ell_domain(), key_id_suffix(k.A), [&] {
                      asked = true;
                      return 1;
                  }),
                  r.expected);
        EXPECT_EQ(asked, r.extension_asked);
        EXPECT_EQ(contents(), before);
    }
    // A public entry alone under an id makes the id taken for a key pair.
    ell_privkey pub_only = new_key("public_only", "Bob");
    EXPECT_EQ(store_public_entry(folder, key, pub_only, ell_domain(), key_id_suffix(pub_only.A), [] { return 0; },
                                 [] { return 1; }),
              store_outcome::stored);
    ell_privkey again = new_key("public_only", "Bob");
    // The id is again kept as typed. Only a public entry holds it, so the outcome must be
    // `public_id_used` and not `private_id_used`, although no private key is stored under that id.
    EXPECT_EQ(store_key_pair(folder, key, again, ell_domain(), key_id_suffix(again.A), [] { return 1; }),
              store_outcome::public_id_used);
    // Under another key the key-name files do not open: counted as taken.
    const auto now = contents();
    // The id "other" is unused, so the refusal can come only from the names that cannot be read.
    // Going on without them could store a second pair under an id already taken.
    ell_privkey other = new_key("other", "Ann");
    EXPECT_EQ(store_key_pair(folder, key_from("not the storage key"), other, ell_domain(), key_id_suffix(other.A),
                             [] { return 1; }),
              store_outcome::ids_unreadable);
    // Compared with `now` and not `before`, because the public entry stored above is a wanted
    // change.
    EXPECT_EQ(contents(), now);
    EXPECT_TRUE(no_leftovers());
}

TEST_F(KeyPair, IdExtensionQuestion) {
    ell_privkey fixed = new_key("ABC", "Ann");
    const wxString suffix = key_id_suffix(fixed.A);
    // The answer 0 adds the suffix, and the id as stored is written back into `fixed`. The answer
    // 1 below keeps the typed id and joins only its blank.
    ASSERT_EQ(store_key_pair(folder, key, fixed, ell_domain(), suffix, [] { return 0; }), store_outcome::stored);
    EXPECT_EQ(fixed.key_id, "ABC" + suffix);
    ell_privkey kept = new_key("my key", "Ann Lee");
    bool asked = false;
    ASSERT_EQ(store_key_pair(folder, key, kept, ell_domain(), key_id_suffix(kept.A), [&] { asked = true; return 1; }),
              store_outcome::stored);
    EXPECT_TRUE(asked);
    EXPECT_EQ(kept.key_id, "my_key");
    // The first pair is loaded again after the second store, which shows that appending left the
    // earlier records readable.
    EXPECT_TRUE(loads(fixed));
    EXPECT_TRUE(loads(kept));
    // Both records of each pair, in the appending layouts.
    const std::string names = plain_of(private_names_file, key);
    // The private record follows a line break, while the public one is followed by its own. The
    // two blanks after each field belong to the layout too.
    EXPECT_NE(names.find("\n id: ABC" + suffix.ToStdString() + "  Name: Ann  "), std::string::npos);
    EXPECT_NE(names.find("\n id: my_key  Name: Ann_Lee  "), std::string::npos);
    EXPECT_NE(plain_of(public_names_file, key).find("id: my_key  Name: Ann_Lee  \n"), std::string::npos);
}

TEST_F(KeyPair, PublicComponentReducesD) {
    ell_domain domain;
    ell_privkey k = new_key("k", "Ann", domain);
    const ell_point A(k.A);
    longnumber d(k.d);
    // A d already below q is left alone. Adding q then gives a value outside the range that stands
    // for the same key, since q times G is the neutral point: with q = 11 and d = 3, 14 is reduced
    // to 3 and the public point stays the same.
    EXPECT_EQ(compute_public_component(k, domain), public_component_outcome::computed);
    ASSERT_EQ(k.d.addnum_bytes(domain.q), 0);
    k.d.setsize(1);
    EXPECT_EQ(compute_public_component(k, domain), public_component_outcome::reduced);
    EXPECT_EQ(longnumber::compare(k.d, d), 0);
    EXPECT_EQ(longnumber::compare(k.A.x, A.x), 0);
    EXPECT_EQ(longnumber::compare(k.A.y, A.y), 0);
}

// A key pair is stored as one key: d below q and the name of the domain its
// public point was computed on, whatever was typed (a d not below q, a
// domain name edited by hand). Read back, the private key gives the stored
// public point.
TEST_F(KeyPair, StoredPairMatchesItsPublicPoint) {
    ell_domain domain;
    ell_privkey k = new_key("typed", "Ann Typed", domain);
    const longnumber reduced(k.d);
    ASSERT_EQ(k.d.addnum_bytes(domain.q), 0);   // typed as d + q
    k.d.setsize(1);
    k.domain_name = "edited_by_hand";
    // The `domain` argument decides, not the name in `k`: the stored name must be that of the
    // domain the point is computed on, or the pair would be read back on the wrong curve.
    store(k, domain);
    ell_privkey back;
    ell_pubkey pub;
    {
        qvtest::CapturedOutput quiet;
        ASSERT_TRUE(read_stored_privkey_in(folder, key, back, "typed"));
        ASSERT_TRUE(read_stored_pubkey_in(folder, key, pub, "typed"));
    }
    EXPECT_EQ(longnumber::compare(back.d, reduced), 0);
    EXPECT_EQ(back.domain_name, domain.name);
    EXPECT_EQ(pub.domain_name, domain.name);
    longnumber d(back.d);
    // Recomputes the point from the stored d alone, so the private and public files are checked
    // against each other and not against `k`.
    ell_point A(domain.G);
    ell_multiply(A, d, domain, 0);
    EXPECT_EQ(longnumber::compare(A.x, pub.A.x), 0);
    EXPECT_EQ(longnumber::compare(A.y, pub.A.y), 0);
}

TEST_F(KeyPair, PellFileLayout) {
    // The coordinates are fixed, not computed from a key, so that the text can be compared byte
    // for byte with the golden file. The id follows the suffix rule: 1f from x and 0a from y give
    // "-1f0a". A change of the layout needs a new golden file.
    ell_point A;
    A.x.from_hex("1f2e3d");
    A.y.from_hex("0a0b");
    A.infinity = 0;
    const ell_pubkey pub(A, "p256r1", "abc-1f0a", "Ann Lee");
    EXPECT_EQ(pell_text(pub), read_file(GOLDEN_DIR "/public_key.pell"));
}

TEST_F(KeyPair, PellExportReadsBack) {
    ell_domain domain;
    ell_privkey k = new_key("exported", "Ann", domain);
    const std::string path = qvtest::fresh_dir("tray") + "/exported.pell";
    const wxString wpath = wxString::FromUTF8(path);
    // The export looks the key up in the folder first, so a key that is only in memory is refused
    // before a file is created.
    EXPECT_EQ(export_public_part(folder, key, k, domain, wpath), pell_export_outcome::not_stored);
    EXPECT_FALSE(exists(path));
    store(k, domain);
    ASSERT_EQ(export_public_part(folder, key, k, domain, wpath), pell_export_outcome::exported);
    ell_pubkey back;
    ASSERT_TRUE(read_pell(back, wpath));
    EXPECT_EQ(back.key_id, "exported");
    EXPECT_EQ(longnumber::compare(back.A.x, k.A.x), 0);
    EXPECT_EQ(longnumber::compare(back.A.y, k.A.y), 0);
    EXPECT_TRUE(back.accept(0));
    // The key is stored by now, so the path of 801 characters is the sole reason for this refusal.
    EXPECT_EQ(export_public_part(folder, key, k, domain, wxString('p', 801)), pell_export_outcome::path_too_long);
}

// A new secrets folder: the first key pair is made on "brennick_768_1". Its
// domain list must hold that domain, under a MAC of the real storage key.
TEST_F(KeyPair, FirstDomainListMakesTheFirstKeyUsable) {
    ell_domain brennick;
    brennick.set_brennick_768_1();
    ell_privkey first = new_key("first-key", "Ann", brennick);
    store(first, brennick);

    // What a new folder had in memory before: the first key is refused.
    known_domains.clear();
    for (auto set : {&ell_domain::set_p256r1, &ell_domain::set_stretchdom_253, &ell_domain::set_stretchdom_1024}) {
        ell_domain d;
        (d.*set)();
        (void)known_domains.add(&d, 0);
    }
    // The key files are in order here; the key is refused because its domain is not among the
    // known ones.
    EXPECT_FALSE(loads(first));

    const std::string list = dir + "/ellipse_list.els";
    // Never under a placeholder key.
    longnumber word;
    // Three keys are refused: the placeholder word, the d of a newly constructed private key and
    // an empty number. Neither the list nor its MAC file may appear, because a list left behind
    // would count as already there and block the real one.
    word.from_string_bytes(kyprep_placeholder_word);
    EXPECT_EQ(write_builtin_domain_list(folder, word), domain_list_outcome::placeholder_key);
    EXPECT_EQ(write_builtin_domain_list(folder, ell_privkey().d), domain_list_outcome::placeholder_key);
    EXPECT_EQ(write_builtin_domain_list(folder, longnumber()), domain_list_outcome::placeholder_key);
    EXPECT_FALSE(exists(list));
    EXPECT_FALSE(exists(list + ".mac"));

    ASSERT_EQ(write_builtin_domain_list(folder, key), domain_list_outcome::written);
    EXPECT_TRUE(verify_mac_file(key, wxString::FromUTF8(list), "default", true));
    EXPECT_NE(read_file(list + ".mac").find("h_algo: sha4"), std::string::npos);
    // An existing list is the user's: left alone.
    const std::string bytes = read_file(list);
    EXPECT_EQ(write_builtin_domain_list(folder, key), domain_list_outcome::already_there);
    EXPECT_EQ(read_file(list), bytes);

    // Emptied first, so that the four domains can come only from the file just written.
    known_domains.clear();
    ASSERT_GT(known_domains.load(wxString::FromUTF8(list), 0), 0);
    EXPECT_EQ(known_domains.count, 4);
    for (const char* name : {"p256r1", "stretchdom_253", "stretchdom_1024", "brennick_768_1"})
        EXPECT_TRUE(known_domains.contains(name)) << name;
    // The same key that was refused above loads now, with its own files untouched in between: only
    // the domain list made the difference.
    EXPECT_TRUE(loads(first));

    // The in-memory list without a file holds the same four.
    ellipse_portfolio fallback;
    add_builtin_domains(fallback);
    // Adding the built-in domains twice must not double them: the count stays 4 and does not
    // become 8.
    add_builtin_domains(fallback);
    EXPECT_EQ(fallback.count, 4);
    EXPECT_TRUE(fallback.contains("brennick_768_1"));
}

}  // namespace
