// The decipher dialog driven by its events on a context of the test's own:
// the cipher file chosen, its key loaded from a real key store of the test,
// "Do Decipher" on plain and capped files, and the refusals.
#include <sys/stat.h>

#include <wx/checkbox.h>

#include "Cap_Questn.h"
#include "deciph_dialog.h"
#include "dialog_fixture.h"
#include "elliptic_decipher.h"
#include "elliptic_test_util.h"

using apptest::click;
using apptest::text_box;
using pktest::PoolEnvironment;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

class DecipherDialog : public dlgtest::StoredKeysTest {
protected:
    void SetUp() override {
        dlgtest::StoredKeysTest::SetUp();
        enctest::install_engine_source();
        work_ = qvtest::fresh_dir("work");
    }

    // A stored key and a cipher file of `text` for it, made from a file named
    // `name`; a capped one is keyed by "cap word" (or `word`, under the older
    // key derivation when `legacy`).
    std::string cipher_for(ell_privkey& k, const std::string& text, bool cap,
                           const std::string& name = "letter.txt", const char* algorithm = "F_cnt_1c",
                           const std::string& word = "cap word", bool legacy = false) {
        const std::string plain_dir = qvtest::fresh_dir("plain");
        qvtest::write_file(plain_dir + "/" + name, text);
        encipher_request r;
        r.plain_path = wxString::FromUTF8(plain_dir + "/" + name);
        r.cipher_path = wxString::FromUTF8(work_ + "/cipher");
        r.algorithm = algorithm;
        r.recipient = ell_pubkey(k.A, k.domain_name, k.key_id, k.holder_name);
        r.cap = cap;
        r.show_progress = false;
        EXPECT_EQ(encipher_for_key(r, enctest::answer_cap(word, legacy)), encipher_outcome::enciphered);
        return work_ + "/cipher";
    }

    std::string work_;
};

TEST_F(DecipherDialog, ChosenFileLoadsItsKeyAndDeciphers) {
    ell_privkey k = new_key("dora-1", "Dora Example");
    store(k);
    const std::string cipher = cipher_for(k, "the secret letter\n", false);
    deciph_dialog dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL4)->GetValue(), "domnam");
    qv::script_path(wxString::FromUTF8(cipher));
    click(&dialog, deciph_dialog::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(cipher));
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL2)->GetValue(), "dora-1");
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL3)->GetValue(), "Dora Example");
    EXPECT_EQ(privkey_.key_id, "dora-1");
    EXPECT_TRUE(saw("sucessfully selected appropriate private key."));
    EXPECT_EQ(default_privkey_, "dora-1");
    EXPECT_EQ(last_crypt_dir_, wxString::FromUTF8(work_));

    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "the secret letter\n");
    EXPECT_TRUE(saw("successfully deciphered!"));
    EXPECT_TRUE(saw("Not checked: nothing in this file authenticates its body"));
}

TEST_F(DecipherDialog, RefusalsAndUnknownKeys) {
    ell_privkey stored = new_key("dora-3", "Dora Example");
    store(stored);
    ell_privkey other = new_key("nobody-9", "No Body");
    const std::string cipher = cipher_for(other, "for someone else", false);
    deciph_dialog dialog(nullptr, context());

    qv::script_path("");
    click(&dialog, deciph_dialog::ID_BUTTON1);
    EXPECT_TRUE(saw("Empty filename, aborting!"));
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->GetValue(), "");

    qv::script_path(wxString::FromUTF8(cipher));
    click(&dialog, deciph_dialog::ID_BUTTON1);
    EXPECT_TRUE(saw("private_key_id: nobody-9 not in store! no autoload"));

    // The current key is the wrong one: never a success.
    privkey_ = stored;
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_NE(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_FALSE(qv::file_exists(work_ + "/letter.txt"));
    EXPECT_TRUE(saw("Attention, cipher-Key id: nobody-9"));

    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(work_ + "/none"));
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_TRUE(saw("file to decipher does not exist!"));
}

// ---- the cap question -----------------------------------------------------

