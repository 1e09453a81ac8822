// Time stamps: the timing text and the ".ects" bytes field by field (the time
// is given, so every byte is known), the stamp digest checked independently,
// the verdicts on a good stamp, an altered file, an altered stamp and a wrong
// key, and the refusals: no session, a placeholder key, the stamped file as
// target. A hand-written golden file pins the reader.
#include "time_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "developments.h"
#include "ecc_state.h"
#include "failing_calls.h"
#include "file_hash.h"
#include "files.h"
#include "program_state.h"
#include "sign_ops_util.h"
#include "verify.h"

using namespace signtest;

namespace {

const std::string kStars = "\n* ************************************************ ";

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

const wxDateTime kWhen(11, wxDateTime::Nov, 2025, 9, 5, 3);

std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

class TimeStamp : public ::testing::Test {
protected:
    void SetUp() override { qv::init_program_state(); }
    Signer signer;
    std::function<bool()> armed = [] { return true; };

    timing_fields fields(const std::string& doc) {
        timing_fields f;
        f.stamped_path = wx(doc);
        f.client = "Jane Q Public";
        f.zone = "CET";
        f.holder = signer.priv.holder_name;
        f.key_id = signer.priv.key_id;
        f.comment = "final copy";
        return f;
    }
    stamp_request request(const std::string& doc, const wxString& hash = "sha2") {
        stamp_request r;
        r.stamped_path = wx(doc);
        r.target_path = wx(doc + ".ects");
        r.timing_file = wx(doc + ".timing");
        EXPECT_TRUE(write_timing_file(r.timing_file, compose_timing_text(fields(doc), kWhen)));
        r.hash_name = hash;
        return r;
    }
};

}  // namespace

TEST(TimingText, FileFieldAndComposition) {
    struct Case {
        const char* path;
        const char* field;
    };
    for (const Case c : {Case{"/docs/my report.final.txt", "my_report.final.txt"}, Case{"/docs/notes", "notes"},
                         Case{"/docs/a b.c d", "a_b.c d"}})
        EXPECT_EQ(c.field, stamp_file_field(c.path).utf8_string()) << c.path;

    timing_fields f;
    f.stamped_path = "/docs/report.pdf\nsecond line";
    f.client = "Jane Q Public";
    f.zone = "C E T";
    f.holder = "John Doe";
    f.key_id = "K7 F2Q";
    f.comment = "final copy\nmore";
    EXPECT_EQ("Timestamping report.pdf for Jane_Q_Public\nat: 2025-11-11 09:05:03 C_E_T \nby John_Doe using_key: "
              "K7 F2Q\nComment: final_copy",
              compose_timing_text(f, kWhen).utf8_string());
    // Empty fields leave their places empty; the literals stay.
    EXPECT_EQ("Timestamping  for \nat: 2025-11-11 09:05:03  \nby  using_key: \nComment: ",
              compose_timing_text(timing_fields(), kWhen).utf8_string());
    // The timing file: 107 bytes for an empty text, the text between the
    // asterisk lines otherwise.
    EXPECT_EQ(107u, timing_file_bytes("").size());
    EXPECT_EQ(kStars + "\n\nab\ncd" + kStars + "\n", timing_file_bytes("ab\ncd"));
    EXPECT_EQ("sha2", stamp_hash_name(0));
    EXPECT_EQ("Zozud_b", stamp_hash_name(8));
    EXPECT_EQ("", stamp_hash_name(9));
}

