// File names as bytes and as text: every name the file system can hold comes
// back as the same bytes, through the program's own conversion and through the
// toolkit once the start-up has installed it, and a file made under such a
// name is the one the toolkit opens and writes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include "bytes_util.h"
#include "file_names.h"
#include "path_text.h"
#include "test_env.h"
#include "toolkit_asserts.h"

namespace {

struct Row {
    std::string what;
    std::string bytes;
    bool utf8 = false;  // well-formed UTF-8: every character reads as itself, no stand-in
};

std::string hex(const std::string& bytes) {
    return qvtest::hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string repeat(unsigned char c, std::size_t n) { return std::string(n, static_cast<char>(c)); }

// The names of the table; none holds '/' or NUL, so each is also a file name.
std::vector<Row> rows() {
    std::vector<Row> r = {
        // A run of 0xFE and six continuation bytes, read by a lax UTF-8
        // reader as one old-style six-byte character.
        {"fe 9f x6", "\xfe" + repeat(0x9f, 6)},
        {"fe ae x6", "\xfe" + repeat(0xae, 6)},
        {"fe 82 80 x5", "\xfe\x82" + repeat(0x80, 5)},
        {"the same inside a name", "a\xfe\x82" + repeat(0x80, 5) + ".txt"},
        {"a lone continuation byte", "x\x80y"},
        {"a lone continuation byte at the end", "x\xbf"},
        {"overlong '/'", "x\xc0\xafy"},
        {"overlong '/' in three bytes", "x\xe0\x80\xafy"},
        {"overlong NUL", "x\xc0\x80y"},
        {"an encoded surrogate", "x\xed\xa0\x80y"},
        {"a surrogate pair encoded one by one", "\xed\xa0\xbd\xed\xb8\x80"},
        {"above U+10FFFF", "x\xf4\x90\x80\x80y"},
        {"a lead byte for above U+10FFFF", "x\xf5\x80\x80\x80y"},
        {"the UTF-8 of a stand-in character", "x\xf4\x80\x83\xa9y"},
        {"the UTF-8 of U+100000", "x\xf4\x80\x80\x80y"},
        {"plain ASCII", "report 2024.txt", true},
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf.txt", true},
        {"U+0080 to U+00BF, led by 0xC2: pound, copyright, degree, no-break space",
         "\xc2\xa3 5 \xc2\xa9 20\xc2\xb0\xc2\xa0" "C.txt", true},
        {"U+0080 and U+00BF", "x\xc2\x80\xc2\xbfy", true},
        {"U+00C0 and U+07FF, the other ends of the two-byte form", "x\xc3\x80\xdf\xbfy", true},
        {"Latin-1", "caf\xe9.txt"},
        {"Windows-1252 with a thorn", "\xfe\x80\x85\x99\xa1\xbf\xbc"},
    };
    // Every lead byte of the old five- and six-byte forms (and 0xFE, 0xFF),
    // with five and with six continuation bytes: low ones (which a lax
    // reader can make a NUL of) and high ones.
    for (unsigned lead = 0xf8; lead <= 0xff; ++lead)
        for (std::size_t n : {5u, 6u})
            for (unsigned char first : {0x82, 0x9f}) {
                char what[64];
                std::snprintf(what, sizeof what, "%02x with %zu continuation bytes from %02x", lead, n, first);
                const unsigned char rest = first == 0x82 ? 0x80 : first;
                r.push_back({what, "n" + repeat(static_cast<unsigned char>(lead), 1) +
                                       repeat(first, 1) + repeat(rest, n - 1)});
            }
    // A name cut inside a character, at each cut point, at the end of the
    // name and before more of it.
    for (const std::string whole : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"})
        for (std::size_t cut = 1; cut < whole.size(); ++cut) {
            const std::string part = whole.substr(0, cut);
            r.push_back({"cut after " + std::to_string(cut) + " of " + hex(whole), "cut" + part});
            r.push_back({"cut after " + std::to_string(cut) + " of " + hex(whole) + ", then more", "cut" + part + ".txt"});
        }
    return r;
}

// Every value in the text is a character the desktop can show.
bool all_characters(const wxString& text) {
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    }
    return true;
}

// The toolkit's file-name conversion as the start-up installs it, for the
// length of a test.
class InstalledConversion : public testing::Test {
protected:
    void SetUp() override { qv::install_file_name_conversion(); }
    void TearDown() override { wxConvFileName = before_; }

private:
    wxMBConv* const before_ = wxConvFileName;
};

TEST_F(InstalledConversion, EveryNameRoundTrips) {
    wxMBConv& conv = *wxConvFileName;
    ASSERT_EQ(&conv, &qv::file_name_conversion());
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what + ": " + hex(row.bytes));
        const std::string& b = row.bytes;

        // The program's own calls.
        const wxString text = qv::path_text(b);
        EXPECT_EQ(qv::path_bytes(text), b);
        EXPECT_TRUE(all_characters(text));
        if (row.utf8) {
            EXPECT_EQ(text, wxString::FromUTF8(b.data(), b.size())) << "shown with stand-in characters";
        }

        // The toolkit, from a NUL-terminated name and back, as a path.
        const std::string path = "/tmp/folder/" + b;
        const wxString listed(path.c_str(), conv);
        EXPECT_EQ(listed, "/tmp/folder/" + text);
        EXPECT_EQ(std::string(listed.fn_str()), path);
        EXPECT_EQ(std::string(wxFileName(listed).GetFullPath().fn_str()), path);
        EXPECT_EQ(wxFileName(listed).GetPath(), "/tmp/folder");

        // The lengths the toolkit asks for before it converts: with the NUL
        // when the input ends at one, without it when its length is given.
        EXPECT_EQ(conv.ToWChar(nullptr, 0, b.c_str()), text.length() + 1);
        EXPECT_EQ(conv.ToWChar(nullptr, 0, b.data(), b.size()), text.length());
        EXPECT_EQ(conv.FromWChar(nullptr, 0, text.wc_str()), b.size() + 1);
        EXPECT_EQ(conv.FromWChar(nullptr, 0, text.wc_str(), text.length()), b.size());
        // A buffer one short is refused, never overrun.
        std::vector<wchar_t> wide(text.length() + 1, L'#');
        EXPECT_EQ(conv.ToWChar(wide.data(), text.length(), b.c_str()), wxCONV_FAILED);
        std::vector<char> narrow(b.size() + 1, '#');
        EXPECT_EQ(conv.FromWChar(narrow.data(), b.size(), text.wc_str()), wxCONV_FAILED);
        // A buffer that fits takes exactly the name and its NUL.
        EXPECT_EQ(conv.FromWChar(narrow.data(), narrow.size(), text.wc_str()), b.size() + 1);
        EXPECT_EQ(std::string(narrow.data()), b);
    }
}

