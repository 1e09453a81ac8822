// The authenticated container: round trips for every name it takes, the
// header's form, what a damaged or foreign container gives, and that a failed
// write never costs the plaintext or the earlier container.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "captured_output.h"
#include "thread_setting.h"
#include "container_test_util.h"
#include "cph_container.h"
#include "locks.h"

using ctest::exists;
using qvtest::read_file;
using qvtest::write_file;

namespace {

class Container : public ctest::Fixture {};

const char* const container_names[] = {"aes",      "Mjifs_0_5", "Zozud_3", "Zozud_o2", "Akwcc_i9",
                                       "Zozud_l",  "Zozud_ls",  "Zozud_l3", "Zozud_lb", "Zozud_lc",
                                       "Zozud_ld", "F_cnt_1c",  "F_cnt_1d", "D_jeu_8d"};

TEST_F(Container, EveryNameRoundTripsThroughLockAndUnlock) {
    const std::string plain = std::string("id: a  Name: b  \n") + std::string(3000, 'x') + "\n";
    for (const char* name : container_names) {
        SCOPED_TRACE(name);
        const std::string X = dir + "/f_" + name;
        write_file(X, plain);
        ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, name, 0));
        EXPECT_FALSE(exists(X));
        const std::string c = read_file(X + "_cph");
        EXPECT_EQ(c.rfind(std::string("algo: ") + name + " \nMAC: " + cph_mac_hash_name(name) + "  ", 0), 0u);
        ASSERT_TRUE(unlock_file(wxString::FromUTF8(X), key, 0, 1, 1, name));
        EXPECT_EQ(read_file(X), plain);
        EXPECT_FALSE(exists(X + "_cph"));
        struct stat st {};
        ASSERT_EQ(::stat(X.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(Container, HeaderGrammarAndFreshNonces) {
    const std::string X = dir + "/h";
    write_file(X, "some text");
    const unsigned char* k = key.digits;
    ASSERT_EQ(write_cph_container(wxString::FromUTF8(X), wxString::FromUTF8(X + "_1"), k, key.len, "D_jeu_8d", 0), 0);
    ASSERT_EQ(write_cph_container(wxString::FromUTF8(X), wxString::FromUTF8(X + "_2"), k, key.len, "D_jeu_8d", 0), 0);
    EXPECT_TRUE(exists(X));  // the writer leaves the plaintext
    const std::string a = read_file(X + "_1"), b = read_file(X + "_2");
    const std::size_t end = a.find("end_header_info::");
    ASSERT_NE(end, std::string::npos);
    const std::string head = a.substr(0, end);
    // algo line, MAC line with two blanks before the value, nonce line; each ends " \n".
    cph_header h;
    ASSERT_EQ(parse_cph_header(head, h), header_status::ok);
    EXPECT_EQ(h.algorithm, "D_jeu_8d");
    EXPECT_EQ(h.hash_name, "Zozud_b");
    EXPECT_LE(h.mac_hex.size(), 96u);
    EXPECT_EQ(head, "algo: D_jeu_8d \nMAC: Zozud_b  " + h.mac_hex + " \nnonce: " + h.nonce_hex + " \n");
    EXPECT_NE(a.substr(0, a.find("end_header_info::")), b.substr(0, b.find("end_header_info::")));
    // The header reader takes CR LF line ends too.
    std::string crlf;
    for (char ch : head) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    cph_header h2;
    ASSERT_EQ(parse_cph_header(crlf, h2), header_status::ok);
    EXPECT_EQ(h2.nonce_hex, h.nonce_hex);
}

TEST_F(Container, WriterRefusesNamesItCannotReadBackAndOverlongPaths) {
    const std::string X = dir + "/w";
    write_file(X, "data");
    for (const char* name : {"flight", "flightx", "threefish", "chimera", "Zozud_4", "d_jeu_8d", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write_cph_container(wxString::FromUTF8(X), wxString::FromUTF8(X + "_cph"), key.digits, key.len,
                                      name, 0),
                  -1);
        EXPECT_FALSE(exists(X + "_cph"));
    }
    // Paths over 1000 characters are refused, not cut (the engines themselves
    // take up to 398).
    const std::string ok = ctest::long_path(dir, 395, 'a');
    const std::string too_long = ctest::long_path(dir, 1001, 'b');
    write_file(ok, "x");
    write_file(too_long, "x");
    EXPECT_EQ(write_cph_container(wxString::FromUTF8(ok), wxString::FromUTF8(X + "_a"), key.digits, key.len, "aes", 0),
              0);
    EXPECT_EQ(write_cph_container(wxString::FromUTF8(too_long), wxString::FromUTF8(X + "_b"), key.digits, key.len,
                                  "aes", 0),
              -1);
    EXPECT_FALSE(exists(X + "_b"));
}

// A locked store, then one change each; every case must leave the container
// byte-identical and write no plaintext.
TEST_F(Container, TamperTable) {
    const std::string X = dir + "/store";
    const std::string plain = "id: k1  Name: Ann DomName: p256r1\nAx: 1234 \n Ay: 5678 \n \n";
    write_file(X, plain);
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    const std::string good = read_file(X + "_cph");
    const std::size_t end = good.find("end_header_info::") + 17;
    const std::size_t nonce = good.find("nonce: ") + 8;

    struct tamper {
        const char* what;
        std::string bytes;
        bool wrong_key;
        std::int32_t result;
    };
    std::string flipped = good;
    flipped[end] ^= 1;
    std::string nonce_digit = good;
    nonce_digit[nonce] = nonce_digit[nonce] == '1' ? '2' : '1';
    std::string hash = good;
    hash.replace(hash.find("Zozud_b"), 7, "Zozud_d");
    std::string foreign_hash = good;
    foreign_hash.replace(foreign_hash.find("Zozud_b"), 7, "skein00");
    std::string algo = good;
    algo.replace(algo.find("D_jeu_8d"), 8, "F_cnt_1d");
    std::string label = good;
    label.replace(label.find("MAC:"), 4, "MAX:");
    const tamper cases[] = {
        {"a byte after the terminator", flipped, false, -2},
        {"a nonce digit", nonce_digit, false, -2},
        {"another allowed hash name", hash, false, -2},
        {"a hash name the table never uses", foreign_hash, false, -1},
        {"the algorithm line", algo, false, -1},
        {"the MAC label", label, false, -1},
        {"a wrong key", good, true, -2},
        {"an empty body", good.substr(0, end), false, -1},
        {"truncated in the header", good.substr(0, 20), false, -1},
        {"truncated in the body", good.substr(0, good.size() - 7), false, -2},
    };
    for (const tamper& t : cases) {
        SCOPED_TRACE(t.what);
        write_file(X + "_cph", t.bytes);
        const longnumber& k = t.wrong_key ? other : key;
        EXPECT_EQ(read_cph_container(wxString::FromUTF8(X + "_cph"), wxString::FromUTF8(X), k.digits, k.len, 0, 1,
                                     "D_jeu_8d"),
                  t.result);
        EXPECT_FALSE(exists(X));
        EXPECT_FALSE(exists(X + ".new"));
        EXPECT_EQ(read_file(X + "_cph"), t.bytes);
        EXPECT_FALSE(unlock_file(wxString::FromUTF8(X), k, 0, 1, 1, "D_jeu_8d"));
        EXPECT_EQ(read_file(X + "_cph"), t.bytes);
        EXPECT_FALSE(exists(X));
    }
}

// The algorithm line lies outside the MAC: a store relabelled from "D_jeu_8d"
// to "F_cnt_1d" passes the MAC. A caller without the name still gets no
// garbage when it says what the plaintext must look like.
TEST_F(Container, RelabelledAlgorithmIsCaughtByNameOrFraming) {
    const std::string X = dir + "/s";
    write_file(X, "id: k1  Name: Ann  \n");
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    std::string c = read_file(X + "_cph");
    c.replace(c.find("D_jeu_8d"), 8, "F_cnt_1d");
    write_file(X + "_cph", c);
    auto framed = [](const std::string& p) { return read_file(p).rfind("id:", 0) == 0; };
    EXPECT_EQ(read_cph_container(wxString::FromUTF8(X + "_cph"), wxString::FromUTF8(X), key.digits, key.len, 0, 1,
                                 wxString(), framed),
              -1);
    EXPECT_FALSE(exists(X));
    EXPECT_EQ(read_file(X + "_cph"), c);
}

TEST_F(Container, MismatchDeciphersOnlyOnAnExplicitYes) {
    const std::string X = dir + "/q";
    write_file(X, "hello");
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "aes", 0));
    std::string c = read_file(X + "_cph");
    const std::size_t nonce = c.find("nonce: ") + 7;
    c[nonce] = c[nonce] == '1' ? '2' : '1';
    write_file(X + "_cph", c);
    const wxString C = wxString::FromUTF8(X + "_cph");
    for (int answer : {0, -1, 5104}) {  // "No", Escape, the close box's cancel code
        qv::script_yes_no(answer);
        EXPECT_EQ(read_cph_container(C, wxString::FromUTF8(X), key.digits, key.len, 0, 0), -2) << answer;
        EXPECT_FALSE(exists(X));
    }
    qv::script_yes_no(1);
    EXPECT_EQ(read_cph_container(C, wxString::FromUTF8(X), key.digits, key.len, 0, 0), 0);
    EXPECT_EQ(read_file(X), "hello");
}

// A MAC text that is empty or not hex is no MAC: the container is refused
// as unreadable, nothing is compared, and no answer lets it be deciphered.
TEST_F(Container, MacTextThatIsNoNumberIsRefusedEvenWhenNotStrict) {
    const std::string X = dir + "/m";
    write_file(X, "hello");
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "aes", 0));
    const std::string good = read_file(X + "_cph");
    const std::size_t from = good.find("sha2") + 4;
    const std::size_t to = good.find(" \nnonce:");
    ASSERT_LT(from, to);
    const std::string mac = good.substr(from, to - from);
    const std::string digits = mac.substr(mac.find_first_not_of(' '));
    std::string one_letter = digits;
    one_letter[one_letter.size() / 2] = 'g';
    const std::string texts[] = {"", "not-hex", one_letter, "-" + digits, digits + "z"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        write_file(X + "_cph", good.substr(0, from) + "  " + text + good.substr(to));
        for (unsigned char strict : {0, 1}) {
            qv::script_yes_no(1);
            const std::int32_t r = read_cph_container(wxString::FromUTF8(X + "_cph"), wxString::FromUTF8(X),
                                                      key.digits, key.len, 0, strict);
            EXPECT_EQ(r, -1) << int(strict);
            EXPECT_FALSE(exists(X));
            qv::clear_scripted_answers();
        }
    }
}