// The golden file, written by hand from the layout: read back field by field,
// and written again byte for byte from its fields.
TEST(TimeStampFile, GoldenReadAndWritten) {
    const std::string golden_path = std::string(QV_TEST_DATA_DIR) + "/data/golden.ects";
    const std::string golden = qvtest::read_file(golden_path);
    time_stamp_parts parts;
    ASSERT_EQ(stamp_read_result::read, read_time_stamp(wx(golden_path), parts));
    EXPECT_TRUE(parts.marker_found);
    EXPECT_EQ("p256r1", parts.domain_name);
    EXPECT_EQ("1f2e3d", hex_of(parts.r));
    EXPECT_EQ("0a0b0c", hex_of(parts.s));
    EXPECT_TRUE(parts.hash_read);
    EXPECT_EQ("sha2", parts.hash_name);
    const std::string timing = "Timestamping report.pdf for anonymous\nat: 2025-11-11 09:05:03 CET \nby John_Doe "
                               "using_key: K7F2Q\nComment: checked";
    // The checker cuts at "\nstamp_data: ": the timing part is the timing file.
    EXPECT_EQ(timing_file_bytes(wx(timing)), qvtest::read_file(parts.timing_part.utf8_string()));
    EXPECT_EQ("Domnam: p256r1\n r: 1f2e3d\n s: 0a0b0c \nHash: sha2 \n",
              qvtest::read_file(parts.signature_part.utf8_string()));

    timing_display_fields shown;
    EXPECT_EQ(timing_read::complete, read_timing_part(parts.timing_part, shown));
    EXPECT_EQ("Timestamped  report.pdf    for client anonymous\nat: 2025-11-11 09:05:03  CET\nby stamper: John_Doe   "
              "using_key_id: K7F2Q\nComment: checked",
              timing_display(shown).utf8_string());

    longnumber r, s;
    r.from_hex("1f2e3d");
    s.from_hex("0a0b0c");
    EXPECT_EQ(golden, time_stamp_bytes("p256r1", r, s, "sha2", wx(timing)));

    wxString claimed = "before";
    EXPECT_TRUE(read_claimed_signer(wx(golden_path), claimed));
    EXPECT_EQ("John_Doe", claimed);
}