// A text typed or put together by the program becomes bytes that read back
// as the same text; no character becomes a NUL or a separator.
TEST_F(InstalledConversion, TypedNamesRoundTrip) {
    const std::vector<std::wstring> texts = {
        L"report.txt",
        L"caf\u00e9 \u20ac \U0001F600 \uFFFD",
        L"x\U00100000y",            // the private-use plane next to the stand-ins
        L"x\U0010002Fy",
        L"x\U0010007Fy",
        L"x\U00100100y",
        L"caf\U001000E9.txt",       // a stand-in, as a Latin-1 name reads
        L"\U001000FE\U0010009F\U0010009F\U0010009F\U0010009F\U0010009F\U0010009F",
    };
    for (const std::wstring& w : texts) {
        const wxString text(w);
        const std::string b = qv::path_bytes(text);
        SCOPED_TRACE(hex(b));
        EXPECT_EQ(b.find('\0'), std::string::npos);
        EXPECT_EQ(b.find('/'), std::string::npos);
        EXPECT_EQ(qv::path_text(b), text);
        EXPECT_EQ(wxString(b.c_str(), *wxConvFileName), text);
    }
    // A value that is no character has no bytes.
    for (const wchar_t* w : {L"x\xD800y", L"x\x110000y"})
        EXPECT_EQ(wxConvFileName->FromWChar(nullptr, 0, w), wxCONV_FAILED);
}

