// The domain list and its file: the exact bytes written, reading them back
// by the readers' rules, and the domains that could not be read back.
#include "domain_list.h"
#include "ecc_test_util.h"
#include "messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

using namespace ecctest;

namespace {

// Reads a domain file the way the program's readers do: white-space
// separated words of at most 498 characters, "ID:" and the six labelled
// numbers per record, "END" at the end. True when "END" was reached.
bool read_domain_file(const std::string& path, ellipse_portfolio& out) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char tok[499];
    auto next = [&] { return std::fscanf(f, "%498s", tok) == 1; };
    bool ok = false;
    for (;;) {
        if (!next()) break;
        if (std::strcmp(tok, "ID:") != 0) continue;
        bool record_ok = true;
        for (;;) {
            ell_domain D;
            if (!next()) { record_ok = false; break; }
            D.name = wxString::FromUTF8(tok);
            const char* labels[] = {"MODUL:", "coeff_A:", "coeff_B:", "q_MODUL:", "X0:", "Y0:"};
            longnumber* fields[] = {&D.p, &D.a, &D.b, &D.q, &D.G.x, &D.G.y};
            for (int i = 0; i < 6 && record_ok; ++i) {
                if (!next() || std::strcmp(tok, labels[i]) != 0 || !next()) {
                    record_ok = false;
                    break;
                }
                fields[i]->from_hex(wxString::FromUTF8(tok));
                fields[i]->setsize(1);
            }
            if (!record_ok) break;
            D.G.infinity = 0;
            D.a_is_minus3 = 0;
            out.add(&D, 0);
            bool more = false;
            while (next()) {
                if (std::strcmp(tok, "ID:") == 0) { more = true; break; }
                if (std::strcmp(tok, "END") == 0) { ok = true; break; }
            }
            if (!more) break;
        }
        break;
    }
    std::fclose(f);
    return ok;
}

ell_domain tiny() {
    ell_domain D;
    D.name = "tiny_1";
    D.p = num("17");
    D.a = num("0");
    D.b = num("01");
    D.q = num("1c");
    D.G.x = num("03");
    D.G.y = num("0a");
    return D;
}

std::string names(const ellipse_portfolio& L) {
    std::string s;
    for (int i = 0; i < L.count; ++i) s += L.items[i]->name.ToStdString() + ";";
    return s;
}

