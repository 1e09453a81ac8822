// Signing one file or many and verifying signature files, as the dialogs call
// them: the outcomes, the files left on disk, the placeholder keys refused,
// the precalculation and verification workers.
#include "sign_ops_util.h"

#include "ecc_state.h"
#include "files.h"
#include "precalc_worker.h"
#include "sign_files.h"
#include "signature_file.h"
#include "store_public_key.h"
#include "hash_names.h"
#include "verify_signature.h"

#include <gtest/gtest.h>

#include <wx/dir.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace signtest;

namespace {

sign_choice choose(const char* hash, bool deterministic = false) {
    sign_choice c;
    c.hash_name = hash;
    c.deterministic = deterministic;
    return c;
}

sign_outcome sign_plain(const Signer& who, const std::string& doc, const char* hash = "sha2",
                        precalc_worker* worker = nullptr, std::function<bool()> overwrite = {}) {
    ell_domain signing_domain;
    return sign_document(who.priv, signing_domain, doc, choose(hash), worker, overwrite);
}

verdict verify_plain(const std::string& doc, const ell_pubkey& key, const std::string& sig = "") {
    return verify_signature(doc, sig.empty() ? doc + ".ecsg" : sig, key);
}

// ---- signing one file ---------------------------------------------------------

TEST(SignDocument, PreparedValuesSignAndTheWorkerIsRestarted) {
    Signer alice;
    precalc_worker worker;
    ell_domain signing_domain;
    ASSERT_TRUE(worker.start(signing_domain));
    std::vector<sign_notice> notices;
    auto note = [&](sign_notice n) { notices.push_back(n); };
    const std::string a = document("a.txt", sample_text(3000));
    const std::string b = document("b.txt", sample_text(3000));
    ASSERT_EQ(sign_document(alice.priv, signing_domain, a, choose("sha2"), &worker, {}, note),
              sign_outcome::signed_file);
    EXPECT_TRUE(worker.registered());
    EXPECT_EQ(worker.domain_name(), "p256r1");
    ASSERT_EQ(sign_document(alice.priv, signing_domain, b, choose("sha2"), &worker, {}, note),
              sign_outcome::signed_file);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(verify_plain(a, alice.pub), verdict::verified);
    EXPECT_EQ(verify_plain(b, alice.pub), verdict::verified);
    signature_fields fa, fb;
    ASSERT_EQ(read_signature_file(a + ".ecsg", fa), signature_read_result::read);
    ASSERT_EQ(read_signature_file(b + ".ecsg", fb), signature_read_result::read);
    EXPECT_NE(hex_of(fa.r), hex_of(fb.r));   // each signature its own k
    EXPECT_EQ(fa.domain_name, "p256r1");
    EXPECT_EQ(fa.hash_name, "sha2");
}

TEST(SignDocument, WithoutAWorkerTheValuesAreMadeOnTheSpot) {
    Signer alice;
    precalc_worker worker(thread_use::caller_only);
    std::vector<sign_notice> notices;
    ell_domain signing_domain;
    const std::string doc = document("c.txt", sample_text(100));
    EXPECT_EQ(sign_document(alice.priv, signing_domain, doc, choose("JH"), &worker, {},
                            [&](sign_notice n) { notices.push_back(n); }),
              sign_outcome::signed_file);
    EXPECT_EQ(notices, (std::vector<sign_notice>{sign_notice::worker_start_failed, sign_notice::no_worker_running,
                                                 sign_notice::values_already_used, sign_notice::worker_start_failed}));
    EXPECT_FALSE(worker.registered());
    EXPECT_EQ(verify_plain(doc, alice.pub), verdict::verified);
}

// The system refusing a thread (here: no address space left for a thread's
// stack) is told as a thread that could not be created; the verification
// then runs on the caller and still verifies. The refusal is made in a fresh
// copy of this test program, where no stack of an earlier thread is cached
// for reuse.
TEST(Workers, RefusedThreadIsToldAsNotCreated) {
    if (const char* doc_env = std::getenv("QV_TEST_REFUSED_THREAD_DOC")) {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        // Room for the work itself, none for an 8 MiB thread stack.
        const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (4u << 20);
        const rlimit limit{room, room};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(9);
        int code = 0;
        precalc_worker worker;
        if (worker.start(ell_domain()) || worker.last_start() != thread_start::not_created) code |= 1;
        const wxString point = wxString::FromUTF8(std::getenv("QV_TEST_REFUSED_THREAD_KEY"));
        ell_point A;
        if (!A.x.from_hex(point.BeforeFirst(' ')) || !A.y.from_hex(point.AfterFirst(' '))) code |= 8;
        A.infinity = 0;
        const ell_pubkey key(A, ell_domain().name, "alice", "Alice_Example");
        verification_job job;
        const wxString doc = wxString::FromUTF8(doc_env);
        if (verify_signature(doc, doc + ".ecsg", key, {}, &job) != verdict::verified) code |= 2;
        if (job.worker_start != thread_start::not_created) code |= 4;
        std::fflush(nullptr);
        ::_exit(code);
    }
    Signer alice;
    const std::string doc = document("refused.txt", sample_text(200));
    ASSERT_EQ(sign_plain(alice, doc), sign_outcome::signed_file);
    wxString ax, ay;
    ell_point A(alice.pub.A);
    A.x.to_hex(ax);
    A.y.to_hex(ay);
    const std::string point = std::string((ax + " " + ay).utf8_str());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("QV_TEST_REFUSED_THREAD_DOC", doc.c_str(), 1);
        ::setenv("QV_TEST_REFUSED_THREAD_KEY", point.c_str(), 1);
        char filter[] = "--gtest_filter=Workers.RefusedThreadIsToldAsNotCreated";
        char self[] = "/proc/self/exe";
        char* const args[] = {self, filter, nullptr};
        ::execv(self, args);
        ::_exit(10);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the worker started or told another step; 2: not verified; "
                                         "4: the verification did not tell the refused thread";
}

TEST(SignDocument, DeterministicSignaturesRepeat) {
    Signer alice;
    const std::string doc = document("det.txt", sample_text(500));
    std::string first;
    for (int round = 0; round < 2; ++round) {
        ell_domain signing_domain;
        sign_choice c = choose("sha4", true);
        c.with_word = true;
        c.determinate = "word";
        ASSERT_EQ(sign_document(alice.priv, signing_domain, doc, c, nullptr, [] { return true; }),
                  sign_outcome::signed_file);
        if (round == 0) first = qvtest::read_file(doc + ".ecsg");
    }
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), first);
    ell_domain signing_domain;
    ASSERT_EQ(sign_document(alice.priv, signing_domain, doc, choose("sha4", true), nullptr, [] { return true; }),
              sign_outcome::signed_file);
    EXPECT_NE(qvtest::read_file(doc + ".ecsg"), first);   // no word: another k
    EXPECT_EQ(verify_plain(doc, alice.pub), verdict::verified);
}

