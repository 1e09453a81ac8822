// The four key files: their layouts byte for byte, the readers on every
// layout, the blank files of a new folder, the appending writers and their
// refusals, and the move of every file to a new storage key.
#include "key_stores_test.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "failing_calls.h"
#include "key_file_io.h"
#include "mac_file.h"
#include "path_text.h"

using namespace kstest;

namespace {

// Creates, appends to, reads and recodes the key files of a test folder, then checks results,
// messages and the bytes left on disk. Most tests first call blank_key_stores, then append key
// pairs, and look at the outcome through the store readers or plain_of, which yields "<locked>"
// for a file the given key does not open. Refusal and failure tests take a snapshot of the folder
// before the call and compare it afterwards. The Recode tests start from three stored key pairs
// and a domain list with its MAC. The global lock_key_files decides whether files are locked at
// all, so the tests that set it to 0 expect plain files or no work.
class KeyStores : public StoreFixture {};

// Blanks and line ends count here. A private entry begins with a line end and a public entry
// finishes with one, and the domain label differs as well: DomainName in the private store,
// DomName in the public one. The public parser depends on that label to refuse private text.
TEST_F(KeyStores, LayoutsAreTheFormatStrings) {
    EXPECT_EQ(private_name_entry("me", "Ann_Lee"), "\n id: me  Name: Ann_Lee  ");
    EXPECT_EQ(private_store_entry("me", "Ann_Lee", "p256r1", "00ab"),
              "\n id: me  Name: Ann_Lee DomainName: p256r1\n d: 00ab  \n");
    EXPECT_EQ(public_name_entry("me", "Ann_Lee"), "id: me  Name: Ann_Lee  \n");
    EXPECT_EQ(public_store_entry("me", "Ann_Lee", "p256r1", "1f", "2e"),
              "id: me  Name: Ann_Lee DomName: p256r1\nAx: 1f \n Ay: 2e \n \n");
    // Recoding writes a record on one line with single blanks, unlike the two-line form of an
    // appended record. Both forms can occur in a store, so the reader has to take either.
    EXPECT_EQ(recoded_private_entry({"me", "Ann_Lee", "p256r1", "00ab"}),
              " id: me Name: Ann_Lee DomainName: p256r1 d: 00ab \n");
    // UTF-8 fields as they are.
    EXPECT_EQ(public_name_entry(wxString::FromUTF8("J\xc3\xbcrgen"), "x"), "id: J\xc3\xbcrgen  Name: x  \n");
}

TEST_F(KeyStores, BlankFilesOfANewFolder) {
    qvtest::CapturedOutput out;
    EXPECT_TRUE(blank_key_stores(folder, key));
    const std::string said = out.text();
    const std::size_t priv = said.find("resetted and blanked private keys");
    const std::size_t pub = said.find("resetted and blanked public keys");
    // npos is the largest size_t, so a missing public message would pass the order check below
    // unnoticed. Both messages must therefore be found before their positions are compared.
    ASSERT_NE(priv, std::string::npos);
    ASSERT_NE(pub, std::string::npos);
    EXPECT_LT(priv, pub);
    for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(exists(dir + n + std::string("_c3")));  // the public store too, in the marker form
        EXPECT_EQ(plain_of(n, key), "  ");
    }
    EXPECT_TRUE(no_plain_files());
    // A complete folder is left alone, silently.
    const auto before = snapshot(dir);
    // A second call on a complete folder must be harmless: it reports success, says nothing and
    // leaves the bytes alone. Otherwise a repeated call could blank stores that already hold keys.
    EXPECT_EQ(qvtest::said_while([&] { EXPECT_TRUE(blank_key_stores(folder, key)); }), "");
    EXPECT_EQ(snapshot(dir), before);
}

// A name file and its store count as one pair. Losing the private name file blanks both private
// files, while the public pair, being complete, keeps its record. The old private store is set
// aside rather than lost.
TEST_F(KeyStores, BlankingAnIncompletePairKeepsWhatItReplaces) {
    ASSERT_TRUE(blank_key_stores(folder, key));
    ASSERT_EQ(append_key_pair(folder, key, own_key(5, "own", "Ann"), public_of(own_key(5, "own", "Ann"))),
              store_result::ok);
    // The locked bytes are kept before the damage so that the set-aside copy can be compared
    // exactly. The store itself is still present; only its name file is removed.
    const std::string store = read_file(dir + private_store_file + std::string("_c3"));
    std::remove((dir + private_names_file + std::string("_c3")).c_str());
    // The public pair rests with its store in the container: complete.
    ASSERT_TRUE(exists(dir + public_store_file + std::string("_cph")));
    const std::string said = qvtest::said_while([&] { EXPECT_TRUE(blank_key_stores(folder, key)); });
    EXPECT_NE(said.find("resetted and blanked private keys"), std::string::npos);
    EXPECT_EQ(said.find("resetted and blanked public keys"), std::string::npos);
    EXPECT_EQ(plain_of(private_store_file, key), "  ");
    // The former store rests under its locked name plus "_old", still in locked form, so the key
    // it holds could be recovered after the blanking.
    EXPECT_EQ(read_file(dir + private_store_file + std::string("_c3_old")), store);
    EXPECT_NE(plain_of(public_names_file, key).find("id: own"), std::string::npos);
}