// Timing parts that stop early keep what was read; an empty zone gathers the
// rest of the part.
TEST(TimeStampFile, TimingPartsCutShort) {
    const std::string dir = qvtest::fresh_dir("timing");
    struct Case {
        std::string text;
        timing_read stop;
        std::string zone;
        const char* comment;
    };
    const Case cases[] = {
        {"", timing_read::asterisks, "", ""},
        {"* **** Timestamping", timing_read::file, "", ""},
        {timing_file_bytes("Timestamping a for b\nat: d t  \nby h using_key: k\nComment: c"), timing_read::incomplete,
         "by_h_using_key:_k_Comment:_c_*_" + std::string(48, '*'), ""},
        {timing_file_bytes("Timestamping a for b\nat: d t z \nby h using_key: k\nComment: "), timing_read::complete, "z",
         "*"},
        {timing_file_bytes("Timestamping a for b\nat: d t z \nby  using_key: k\nComment: c"), timing_read::key_id, "z",
         ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/part";
        qvtest::write_file(path, c.text);
        timing_display_fields f;
        EXPECT_EQ(c.stop, read_timing_part(wx(path), f)) << c.text;
        EXPECT_EQ(c.zone, f.zone.utf8_string()) << c.text;
        EXPECT_EQ(c.comment, f.comment.utf8_string()) << c.text;
    }
}

// A stamp of a file, field by field; its signature verified by hand over the
// stamp digest built here from the two SHA-256 digests.
TEST_F(TimeStamp, StampBytesFieldByField) {
    const std::string doc = document("report 1.txt", sample_text(5000));
    const stamp_request req = request(doc);
    ASSERT_EQ(stamp_outcome::stamped, make_time_stamp(req, signer.priv, armed));
    const std::string ects = qvtest::read_file(doc + ".ects");

    const std::string timing = "Timestamping report_1.txt for Jane_Q_Public\nat: 2025-11-11 09:05:03 CET \nby " +
                               signer.priv.holder_name.utf8_string() + " using_key: alice\nComment: final_copy";
    ASSERT_EQ(0u, ects.find("Domnam: p256r1\n r: "));
    const std::size_t r_at = 19, r_end = ects.find("\n s: ");
    ASSERT_NE(std::string::npos, r_end);
    const std::string r_hex = ects.substr(r_at, r_end - r_at);
    const std::size_t s_at = r_end + 5, s_end = ects.find(" \nHash: ");
    const std::string s_hex = ects.substr(s_at, s_end - s_at);
    EXPECT_TRUE(opstest::is_lower_hex(r_hex));
    EXPECT_TRUE(opstest::is_lower_hex(s_hex));
    EXPECT_EQ(" \nHash: sha2 \n\nstamp_data: " + kStars + "\n\n" + timing + kStars + "\n", ects.substr(s_end));

    // H1 || H2, developed, is the signed message.
    const std::string dir = qvtest::fresh_dir("digest");
    qvtest::write_file(dir + "/timing", kStars + "\n\n" + timing + kStars + "\n");
    longnumber h1, h2;
    wxString p1 = wx(doc), p2 = wx(dir + "/timing");
    ASSERT_TRUE(sha2_file_hash(h1, p1, 256, false, 0));
    ASSERT_TRUE(sha2_file_hash(h2, p2, 256, false, 0));
    std::vector<unsigned char> block;
    for (uint32_t i = 0; i < h1.setsize(1); ++i) block.push_back(h1.digits[i]);
    for (uint32_t i = 0; i < h2.setsize(1); ++i) block.push_back(h2.digits[i]);
    ASSERT_TRUE(develop_o(block.data(), static_cast<int>(block.size()), 2, 3, 2));
    qvtest::write_file(dir + "/message", std::string(block.begin(), block.end()));
    longnumber r, s;
    r.from_hex(wx(r_hex));
    s.from_hex(wx(s_hex));
    EXPECT_TRUE(ell_verify_file(wx(dir + "/message"), current_domain, signer.pub.A, r, s, "sha2", false));
}

// Good, altered file, altered stamp (one blank of the timing text), wrong
// key, a key of another domain; for several hash names.
TEST_F(TimeStamp, CheckVerdicts) {
    for (const char* hash : {"sha2", "skein", "Zozud_c"}) {
        const std::string content = sample_text(3000);
        const std::string doc = document("doc.txt", content);
        const std::string stamp = doc + ".ects";
        ASSERT_EQ(stamp_outcome::stamped, make_time_stamp(request(doc, hash), signer.priv, armed)) << hash;
        stamp_check_report report;
        EXPECT_EQ(stamp_verdict::valid, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report)) << hash;
        EXPECT_TRUE(report.display_read);
        EXPECT_EQ("Timestamped  doc.txt    for client Jane_Q_Public\nat: 2025-11-11 09:05:03  CET\nby stamper: " +
                      signer.priv.holder_name.utf8_string() + "   using_key_id: alice\nComment: final_copy",
                  report.display.utf8_string());

        std::string altered = content;
        altered[1000] ^= 1;
        qvtest::write_file(doc, altered);
        EXPECT_EQ(stamp_verdict::rejected, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report)) << hash;
        qvtest::write_file(doc, content);

        const std::string good = qvtest::read_file(stamp);
        std::string changed = good;
        changed.replace(changed.find("for Jane"), 8, "for  Jane");
        qvtest::write_file(stamp, changed);
        EXPECT_EQ(stamp_verdict::rejected, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report)) << hash;
        qvtest::write_file(stamp, good);

        const Signer other(current_domain, "bob");
        EXPECT_EQ(stamp_verdict::rejected, check_time_stamp(wx(doc), wx(stamp), other.pub, armed, report)) << hash;
        ell_domain d1024;
        d1024.set_stretchdom_1024();
        const Signer elsewhere(d1024, "carol");
        EXPECT_EQ(stamp_verdict::domain_conflict, check_time_stamp(wx(doc), wx(stamp), elsewhere.pub, armed, report));
        EXPECT_EQ(stamp_verdict::valid, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report)) << hash;
    }
}

