// Joining, splicing, splitting and finding markers.
#include <sys/stat.h>

#include "container_test_util.h"
#include "splice.h"

using ctest::exists;
using qvtest::read_file;
using qvtest::write_file;

namespace {

// Set-up for tests that write small sources into the fixture's folder, call one of the splice
// functions and compare its result and the files left behind.
class Splice : public ctest::Fixture {
protected:
    wxString P(const std::string& name) { return wxString::FromUTF8(dir + "/" + name); }
};

TEST_F(Splice, SpliceThenSplitGivesThePartsBack) {
    // An empty pilot, a short one, and one longer than the 65536 byte block that the edge cases
    // below aim at. The CR LF in the trailing part would show a change of line ends.
    for (std::size_t n : {std::size_t(0), std::size_t(1000), std::size_t(70000)}) {
        SCOPED_TRACE(n);
        const std::string pilot = std::string(n, 'p'), trailing = "trail\r\ning bytes";
        write_file(dir + "/pilot", pilot);
        write_file(dir + "/trail", trailing);
        ASSERT_TRUE(splice_files(P("pilot"), P("trail"), P("joined"), "split_here:", 0));
        EXPECT_EQ(read_file(dir + "/joined"), pilot + "split_here:" + trailing);
        // The outputs are given as bare names and appear beside the source, which is why they are
        // read back from dir.
        ASSERT_TRUE(split_file(P("joined"), "h", "t", "split_here:"));
        EXPECT_EQ(read_file(dir + "/h"), pilot);
        EXPECT_EQ(read_file(dir + "/t"), trailing);
        ASSERT_TRUE(join_files(P("pilot"), P("trail"), P("j2")));
        EXPECT_EQ(read_file(dir + "/j2"), pilot + trailing);
        ASSERT_TRUE(splice_files(P("pilot"), P("trail"), P("f"), "X:", 5));
        // The test fixes only how many padding bytes there are, not their values, so it compares
        // lengths. For the 1000 byte pilot that is 1000 + 2 + 5 + 16 = 1023.
        EXPECT_EQ(read_file(dir + "/f").size(), pilot.size() + 2 + 5 + trailing.size());
    }
}

TEST_F(Splice, MissingPartsCreateNoTarget) {
    write_file(dir + "/pilot", "abc");
    EXPECT_FALSE(splice_files(P("nope"), P("pilot"), P("t1"), "m", 0));
    EXPECT_FALSE(exists(dir + "/t1"));
    EXPECT_FALSE(splice_files(P("pilot"), P("nope"), P("t2"), "m", 0));
    EXPECT_FALSE(exists(dir + "/t2"));
    // A folder in the way of the target: false, nothing changed.
    ASSERT_EQ(::mkdir((dir + "/t3").c_str(), 0700), 0);
    EXPECT_FALSE(join_files(P("pilot"), P("pilot"), P("t3")));
}

TEST_F(Splice, SplitCases) {
    struct split_case {
        const char* what;
        std::string source, marker;
        bool result;
        std::string head, tail;
    };
    // The rows share h and t, so a split must also replace what the row before left: "no marker"
    // expects an empty tail where 2M3 stood. In xaaab the match starts at offset 2, so after the
    // mismatch at offset 3 the search must fall back to the second a. With 65535 bytes in front, M
    // ends one block and ARK opens the next. A missing marker gives false, yet the head still gets
    // the whole source.
    const split_case cases[] = {
        {"marker first", "split_here:rest", "split_here:", true, "", "rest"},
        {"marker last", "before split_here:", "split_here:", true, "before ", ""},
        {"repeating start", "xaaab", "aab", true, "xa", ""},
        {"two occurrences", "1M2M3", "M", true, "1", "2M3"},
        {"no marker", "nothing to see", "split_here:", false, "nothing to see", ""},
        {"shorter than marker", "ab", "split_here:", false, "ab", ""},
        {"marker across a block edge", std::string(65535, 'q') + "MARK" + "z", "MARK", true, std::string(65535, 'q'),
         "z"},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir + "/src", c.source);
        EXPECT_EQ(split_file(P("src"), "h", "t", wxString::FromUTF8(c.marker)), c.result);
        EXPECT_EQ(read_file(dir + "/h"), c.head);
        EXPECT_EQ(read_file(dir + "/t"), c.tail);
    }
    EXPECT_FALSE(split_file(P("src"), "h", "t", ""));
}

TEST_F(Splice, SplitRestart) {
    write_file(dir + "/c", "signature textend_sig:junksplit_here:the document");
    // The head stops at the first marker and the tail starts after the second, so the junk between
    // them lands in neither file. If only the second is missing, the head is still cut at the
    // first.
    ASSERT_TRUE(split_file_restart(P("c"), "h", "t", "end_sig:", "split_here:"));
    EXPECT_EQ(read_file(dir + "/h"), "signature text");
    EXPECT_EQ(read_file(dir + "/t"), "the document");
    write_file(dir + "/c", "no first markersplit_here:doc");
    EXPECT_FALSE(split_file_restart(P("c"), "h", "t", "end_sig:", "split_here:"));
    EXPECT_EQ(read_file(dir + "/h"), "no first markersplit_here:doc");
    write_file(dir + "/c", "aend_sig:no restart");
    EXPECT_FALSE(split_file_restart(P("c"), "h", "t", "end_sig:", "split_here:"));
    EXPECT_EQ(read_file(dir + "/h"), "a");
    EXPECT_EQ(read_file(dir + "/t"), "");
}