TEST_F(KeyStores, BlankingWithoutLocksWritesPlainFiles) {
    // With locking off, the same two blanks go straight into the plain names and no marker form is
    // made.
    lock_key_files = 0;
    EXPECT_TRUE(blank_key_stores(folder, key));
    for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file})
        EXPECT_EQ(read_file(dir + n), "  ");
    EXPECT_FALSE(exists(dir + private_names_file + std::string("_c3")));
}

// A look at a key file that fails for another reason than the file's
// absence (an error of the disk) is not taken for "no file": with each look
// of an append failing in turn, the earlier key stays in every store, and
// with each look of a read failing in turn, the reader never answers
// "missing" (on which a rewrite would start the store afresh).
TEST_F(KeyStores, AFailedLookNeverStartsAStoreAfresh) {
    // Two keys are used so that a lost store is visible: "first" is there beforehand and "second"
    // is being added. If a failed look were taken for a missing file, the store would begin again
    // with "second" as record 0.
    ASSERT_TRUE(blank_key_stores(folder, key));
    const ell_privkey a = own_key(7, "first", "Ann_Lee"), b = own_key(11, "second", "Bob");
    ASSERT_EQ(append_key_pair(folder, key, a, public_of(a)), store_result::ok);
    const std::map<std::string, std::string> start = snapshot(dir);
    // Everything is removed before the start files are written back, so leftovers of the previous
    // round, such as plain or set-aside files, cannot affect the next one. remove_all also copes
    // with an entry that is a folder.
    const auto restore = [&] {
        for (const auto& [name, bytes] : snapshot(dir)) std::filesystem::remove_all(dir + "/" + name);
        for (const auto& [name, bytes] : start) write_file(dir + "/" + name, bytes);
    };
    // How often `op` looks at a name.
    const auto looks = [&](const std::function<void()>& op) {
        restore();
        // An empty plan makes nothing fail and only records the calls. Restoring comes before the
        // recorder is created, so the file calls of the restore are not counted, here or in the
        // rounds below.
        qvtest::failing_calls counted;
        op();
        int n = 0;
        for (const std::string& call : counted.calls()) n += qvtest::occurrence_of(call, 0).name == "stat";
        return n;
    };
    const auto append = [&] {
        qvtest::CapturedOutput quiet;
        (void)append_key_pair(folder, key, b, public_of(b));
    };
    const int append_looks = looks(append);
    // There are four key files, so more than four looks means that at least one file is looked at
    // repeatedly. The bound also keeps the loop below from passing without having run.
    ASSERT_GT(append_looks, 4);
    for (int k = 1; k <= append_looks; ++k) {
        SCOPED_TRACE("look " + std::to_string(k) + " of an append failing");
        restore();
        {
            // Only look number k fails, with an I/O error, and the others go through. With k = 3,
            // for instance, looks 1 and 2 succeed first. The block ends the injection before the
            // stores are read back, so the checks below see the real files.
            qvtest::failing_calls failing({{"stat", k, EIO}});
            append();
            EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        }
        std::vector<key_name_record> priv_names, pub_names;
        std::vector<private_key_record> priv;
        std::vector<public_key_record> pub;
        ASSERT_EQ(read_key_names(folder, key, true, priv_names), store_read::ok);
        ASSERT_EQ(read_key_names(folder, key, false, pub_names), store_read::ok);
        ASSERT_EQ(read_private_store(folder, key, priv), store_read::ok);
        ASSERT_EQ(read_public_store(folder, key, pub), store_read::ok);
        // Record 0 is indexed below, so an empty list has to stop the test here. The append may
        // have succeeded or failed; only the survival of the earlier record is required.
        ASSERT_FALSE(priv_names.empty() || pub_names.empty() || priv.empty() || pub.empty());
        EXPECT_EQ(priv_names[0].id, "first");
        EXPECT_EQ(pub_names[0].id, "first");
        EXPECT_EQ(priv[0].id, "first");
        EXPECT_EQ(pub[0].id, "first");
    }
    for (const char* name : {private_names_file, private_store_file, public_names_file, public_store_file}) {
        const auto read = [&] {
            qvtest::CapturedOutput quiet;
            key_file_io::key_file f = key_file_io::in_folder(folder, name);
            qv::secure_string text;
            return key_file_io::read_whole(f, key, text);
        };
        // The number of looks is counted for each file by itself, since the forms in which a file
        // may exist differ and the readers may need a different number of looks.
        const int read_looks = looks([&] { (void)read(); });
        for (int k = 1; k <= read_looks; ++k) {
            SCOPED_TRACE(std::string(name) + ": look " + std::to_string(k) + " of a read failing");
            restore();
            qvtest::failing_calls failing({{"stat", k, EIO}});
            // Any answer but "missing" will do, including success where the failed look did not
            // matter. The caller treats "missing" as leave to start a store, so that one answer
            // must be kept for real absence.
            EXPECT_NE(read(), store_read::missing);
            EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        }
    }
}

