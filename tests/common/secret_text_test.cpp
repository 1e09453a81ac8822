#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "secret_text.h"

namespace {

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

}  // namespace
