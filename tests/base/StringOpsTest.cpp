/*
 * Tests the ASCII-only string helpers. They cover case-folded search, overlapping counts,
 * splitting on one character, trimming, slicing around separators, case-folded and exact
 * replacement, and file-extension extraction. A seeded random round then checks parts longer than
 * 64 bytes against a plain byte-by-byte search.
 */
#include "base/StringOps.h"

#include <gtest/gtest.h>

#include <random>

namespace pinlore {
namespace {

TEST(StringOps, ContainsTextFoldsAsciiOnly) {
    // The first argument is sought inside the second, and the case of ASCII letters is ignored.
    EXPECT_TRUE(ContainsText(".PAS", "*.pas;*.dpr"));
    EXPECT_TRUE(ContainsText("pAs", "*.PaS"));
    // An empty sought text or an empty text gives false.
    EXPECT_FALSE(ContainsText("", "anything"));
    EXPECT_FALSE(ContainsText("x", ""));
    // Bytes outside ASCII are compared exactly: U+00C4 and U+00E4 differ.
    EXPECT_FALSE(ContainsText("\xC3\x84", "\xC3\xA4"));
    EXPECT_TRUE(ContainsText("\xC3\xA4", "a\xC3\xA4"));
}

TEST(StringOps, CountOccurrencesCountsOverlaps) {
    // "aa" is found at positions 0, 1 and 2 of "aaaa", which gives 3; an empty pattern counts
    // zero.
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
    // One leading separator is dropped ("\\a\\b" gives a, b), but a trailing one adds an empty
    // last part. For "\\\\a" only the first separator is dropped, and "\\" yields a single empty
    // part.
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
    std::string s = "a\\\\";
    // Exactly one trailing backslash is removed; a string without one, or an empty string, is left
    // unchanged.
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
    // The text left of the n-th separator from the start; v has three '|', so n of 0 or 4 gives
    // all of v. For n=2 the cut comes after "//".
    EXPECT_EQ(LeftOfNth(v, "|", 0), v);
    EXPECT_EQ(LeftOfNth(v, "|", 1), "*.c;*.h");
    EXPECT_EQ(LeftOfNth(v, "|", 2), "*.c;*.h|//");
    EXPECT_EQ(LeftOfNth(v, "|", 3), "*.c;*.h|//|");
    EXPECT_EQ(LeftOfNth(v, "|", 4), v);
    // The text right of the n-th separator from the end; n of 0 or beyond the count gives "". For
    // n=2 the cut is at the first '|' of "||", leaving "|True".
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
    // With no separator, LeftOfFirst gives the whole text but RightOfLast gives "".
    EXPECT_EQ(RightOfLast("abc", "|"), "");
    // Exact matching of the separator.
    EXPECT_EQ(LeftOfFirst("aXbxc", "x"), "aXb");
}

TEST(StringOps, ReplaceAndTrim) {
    // ReplaceText folds case, so "<-m->" is replaced too; ReplaceAll matches exactly.
    EXPECT_EQ(ReplaceText("a<-m->b<-M->", "<-M->", "!"), "a!b!");
    EXPECT_EQ(ReplaceAll("a<-m->b<-M->", "<-M->", "!"), "a<-m->b!");
    // The control byte \x01 is trimmed as well as whitespace.
    EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(ExtractFileExt("/a.d/b.Pas"), ".Pas");
    // Only a dot after the last '/' counts, so the dot in "a.d" gives no extension.
    EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
    EXPECT_EQ(ExtractFileExt("b.tar.gz"), ".gz");
}

// Long parts are searched another way than short ones; both must find what
// a plain search finds, overlapping near-matches included.
TEST(StringOps, LongPartsAreFoundAsShortOnesAre) {
    // The reference search tries every position from "from" onward and compares with SameText when
    // folding.
    auto plainFind = [](const std::string& text, const std::string& part, std::size_t from, bool fold) {
        for (std::size_t i = from; i + part.size() <= text.size(); ++i)
            if (fold ? SameText(text.substr(i, part.size()), part) : text.compare(i, part.size(), part) == 0) return i;
        return std::string::npos;
    };
    // Matches are replaced left to right without overlap, and the search resumes after each one.
    auto plainReplace = [&](const std::string& text, const std::string& part, const std::string& by, bool fold) {
        std::string out;
        std::size_t start = 0;
        for (std::size_t p; (p = plainFind(text, part, start, fold)) != std::string::npos; start = p + part.size())
            out += text.substr(start, p - start) + by;
        return out + text.substr(start);
    };
    // The fixed seed makes a failing round, printed with each check, reproducible.
    std::mt19937 rng(4242);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The pieces give near-matches that differ only in case, plus a byte outside ASCII.
    const std::string pieces[] = {"{<-M->", "{<-m->", "a", "A", "ab", "\xff"};
    for (int round = 0; round < 400; ++round) {
        std::string part, text;
        while (part.size() <= 64) part += pieces[pick(6)];
        for (int n = pick(30); n > 0; --n) part += pieces[pick(6)];
        for (int n = pick(4); n > 0; --n)
            text += part.substr(0, static_cast<std::size_t>(pick(static_cast<int>(part.size()))));
        // One pick in eight inserts the whole part, as is or upper-cased, so the folded and exact
        // searches disagree on which copies match.
        for (int n = pick(60); n > 0; --n) text += pick(8) ? pieces[pick(6)] : (pick(2) ? part : AsciiUpperCase(part));
        ASSERT_GT(part.size(), 64u);
        // Start offsets from 0 to 7 are tested.
        std::size_t from = static_cast<std::size_t>(pick(8));
        EXPECT_EQ(FindText(text, part, from), plainFind(text, part, from, true)) << round;
        EXPECT_EQ(ReplaceText(text, part, "#"), plainReplace(text, part, "#", true)) << round;
        EXPECT_EQ(ReplaceAll(text, part, "#"), plainReplace(text, part, "#", false)) << round;
    }
}

}  // namespace
}  // namespace pinlore