TEST_F(KeyStores, AppendedPairReadsBackInEveryFile) {
    ASSERT_TRUE(blank_key_stores(folder, key));
    const ell_privkey a = own_key(7, "first", "Ann_Lee"), b = own_key(11, "second", "Bob");
    ASSERT_EQ(append_key_pair(folder, key, a, public_of(a)), store_result::ok);
    ASSERT_EQ(append_key_pair(folder, key, b, public_of(b)), store_result::ok);
    EXPECT_TRUE(no_plain_files());
    // Blanking left the public store in the marker form, and the first append moved it to the
    // "_cph" container. The old form must be gone, or two locked forms with different records
    // could stand side by side.
    EXPECT_TRUE(exists(dir + public_store_file + std::string("_cph")));
    EXPECT_FALSE(exists(dir + public_store_file + std::string("_c3")));

    // Byte for byte: the blanks, then each entry in its layout.
    EXPECT_EQ(plain_of(private_names_file, key),
              "  " + private_name_entry("first", "Ann_Lee") + private_name_entry("second", "Bob"));
    EXPECT_EQ(plain_of(public_names_file, key),
              "  " + public_name_entry("first", "Ann_Lee") + public_name_entry("second", "Bob"));
    std::vector<private_key_record> priv;
    ASSERT_EQ(read_private_store(folder, key, priv), store_read::ok);
    ASSERT_EQ(priv.size(), 2u);
    // The enciphered d is not known in advance, so the expected text is rebuilt from the records
    // just read. This proves that the layout and the blanks at the start are exact; the scalar
    // itself is checked separately below.
    std::string expected = "  ";
    for (const private_key_record& r : priv) expected += private_store_entry(r.id, r.name, r.domain, r.d);
    EXPECT_EQ(plain_of(private_store_file, key), expected);
    EXPECT_EQ(priv[0].id, "first");
    EXPECT_EQ(priv[1].domain, "p256r1");
    longnumber d;
    ASSERT_TRUE(decipher_stored_d(priv[1].d, key, d));
    EXPECT_TRUE(longnumber::equals(d, b.d));

    std::vector<public_key_record> pub;
    ASSERT_EQ(read_public_store(folder, key, pub), store_read::ok);
    ASSERT_EQ(pub.size(), 2u);
    longnumber ax;
    // Public coordinates are stored as plain hex inside the locked file, so from_hex is enough
    // here. The private d needs the storage key a second time, through decipher_stored_d.
    ASSERT_TRUE(ax.from_hex(pub[0].ax));
    EXPECT_TRUE(longnumber::equals(ax, a.A.x));
    EXPECT_EQ(plain_of(public_store_file, key),
              "  " + public_store_entry("first", "Ann_Lee", "p256r1", pub[0].ax, pub[0].ay) +
                  public_store_entry("second", "Bob", "p256r1", pub[1].ax, pub[1].ay));
    std::vector<key_name_record> names;
    ASSERT_EQ(read_key_names(folder, key, false, names), store_read::ok);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].name, "Bob");
    EXPECT_TRUE(no_plain_files());
}

// A key file found only in plain form (its locked form was never made, or
// a crash left it so): the append starts from the records it holds, locks
// the file again and keeps every earlier record.
TEST_F(KeyStores, AppendToAPlainOnlyFileKeepsItsRecords) {
    ASSERT_TRUE(blank_key_stores(folder, key));
    const ell_privkey a = own_key(7, "first", "Ann_Lee"), b = own_key(11, "second", "Bob");
    ASSERT_EQ(append_key_pair(folder, key, a, public_of(a)), store_result::ok);
    // Copies of the regular files after the first append serve as the starting point for each of
    // the four rounds, so that in every round just one file is in plain form.
    std::map<std::string, std::string> one_pair;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) one_pair[e.path().filename().string()] = read_file(e.path().string());
    for (const char* name : {private_names_file, private_store_file, public_names_file, public_store_file}) {
        SCOPED_TRACE(name);
        // The folder as it was after the first pair.
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) std::filesystem::remove(e.path());
        for (const auto& [file, bytes] : one_pair) write_file(dir + "/" + file, bytes);
        const std::string before = plain_of(name, key);
        // plain_of reports failure as text, not as an error. Without this check, "<locked>" would
        // be written out below as the file's content and the test would go on with a meaningless
        // store.
        ASSERT_NE(before, "<locked>");
        // Leave only the plain form of this one file.
        for (const char* form : {"_c3", "_cph"}) std::remove((dir + name + std::string(form)).c_str());
        write_file(dir + name, before);
        ASSERT_EQ(append_key_pair(folder, key, b, public_of(b)), store_result::ok);
        EXPECT_TRUE(no_plain_files());
        const std::string after = plain_of(name, key);
        ASSERT_NE(after, "<locked>");
        // Comparing the first before.size() characters proves that the old text is an unchanged
        // prefix. Together with the greater length and the new id, this shows a real append rather
        // than a rewrite of the records.
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
        EXPECT_GT(after.size(), before.size());
        EXPECT_NE(after.find("second"), std::string::npos);
    }
}