TEST_F(Container, UnlockKeepsAnExistingPlaintextAsOld) {
    const std::string X = dir + "/p";
    write_file(X, "locked content");
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    write_file(X, "the user's newer file");
    qv::start_capturing_output();
    ASSERT_TRUE(unlock_file_keep(wxString::FromUTF8(X), key, 0, 1));
    const std::string said = qv::captured_output();
    qv::stop_capturing_output();
    EXPECT_EQ(read_file(X), "locked content");
    EXPECT_EQ(read_file(X + "_old"), "the user's newer file");
    EXPECT_NE(said.find("\np_old"), std::string::npos);
    // keep-unlock then relock: only the unchanged container is left.
    const std::string c = read_file(X + "_cph");
    write_file(X, "edited meanwhile");
    ASSERT_TRUE(relock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    EXPECT_FALSE(exists(X));
    EXPECT_EQ(read_file(X + "_cph"), c);
}

// The notice of a plaintext kept aside by an unlock gives names alone, the
// kept one on a line of its own, for the container and for the older locked
// form alike: with whole paths in front of them, the names ran past the edge
// of the notice's window.
TEST_F(Container, KeptNoticeGivesTheNamesAloneOnLinesOfTheirOwn) {
    const std::string name = "quarterly-budget-review-for-2024-v2.docx";
    for (const bool older_form : {false, true}) {
        SCOPED_TRACE(older_form ? "older form" : "container");
        const std::string folder = dir + (older_form ? "/older form" : "/container");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string X = folder + "/" + name;
        const wxString path = wxString::FromUTF8(X);
        write_file(X, "locked content");
        ASSERT_TRUE(older_form ? legacy_lock_file(path, key, "Mjifs_0_5", false) : lock_file(path, key, "D_jeu_8d", 0));
        write_file(X, "the user's newer file");
        qvtest::CapturedOutput said;
        ASSERT_TRUE(older_form ? legacy_unlock_file_keep(path, key, "Mjifs_0_5", false)
                               : unlock_file_keep(path, key, 0, 1));
        EXPECT_EQ(read_file(X + "_old"), "the user's newer file");
        const std::string notice = older_form ? "Uups!?!  Plaintext already exists 8-O\n" + name +
                                                    "\n was kept as \n" + name + "_old"
                                              : "The earlier file was kept as \n" + name + "_old";
        EXPECT_TRUE(said.has(notice)) << said.text();
        EXPECT_FALSE(said.has(dir)) << said.text();
    }
}

TEST_F(Container, OldMarkerFormIsConvertedOnFirstUnlock) {
    const std::string X = dir + "/e_ell_Keyfile.kyf";
    write_file(X, "  ");
    ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false));
    ASSERT_TRUE(exists(X + "_c3"));
    ASSERT_TRUE(unlock_file(wxString::FromUTF8(X), key, 0, 1, 1, "D_jeu_8d"));
    EXPECT_EQ(read_file(X), "  ");
    EXPECT_FALSE(exists(X + "_c3"));
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    EXPECT_TRUE(exists(X + "_cph"));
    // No container and no old form: false, nothing made.
    const std::string Y = dir + "/none";
    EXPECT_FALSE(unlock_file(wxString::FromUTF8(Y), key, 0, 1, 1));
    EXPECT_FALSE(exists(Y));
}