// Answers each cap question, in turn, with the next of `replies` once it is in
// its modal run ("Abort" when they are used up), and records what it showed.
struct CapReplies : apptest::Watcher {
    struct reply {
        const char* word;   // nullptr: "Abort"
        bool legacy;
    };
    explicit CapReplies(std::vector<reply> r) : replies(std::move(r)) {
        answer = [this](wxDialog* d) {
            auto* q = dynamic_cast<Cap_Questn*>(d);
            if (!q) return static_cast<int>(wxID_NONE);
            titles.push_back(q->GetTitle());
            fields.push_back(text_box(q, Cap_Questn::ID_TEXTCTRL1)->GetValue());
            ticked.push_back(tick_box(q)->GetValue());
            const std::size_t n = asked++;
            q->CallAfter([this, q, n] {
                if (n >= replies.size() || !replies[n].word) {
                    click(q, Cap_Questn::ID_BUTTON1);
                    return;
                }
                text_box(q, Cap_Questn::ID_TEXTCTRL1)->ChangeValue(replies[n].word);
                tick_box(q)->SetValue(replies[n].legacy);
                click(q, Cap_Questn::ID_BUTTON2);
            });
            return static_cast<int>(wxID_NONE);
        };
    }
    static wxCheckBox* tick_box(wxWindow* q) { return static_cast<wxCheckBox*>(q->FindWindow(Cap_Questn::ID_CHECKBOX1)); }

    std::vector<reply> replies;
    std::size_t asked = 0;
    std::vector<wxString> titles, fields;
    std::vector<bool> ticked;
};

TEST_F(DecipherDialog, CappedFileAsksTheCapQuestionEachPass) {
    ell_privkey k = new_key("dora-2", "Dora Example");
    store(k);
    privkey_ = k;
    const std::string cipher = cipher_for(k, "capped text", true);
    deciph_dialog dialog(nullptr, context());
    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(cipher));
    {
        CapReplies cap({{"wrong word", false}, {"cap word", false}});
        click(&dialog, deciph_dialog::ID_BUTTON4);
        EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
        ASSERT_EQ(cap.asked, 2u);
        EXPECT_EQ(cap.titles[0], "cipher may be REZE-Capped, give REZE-Cap key!");
        // The field starts with "intrinsic" again after a wrong word.
        EXPECT_EQ(cap.fields, (std::vector<wxString>{"intrinsic", "intrinsic"}));
        EXPECT_TRUE(saw("attempt failed!\nTry again ?"));
        EXPECT_TRUE(saw("successful decapping!"));
    }
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "capped text");

    // "Abort" ends the run with nothing written.
    std::remove((work_ + "/letter.txt").c_str());
    {
        CapReplies cap({{nullptr, false}});
        click(&dialog, deciph_dialog::ID_BUTTON4);
        EXPECT_EQ(cap.asked, 1u);
    }
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::cap_aborted));
    EXPECT_TRUE(saw("Aborted, Do nothing!"));
    EXPECT_FALSE(qv::file_exists(work_ + "/letter.txt"));
}

// A cap keyed by a word under the older key derivation opens only with
// "use legacy KDF" ticked; the box starts clear on every pass.
TEST_F(DecipherDialog, LegacyCapOpensWithTheBoxTicked) {
    ell_privkey k = new_key("dora-4", "Dora Example");
    store(k);
    privkey_ = k;
    const std::string cipher = cipher_for(k, "capped the older way\n", true, "old letter.txt", "flight", "old word", true);
    ASSERT_FALSE(HasFailure());

    deciph_dialog dialog(nullptr, context());
    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(cipher));
    CapReplies cap({{"old word", false}, {"old word", true}});
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_EQ(cap.asked, 2u);
    EXPECT_EQ(cap.ticked, (std::vector<bool>{false, false}));
    // The stored name carries no blanks.
    EXPECT_EQ(qvtest::read_file(work_ + "/old_letter.txt"), "capped the older way\n");
}

}  // namespace

// ---- the header of a chosen or dropped file --------------------------------

namespace {

std::string hex_of(const longnumber& n) {
    longnumber c(n);
    wxString h;
    c.to_hex(h);
    return std::string(h.utf8_str());
}

// How often `text` stands in `out`.
int count_of(const std::string& out, const std::string& text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
    return n;
}

}  // namespace