// The sample text joins four records in different layouts, since one store can gather them over
// time. The parser works on labels and words, so line ends and the number of blanks between them
// do not matter.
TEST_F(KeyStores, ReadersTakeEveryLayout) {
    // Appended, rewritten after a delete, rewritten by a recoding, with CR LF.
    const std::string mixed = "  \n id: a  Name: N_a DomainName: p256r1\n d: 0a  \n"
                              "id: b  Name: N_b DomainName: p256r1\nd: 0b  \n \n"
                              " id: c Name: N_c DomainName: p256r1 d: 0c \n"
                              "\r\n id: d  Name: N_d DomainName: p256r1\r\n d: 0d  \r\n";
    struct reader_case {
        std::string text;
        std::size_t records;
        bool whole;
    };
    const reader_case cases[] = {
        {"  ", 0, true},
        {"", 0, true},
        {mixed, 4, true},
        {mixed + " id: e Name: N_e DomainName: p256r1", 4, false},  // stops at an incomplete record
        {mixed + "garbage", 4, false},
        {"id:a Name:N DomainName:p d:1", 1, true},  // no blank after a label
        {"Name: x id: a", 0, false},
    };
    for (const reader_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<private_key_record> r;
        // A false result does not empty the list: records read before the stop stay in it. The
        // text with an incomplete fifth record gives four records and false, so a caller must look
        // at the result and not just at the list.
        EXPECT_EQ(parse_private_store(c.text, r), c.whole);
        ASSERT_EQ(r.size(), c.records);
        // The fields are derived from the id, so a value taken from a neighbouring record is
        // noticed: record "c" must have the name "N_c" and the d "0c".
        if (c.records == 4) {
            const char* ids[] = {"a", "b", "c", "d"};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(r[i].id, ids[i]);
                EXPECT_EQ(r[i].name, wxString("N_") + ids[i]);
                EXPECT_EQ(r[i].d, wxString("0") + ids[i]);
            }
        }
    }
    std::vector<key_name_record> names;
    EXPECT_TRUE(parse_key_names("  \n id: a  Name: b  id: c  Name: d  \r\n", names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].id, "c");
    std::vector<public_key_record> pub;
    EXPECT_TRUE(parse_public_store("id: a  Name: b DomName: p\r\nAx: 1 \r\n Ay: 2 \r\n \r\n", pub));
    ASSERT_EQ(pub.size(), 1u);
    EXPECT_EQ(pub[0].ay, "2");
    pub.clear();
    // Apart from the domain label this is a well-formed public record. Refusing it keeps private
    // store text from being accepted as a public store.
    EXPECT_FALSE(parse_public_store("id: a  Name: b DomainName: p\nAx: 1 \n Ay: 2 \n", pub));  // the private label
    EXPECT_TRUE(pub.empty());

    // The same records from the locked file.
    write_file(dir + private_store_file, mixed);
    ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(dir + private_store_file), key, "Mjifs_0_5", false));
    std::vector<private_key_record> locked;
    EXPECT_EQ(read_private_store(folder, key, locked), store_read::ok);
    EXPECT_EQ(locked.size(), 4u);
    // A key that does not open the file and a file that is not there are separate answers. Only
    // the private store was written in this folder, so the public one is missing even for the
    // right key.
    EXPECT_EQ(read_private_store(folder, other, locked), store_read::unlock_failed);
    EXPECT_EQ(read_public_store(folder, key, pub), store_read::missing);
    EXPECT_TRUE(no_plain_files());
}