// Refusals that leave nothing behind: a refused session, a placeholder key
// (also one whose holder name is not "Zorro"), the stamped file as target
// (by another spelling of its path), a missing file. The temporaries never
// reach the working folder and are gone afterwards.
TEST_F(TimeStamp, RefusalsAndTemporaries) {
    const std::string doc = document("doc.txt", sample_text(800));
    const std::string before_doc = qvtest::read_file(doc);
    const std::string stamp = doc + ".ects";
    const auto work_before = opstest::list_dir(cwd());
    const auto temp_before = opstest::list_dir(qv::private_temp_directory());

    int asked = 0;
    EXPECT_EQ(stamp_outcome::session_refused, make_time_stamp(request(doc), signer.priv, [&] {
                  ++asked;
                  return false;
              }));
    EXPECT_EQ(1, asked);
    EXPECT_FALSE(qv::file_exists(stamp));

    ell_privkey placeholder;
    placeholder.holder_name = "Alice_Example";
    EXPECT_EQ(stamp_outcome::placeholder_key, make_time_stamp(request(doc), placeholder, armed));
    ell_privkey disarmed = signer.priv;
    disarmed.assign(ell_privkey());
    disarmed.holder_name = "Alice_Example";
    EXPECT_EQ(stamp_outcome::placeholder_key, make_time_stamp(request(doc), disarmed, armed));
    EXPECT_FALSE(qv::file_exists(stamp));

    stamp_request onto_itself = request(doc);
    const std::size_t slash = doc.rfind('/');
    onto_itself.target_path = wx(doc.substr(0, slash) + "/./" + doc.substr(slash + 1));
    EXPECT_EQ(stamp_outcome::target_is_stamped, make_time_stamp(onto_itself, signer.priv, armed));
    EXPECT_EQ(before_doc, qvtest::read_file(doc));

    stamp_request missing = request(doc);
    missing.stamped_path = wx(doc + "_gone");
    EXPECT_EQ(stamp_outcome::stamped_missing, make_time_stamp(missing, signer.priv, armed));
    stamp_request no_target = request(doc);
    no_target.target_path.clear();
    EXPECT_EQ(stamp_outcome::no_target, make_time_stamp(no_target, signer.priv, armed));
    stamp_request no_timing = request(doc);
    no_timing.timing_file = wx(doc + ".no_timing");
    EXPECT_EQ(stamp_outcome::timing_missing, make_time_stamp(no_timing, signer.priv, armed));
    EXPECT_FALSE(qv::file_exists(stamp));

    ASSERT_EQ(stamp_outcome::stamped, make_time_stamp(request(doc), signer.priv, armed));
    stamp_check_report report;
    EXPECT_EQ(stamp_verdict::valid, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report));
    EXPECT_EQ(stamp_verdict::session_refused,
              check_time_stamp(wx(doc), wx(stamp), signer.pub, [] { return false; }, report));
    EXPECT_EQ(work_before, opstest::list_dir(cwd()));
    EXPECT_EQ(temp_before, opstest::list_dir(qv::private_temp_directory()));
    EXPECT_EQ(before_doc, qvtest::read_file(doc));
}

// A stamp without its marker, or whose hash line is gone, is rejected.
TEST_F(TimeStamp, DamagedStampsAreRejected) {
    const std::string doc = document("doc.txt", sample_text(900));
    const std::string stamp = doc + ".ects";
    ASSERT_EQ(stamp_outcome::stamped, make_time_stamp(request(doc), signer.priv, armed));
    const std::string good = qvtest::read_file(stamp);
    stamp_check_report report;

    std::string no_marker = good;
    no_marker.replace(no_marker.find("stamp_data:"), 11, "stamp_dat_:");
    qvtest::write_file(stamp, no_marker);
    EXPECT_EQ(stamp_verdict::rejected, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report));

    std::string no_hash = good;
    no_hash.replace(no_hash.find("Hash: sha2"), 10, "Hush: sha2");
    qvtest::write_file(stamp, no_hash);
    EXPECT_EQ(stamp_verdict::rejected, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report));

    qvtest::write_file(stamp, "Domnam: p256r1\n r: zz");
    EXPECT_EQ(stamp_verdict::s_unreadable, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report));
    qvtest::write_file(stamp, " Domnam: p256r1");
    EXPECT_EQ(stamp_verdict::domain_unreadable, check_time_stamp(wx(doc), wx(stamp), signer.pub, armed, report));
}