// The toolkit's lax UTF-8 reader makes values that are no character of some
// bytes that are not UTF-8 (an encoded surrogate, four bytes above U+10FFFF);
// such a text names the file of those bytes, as the file chooser's text of
// the same name does. A value that no bytes make names no file. Neither asks
// the toolkit to write what it cannot (its assertion fails the test).
TEST(PathBytes, TextsReadLaxlyGiveBackTheirBytes) {
    const qvtest::ToolkitAssertsFail asserts;
    const std::vector<std::string> lax = {
        "x\xed\xa0\x80y",
        "\xed\xa0\xbd\xed\xb8\x80",
        "x\xf4\x90\x80\x80y",
        "\xf4\xa8\xa8\xa8~6",
        "x\xf4\xbf\xbf\xbfy",
    };
    for (const std::string& b : lax) {
        SCOPED_TRACE(hex(b));
        const wxString text = wxString::FromUTF8(b.data(), b.size());
        ASSERT_FALSE(text.empty()) << "the toolkit's reader no longer takes these bytes";
        EXPECT_FALSE(all_characters(text));
        EXPECT_EQ(qv::path_bytes(text), b);
        EXPECT_EQ(qv::path_bytes(qv::path_text(b)), b);
    }
    // Beside a stand-in, each part keeps its bytes.
    EXPECT_EQ(qv::path_bytes(qv::path_text("caf\xe9 ") + wxString::FromUTF8("\xed\xa0\x80")),
              "caf\xe9 \xed\xa0\x80");
    for (const wchar_t* w : {L"x\x200000y", L"x\x7FFFFFFFy"})
        EXPECT_EQ(qv::path_bytes(wxString(w)), "");
}

// A file made under each name is the one the toolkit lists, opens and
// writes: no name reaches another file or its folder.
TEST_F(InstalledConversion, TheToolkitOpensTheFileOfEachName) {
    const std::string dir = qvtest::fresh_dir("names");
    const std::vector<Row> table = rows();
    std::map<std::string, std::string> content;  // name bytes -> what the file holds
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& b = table[i].bytes;
        ASSERT_TRUE(content.emplace(b, "row " + std::to_string(i)).second) << "twice in the table: " << hex(b);
        qvtest::write_file(dir + "/" + b, content[b]);
    }

    // Listed by the toolkit, each name opens its own file.
    const wxString folder = qv::path_text(dir);
    wxDir listing(folder);
    ASSERT_TRUE(listing.IsOpened());
    std::set<std::string> seen;
    wxString name;
    for (bool more = listing.GetFirst(&name); more; more = listing.GetNext(&name)) {
        const std::string b = qv::path_bytes(name);
        SCOPED_TRACE(hex(b));
        ASSERT_EQ(content.count(b), 1u);
        wxFFile file(folder + "/" + name, "rb");
        ASSERT_TRUE(file.IsOpened());
        wxString read;
        ASSERT_TRUE(file.ReadAll(&read, wxConvUTF8));
        EXPECT_EQ(read, content[b]);
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), content.size());

    // Written by the toolkit under the program's text of each name, the
    // very file of that name changes, and no other file appears.
    for (const auto& entry : content) {
        const std::string& b = entry.first;
        SCOPED_TRACE(hex(b));
        const wxString path = qv::path_text(dir + "/" + b);
        EXPECT_TRUE(wxFileName::FileExists(path));
        wxFFile file(path, "wb");
        ASSERT_TRUE(file.IsOpened());
        ASSERT_TRUE(file.Write("again " + entry.second, wxConvUTF8));
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(qvtest::read_file(dir + "/" + b), "again " + entry.second);
    }
    std::size_t files = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++files;
        ::closedir(d);
    }
    EXPECT_EQ(files, content.size());
}

}  // namespace