TEST_F(KeyStores, WritersRefuseFieldsTheReadersWouldMisread) {
    ASSERT_TRUE(blank_key_stores(folder, key));
    const auto before = snapshot(dir);
    struct field_case {
        std::string id, name, domain;
    };
    // The readers split a record at blanks, so a blank inside a field shifts everything after it:
    // the id "a b" would be read as "a", with "b" standing where "Name:" is due. Line ends, tabs
    // and Unicode spaces count as blanks too. The length limit is 200 characters, hence the fields
    // of 201.
    const field_case cases[] = {
        {"", "n", "p256r1"},
        {"a b", "n", "p256r1"},
        {"a\tb", "n", "p256r1"},
        {"a\nb", "n", "p256r1"},
        {"  ", "n", "p256r1"},
        {std::string(201, 'i'), "n", "p256r1"},
        {"id", "", "p256r1"},
        {"id", "Ann Lee", "p256r1"},
        {"id", "Ann\xe3\x80\x80Lee", "p256r1"},  // an ideographic space
        {"id\xc2\xa0x", "n", "p256r1"},        // a no-break space, in each field
        {"id", "Ann\xc2\xa0Lee", "p256r1"},
        {"id", "n", "p256\xc2\xa0r1"},
        {"id", std::string(201, 'n'), "p256r1"},
        {"id", "n", ""},
        {"id", "n", std::string(201, 'p')},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.id + "|" + c.name + "|" + c.domain);
        ell_privkey k = own_key(3, "x", "y");
        // The key is built with valid fields and they are replaced afterwards, so that the refusal
        // can come from nothing but the field under test.
        k.key_id = wxString::FromUTF8(c.id);
        k.holder_name = wxString::FromUTF8(c.name);
        k.domain_name = wxString::FromUTF8(c.domain);
        ell_pubkey p = public_of(k);
        // The pair writer and both single writers are called with the same fields, since each is
        // an entry point of its own and has to check before it touches a file.
        EXPECT_EQ(append_key_pair(folder, key, k, p), store_result::bad_field);
        EXPECT_EQ(append_private_key(folder, key, k), store_result::bad_field);
        EXPECT_EQ(append_public_key(folder, key, p), store_result::bad_field);
    }
    ell_privkey zero = own_key(3, "x", "y");
    zero.d.set_int(0);
    EXPECT_EQ(append_private_key(folder, key, zero), store_result::bad_field);
    ell_pubkey neutral = public_of(own_key(3, "x", "y"));
    neutral.A.set_infinity();
    EXPECT_EQ(append_public_key(folder, key, neutral), store_result::bad_field);
    // One comparison covers all refusals above: a writer that stored even one record, or only
    // relocked a file with other bytes, would show here.
    EXPECT_EQ(snapshot(dir), before);
    // 200 characters are stored and read back whole.
    const std::string longest(200, 'w');
    ASSERT_EQ(append_private_key(folder, key, own_key(3, longest.c_str(), longest.c_str())), store_result::ok);
    std::vector<key_name_record> names;
    ASSERT_EQ(read_key_names(folder, key, true, names), store_read::ok);
    // Exactly one record also shows that the refused zero scalar left no name entry behind.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].id.utf8_string(), longest);
}

TEST_F(KeyStores, EncipheredScalarKeepsItsFullWidth) {
    // A scalar whose enciphered block begins with a zero byte.
    longnumber d, locked;
    uint32_t block = 0;
    int32_t v = 1;
    // Tries the scalars 1, 2, 3 and so on until the enciphered block has zero in its highest
    // digit, which stands first in the hex text. If the cipher's output is spread evenly, about
    // one block in 256 qualifies. The assertion on v ends the search should none turn up.
    for (;; ++v) {
        d.set_int(v);
        locked.copy_value(d);
        locked.setsize(1);
        locked.grow(4);
        ASSERT_TRUE(locked.encipher(key, "Mjifs_0_5", &block));
        if (locked.digits[block - 1] == 0) break;
        ASSERT_LT(v, 100000);
    }
    wxString hex;
    ASSERT_TRUE(encipher_stored_d(d, key, hex));
    // Every byte takes two hex digits, leading zeros included. If a block 00 ab were written as
    // "ab", it would come back one byte short and could no longer be deciphered as the block it
    // was.
    EXPECT_EQ(hex.length(), 2u * block);
    EXPECT_TRUE(hex.StartsWith("00"));
    longnumber back;
    ASSERT_TRUE(decipher_stored_d(hex, key, back));
    EXPECT_TRUE(longnumber::equals(back, d));
    // Through the store and the loader.
    ASSERT_TRUE(blank_key_stores(folder, key));
    ell_privkey k = own_key(3, "zero_top", "Z");
    k.d.set_int(v);
    ASSERT_EQ(append_private_key(folder, key, k), store_result::ok);
    // Enciphering the same scalar under the same key gives the same text, so the hex from above
    // must appear in the store. The blank searched after it ensures that the value ends there.
    EXPECT_NE(plain_of(private_store_file, key).find("\n d: " + hex.utf8_string() + " "), std::string::npos);
    std::vector<private_key_record> r;
    ASSERT_EQ(read_private_store(folder, key, r), store_read::ok);
    ASSERT_TRUE(decipher_stored_d(r.at(0).d, key, back));
    EXPECT_TRUE(longnumber::equals(back, d));
}

// An append has to open each file it will change before it writes the first one. Otherwise a name
// could be recorded for a key that its store never received.
TEST_F(KeyStores, AppendStopsWhenALockedFormDoesNotOpen) {
    ASSERT_TRUE(blank_key_stores(folder, key));
    const ell_privkey k = own_key(9, "k", "K");
    // The stores are locked under another key: nothing is written, and no
    // new file holding only the new record takes their place.
    const auto before = snapshot(dir);
    EXPECT_EQ(append_key_pair(folder, other, k, public_of(k)), store_result::unlock_failed);
    EXPECT_EQ(append_public_key(folder, other, public_of(k)), store_result::unlock_failed);
    EXPECT_EQ(snapshot(dir), before);
    // Only the store fails: its name file is not touched either.
    write_file(dir + private_store_file + std::string("_c3"), "not a locked store");
    const auto damaged = snapshot(dir);
    EXPECT_EQ(append_private_key(folder, key, k), store_result::unlock_failed);
    EXPECT_EQ(snapshot(dir), damaged);
    // A store that cannot be written: the name entry is not kept either.
    std::remove((dir + private_store_file + std::string("_c3")).c_str());
    // A folder under the store's plain name makes the write fail even though no locked form is
    // left to refuse the key. This reaches the failure after opening, which has to undo the name
    // entry.
    mkdir((dir + private_store_file).c_str(), 0700);
    const std::string names = read_file(dir + private_names_file + std::string("_c3"));
    EXPECT_EQ(append_private_key(folder, key, k), store_result::write_failed);
    EXPECT_EQ(read_file(dir + private_names_file + std::string("_c3")), names);
    EXPECT_FALSE(exists(dir + private_names_file));
}