TEST(SignDocument, AnExistingSignatureIsReplacedOnlyWhenTheAnswerSaysSo) {
    Signer alice;
    const std::string doc = document("twice.txt", sample_text(200));
    ASSERT_EQ(sign_plain(alice, doc), sign_outcome::signed_file);
    const std::string first = qvtest::read_file(doc + ".ecsg");
    int asked = 0;
    EXPECT_EQ(sign_plain(alice, doc, "sha2", nullptr, [&] { return ++asked, false; }), sign_outcome::kept_existing);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), first);
    EXPECT_EQ(sign_plain(alice, doc, "sha2", nullptr, [&] { return ++asked, true; }), sign_outcome::signed_file);
    EXPECT_NE(qvtest::read_file(doc + ".ecsg"), first);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(verify_plain(doc, alice.pub), verdict::verified);
}

// The refusals: nothing is signed and no signature file appears.
TEST(SignDocument, Refusals) {
    Signer alice;
    Signer named_37(ell_domain(), "37");   // a real key may carry any id
    ell_privkey disarmed;
    ell_privkey zero_key(alice.priv);
    zero_key.d.set_zero();
    ell_privkey foreign(alice.priv);
    foreign.domain_name = "nodomain";
    ell_domain long_named;
    long_named.name = wxString(51, 'n');
    ell_privkey long_key(alice.priv);
    long_key.domain_name = long_named.name;
    const std::string present = document("present.txt", "text");
    const std::string absent = qvtest::fresh_dir("none") + "/absent.txt";
    struct Case {
        const char* what;
        const ell_privkey* key;
        const ell_domain* domain;
        std::string doc;
        sign_outcome expected;
    } cases[] = {
        {"start-up key", &current_privkey, nullptr, present, sign_outcome::no_key},
        {"disarmed key", &disarmed, nullptr, present, sign_outcome::no_key},
        {"zero key", &zero_key, nullptr, present, sign_outcome::no_key},
        {"unknown domain", &foreign, nullptr, present, sign_outcome::unknown_domain},
        {"domain name over 50", &long_key, &long_named, present, sign_outcome::unreadable_fields},
        {"missing document", &alice.priv, nullptr, absent, sign_outcome::document_missing},
        {"key named 37", &named_37.priv, nullptr, present, sign_outcome::signed_file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((c.doc + ".ecsg").c_str());
        ell_domain signing_domain = c.domain ? *c.domain : ell_domain();
        precalc_worker worker;
        EXPECT_EQ(sign_document(*c.key, signing_domain, c.doc, choose("sha2"), &worker, {}), c.expected);
        EXPECT_EQ(qv::file_exists(c.doc + ".ecsg"), c.expected == sign_outcome::signed_file);
        EXPECT_EQ(worker.registered(), c.expected == sign_outcome::signed_file);
        ell_domain many_domain = c.domain ? *c.domain : ell_domain();
        const sign_many_report many =
            sign_documents(*c.key, many_domain, {c.doc}, choose("sha2"), qv::ExistingFile::replace);
        if (c.expected == sign_outcome::no_key || c.expected == sign_outcome::unknown_domain ||
            c.expected == sign_outcome::unreadable_fields) {
            EXPECT_EQ(many.refused, c.expected);
            EXPECT_TRUE(many.outcomes.empty());
        } else {
            EXPECT_EQ(many.outcomes, std::vector<sign_outcome>{c.expected});
        }
    }
}

TEST(SignDocument, FailedWriteLeavesNoSignature) {
    Signer alice;
    const std::string doc = document("blocked.txt", "text");
    ASSERT_EQ(mkdir((doc + ".ecsg").c_str(), 0700), 0);
    precalc_worker worker;
    ell_domain signing_domain;
    EXPECT_EQ(sign_document(alice.priv, signing_domain, doc, choose("sha2"), &worker, [] { return true; }),
              sign_outcome::write_failed);
    EXPECT_EQ(opstest::list_dir(doc + ".ecsg"), std::set<std::string>{});
    EXPECT_EQ(opstest::list_dir(doc.substr(0, doc.rfind('/'))),
              (std::set<std::string>{"blocked.txt", "blocked.txt.ecsg"}));
}

// ---- signing many files ---------------------------------------------------------

TEST(SignDocuments, OneVanishedFileOfFive) {
    Signer alice;
    const std::string dir = qvtest::fresh_dir("many");
    std::vector<wxString> docs;
    for (int i = 0; i < 5; ++i) {
        const std::string p = dir + "/doc" + std::to_string(i) + ".txt";
        qvtest::write_file(p, sample_text(100 + i, i));
        docs.push_back(p);
    }
    // An earlier signature of the first document is kept, not lost.
    qvtest::write_file(dir + "/doc0.txt.ecsg", "earlier");
    std::vector<std::size_t> positions;
    std::vector<std::pair<std::size_t, sign_outcome>> told;
    ell_domain signing_domain;
    const sign_many_report report = sign_documents(
        alice.priv, signing_domain, docs, choose("Zozud_c"), qv::ExistingFile::keep_as_old,
        [&](std::size_t i) {
            positions.push_back(i);
            if (i == 2) ::unlink((dir + "/doc3.txt").c_str());
        },
        [&](std::size_t i, sign_outcome o) { told.emplace_back(i, o); });
    EXPECT_EQ(report.refused, sign_outcome::signed_file);
    EXPECT_EQ(report.signed_count, 4u);
    EXPECT_EQ(report.failed_count, 1u);
    EXPECT_EQ(report.outcomes, (std::vector<sign_outcome>{sign_outcome::signed_file, sign_outcome::signed_file,
                                                          sign_outcome::signed_file, sign_outcome::document_missing,
                                                          sign_outcome::signed_file}));
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[3], std::make_pair(std::size_t{3}, sign_outcome::document_missing));
    EXPECT_EQ(qvtest::read_file(dir + "/doc0.txt.ecsg_old"), "earlier");
    EXPECT_FALSE(qv::file_exists(dir + "/doc3.txt.ecsg"));
    for (int i : {0, 1, 2, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(verify_plain(docs[i].ToStdString(), alice.pub), verdict::verified);
        signature_fields f;
        ASSERT_EQ(read_signature_file(docs[i] + ".ecsg", f), signature_read_result::read);
        EXPECT_EQ(f.hash_name, "Zozud_c");
    }
}

TEST(SignDocuments, DeterministicWithOneWordForAll) {
    Signer alice;
    const std::string a = document("w1.txt", "same");
    const std::string b = document("w2.txt", "same");
    sign_choice c = choose("sha2", true);
    c.with_word = true;
    c.determinate = wxString(101, 'w');   // cut to 100 once, for every file
    ell_domain signing_domain;
    const sign_many_report report =
        sign_documents(alice.priv, signing_domain, {a, b}, c, qv::ExistingFile::replace);
    EXPECT_EQ(report.signed_count, 2u);
    EXPECT_EQ(qvtest::read_file(a + ".ecsg"), qvtest::read_file(b + ".ecsg"));
    c.determinate = wxString(100, 'w');
    ASSERT_EQ(sign_document(alice.priv, signing_domain, a, c, nullptr, [] { return true; }),
              sign_outcome::signed_file);
    EXPECT_EQ(qvtest::read_file(a + ".ecsg"), qvtest::read_file(b + ".ecsg"));
}

// ---- verifying ------------------------------------------------------------------

struct VerifyCase {
    const char* what;
    std::function<void(std::string& doc, std::string& sig, ell_pubkey& key)> change;
    verdict expected;
};

std::string rewrite(const std::string& sig_path, const std::string& from, const std::string& to) {
    std::string text = qvtest::read_file(sig_path);
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    const std::string out = sig_path + ".changed.ecsg";
    qvtest::write_file(out, text);
    return out;
}

TEST(VerifySignature, VerdictTable) {
    Signer alice;
    Signer bob(ell_domain(), "bob");
    const std::string text = sample_text(4000);
    const std::string doc = document("v.txt", text);
    ASSERT_EQ(sign_plain(alice, doc), sign_outcome::signed_file);
    signature_fields f;
    ASSERT_EQ(read_signature_file(doc + ".ecsg", f), signature_read_result::read);
    const std::string s_hex = hex_of(f.s);
    const std::string s_changed = s_hex.substr(0, s_hex.size() - 1) + (s_hex.back() == '0' ? "1" : "0");

    const VerifyCase cases[] = {
        {"good", [](std::string&, std::string&, ell_pubkey&) {}, verdict::verified},
        {"altered file",
         [&](std::string& d, std::string&, ell_pubkey&) {
             std::string t = text;
             t[1234] ^= 1;
             d = document("v_altered.txt", t);
         },
         verdict::rejected},
        {"altered signature",
         [&](std::string&, std::string& s, ell_pubkey&) { s = rewrite(s, "s: " + s_hex, "s: " + s_changed); },
         verdict::rejected},
        {"wrong key", [&](std::string&, std::string&, ell_pubkey& k) { k = bob.pub; }, verdict::rejected},
        {"point off the curve", [](std::string&, std::string&, ell_pubkey& k) { k.A.y.increment(); },
         verdict::key_off_curve},
        {"key claims another domain", [](std::string&, std::string&, ell_pubkey& k) { k.domain_name = "p256r2"; },
         verdict::domain_conflict},
        {"unknown domain",
         [](std::string&, std::string& s, ell_pubkey& k) {
             s = rewrite(s, "Domnam: p256r1", "Domnam: p256r2");
             k.domain_name = "p256r2";
         },
         verdict::unknown_domain},
        {"unknown hash", [](std::string&, std::string& s, ell_pubkey&) { s = rewrite(s, "Hash: sha2", "Hash: md5"); },
         verdict::unknown_hash},
        {"missing document", [](std::string& d, std::string&, ell_pubkey&) { d += ".gone"; },
         verdict::document_missing},
        {"document path over 800",
         [](std::string& d, std::string&, ell_pubkey&) { d = d + std::string(801, '/'); }, verdict::document_missing},
        {"missing signature", [](std::string&, std::string& s, ell_pubkey&) { s += ".gone"; },
         verdict::signature_missing},
        {"no r",
         [](std::string&, std::string& s, ell_pubkey&) { s = rewrite(s, "\n r: ", "\n q: "); },
         verdict::r_unreadable},
        {"no s",
         [](std::string&, std::string& s, ell_pubkey&) { s = rewrite(s, "\n s: ", "\n t: "); },
         verdict::s_unreadable},
        {"no domain",
         [](std::string&, std::string& s, ell_pubkey&) {
             qvtest::write_file(s + ".empty.ecsg", "");
             s += ".empty.ecsg";
         },
         verdict::domain_unreadable},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string d = doc, s = doc + ".ecsg";
        ell_pubkey key = alice.pub;
        c.change(d, s, key);
        int notices = 0;
        EXPECT_EQ(verify_signature(d, s, key, [&] { ++notices; }), c.expected);
        // The notice comes exactly when the verification itself runs.
        EXPECT_EQ(notices, c.expected == verdict::verified || c.expected == verdict::rejected ? 1 : 0);
    }
}

// Without a hash line the verification uses "Mjifs_0_5".
TEST(VerifySignature, MissingHashNameMeansTheDefault) {
    Signer alice;
    const std::string doc = document("m.txt", sample_text(700));
    ASSERT_EQ(sign_plain(alice, doc, "Mjifs_0_5"), sign_outcome::signed_file);
    std::string text = qvtest::read_file(doc + ".ecsg");
    text = text.substr(0, text.find("\nHash:"));
    qvtest::write_file(doc + ".ecsg", text);
    verification_job job;
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice.pub, {}, &job), verdict::verified);
    EXPECT_TRUE(job.hash_defaulted);
    EXPECT_EQ(job.signature.hash_name, "Mjifs_0_5");
}

