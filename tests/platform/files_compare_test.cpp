// The byte compare that checks a freshly written container against the
// cipher it was built from.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "files.h"

namespace {

// The unnamed stream closes at the end of the statement, so the bytes are written out before a
// compare reads them; a file already there is replaced.
void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TailEqualsFile, ComparesFromTheOffsetToTheEnd) {
    const std::string dir = qv::private_temp_path("tail");
    ASSERT_TRUE(qv::make_private_directory(dir));
    const std::string body(200000, 'b');
    const std::string whole = dir + "/whole";
    put(whole, body);
    std::string changed = body;
    // The length stays 200000, so only comparing bytes this far in can tell the two apart.
    changed[150000] = 'c';
    // "head\n" is 5 bytes: offset 5 starts at the body, while offset 4 leaves 200001 bytes to
    // match against 200000.
    struct Case {
        const char* what;
        std::string file;
        std::int64_t offset;
        bool same;
    } cases[] = {
        {"header then the same body", "head\n" + body, 5, true},
        {"offset inside the header", "head\n" + body, 4, false},
        {"one byte differs far in", "head\n" + changed, 5, false},
        {"body one byte short", "head\n" + body.substr(1), 5, false},
        {"body one byte long", "head\n" + body + "x", 5, false},
        {"offset past the end", "head\n", 9, false},
        {"negative offset", body, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(dir + "/file", c.file);
        EXPECT_EQ(qv::tail_equals_file(dir + "/file", c.offset, whole), c.same);
    }
    // A missing file on either side gives false, not an empty match.
    EXPECT_FALSE(qv::tail_equals_file(dir + "/missing", 0, whole));
    EXPECT_FALSE(qv::tail_equals_file(whole, 0, dir + "/missing"));
    // Nothing after the offset matches an empty file.
    put(dir + "/empty", "");
    put(dir + "/file", "head\n");
    // Offset 5 is exactly the file's size, which is still valid, unlike 9 above.
    EXPECT_TRUE(qv::tail_equals_file(dir + "/file", 5, dir + "/empty"));
}

}  // namespace