TEST_F(KeyStores, AppendWithoutLocksAndWithMissingFiles) {
    // A folder without key files: the first record starts each file.
    const ell_privkey k = own_key(4, "k", "K");
    ASSERT_EQ(append_key_pair(folder, key, k, public_of(k)), store_result::ok);
    // The text is the entry alone, without the two blanks at the start that a blanked folder would
    // have. An append does not need blank_key_stores to have run.
    EXPECT_EQ(plain_of(private_names_file, key), private_name_entry("k", "K"));
    EXPECT_TRUE(exists(dir + public_store_file + std::string("_cph")));
    lock_key_files = 0;
    const std::string d2 = qvtest::fresh_dir("plain");
    ASSERT_EQ(append_public_key(wxString::FromUTF8(d2), key, public_of(k)), store_result::ok);
    EXPECT_EQ(read_file(d2 + public_names_file), public_name_entry("k", "K"));
}

// ---------------------------------------------------------------------------
// recoding

class Recode : public StoreFixture {
protected:
    // The base set-up must run first, as the folder and key it provides are used at once. The
    // scalars 100, 117 and 134 are remembered in append order, so that recoded records can be
    // compared by index. The MAC is written last, over the finished list.
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(blank_key_stores(folder, key));
        for (int i = 0; i < 3; ++i) {
            const std::string id = "key" + std::to_string(i);
            const ell_privkey k = own_key(100 + 17 * i, id.c_str(), "Holder_Name");
            scalars.push_back(k.d);
            ASSERT_EQ(append_key_pair(folder, key, k, public_of(k)), store_result::ok);
        }
        list = dir + "/ellipse_list.els";
        write_file(list, " \nID: some_domain \n END ");
        ASSERT_TRUE(write_mac_file(key, wxString::FromUTF8(list), "sha4", "Zozud_l3"));
    }
    // The new key comes first and the old key second, as in recode_key_stores: recode(other, key)
    // moves the files from key to other. The first callback counts the questions and gives the
    // fixed answer; the second says whether the caller is the maintainer. The count starts at 0
    // for each call.
    bool recode(const longnumber& to, const longnumber& from, int answer = 0, bool maintainer = false) {
        asked = 0;
        return recode_key_stores(
            folder, to, from, [&] { ++asked; return answer; }, [&](const wxString&) { return maintainer; });
    }
    // One file that does not open is enough for false, so true means that all four have been
    // moved. A folder that is half recoded fails under either key.
    bool opens_all_under(const longnumber& k) {
        for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file})
            if (plain_of(n, k) == "<locked>") return false;
        return true;
    }
    std::vector<longnumber> scalars;
    std::string list;
    int asked = 0;
};

TEST_F(Recode, MovesEveryFileToTheNewKey) {
    const std::string names = plain_of(private_names_file, key), pub = plain_of(public_store_file, key);
    qvtest::CapturedOutput out;
    ASSERT_TRUE(recode(other, key));
    EXPECT_TRUE(out.has("Converted 3 private keys"));
    // The MAC still matches the list under the old key, so there is nothing to decide and the user
    // is not asked.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(opens_all_under(other));
    for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file})
        EXPECT_EQ(plain_of(n, key), "<locked>") << n;
    // The name files and the public store hold nothing enciphered under the storage key inside, so
    // their text must survive unchanged. The private store differs: each d is enciphered again,
    // and its records take the one-line layout.
    EXPECT_EQ(plain_of(private_names_file, other), names);
    EXPECT_EQ(plain_of(public_store_file, other), pub);
    // The private store in the one-line layout, every d the same scalar.
    std::vector<private_key_record> r;
    ASSERT_EQ(read_private_store(folder, other, r), store_read::ok);
    ASSERT_EQ(r.size(), 3u);
    std::string one_line;
    for (std::size_t i = 0; i < r.size(); ++i) {
        one_line += recoded_private_entry(r[i]);
        longnumber d;
        ASSERT_TRUE(decipher_stored_d(r[i].d, other, d));
        EXPECT_TRUE(longnumber::equals(d, scalars[i]));
    }
    EXPECT_EQ(plain_of(private_store_file, other), one_line);
    EXPECT_TRUE(verify_mac_file(other, wxString::FromUTF8(list), "default", true));
    EXPECT_FALSE(verify_mac_file(key, wxString::FromUTF8(list), "default", true));
    EXPECT_TRUE(no_plain_files());
    // Staged and set-aside files carry ".recode" in their names while the swap is under way. After
    // success none may remain, as a later recoding would find those names taken.
    for (const auto& [name, bytes] : snapshot(dir)) EXPECT_EQ(name.find(".recode"), std::string::npos) << name;
    // And back again.
    ASSERT_TRUE(recode(key, other));
    // The way back also takes the one-line private store written by the first recoding as its
    // input, so this shows that a store can be recoded repeatedly.
    EXPECT_TRUE(opens_all_under(key));
}