// Small documents go to the worker, large ones are verified on the caller;
// a refused worker gives the same verdicts on the caller.
TEST(VerifySignature, WorkerAndCallerAgree) {
    Signer alice;
    const std::string at_limit = document("limit.bin", sample_text(2000000));
    const std::string over_limit = document("over.bin", sample_text(2000001));
    ASSERT_EQ(sign_plain(alice, at_limit), sign_outcome::signed_file);
    ASSERT_EQ(sign_plain(alice, over_limit), sign_outcome::signed_file);
    for (thread_use threads : {thread_use::worker, thread_use::caller_only}) {
        SCOPED_TRACE(static_cast<int>(threads));
        verification_job job;
        EXPECT_EQ(verify_signature(at_limit, at_limit + ".ecsg", alice.pub, {}, &job, threads), verdict::verified);
        EXPECT_TRUE(job.use_worker);
        EXPECT_EQ(job.document_size, 2000000);
        EXPECT_EQ(verify_signature(over_limit, over_limit + ".ecsg", alice.pub, {}, &job, threads),
                  verdict::verified);
        EXPECT_FALSE(job.use_worker);
        EXPECT_EQ(verify_signature(at_limit, over_limit + ".ecsg", alice.pub, {}, nullptr, threads),
                  verdict::rejected);
    }
}