// The first split mark always starts the document; the end mark ends the
// signature only when it stands before it. Marks across a block edge, and a
// longer mark that starts first but is whole only past the edge.
TEST_F(Splice, CompoundCuts) {
    struct cut_case {
        const char* what;
        std::string source;
        compound_cut result;
        std::string head, tail;
    };
    // After these bytes split_here: covers offsets 65530 to 65540 and end_sig: covers 65530 to
    // 65537, so either mark has six bytes before the edge at 65536.
    const std::string edge(65530, 'q');
    const cut_case cases[] = {
        {"end mark, padding, split mark", "sigend_sig:   split_here:doc", compound_cut::at_signature_end, "sig", "doc"},
        {"older: split mark only", "sigsplit_here:doc", compound_cut::at_split_mark, "sig", "doc"},
        {"older, document holds both", "sigsplit_here:a end_sig: b split_here: c", compound_cut::at_split_mark, "sig",
         "a end_sig: b split_here: c"},
        {"document holds both", "sigend_sig:split_here:a end_sig: b split_here: c", compound_cut::at_signature_end,
         "sig", "a end_sig: b split_here: c"},
        {"empty document", "sigend_sig: split_here:", compound_cut::at_signature_end, "sig", ""},
        {"end mark without split mark", "sigend_sig: doc", compound_cut::no_split_mark, "", ""},
        {"no mark", "just text", compound_cut::no_split_mark, "", ""},
        {"split mark across the block edge", edge + "split_here:doc", compound_cut::at_split_mark, edge, "doc"},
        {"end mark across the block edge", edge + "end_sig:split_here:doc", compound_cut::at_signature_end, edge,
         "doc"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a split mark no output may exist, not even when an end mark was found, so
        // leftovers of the row before would spoil the exists checks.
        std::remove((dir + "/h").c_str());
        std::remove((dir + "/t").c_str());
        write_file(dir + "/src", c.source);
        EXPECT_EQ(split_compound(dir + "/src", dir + "/h", dir + "/t", "end_sig:", "split_here:"), c.result);
        const bool cut = c.result == compound_cut::at_signature_end || c.result == compound_cut::at_split_mark;
        EXPECT_EQ(exists(dir + "/h"), cut);
        EXPECT_EQ(exists(dir + "/t"), cut);
        if (cut) {
            EXPECT_EQ(read_file(dir + "/h"), c.head);
            EXPECT_EQ(read_file(dir + "/t"), c.tail);
        }
    }
    // A split mark that holds the end mark and starts first, whole only
    // after the first block: the end mark inside it is not taken.
    write_file(dir + "/src", std::string(65536 - 11, 'q') + "LONGER_MARK_" + "doc");
    // The long mark runs from 65525 to 65536. Its inner MARK is complete at 65535, the last byte
    // of the first block, one byte before the long mark is.
    EXPECT_EQ(split_compound(dir + "/src", dir + "/h", dir + "/t", "MARK", "LONGER_MARK_"), compound_cut::at_split_mark);
    EXPECT_EQ(read_file(dir + "/h"), std::string(65536 - 11, 'q'));
    EXPECT_EQ(read_file(dir + "/t"), "doc");
}

TEST_F(Splice, FindTerminatorAndSeekDelimiter) {
    std::int32_t at = -5;
    write_file(dir + "/f", "end_end_header_info::x");
    // The position returned is the one just past the terminator: 4 bytes of the first end_ plus 17
    // of the terminator make 21. The search must start again at the second end_ once the first
    // fails to continue.
    ASSERT_TRUE(find_terminator(P("f"), "end_header_info::", at, 2000));
    EXPECT_EQ(at, 21);
    write_file(dir + "/g", std::string(1999, ' ') + "end_header_info::");
    EXPECT_TRUE(find_terminator(P("g"), "end_header_info::", at, 2000));
    EXPECT_EQ(at, 1999 + 17);
    write_file(dir + "/g", std::string(2000, ' ') + "end_header_info::");
    at = -5;
    // The limit applies to where the terminator starts: 1999 was still found although it ends at
    // 2016, while 2000 is too far. A failed search leaves the position at -5.
    EXPECT_FALSE(find_terminator(P("g"), "end_header_info::", at, 2000));
    EXPECT_EQ(at, -5);
    write_file(dir + "/h", "abc:d");
    EXPECT_TRUE(find_terminator(P("h"), ":", at, 1000));
    EXPECT_EQ(at, 4);
    EXPECT_FALSE(find_terminator(P("h"), "", at, 1000));
    EXPECT_FALSE(find_terminator(P("missing"), "X:", at, 1000));

    std::uint32_t pos = 9;
    write_file(dir + "/d", "ab::cd");
    // Here the limit applies to the end of the delimiter, so 4 is enough for ab:: and 3 is not.
    // The old value 9 of pos does not matter as a starting point. A limit of 0, used below, does
    // not stop the search.
    EXPECT_TRUE(seek_delimiter(P("d"), "::", pos, 4));
    EXPECT_EQ(pos, 4u);
    EXPECT_FALSE(seek_delimiter(P("d"), "::", pos, 3));
    write_file(dir + "/d", "::cd");
    EXPECT_TRUE(seek_delimiter(P("d"), "::", pos, 0));
    EXPECT_EQ(pos, 2u);
}

}  // namespace
