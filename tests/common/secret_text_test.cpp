#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "freed_text.h"
#include "secret_text.h"

namespace {

const wchar_t marker[] = L"pass-phrase-MARKER-7f3a";

// The characters go in the string's own storage, not in a copy: the buffer
// that held them reads as zeros afterwards (clear keeps the storage).
TEST(WipeText, ZerosTheStringsOwnCharacters) {
    const wxString texts[] = {"short",
                              wxString::FromUTF8("typed entropy \xC3\xA4\xE2\x82\xAC, long enough for the heap")};
    for (const wxString& typed : texts) {
        wxString s(typed);
        const wxStringCharType* storage = s.wx_str();
        const size_t units = s.length();
        qv::wipe_text(s);
        EXPECT_TRUE(s.empty());
        std::vector<wxStringCharType> left(storage, storage + units);
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](wxStringCharType c) { return c == 0; })) << typed;
    }
    wxString empty;
    qv::wipe_text(empty);
    EXPECT_TRUE(empty.empty());
}

// The owning type wipes on every way out of a scope: its text, the source it
// took the text from, and a text it replaced leave no freed block with the
// secret in it. The bare string, for comparison, does leave one: the check
// can see the fault it looks for.
TEST(SecretText, NoFreedBlockKeepsTheSecret) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    const wxString secret = wxString(marker) + " and more, well past the short-string buffer";
    struct way {
        const char* what;
        std::function<void()> run;
        bool wiped;
    } ways[] = {
        {"a bare string", [&] { wxString s(secret); (void)s; }, false},
        {"taken from a temporary", [&] { qv::secret_text t(wxString(secret.wc_str())); }, true},
        {"taken from a named string", [&] { wxString s(secret.wc_str()); qv::secret_text t(std::move(s)); }, true},
        {"replaced by take", [&] {
             qv::secret_text t(wxString(secret.wc_str()));
             wxString other("another text, long enough to live on the heap");
             t.take(other);
         }, true},
        {"left by an exception", [&] {
             try {
                 qv::secret_text t(wxString(secret.wc_str()));
                 throw 1;
             } catch (int) {
             }
         }, true},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        qvtest::FreedText watch(secret);
        w.run();
        const int blocks = watch.stop();
        EXPECT_EQ(blocks == 0, w.wiped) << blocks;
    }
}

}  // namespace