// A worker whose owner goes away before asking still ends cleanly.
TEST(VerifySignature, WorkerIsWaitedForOnDestruction) {
    Signer alice;
    const std::string doc = document("w.txt", sample_text(5000));
    ASSERT_EQ(sign_plain(alice, doc), sign_outcome::signed_file);
    verification_job job;
    ASSERT_EQ(prepare_verification(doc, doc + ".ecsg", alice.pub, job), verdict::pending);
    {
        verification_worker worker;
        ASSERT_TRUE(worker.start(job));
    }
    verification_worker worker;
    ASSERT_TRUE(worker.start(job));
    job.signature.s.increment();   // the worker has its own copy
    EXPECT_EQ(worker.wait(), verdict::verified);
    EXPECT_EQ(worker.wait(), verdict::verified);
}

// ---- the domain and key files of the verifying dialog -----------------------------

std::string hex_words(const ell_domain& D, const std::string& name) {
    return "ID: " + name + "\nMODUL: " + hex_of(D.p) + " ;\ncoeff_A: " + hex_of(D.a) + " ;\ncoeff_B: " + hex_of(D.b) +
           " ;\nq_MODUL: " + hex_of(D.q) + " ;\nX0: " + hex_of(D.G.x) + " ;\nY0: " + hex_of(D.G.y) + " ;\n";
}