TEST_F(Recode, BlankFolderAndMarkerFormPublicStore) {
    const std::string d2 = qvtest::fresh_dir("blank");
    const wxString f2 = wxString::FromUTF8(d2);
    ASSERT_TRUE(blank_key_stores(f2, key));
    qvtest::CapturedOutput out;
    // Without a domain list neither callback is needed, so null is accepted for both. Having no
    // private key to convert is reported but is still a success.
    ASSERT_TRUE(recode_key_stores(f2, other, key, nullptr, nullptr));
    EXPECT_TRUE(out.has("could not convert any private Key"));
    EXPECT_TRUE(out.has("Converted 0 private keys"));
    EXPECT_TRUE(out.has("Ellipse list not found."));
    EXPECT_TRUE(exists(d2 + public_store_file + std::string("_cph")));
    EXPECT_FALSE(exists(d2 + public_store_file + std::string("_c3")));
    std::vector<public_key_record> pub;
    EXPECT_EQ(read_public_store(f2, other, pub), store_read::ok);
    EXPECT_TRUE(pub.empty());
}

TEST_F(Recode, DomainListAnswers) {
    write_file(list, " \nID: changed \n END ");  // the MAC no longer matches
    const std::string mac = read_file(list + ".mac");
    struct answer_case {
        int answer;
        bool maintainer;
        bool new_mac;
        bool cleared;
    };
    // Answer 2 makes a new MAC under the new key. Answers 1 and 0 leave the MAC file as it was,
    // and 0 also drops the known domains. With the maintainer, the prepared answer 0 is never
    // asked for and the result is that of answer 2.
    const answer_case cases[] = {
        {2, false, true, false}, {1, false, false, false}, {0, false, false, true}, {0, true, true, false}};
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A case may replace the MAC file, so the original one, which does not match the changed
        // list, is put back each time. The extra domain added below shows whether the known
        // domains were cleared.
        write_file(list + ".mac", mac);
        known_domains.clear();
        ell_domain extra;
        extra.set_brennick_768_1();
        known_domains.add(&extra, 0);
        ASSERT_TRUE(recode(other, key, c.answer, c.maintainer));
        EXPECT_EQ(asked, c.maintainer ? 0 : 1);
        EXPECT_EQ(verify_mac_file(other, wxString::FromUTF8(list), "default", true), c.new_mac);
        if (!c.new_mac) {
            EXPECT_EQ(read_file(list + ".mac"), mac);
        }
        EXPECT_EQ(known_domains.contains("brennick_768_1"), !c.cleared);
        if (c.cleared) {
            // Dropping the domains must not reach the two in use: the current domain and the
            // stretch domain stay known.
            EXPECT_TRUE(known_domains.contains(current_domain.name));
            EXPECT_TRUE(known_domains.contains(stretch_domain.name));
        }
        ASSERT_TRUE(recode(key, other, 1));
    }
}

TEST_F(Recode, AnyFailureLeavesEveryFileAsItWas) {
    struct failure_case {
        const char* what;
        std::function<void(const std::string&)> inject;
    };
    const std::string dirpath = dir;
    // Each case breaks a different stage: staging a new file, opening or parsing an old one, or
    // swapping them into place. The last two put a file inside the blocking folder, so that it
    // cannot be removed or replaced as an empty one.
    const failure_case cases[] = {
        {"a folder in the way of the new public store",
         [](const std::string& d) {
             mkdir((d + public_store_file + "_cph" + recode_staging_suffix).c_str(), 0700);
         }},
        {"a folder in the way of the new MAC file",
         [](const std::string& d) { mkdir((d + "/ellipse_list.els.mac" + recode_staging_suffix).c_str(), 0700); }},
        {"a damaged public key-name file",
         [](const std::string& d) { write_file(d + public_names_file + "_c3", "damaged"); }},
        {"a missing public store",
         [](const std::string& d) { std::remove((d + public_store_file + "_cph").c_str()); }},
        {"a private store that does not read whole",
         [this](const std::string& d) {
             const std::string p = d + private_store_file;
             write_file(p, plain_of(private_store_file, key) + " id: broken Name: x");
             ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(p), key, "Mjifs_0_5", false));
         }},
        {"a folder in place of the MAC file: the last swap fails and the others are undone",
         [](const std::string& d) {
             const std::string mac = d + "/ellipse_list.els.mac";
             std::remove(mac.c_str());
             mkdir(mac.c_str(), 0700);
             write_file(mac + "/x", "x");
         }},
        {"a second name of a current file taken",
         [](const std::string& d) {
             const std::string p = d + private_store_file + "_c3.recode_prev";
             mkdir(p.c_str(), 0700);
             write_file(p + "/x", "x");
         }},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = qvtest::fresh_dir("fail");
        // Each case works on its own copy of the folder, so the damage of one does not carry over
        // to the next and the original stays intact.
        for (const auto& [name, bytes] : snapshot(dirpath)) write_file(d + "/" + name, bytes);
        c.inject(d);
        const auto before = snapshot(d);
        const std::string said = qvtest::said_while([&] {
            EXPECT_FALSE(recode_key_stores(wxString::FromUTF8(d), other, key, [] { return 2; }, nullptr));
        });
        EXPECT_NE(said.find("Recoding rejected"), std::string::npos);
        // The snapshot was taken after the damage was done, so the folder must match it exactly,
        // damage included. This also rules out staged files left behind and files already swapped
        // to the new key.
        EXPECT_EQ(snapshot(d), before);
        for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file})
            EXPECT_FALSE(exists(d + n));
        std::vector<key_name_record> names;
        EXPECT_EQ(read_key_names(wxString::FromUTF8(d), key, true, names), store_read::ok);
        EXPECT_EQ(names.size(), 3u);
        // Where a folder has taken the place of the MAC file there is nothing to read and the
        // check is skipped. In the other cases the MAC must still hold under the old key.
        if (!qvtest::read_file(d + "/ellipse_list.els.mac").empty()) {
            EXPECT_TRUE(verify_mac_file(key, wxString::FromUTF8(d + "/ellipse_list.els"), "default", true));
        }
    }
}