// The chosen stamper key's point is made anew from its scalar; an unknown
// domain is told and the default domain used.
TEST_F(TimeStamp, StamperKeyPointRefreshed) {
    ell_privkey key = signer.priv;
    key.A = ell_point();
    EXPECT_EQ(stamper_key_outcome::ready, refresh_stamper_key(key));
    EXPECT_EQ(0, longnumber::compare(key.A.x, signer.pub.A.x));
    EXPECT_EQ(0, longnumber::compare(key.A.y, signer.pub.A.y));
    EXPECT_EQ(0, longnumber::compare(key.d, signer.priv.d));

    key.domain_name = "nowhere";
    key.A = ell_point();
    opstest::Captured said;
    EXPECT_EQ(stamper_key_outcome::unknown_domain, refresh_stamper_key(key));
    EXPECT_TRUE(said.has("Domain of Key unknown!"));
    EXPECT_EQ(0, longnumber::compare(key.A.x, signer.pub.A.x));   // the same scalar on p256r1
    EXPECT_EQ(stamp_outcome::unknown_domain, make_time_stamp(request(document("a.txt", "abc")), key, armed));
}

// Choosing the stamped file: the suffix question, the stamp path and the
// claimed signer.
TEST_F(TimeStamp, InspectStampedFile) {
    const std::string doc = document("report.pdf", sample_text(700));
    ASSERT_EQ(stamp_outcome::stamped, make_time_stamp(request(doc), signer.priv, armed));
    const wxString holder = signer.priv.holder_name;

    // The missing-stamp warning comes for a missing ".ects" only.
    const std::string no_stamp = "Time Stamp of the stated name does not exist!";
    inspection seen;
    {
        opstest::Captured said;
        EXPECT_EQ(inspect_outcome::inspected, inspect_stamped_file(wx(doc), nullptr, seen));
        EXPECT_FALSE(said.has(no_stamp));
    }
    EXPECT_EQ(wx(doc), seen.document);
    EXPECT_EQ(wx(doc + ".ects"), seen.stamp_path);
    EXPECT_EQ(wx(doc.substr(0, doc.rfind('/'))), seen.folder);
    EXPECT_EQ(holder, seen.claimed_name);

    // The ".ects" itself chosen: "No" takes the document without the suffix,
    // "Ok" keeps it, and then no stamp of it exists.
    int asked = 0;
    inspection shortened;
    EXPECT_EQ(inspect_outcome::inspected, inspect_stamped_file(wx(doc + ".ects"), [&] {
                  ++asked;
                  return false;
              }, shortened));
    EXPECT_EQ(1, asked);
    EXPECT_EQ(wx(doc), shortened.document);
    inspection kept;
    {
        opstest::Captured said;
        EXPECT_EQ(inspect_outcome::stamp_unopenable,
                  inspect_stamped_file(wx(doc + ".ects"), [] { return true; }, kept));
        EXPECT_TRUE(said.has(no_stamp));
    }
    EXPECT_EQ(wx(doc + ".ects.ects"), kept.stamp_path);

    const std::string lonely = document("lonely.ecsg", "x");
    inspection none;
    EXPECT_EQ(inspect_outcome::kept_suffix_no_file, inspect_stamped_file(wx(lonely), nullptr, none));
    EXPECT_EQ(inspect_outcome::no_file, inspect_stamped_file(wx(doc + "_gone"), nullptr, none));

    // Fewer than 20 words: the name is not read; a "by" only at word 50 is
    // not found.
    const std::string dir = qvtest::fresh_dir("claims");
    qvtest::write_file(dir + "/few", "a b c");
    wxString name = "kept";
    EXPECT_FALSE(read_claimed_signer(wx(dir + "/few"), name));
    EXPECT_EQ("kept", name);
    std::string words;
    for (int i = 1; i < 50; ++i) words += "w ";
    qvtest::write_file(dir + "/late", words + "by someone");
    EXPECT_TRUE(read_claimed_signer(wx(dir + "/late"), name));
    EXPECT_EQ("unknown", name);
    qvtest::write_file(dir + "/early", words.substr(0, 2 * 29) + "by someone");
    EXPECT_TRUE(read_claimed_signer(wx(dir + "/early"), name));
    EXPECT_EQ("someone", name);
}