TEST(DomainFile, AdoptedOnlyWhenReadWhole) {
    const ell_domain saved(current_domain);
    const std::string dir = qvtest::fresh_dir("elps");
    const std::string whole = dir + "/scratch.elps";
    const std::string cut = dir + "/cut.elps";
    const std::string text = hex_words(ell_domain(), "scratchdom");
    qvtest::write_file(whole, text);
    qvtest::write_file(cut, "ID: halfdom\n" + text.substr(text.find("MODUL"), text.find("X0:") - text.find("MODUL")));

    // A signature on that domain is unknown until the domain is adopted.
    ell_domain scratch;
    scratch.name = "scratchdom";
    Signer carol(scratch, "carol");
    const std::string doc = document("s.txt", "scratch");
    ell_domain signing_domain(scratch);
    ASSERT_EQ(sign_document(carol.priv, signing_domain, doc, choose("sha2"), nullptr, {}), sign_outcome::signed_file);
    EXPECT_EQ(verify_plain(doc, carol.pub), verdict::unknown_domain);

    domain_summary summary;
    EXPECT_EQ(adopt_domain_file(cut, current_domain, summary), domain_file_result::unreadable);
    EXPECT_EQ(current_domain.name, saved.name);
    EXPECT_EQ(summary.name, saved.name);
    EXPECT_EQ(adopt_domain_file(dir + "/absent.elps", current_domain, summary), domain_file_result::missing_file);
    EXPECT_EQ(adopt_domain_file(whole + std::string(800, '/'), current_domain, summary),
              domain_file_result::missing_file);
    EXPECT_EQ(adopt_domain_file(whole, current_domain, summary), domain_file_result::adopted);
    EXPECT_EQ(summary.name, "scratchdom");
    EXPECT_EQ(summary.order_bytes, 32u);
    EXPECT_TRUE(summary.base_point_on_curve);
    EXPECT_EQ(verify_plain(doc, carol.pub), verdict::verified);
    current_domain.assign(saved);
}