// One dropped file per row: what its header makes the dialog say, each notice
// once and in this order, and whether the header's key is loaded.
TEST_F(DecipherDialog, DroppedHeaderNotices) {
    ell_privkey k = new_key("hedda-1", "Hedda Gabler");
    store(k);
    const std::string ax = hex_of(k.A.x), ay = hex_of(k.A.y);
    const char* const capped = "No plaintext header, REZE Capped?,\n Hint: Must select key manually.";
    const char* const loaded = "sucessfully selected appropriate private key.";
    struct row {
        const char* what;
        std::string header;
        std::vector<const char*> notices;   // in this order, each once
        std::vector<const char*> absent;
        bool key_loaded;
    } rows[] = {
        {"whole header", "kid: hedda-1 domnam: p256r1 Bx: " + ax + " By: " + ay + " algo: F_cnt_1c ",
         {loaded},
         {capped, "could not read Algorithm specifier", "unknown or hidden key domain", "B not in elliptic"},
         true},
        {"no algorithm", "kid: hedda-1 domnam: p256r1 Bx: " + ax + " By: " + ay + " ",
         {"could not read Algorithm specifier\ntrying Mjifs_0_5 as default", loaded},
         {capped},
         true},
        {"hidden recipient", "kid: xxx domnam: p256r1 Bx: " + ax + " By: " + ay + " algo: flight ",
         {"Hidden recipient key ID in cipher!\n You must select presumed private key.",
          "private_key_id: xxx not in store! no autoload"},
         {capped, loaded},
         false},
        {"unknown domain", "kid: hedda-1 domnam: nowhere_9 Bx: " + ax + " By: " + ay + " algo: flight ",
         {"unknown or hidden key domain\nmay not be able to decipher!", loaded},
         {capped, "unknown key domain\ncannot decipher!"},
         true},
        {"B is (0, 0)", "kid: hedda-1 domnam: p256r1 Bx: 0 By: 0 algo: flight ",
         {"B not in elliptic curve\nmust load other domain!", capped},
         {loaded},
         false},
        {"B off the curve", "kid: hedda-1 domnam: p256r1 Bx: " + ax + " By: " + ax + " algo: flight ",
         {"B not in elliptic curve\nmust load other domain!", capped},
         {loaded},
         false},
        {"two items", "kid: hedda-1 domnam: p256r1 ", {capped}, {"B not in elliptic", loaded}, false},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string cipher = work_ + "/drop" + std::to_string(n++);
        qvtest::write_file(cipher, r.header + "X:body bytes");
        privkey_ = ell_privkey();
        default_privkey_.clear();
        deciph_dialog dialog(nullptr, context());
        qv::start_capturing_output();
        apptest::drop(&dialog, deciph_dialog::ID_TEXTCTRL1, {wxString::FromUTF8(cipher)});
        const std::string out = qv::captured_output();
        std::size_t at = 0;
        for (const char* t : r.notices) {
            EXPECT_EQ(count_of(out, t), 1) << t;
            const std::size_t here = out.find(t, at);
            EXPECT_NE(here, std::string::npos) << "out of order: " << t;
            if (here != std::string::npos) at = here;
        }
        for (const char* t : r.absent) EXPECT_EQ(count_of(out, t), 0) << t;
        EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(cipher));
        EXPECT_EQ(privkey_.key_id == "hedda-1", r.key_loaded);
        EXPECT_EQ(default_privkey_ == "hedda-1", r.key_loaded);
        if (r.key_loaded) {
            EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL3)->GetValue(), "Hedda Gabler");
            EXPECT_EQ(privkey_.domain_name, k.domain_name);
            EXPECT_EQ(longnumber::compare(privkey_.d, k.d), 0);
        }
    }
}

// A path of more than 1000 characters is an attack: told, and cut (the cut
// path names no file, so there is no header).
TEST_F(DecipherDialog, OverlongDroppedPathIsToldAndCut) {
    std::string dir = work_;
    while (dir.size() < 1100) {
        dir += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    }
    const std::string cipher = dir + "/cipher";
    ell_privkey k = new_key("hedda-2", "Hedda Gabler");
    qvtest::write_file(cipher, "kid: hedda-2 domnam: p256r1 Bx: " + hex_of(k.A.x) + " By: " + hex_of(k.A.y) +
                                   " algo: flight X:");
    deciph_dialog dialog(nullptr, context());
    apptest::drop(&dialog, deciph_dialog::ID_TEXTCTRL1, {wxString::FromUTF8(cipher)});
    EXPECT_TRUE(saw("Alert! Filename excessively long\n truncating!\nmust check for malicious attack!"));
    EXPECT_TRUE(saw("No plaintext header, REZE Capped?"));
}