// ---- the split's file calls failing ----

// Each file call of reading a valid stamp failing in turn, with EIO (and
// ENOSPC for a write): a split whose writing failed (a part not opened,
// written or closed) is never read as a stamp, a stamp read gives exactly
// the parts and fields of a run without failures, and no part is left in the
// private temporary folder once the parts go.
TEST_F(TimeStamp, EveryFailingCallOfReadingAStampIsTold) {
    const std::string doc = document("doc.txt", sample_text(900));
    ASSERT_EQ(stamp_outcome::stamped, make_time_stamp(request(doc), signer.priv, armed));
    const wxString stamp = wx(doc + ".ects");
    const std::string temp = qv::private_temp_directory();
    const auto temp_before = opstest::list_dir(temp);

    struct reading {
        stamp_read_result result = stamp_read_result::cannot_open;
        std::string head, tail, fields;
    };
    auto read = [&](const std::vector<qvtest::call_failure>& plan, std::vector<std::string>* calls) {
        reading out;
        {
            time_stamp_parts parts;
            {
                qvtest::failing_calls failing(plan);
                out.result = read_time_stamp(stamp, parts);
                EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
                EXPECT_EQ(failing.failed(), static_cast<int>(plan.size()));
                if (calls) *calls = failing.calls();
            }
            out.head = qvtest::read_file(parts.signature_part.utf8_string());
            out.tail = qvtest::read_file(parts.timing_part.utf8_string());
            out.fields = (parts.marker_found ? "marker " : "no marker ") + parts.domain_name.utf8_string() + " " +
                         hex_of(parts.r) + " " + hex_of(parts.s) + " " + parts.hash_name.utf8_string();
        }
        EXPECT_EQ(temp_before, opstest::list_dir(temp));
        return out;
    };

    std::vector<std::string> calls;
    const reading clean = read({}, &calls);
    ASSERT_EQ(stamp_read_result::read, clean.result);
    ASSERT_FALSE(clean.tail.empty());
    // The split's writing: every write; the opens of its two parts, which
    // follow the open of the stamp itself; and their closes, which come
    // first, in the order of the opens, before the stamp's own stream is
    // closed.
    const std::vector<std::string> part_opens = {"fopen#2", "fopen#3"};
    ASSERT_NE(std::find(calls.begin(), calls.end(), "fopen#3"), calls.end()) << ::testing::PrintToString(calls);
    std::vector<std::string> writing = part_opens;
    for (const std::string& call : calls) {
        const std::string name = qvtest::occurrence_of(call, 0).name;
        if (name == "fwrite" || name == "write" ||
            (name == "fclose" && qvtest::occurrence_of(call, 0).nth <= static_cast<int>(part_opens.size())))
            writing.push_back(call);
    }
    int rows = 0;
    for (const std::string& call : calls) {
        const std::string name = qvtest::occurrence_of(call, 0).name;
        for (const int error : {EIO, ENOSPC}) {
            if (error == ENOSPC && name != "fwrite" && name != "write") continue;
            SCOPED_TRACE(call + (error == EIO ? " failing with EIO" : " failing with ENOSPC"));
            ++rows;
            const reading r = read({qvtest::occurrence_of(call, error)}, nullptr);
            if (std::find(writing.begin(), writing.end(), call) != writing.end()) {
                EXPECT_NE(stamp_read_result::read, r.result) << "a split whose part was not written whole was read";
            }
            if (r.result == stamp_read_result::read) {
                EXPECT_EQ(clean.head, r.head);
                EXPECT_EQ(clean.tail, r.tail);
                EXPECT_EQ(clean.fields, r.fields);
            }
        }
    }
    std::printf("%d readings, each with a call failing\n", rows);
    EXPECT_GE(rows, 10);
}