TEST_F(Recode, MissingPrivateNameFileRejectsAtOnce) {
    std::remove((dir + private_names_file + std::string("_c3")).c_str());
    const auto before = snapshot(dir);
    const std::string said = qvtest::said_while([&] { EXPECT_FALSE(recode(other, key)); });
    EXPECT_NE(said.find("error unlocking ell_knamfile,knf_c3\nsecret files must all be present\nrecoding rejected"),
              std::string::npos);
    EXPECT_EQ(snapshot(dir), before);
}

TEST_F(Recode, NothingWithoutLocks) {
    lock_key_files = 0;
    // Success without a word here means that there was nothing to do, not that the files moved:
    // they are still locked as before.
    const auto before = snapshot(dir);
    EXPECT_EQ(qvtest::said_while([&] { EXPECT_TRUE(recode(other, key)); }), "");
    EXPECT_EQ(snapshot(dir), before);
}

}  // namespace

namespace {

// A read of the public store still in its marker form moves it to the
// container. With each call of the read (the unlock that converts, the read
// and the relock) failing in turn on a full disk,
// the store keeps a locked form that opens to what it held (the marker form
// set aside comes back wherever the container was not written), and no plain
// key file is left: a relock whose lock failed never counts as done.
TEST_F(KeyStores, AConversionThatCannotLockKeepsTheMarkerForm) {
    ASSERT_TRUE(blank_key_stores(folder, key));
    const std::string c3 = dir + public_store_file + std::string("_c3");
    const std::string cph = dir + public_store_file + std::string("_cph");
    ASSERT_TRUE(exists(c3));
    const std::map<std::string, std::string> start = snapshot(dir);
    const auto restore = [&] {
        for (const auto& [name, bytes] : snapshot(dir)) std::filesystem::remove_all(dir + "/" + name);
        for (const auto& [name, bytes] : start) write_file(dir + "/" + name, bytes);
    };
    const auto read = [&] {
        qvtest::CapturedOutput quiet;
        std::vector<public_key_record> pub;
        return read_public_store(folder, key, pub);
    };
    // Every call of the read: the unlock that converts, the read of the
    // plain text and the relock.
    std::vector<std::string> calls;
    {
        restore();
        // A run without failures lists each file call of the read. The list then drives the loop
        // below, which repeats the read once for each entry.
        qvtest::failing_calls counted;
        ASSERT_EQ(read(), store_read::ok);
        calls = counted.calls();
    }
    ASSERT_TRUE(exists(cph));
    int lock_failed = 0;
    for (const std::string& call : calls) {
        SCOPED_TRACE(call + " failing");
        restore();
        {
            // A recorded entry names the call and which occurrence of it is meant, so exactly that
            // one fails with a full disk. The result of the read is ignored, since some failures
            // can be overcome and others cannot; what counts is the state of the folder.
            qvtest::failing_calls failing({qvtest::occurrence_of(call, ENOSPC)});
            (void)read();
            EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        }
        EXPECT_TRUE(no_plain_files()) << "a plain key file left";
        EXPECT_TRUE(exists(c3) || exists(cph)) << "no locked form left";
        // Counts the rounds in which no container was written, which are those where the marker
        // form had to come back. The final check needs at least one, or that path would never have
        // been tried.
        lock_failed += !exists(cph);
        EXPECT_EQ(plain_of(public_store_file, key), "  ");
    }
    EXPECT_GT(lock_failed, 0) << "no row kept the store in its marker form";
}

}  // namespace