// The key the header names, asked for by id: the first record whose id is
// equal in letter case too; none gives the store's error once and changes
// nothing.
TEST_F(DecipherDialog, KeyByIdNotInTheStore) {
    ell_privkey k = new_key("Ivar-1", "Ivar Example");
    store(k);
    privkey_ = ell_privkey();
    deciph_dialog dialog(nullptr, context());
    qv::start_capturing_output();
    EXPECT_FALSE(dialog.select_private_key_by_id("ivar-1"));
    const std::string out = qv::captured_output();
    EXPECT_EQ(count_of(out, "Key read Error!"), 1);
    EXPECT_EQ(count_of(out, "sucessfully selected"), 0);
    EXPECT_EQ(privkey_.key_id, ell_privkey().key_id);
    EXPECT_TRUE(default_privkey_.empty());
    // The key's domain is not the current one and no header named a known
    // one: told, and the key is still taken.
    domain_.name = "renamed_current";
    qv::start_capturing_output();
    EXPECT_TRUE(dialog.select_private_key_by_id("Ivar-1"));
    const std::string taken = qv::captured_output();
    const std::size_t unknown = taken.find("unknown key domain\ncannot decipher!");
    EXPECT_NE(unknown, std::string::npos);
    EXPECT_NE(taken.find("sucessfully selected appropriate private key.", unknown), std::string::npos);
    EXPECT_EQ(privkey_.key_id, "Ivar-1");
    EXPECT_EQ(privkey_.domain_name, k.domain_name);
    EXPECT_EQ(privkey_.holder_name, "Ivar Example");
}

// The older (block-family) files are told in their own paths' words: the
// restored plaintext, then the split; no note on the checks.
TEST_F(DecipherDialog, OlderFilesAreToldInTheirOwnWords) {
    ell_privkey k = new_key("olga-1", "Olga Example");
    store(k);
    const std::string compound = "Domnam: p256r1\n r: 12\n s: 34 \nHash: sha4 split_here:the document";
    struct row {
        const char* algorithm;
        bool cap;
        const char* name;
        std::string content;
        std::vector<const char*> seen, unseen;
    } rows[] = {
        {"Zozud_lb", false, "letter.txt", "an older letter\n",
         {"Plainfile restored successfully"},
         {"successfully deciphered!", "Not checked:", "splitting successful"}},
        {"Zozud_lb", false, "older.sf", compound,
         {"Plainfile restored successfully", "splitting successful!\n you may now check validity of the signature"},
         {"Legacy splitting", "Not checked:", "successfully deciphered!"}},
        {"Zozud_lb", true, "older.sf", compound,
         {"Plainfile restored successfully",
          "Legacy splitting successful!\nyou may now check validity of the signature manually\nnot done "
          "automatically for security reasons:\nmust select public signer key with due awareness!!"},
         {"Not checked:", "successfully deciphered!"}},
        {"F_cnt_1c", false, "letter.txt", "a newer letter\n",
         {"successfully deciphered!", "Not checked:"},
         {"Plainfile restored successfully"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.algorithm) + (r.cap ? " capped " : " ") + r.name);
        work_ = qvtest::fresh_dir("older");
        const std::string cipher = cipher_for(k, r.content, r.cap, r.name, r.algorithm);
        privkey_ = k;
        deciph_dialog dialog(nullptr, context());
        text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(cipher));
        CapReplies cap({{"cap word", false}});
        qv::start_capturing_output();
        click(&dialog, deciph_dialog::ID_BUTTON4);
        for (const char* t : r.seen) EXPECT_TRUE(saw(t)) << t;
        for (const char* t : r.unseen) EXPECT_FALSE(saw(t)) << t;
    }
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "a newer letter\n");
}
