/*
 * Unit tests for the StringOps helpers: each test passes literal inputs to one group of functions
 * and checks the exact results. The tests share no state and need no order. The expected values
 * pin down edge behaviour: empty inputs, separators at either end, overlapping matches, and
 * byte-exact comparison outside ASCII.
 */
#include "markers/StringOps.h"

#include <gtest/gtest.h>

namespace pinlore {
namespace {

TEST(StringOps, ContainsTextFoldsAsciiOnly) {
    EXPECT_TRUE(ContainsText(".PAS", "*.pas;*.dpr"));
    EXPECT_TRUE(ContainsText("pAs", "*.PaS"));
    // An empty needle never counts as contained.
    EXPECT_FALSE(ContainsText("", "anything"));
    EXPECT_FALSE(ContainsText("x", ""));
    // Bytes outside ASCII are compared exactly: U+00C4 and U+00E4 differ.
    EXPECT_FALSE(ContainsText("\xC3\x84", "\xC3\xA4"));
    EXPECT_TRUE(ContainsText("\xC3\xA4", "a\xC3\xA4"));
}

TEST(StringOps, CountOccurrencesCountsOverlaps) {
    // Overlapping matches count: "aa" starts at offsets 0, 1 and 2 of "aaaa", giving 3.
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 3u);
    EXPECT_EQ(CountOccurrences("a\\b\\", "\\"), 2u);
    EXPECT_EQ(CountOccurrences("abc", ""), 0u);
    EXPECT_EQ(CountOccurrences("", "a"), 0u);
}

TEST(StringOps, SplitString) {
    struct Case {
        std::string text;
        TStringList parts;
    };
    // A leading separator is dropped once, but a trailing one yields a final empty part, so "\\"
    // alone gives one empty part.
    const Case cases[] = {
        {"", {}},
        {"a\\b\\", {"a", "b", ""}},
        {"a\\\\b", {"a", "", "b"}},
        {"\\a\\b", {"a", "b"}},
        {"\\\\a", {"", "a"}},
        {"abc", {"abc"}},
        {"\\", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, '\\'), c.parts) << c.text;
}

TEST(StringOps, StripTrailingBackslashRemovesOne) {
    // Only one trailing backslash goes: "a" plus two backslashes keeps one.
    std::string s = "a\\\\";
    StripTrailingBackslash(s);
    EXPECT_EQ(s, "a\\");
    std::string t = "ab";
    StripTrailingBackslash(t);
    EXPECT_EQ(t, "ab");
    std::string e;
    StripTrailingBackslash(e);
    EXPECT_EQ(e, "");
}

TEST(StringOps, LeftAndRightOfSeparators) {
    const std::string v = "*.c;*.h|//||True";
    // With three separators, index 0 or 4 gives the whole string here but an empty string from
    // RightOfNthFromEnd.
    EXPECT_EQ(LeftOfNth(v, "|", 0), v);
    EXPECT_EQ(LeftOfNth(v, "|", 1), "*.c;*.h");
    EXPECT_EQ(LeftOfNth(v, "|", 2), "*.c;*.h|//");
    EXPECT_EQ(LeftOfNth(v, "|", 3), "*.c;*.h|//|");
    EXPECT_EQ(LeftOfNth(v, "|", 4), v);
    EXPECT_EQ(RightOfNthFromEnd(v, "|", 0), "");
    EXPECT_EQ(RightOfNthFromEnd(v, "|", 1), "True");
    EXPECT_EQ(RightOfNthFromEnd(v, "|", 2), "|True");
    EXPECT_EQ(RightOfNthFromEnd(v, "|", 3), "//||True");
    EXPECT_EQ(RightOfNthFromEnd(v, "|", 4), "");
    // Separators at the very first and very last position count.
    EXPECT_EQ(LeftOfFirst("|a", "|"), "");
    EXPECT_EQ(RightOfLast("a|", "|"), "");
    EXPECT_EQ(RightOfNthFromEnd("|a|", "|", 2), "a|");
    EXPECT_EQ(LeftOfFirst("abc", "|"), "abc");
    EXPECT_EQ(RightOfLast("abc", "|"), "");
    // Exact matching of the separator.
    EXPECT_EQ(LeftOfFirst("aXbxc", "x"), "aXb");
}

TEST(StringOps, ReplaceAndTrim) {
    // ReplaceText ignores letter case while ReplaceAll matches exactly, so ReplaceAll leaves
    // "<-m->" in place.
    EXPECT_EQ(ReplaceText("a<-m->b<-M->", "<-M->", "!"), "a!b!");
    EXPECT_EQ(ReplaceAll("a<-m->b<-M->", "<-M->", "!"), "a<-m->b!");
    EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(ExtractFileExt("/a.d/b.Pas"), ".Pas");
    EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
    // Only the last dot starts the extension, and a dot in a folder name does not count.
    EXPECT_EQ(ExtractFileExt("b.tar.gz"), ".gz");
}

}  // namespace
}  // namespace pinlore
