#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>

#include "freed_text.h"
#include "secret_text.h"

namespace {

const wchar_t marker[] = L"pass-phrase-MARKER-7f3a";

// Keeps the compiler from leaving out a copy that nothing reads.
void keep(void* p) { asm volatile("" : : "r"(p) : "memory"); }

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

// Gives back a heap copy of `n` bytes at `p` (in zeroed memory: a block
// reused from an earlier row holds nothing of that row's copy).
void free_a_copy(const void* p, std::size_t n) {
    void* copy = std::calloc(n, 1);
    std::memcpy(copy, p, n);
    keep(copy);
    std::free(copy);
}

// The owning type wipes on every way out of a scope: its text, the source it
// took the text from, and a text it replaced leave no freed block with the
// secret in it. The bare string, for comparison, does leave one: the check
// can see the fault it looks for, whole or in part, in each form a text is
// held in, and however the block goes back.
TEST(SecretText, NoFreedBlockKeepsTheSecret) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    const wxString secret = wxString(marker) + " and more, well past the short-string buffer";
    const std::string utf8 = secret.utf8_string();
    const std::wstring utf32 = secret.ToStdWstring();
    struct way {
        const char* what;
        std::function<void()> run;
        bool counted;
    } ways[] = {
        // The controls: a copy given back each way a block goes back.
        {"a bare string", [&] { wxString s(secret); (void)s; }, true},
        {"a malloc'd copy, freed", [&] { free_a_copy(utf8.c_str(), utf8.size() + 1); }, true},
        {"a text gathered in a growing GString, its last block wiped", [&] {
             // As the toolkit gathers a text it hands out: each time the
             // string outgrows its block (the first holds 128 bytes),
             // realloc moves it and gives the old block back with the text
             // so far, here the secret's beginning behind other text.
             GString* gathered = g_string_new(nullptr);
             for (int i = 0; i < 100; ++i) g_string_append_c(gathered, '-');
             for (char c : utf8) g_string_append_c(gathered, c);
             keep(gathered->str);
             std::memset(gathered->str, 0, gathered->len);
             keep(gathered->str);
             g_string_free(gathered, TRUE);
         }, true},
        {"a tail given back by a shrinking realloc", [&] {
             char* p = static_cast<char*>(std::calloc(4096, 1));
             std::memcpy(p + 2048, utf8.c_str(), utf8.size());
             keep(p);
             // Shrunk in place: the block's tail, secret and all, is freed.
             p = static_cast<char*>(std::realloc(p, 64));
             keep(p);
             std::free(p);
         }, true},
        {"a new[] copy, deleted", [&] {
             auto* p = new char[utf8.size() + 1];
             std::memcpy(p, utf8.c_str(), utf8.size() + 1);
             keep(p);
             delete[] p;
         }, true},
        // Parts of a copy, in each form.
        {"all but the last character, UTF-8", [&] { free_a_copy(utf8.data(), utf8.size() - 1); }, true},
        {"the first half, as wide characters", [&] { wxString s(secret.Left(secret.length() / 2)); (void)s; }, true},
        {"16 characters from the middle, UTF-32, off the character bounds",
         [&] { free_a_copy(reinterpret_cast<const char*>(utf32.data()) + 4 * 10 + 1, 4 * 16); }, true},
        {"a UTF-16 copy from GLib's conversion", [&] {
             gunichar2* u16 = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, nullptr, nullptr);
             keep(u16);
             g_free(u16);
         }, true},
        {"16 characters from the middle, UTF-16", [&] {
             gunichar2* u16 = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, nullptr, nullptr);
             char middle[2 * 16];
             std::memcpy(middle, reinterpret_cast<const char*>(u16) + 2 * 7 + 1, sizeof middle);
             std::memset(u16, 0, 2 * secret.length());
             keep(u16);
             g_free(u16);
             free_a_copy(middle, sizeof middle);
         }, true},
        // Shorter than a run: chance could make as much.
        {"15 characters from the middle, UTF-8", [&] { free_a_copy(utf8.data() + 5, 15); }, false},
        {"15 characters from the middle, UTF-32",
         [&] { free_a_copy(reinterpret_cast<const char*>(utf32.data()) + 4 * 5, 4 * 15); }, false},
        {"taken from a temporary", [&] { qv::secret_text t(wxString(secret.wc_str())); }, false},
        {"taken from a named string", [&] { wxString s(secret.wc_str()); qv::secret_text t(std::move(s)); }, false},
        {"replaced by take", [&] {
             qv::secret_text t(wxString(secret.wc_str()));
             wxString other("another text, long enough to live on the heap");
             t.take(other);
         }, false},
        {"left by an exception", [&] {
             try {
                 qv::secret_text t(wxString(secret.wc_str()));
                 throw 1;
             } catch (int) {
             }
         }, false},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        qvtest::FreedText watch(secret);
        w.run();
        const int blocks = watch.stop();
        EXPECT_EQ(blocks > 0, w.counted) << blocks;
    }
}

// UTF-8 goes into a string and back unchanged, any character width; bytes
// that are not UTF-8 give false and an empty string; a limit keeps the first
// characters. Neither way leaves a freed block with the text.
TEST(SecretText, Utf8ConversionsRoundTripInWipedStorage) {
    struct row {
        const char* what;
        std::string bytes;
        std::size_t limit;
        bool ok;
        std::size_t chars;
    } rows[] = {
        {"ASCII", "plain ascii pass-phrase, long enough for the heap", std::size_t(-1), true, 49},
        {"two to four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x94\x91 mixed widths, long enough", std::size_t(-1), true, 29},
        {"cut by the limit", "\xC3\xA4\xC3\xA4\xC3\xA4" "abc", 4, true, 4},
        {"empty", "", std::size_t(-1), true, 0},
        {"a stray continuation byte", "ab\x80" "cd", std::size_t(-1), false, 0},
        {"a sequence cut short", "ab\xE2\x82", std::size_t(-1), false, 0},
        {"an overlong form", "\xC0\xAF", std::size_t(-1), false, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::size_t(-1), false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        wxString out("an earlier text, long enough to live on the heap");
        EXPECT_EQ(qv::assign_utf8_secret(out, r.bytes.data(), r.bytes.size(), r.limit), r.ok);
        EXPECT_EQ(out.length(), r.chars);
        if (r.ok && r.chars > 0) {
            const wxString expected = wxString::FromUTF8(r.bytes.data(), r.bytes.size()).Left(r.chars);
            EXPECT_EQ(out, expected);
            const qv::secure_string back = qv::utf8_secret(out);
            EXPECT_EQ(std::string(back.data(), back.size()), expected.utf8_string());
        }
    }
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    const std::string typed = "\xC3\xA4-secret-MARKER-\xE2\x82\xAC-9e41, past any short-string buffer";
    const wxString secret = wxString::FromUTF8(typed.data(), typed.size());
    // Its first characters alone: a string that grew while it was filled
    // would have given back a block with the beginning of the text.
    const wxString beginning = secret.Left(16);
    qvtest::FreedText watch(beginning);
    {
        qv::secret_text t;
        EXPECT_TRUE(qv::assign_utf8_secret(t.str(), typed.data(), typed.size()));
        const qv::secure_string back = qv::utf8_secret(t.str());
        EXPECT_EQ(back.size(), typed.size());
    }
    EXPECT_EQ(watch.stop(), 0);
}

}  // namespace