// A domain whose name holds '!' (the domain reader takes it) signs, and the
// signature verifies once the domain is known: '!' is no control character.
TEST(DomainFile, ANameWithABangSignsAndVerifies) {
    const ell_domain saved(current_domain);
    const std::string dir = qvtest::fresh_dir("bang");
    qvtest::write_file(dir + "/bang.elps", hex_words(ell_domain(), "bang!dom"));
    domain_summary summary;
    ASSERT_EQ(adopt_domain_file(dir + "/bang.elps", current_domain, summary), domain_file_result::adopted);
    ASSERT_EQ(summary.name, "bang!dom");
    ell_domain bang(current_domain);
    Signer erin(bang, "erin");
    const std::string doc = document("bang.txt", "signed on a domain named with a bang");
    ASSERT_EQ(sign_document(erin.priv, bang, doc, choose("sha2"), nullptr, {}), sign_outcome::signed_file);
    signature_fields f;
    ASSERT_EQ(read_signature_file(doc + ".ecsg", f), signature_read_result::read);
    EXPECT_EQ(f.domain_name, "bang!dom");
    EXPECT_EQ(verify_plain(doc, erin.pub), verdict::verified);
    current_domain.assign(saved);
}

TEST(SignerKeyFile, ImportedOnlyWhenSound) {
    Signer dave(ell_domain(), "dave");
    const std::string dir = qvtest::fresh_dir("pell");
    auto pell = [&](const std::string& name, const std::string& domain, const std::string& y) {
        const std::string p = dir + "/" + name + ".pell";
        qvtest::write_file(p, "ID_of_key: dave \nName_of_Keyholder: Dave_Example \nEllipCurve_Domain_Name: " + domain +
                                  " \nAx: " + hex_of(dave.pub.A.x) + " \nAy: " + y + " \n");
        return p;
    };
    longnumber y_off(dave.pub.A.y);
    y_off.increment();
    const ell_pubkey before;
    struct Case {
        const char* what;
        std::string path;
        key_import_result expected;
    } cases[] = {
        {"sound", pell("good", "p256r1", hex_of(dave.pub.A.y)), key_import_result::imported},
        {"unknown domain", pell("foreign", "nodomain", hex_of(dave.pub.A.y)), key_import_result::unknown_domain},
        {"off the curve", pell("off", "p256r1", hex_of(y_off)), key_import_result::unreadable},
        {"missing", dir + "/absent.pell", key_import_result::unreadable},
        {"not chosen", "", key_import_result::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ell_pubkey key(before);
        EXPECT_EQ(import_signer_key(c.path, key), c.expected);
        const ell_pubkey& want = c.expected == key_import_result::imported ? dave.pub : before;
        EXPECT_EQ(key.key_id, c.expected == key_import_result::imported ? wxString("dave") : before.key_id);
        EXPECT_EQ(hex_of(key.A.y), hex_of(want.A.y));
    }
}

// A typed key is checked before anything is written: its domain must be known
// and its point on that curve; the blanks of its names become "_" in the key
// handed back either way.
TEST(StoreTypedKey, RefusalsWriteNothing) {
    Signer alice;
    ell_domain domain;
    ellipse_portfolio none, known;
    ASSERT_GE(known.add(&domain, 0), 0);
    const std::string folder = qvtest::fresh_dir("no_stores");
    longnumber store_key;
    store_key.set_int(5);
    typed_public_key typed{"bob key", "Bob Builder", alice.pub.domain_name, hex_of(alice.pub.A.x),
                           hex_of(alice.pub.A.y)};
    ell_pubkey key;
    EXPECT_EQ(store_typed_public_key(typed, none, folder, store_key, key), key_store_outcome::unknown_domain);
    EXPECT_EQ(key.key_id, "bob_key");
    EXPECT_EQ(key.holder_name, "Bob_Builder");
    typed.ax_hex = "1234";
    EXPECT_EQ(store_typed_public_key(typed, known, folder, store_key, key), key_store_outcome::off_curve);
    EXPECT_FALSE(wxDir(wxString::FromUTF8(folder.c_str())).HasFiles());
}

// The one hash-name table: the signing choice, the settings' default hash
// and the names a signature or a maintainer signature may carry.
TEST(HashNames, OneTableServesEveryCaller) {
    const char* names[] = {"sha2", "sha4", "JH", "skein", "Zozud_lx3", "Zozud_c", "Zozud_d", "Zozud_b"};
    for (int position = 0; position < qv::signing_hash_count; ++position) {
        EXPECT_EQ(qv::signing_hash_name(position), names[position]);
        EXPECT_NE(qv::signing_hash_entry(position), nullptr);
        EXPECT_TRUE(qv::is_signature_hash_name(names[position]));
    }
    EXPECT_EQ(qv::signing_hash_name(8), "");
    EXPECT_EQ(qv::signing_hash_name(-1), "");
    const int preset[] = {1, 2, 3, 7, 5, 6};
    const char* words[] = {"sha512", "JH", "skein", "Zozud_b", "Zozud_c", "Zozud_d"};
    for (int i = 0; i < qv::settings_hash_count; ++i) {
        EXPECT_EQ(qv::signing_position_of_setting(i), preset[i]);
        EXPECT_STREQ(qv::settings_hash_word(i), words[i]);
        EXPECT_EQ(qv::settings_hash_index(words[i]), i);
    }
    EXPECT_EQ(qv::signing_position_of_setting(6), -1);
    EXPECT_EQ(qv::settings_hash_index("sha4"), -1);
    EXPECT_TRUE(qv::is_maintainer_hash_name("Zozud_lc"));
    EXPECT_FALSE(qv::is_maintainer_hash_name("JH"));
    EXPECT_FALSE(qv::is_signature_hash_name("sha512"));
}

}  // namespace