// Fault injection: whatever stops the new container, the plaintext and the
// earlier container still open.
TEST_F(Container, FailedLockKeepsPlaintextAndEarlierContainer) {
    const std::string X = dir + "/k";
    write_file(X, "version one");
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    const std::string old = read_file(X + "_cph");
    write_file(X, "version two");
    for (const std::string& in_the_way : {X + "_1b"}) {
        SCOPED_TRACE(in_the_way);
        ASSERT_EQ(::mkdir(in_the_way.c_str(), 0700), 0);
        EXPECT_FALSE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
        EXPECT_EQ(read_file(X), "version two");
        EXPECT_EQ(read_file(X + "_cph"), old);
        ::rmdir(in_the_way.c_str());
    }
    // A file-size limit that the cipher fits under but the container not.
    write_file(X, std::string(200000, 'z'));
    const pid_t pid = fork();
    if (pid == 0) {
        static const int no_workers = 0;  // worker threads do not survive fork()
        set_thread_setting(&no_workers);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = 200010;
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(read_file(X), std::string(200000, 'z'));
    EXPECT_EQ(read_file(X + "_cph"), old);
    // The container that did not fit left no temporary beside it.
    EXPECT_EQ(qv::remove_atomic_file_temporaries(dir), 0);
    ASSERT_TRUE(unlock_file_keep(wxString::FromUTF8(X + "_probe"), key, 0, 1) == false);
}

TEST_F(Container, FailedUnlockLosesNothing) {
    const std::string X = dir + "/u";
    write_file(X, std::string(200000, 'u'));
    ASSERT_TRUE(lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0));
    const std::string c = read_file(X + "_cph");
    // A folder in the way of the deciphered file.
    ASSERT_EQ(::mkdir((X + ".new").c_str(), 0700), 0);
    write_file(X + ".new/inside", "keeps the folder from being removed");
    EXPECT_FALSE(unlock_file(wxString::FromUTF8(X), key, 0, 1, 1));
    EXPECT_FALSE(exists(X));
    EXPECT_EQ(read_file(X + "_cph"), c);
    std::remove((X + ".new/inside").c_str());
    ::rmdir((X + ".new").c_str());
    ASSERT_TRUE(unlock_file(wxString::FromUTF8(X), key, 0, 1, 1));
    EXPECT_EQ(read_file(X), std::string(200000, 'u'));
}

}  // namespace