TEST(DomainListFile, SaveWritesTheExactBytes) {
    ellipse_portfolio L;
    ell_domain a = tiny(), b = builtin("stretchdom_253");
    ASSERT_EQ(L.add(&a, 0), 1);
    ASSERT_EQ(L.add(&b, 0), 2);
    std::string path = qvtest::fresh_dir("els") + "/ellipse_list.els";
    ASSERT_TRUE(L.save(path));
    EXPECT_EQ(qvtest::read_file(path),
              qvtest::read_file(std::string(QV_TEST_DATA_DIR) + "/data/two_domains.els"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DomainListFile, EveryBuiltinDomainReadsBackInOrderWithItsFlagRecomputed) {
    ellipse_portfolio L;
    for (const auto& n : builtin_names()) {
        ell_domain D = builtin(n);
        D.a_is_minus3 = 0;   // the file does not carry it
        ASSERT_GT(L.add(&D, 0), 0);
    }
    std::string path = qvtest::fresh_dir("els") + "/ellipse_list.els";
    ASSERT_TRUE(L.save(path));
    ellipse_portfolio R;
    EXPECT_TRUE(read_domain_file(path, R));
    ASSERT_EQ(R.count, 4);
    for (int i = 0; i < 4; ++i) {
        ell_domain want = builtin(builtin_names()[i]);
        const ell_domain& got = *R.items[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(hex(got.p), hex(want.p));
        EXPECT_EQ(hex(got.a), hex(want.a));
        EXPECT_EQ(hex(got.b), hex(want.b));
        EXPECT_EQ(hex(got.q), hex(want.q));
        EXPECT_EQ(fmt(got.G), fmt(want.G));
        EXPECT_EQ(got.a_is_minus3, want.a_is_minus3) << want.name;
    }
    EXPECT_TRUE(R.items[2]->p.has_sparse);   // the 768-bit p is lean
}

TEST(DomainListFile, AnEmptyListIsABlankLineAndEnd) {
    ellipse_portfolio L;
    std::string path = qvtest::fresh_dir("els") + "/empty.els";
    ASSERT_TRUE(L.save(path));
    EXPECT_EQ(qvtest::read_file(path), " \n END ");
    ellipse_portfolio R;
    EXPECT_FALSE(read_domain_file(path, R));   // no "ID:" before the end
    EXPECT_EQ(R.count, 0);
}

TEST(DomainListFile, UnreadableDomainsAreRefused) {
    // Without the refusal, a name with a blank is written as two words and
    // every domain after it is lost when the file is read.
    struct bad_case {
        const char* label;
        wxString name;
        int param_bytes;   // p of this many bytes (0: keep)
    };
    const bad_case cases[] = {
        {"blank in name", "my curve", 0},
        {"tab in name", "my\tcurve", 0},
        {"empty name", "", 0},
        {"name of 499 characters", wxString('n', 499), 0},
        {"parameter of 500 digits", "longp", 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ell_domain D = tiny();
        D.name = c.name;
        if (c.param_bytes) {
            D.p.resize(c.param_bytes + 2, 0);
            auto w = D.p.write_bytes();
            for (int i = 0; i < c.param_bytes; ++i) w[i] = 0x11;
        }
        EXPECT_FALSE(ellipse_portfolio::storable(D));

        ellipse_portfolio L;
        ell_domain first = builtin("stretchdom_253");
        L.add(&first, 0);
        qv::start_capturing_output();
        EXPECT_EQ(L.add(&D, 1), 1);   // refused: count unchanged
        std::string said = qv::captured_output();
        qv::stop_capturing_output();
        EXPECT_NE(said.find("not imported"), std::string::npos);
        EXPECT_EQ(L.count, 1);

        // Slipped into the list by other means, it stops the save, and the
        // file on disk stays as it was.
        std::string path = qvtest::fresh_dir("els") + "/ellipse_list.els";
        ASSERT_TRUE(L.save(path));
        std::string before = qvtest::read_file(path);
        L.items.push_back(std::make_unique<ell_domain>(D));
        L.count = 2;
        EXPECT_FALSE(L.save(path));
        EXPECT_EQ(qvtest::read_file(path), before);
    }
}

TEST(DomainListFile, TheLongestNameAndNumbersThatFitReadBack) {
    ell_domain D = tiny();
    D.name = wxString('n', 498);
    D.q.resize(252, 0);
    for (int i = 0; i < 249; ++i) D.q.digits[i] = 0xab;   // 498 digits
    D.q.setsize(1);
    ellipse_portfolio L;
    ASSERT_EQ(L.add(&D, 0), 1);
    ell_domain E = builtin("stretchdom_253");
    ASSERT_EQ(L.add(&E, 0), 2);
    std::string path = qvtest::fresh_dir("els") + "/ellipse_list.els";
    ASSERT_TRUE(L.save(path));
    ellipse_portfolio R;
    EXPECT_TRUE(read_domain_file(path, R));
    ASSERT_EQ(R.count, 2);
    EXPECT_EQ(R.items[0]->name, D.name);
    EXPECT_EQ(hex(R.items[0]->q), hex(D.q));
    EXPECT_EQ(R.items[1]->name, "stretchdom_253");
}

TEST(DomainListFile, AFolderThatCannotBeWrittenIsReported) {
    ellipse_portfolio L;
    qv::start_capturing_output();
    EXPECT_FALSE(L.save(qvtest::fresh_dir("els") + "/missing/ellipse_list.els"));
    std::string said = qv::captured_output();
    qv::stop_capturing_output();
    EXPECT_NE(said.find("could not open domain-list file for writing"), std::string::npos);
}

TEST(DomainList, AddFindAndDuplicates) {
    ellipse_portfolio L;
    ell_domain a = tiny();
    EXPECT_EQ(L.add(nullptr, 0), -1);
    EXPECT_EQ(L.add(&a, 0), 1);
    qv::start_capturing_output();
    EXPECT_EQ(L.add(&a, 1), 1);
    std::string said = qv::captured_output();
    qv::stop_capturing_output();
    EXPECT_NE(said.find("domain named : \"tiny_1\" \nis already in domain list.\nnot imported."),
              std::string::npos);
    EXPECT_EQ(L.count, 1);
    EXPECT_TRUE(L.contains("tiny_1"));
    EXPECT_FALSE(L.contains("tiny_"));

    ell_domain b = builtin("brennick_768_1");
    b.a_is_minus3 = 0;
    EXPECT_EQ(L.add(&b, 0), 2);
    EXPECT_EQ(L.items[1]->a_is_minus3, 1);

    ell_domain out;
    EXPECT_EQ(L.find(out, "absent"), -1);
    EXPECT_EQ(out.name, "p256r1");
    EXPECT_EQ(L.find("brennick_768_1", out), 1);
    EXPECT_EQ(out.name, "brennick_768_1");
    EXPECT_TRUE(out.p.has_sparse);
    EXPECT_EQ(out.a_is_minus3, 1);
}

TEST(DomainList, IndexOperations) {
    ellipse_portfolio L;
    for (const auto& n : builtin_names()) {
        ell_domain D = builtin(n);
        L.add(&D, 0);
    }
    const std::string start = "p256r1;stretchdom_1024;brennick_768_1;stretchdom_253;";
    EXPECT_EQ(L.move_to_front(0), 0);
    EXPECT_EQ(L.move_to_end(3), 3);
    EXPECT_EQ(L.swap(2, 2), 2);
    EXPECT_EQ(names(L), start);
    EXPECT_EQ(L.move_to_front(2), 2);
    EXPECT_EQ(names(L), "brennick_768_1;p256r1;stretchdom_1024;stretchdom_253;");
    EXPECT_EQ(L.move_to_end(0), 0);
    EXPECT_EQ(names(L), "p256r1;stretchdom_1024;stretchdom_253;brennick_768_1;");
    EXPECT_EQ(L.swap(0, 3), 3);
    EXPECT_EQ(names(L), "brennick_768_1;stretchdom_1024;stretchdom_253;p256r1;");
    EXPECT_EQ(L.swap(-1, 0), -1);
    EXPECT_EQ(L.swap(0, 4), -1);
    EXPECT_EQ(L.move_to_front(4), -1);
    EXPECT_EQ(L.move_to_end(-1), -1);
    EXPECT_EQ(L.remove_at(4), -1);
    EXPECT_EQ(L.remove_at(1), 1);
    EXPECT_EQ(names(L), "brennick_768_1;stretchdom_253;p256r1;");
    L.clear();
    EXPECT_EQ(L.count, 0);
    ell_domain D;
    EXPECT_EQ(L.add(&D, 0), 1);
    EXPECT_EQ(L.remove_at(0), 0);
    EXPECT_TRUE(L.items.empty());
    EXPECT_EQ(L.remove_at(0), -1);
}

// A long list: every record in file order, the names already present and the
// names repeated in the file refused with the first one kept. Reading each
// name against every earlier one made a list of this size take half a minute.
TEST(DomainList, ALongListLoadsWholeInOrderWithTheFirstOfEachName) {
    constexpr int kRecords = 16000;
    auto name_of = [](int i) {
        char b[16];
        std::snprintf(b, sizeof b, "d%05d", i);
        return std::string(b);
    };
    // Small domains keep the soundness checks quick; q tells records apart.
    auto small = [](const std::string& name, int variant) {
        ell_domain D = tiny();
        D.name = name;
        D.G.x = num("02");   // on y^2 = x^3 + 1 over 23
        D.G.y = num("03");
        D.q = num(std::to_string(10 + variant));
        return D;
    };
    ellipse_portfolio written;
    std::vector<std::string> expect = {"d00007"};   // already in the list
    std::vector<int> variant_of = {9};
    for (int i = 0; i < kRecords; ++i) {
        // Every 1000th record repeats an earlier name with another q.
        const bool repeat = i % 1000 == 999;
        const int variant = repeat ? 8 : i % 8;
        const std::string name = name_of(repeat ? i - 500 : i);
        if (!repeat && name != "d00007") {
            expect.push_back(name);
            variant_of.push_back(variant);
        }
        written.items.push_back(std::make_unique<ell_domain>(small(name, variant)));
    }
    written.count = static_cast<int32_t>(written.items.size());
    const std::string path = qvtest::fresh_dir("els") + "/ellipse_list.els";
    ASSERT_TRUE(written.save(path));

    ellipse_portfolio R;
    ell_domain first = small("d00007", 9);
    ASSERT_EQ(R.add(&first, 0), 1);
    qv::start_capturing_output();
    const int result = R.load(path, 0);
    qv::stop_capturing_output();
    ASSERT_EQ(R.count, static_cast<int32_t>(expect.size()));
    EXPECT_EQ(result, R.count);
    ASSERT_EQ(R.items.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        ASSERT_EQ(R.items[i]->name.ToStdString(), expect[i]) << i;
        ASSERT_EQ(hex(R.items[i]->q), hex(small("", variant_of[i]).q)) << expect[i];
    }
    // Adding after the load still refuses a loaded name and takes a new one.
    ell_domain again = small(name_of(12345), 8);
    EXPECT_EQ(R.add(&again, 0), R.count);
    again.name = "fresh";
    EXPECT_EQ(R.add(&again, 0), static_cast<int>(expect.size()) + 1);
}

}  // namespace
