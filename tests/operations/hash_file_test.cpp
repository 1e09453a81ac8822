// The hash file tool: every hash name writes the whole value byte 0 first,
// the SHA-2 files read as sha256sum, sha512sum and Python's hashlib print
// them, and an earlier hash file is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_hash.h"
#include "hash_by_name.h"
#include "hash_file.h"
#include "longnumber.h"
#include "ops_test_util.h"
#include "path_text.h"
#include "program_state.h"

namespace {

using opstest::list_dir;

// The first word a checksum tool prints for the file.
std::string tool_digest(const char* tool, const std::string& path) {
    const std::string cmd = std::string(tool) + " '" + path + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::string();
    char buf[512] = {0};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    const std::string out(buf, n);
    return out.substr(0, out.find(' '));
}

bool have_tool(const char* tool) { return std::system((std::string(tool) + " --version >/dev/null 2>&1").c_str()) == 0; }

std::string fixture(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    qvtest::write_file(path, bytes);
    return path;
}

class HashFile : public testing::Test {
protected:
    void SetUp() override {
        qv::init_program_state();
        dir = qvtest::fresh_dir("hash");
    }
    std::string dir;
};

// "403" is one of the files whose SHA-256 ends in a zero byte: its hash file
// once lacked the last two digits.
TEST_F(HashFile, Sha2FilesMatchTheUsualTools) {
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    const std::string files[] = {fixture(dir, "403", "403"), fixture(dir, "empty", ""),
                                 fixture(dir, "big.bin", big), fixture(dir, "name with blanks", "abc")};
    struct tool {
        int index;
        const char* name;
        const char* command;
        const char* python;
    };
    const tool tools[] = {{0, "sha2", "sha256sum", "sha256"}, {1, "sha4", "sha512sum", "sha512"}};
    for (const tool& t : tools) {
        for (const std::string& f : files) {
            SCOPED_TRACE(f + " " + t.name);
            hash_file_report rep;
            ASSERT_EQ(hash_file_outcome::written, make_hash_file(wxString::FromUTF8(f), t.index, &rep,
                                                                qv::ExistingFile::keep_as_old, false));
            EXPECT_EQ(f + "." + t.name, rep.hash_path.utf8_string());
            const std::string text = qvtest::read_file(f + "." + t.name);
            EXPECT_EQ(text, rep.text.utf8_string());
            if (have_tool(t.command)) {
                EXPECT_EQ(tool_digest(t.command, f), text);
            }
            const std::string py = qvtest::run_python(std::string("import hashlib,sys\nsys.stdout.write(hashlib.") +
                                                      t.python + "(open(r'" + f + "','rb').read()).hexdigest())");
            EXPECT_EQ(py, text);
        }
    }
    EXPECT_EQ("d26eae87829adde551bf4b852f9da6b8c3c2db9b65b8b68870632a2db5f53e00", qvtest::read_file(dir + "/403.sha2"));
}

// Every name: the file is named after the hash, holds exactly two lower-case
// digits per byte of the value, byte 0 first, and no line end; the value is
// the one the hashing routines give.
TEST_F(HashFile, EveryNameWritesTheWholeValueByteZeroFirst) {
    const std::string f = fixture(dir, "doc.txt", "The hash file tool hashes this text.\n");
    for (int i = 0; i < hash_file_choice_count; ++i) {
        const hash_file_choice* c = hash_file_choice_at(i);
        ASSERT_NE(nullptr, c);
        SCOPED_TRACE(c->hash_name);
        ASSERT_EQ(hash_file_outcome::written,
                  make_hash_file(wxString::FromUTF8(f), i, nullptr, qv::ExistingFile::keep_as_old, false));
        const std::string text = qvtest::read_file(f + "." + c->hash_name);
        EXPECT_EQ(2u * c->length, text.size());
        EXPECT_TRUE(opstest::is_lower_hex(text));
        // The same value by name through the routine the signatures use.
        longnumber v;
        wxString path = wxString::FromUTF8(f);
        bool ok;
        if (i == 3) {
            ok = skein_file_hash(v, path, false, 0);
        } else {
            ok = get_lonu_hash(v, path, c->length, c->hash_name, false, 0);
        }
        ASSERT_TRUE(ok);
        wxString expected;
        ASSERT_TRUE(v.to_hex(expected, 1));
        EXPECT_EQ(0u, text.find(expected.utf8_string()));
        EXPECT_EQ(std::string(text.size() - expected.length(), '0'), text.substr(expected.length()));
    }
    EXPECT_EQ(1u + hash_file_choice_count, list_dir(dir).size());
}

TEST_F(HashFile, EmptyFileWithTheProgramsOwnHashesWritesNothing) {
    const std::string f = fixture(dir, "nothing", "");
    for (int i = 4; i < hash_file_choice_count; ++i) {
        SCOPED_TRACE(i);
        hash_file_report rep;
        EXPECT_EQ(hash_file_outcome::hash_failed,
                  make_hash_file(wxString::FromUTF8(f), i, &rep, qv::ExistingFile::keep_as_old, false));
        EXPECT_FALSE(rep.text.empty());
    }
    EXPECT_EQ(std::set<std::string>({"nothing"}), list_dir(dir));
}

TEST_F(HashFile, EarlierHashFileIsKeptUnlessReplacing) {
    const std::string f = fixture(dir, "a", "a");
    qvtest::write_file(f + ".sha2", "a hash file of the user's");
    hash_file_report rep;
    ASSERT_EQ(hash_file_outcome::written, make_hash_file(wxString::FromUTF8(f), 0, &rep));
    EXPECT_EQ(f + ".sha2_old", rep.kept_old.utf8_string());
    EXPECT_EQ("a hash file of the user's", qvtest::read_file(f + ".sha2_old"));
    ASSERT_EQ(hash_file_outcome::written,
              make_hash_file(wxString::FromUTF8(f), 0, &rep, qv::ExistingFile::replace, false));
    EXPECT_TRUE(rep.kept_old.empty());
    EXPECT_EQ(std::set<std::string>({"a", "a.sha2", "a.sha2_old"}), list_dir(dir));
    // A folder under the hash file's name stays where it is.
    ASSERT_TRUE(qv::make_private_directory(f + ".sha4"));
    EXPECT_EQ(hash_file_outcome::write_failed, make_hash_file(wxString::FromUTF8(f), 1));
    EXPECT_EQ(std::set<std::string>({"a", "a.sha2", "a.sha2_old", "a.sha4"}), list_dir(dir));
}

// The notice of a kept hash file gives its name alone, on a line of its own:
// with the whole path in front of it, the name ran past the edge of the
// notice's window. A name that is no UTF-8 keeps its bytes' stand-ins.
TEST_F(HashFile, KeptNoticeGivesTheNameAloneOnALineOfItsOwn) {
    for (const std::string name : {"quarterly-budget-review-for-2024-v2.docx", "caf\xe9 notes"}) {
        SCOPED_TRACE(name);
        const std::string f = fixture(dir, name, "q");
        qvtest::write_file(f + ".sha2", "an earlier hash file");
        opstest::Captured said;
        ASSERT_EQ(hash_file_outcome::written,
                  make_hash_file(qv::path_text(f), 0, nullptr, qv::ExistingFile::keep_as_old, false));
        EXPECT_TRUE(said.has("The earlier hash file was kept as \n" + qv::path_text(name + ".sha2_old").utf8_string()))
            << said.text();
        EXPECT_FALSE(said.has(dir)) << said.text();
    }
}

TEST_F(HashFile, MissingFileOrChoice) {
    opstest::Captured said;
    EXPECT_EQ(hash_file_outcome::file_missing, make_hash_file("-", 3));
    EXPECT_TRUE(said.has("file to hash does not exist!\nDo Nothing."));
    EXPECT_EQ(hash_file_outcome::file_missing, make_hash_file(wxString::FromUTF8(dir), 3));
    const std::string f = fixture(dir, "x", "x");
    EXPECT_EQ(hash_file_outcome::no_algorithm, make_hash_file(wxString::FromUTF8(f), 17));
    EXPECT_EQ(hash_file_outcome::no_algorithm, make_hash_file(wxString::FromUTF8(f), -1));
    EXPECT_EQ(std::set<std::string>({"x"}), list_dir(dir));
    EXPECT_STREQ("skein", hash_file_choice_at(hash_file_default_choice)->hash_name);
    EXPECT_EQ(wxString("/d/f.sha4"), hash_file_path("/d/f", 1));
}

TEST_F(HashFile, CompletionMessageNamesBothFiles) {
    const std::string f = fixture(dir, "msg", "m");
    opstest::Captured said;
    ASSERT_EQ(hash_file_outcome::written, make_hash_file(wxString::FromUTF8(f), 2));
    EXPECT_TRUE(said.has("Hashing  " + f + "\nTextfile: " + f + ".JH created in hex notation, hibyte left"));
}

}  // namespace
