/*
 * Checks the marker codec of TTextSourceFileOperation. A record's title, favourite prefix, type
 * path and hint are composed into one tagged line between the operation's CommentStart and
 * CommentFinish. They are read back from any line that holds the tags. Composing writes values as
 * given, while reading applies canonical defaults, so composing what was read gives the canonical
 * form of an odd line. Further cases pin the tag helpers, which lines count as markers, the
 * escaping that keeps line breaks out of a line, and the separate read marker.
 */
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"

#include <gtest/gtest.h>

namespace pinlore {
namespace {

using Op = TTextSourceFileOperation;

// Only the delimiters are set; the expected lines show CommentStart going before <-M-> and
// CommentFinish after </-M->, so an empty finish leaves nothing after the tags.
TTextSourceFileOperation OpWith(std::string start, std::string finish) {
    TTextSourceFileOperation op;
    op.CommentStart = std::move(start);
    op.CommentFinish = std::move(finish);
    return op;
}

// The prefix defaults to empty; a "-" prefix is written in front of the title inside <-C->, as the
// favourite row shows.
TCodeInfoObj Record(std::string title, std::string type, std::string hint, std::string prefix = "") {
    TCodeInfoObj r;
    r.Title = std::move(title);
    r.TypePath = std::move(type);
    r.Hint = std::move(hint);
    r.TitlePrefix = std::move(prefix);
    return r;
}

// The read fields are kept apart from the record because reading can differ from composing: an
// empty type composes as <-T-></-T-> but reads back as UnDefine\.
struct ExampleLine {
    const char* name;
    std::string start, finish;
    TCodeInfoObj record;
    std::string line;
    // The record read back from the line the canonical way.
    std::string readTitle, readPrefix, readType, readHint;
};

TEST(MarkerCodec, ExampleLinesComposeAndReadBack) {
    const ExampleLine cases[] = {
        {"plain", "{", "}", Record("Parse header", "Parsing\\", "Reads the header"),
         "{<-M-><-C->Parse header</-C-><-T->Parsing\\</-T-><-H->Reads the header</-H-></-M->}", "Parse header", "",
         "Parsing\\", "Reads the header"},
        {"favourite", "{", "}", Record("Parse header", "Parsing\\", "Reads the header", "-"),
         "{<-M-><-C->-Parse header</-C-><-T->Parsing\\</-T-><-H->Reads the header</-H-></-M->}", "Parse header", "-",
         "Parsing\\", "Reads the header"},
        {"empty type and hint", "{", "}", Record("Init", "", ""), "{<-M-><-C->Init</-C-><-T-></-T-><-H-></-H-></-M->}",
         "Init", "", "UnDefine\\", ""},
        {"line comment, two-line hint", "//", "", Record("Init", "UnDefine\\", "first\r\nsecond"),
         "//<-M-><-C->Init</-C-><-T->UnDefine\\</-T-><-H->first_13_10second</-H-></-M->", "Init", "", "UnDefine\\",
         "first\r\nsecond"},
        {"no delimiters", "", "", Record("A", "B\\", ""), "<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->", "A", "",
         "B\\", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = OpWith(c.start, c.finish);
        EXPECT_EQ(op.ComposeMarkerLine(c.record), c.line);
        // ASSERT, not EXPECT: a composed line the recogniser rejects ends the test, since reading
        // it back would check nothing useful.
        ASSERT_TRUE(Op::IsMarkerLine(c.line));
        TCodeInfoObj back;
        // Reading is static and takes no delimiters, so the same call reads the brace,
        // line-comment and bare rows.
        Op::ReadMarkerLine(c.line, back);
        EXPECT_EQ(back.Title, c.readTitle);
        EXPECT_EQ(back.TitlePrefix, c.readPrefix);
        EXPECT_EQ(back.TypePath, c.readType);
        EXPECT_EQ(back.Hint, c.readHint);
    }
    EXPECT_EQ(OpWith("{", "}").ComposeReadMarkerLine(), "{<-R->True</-R->}");
    EXPECT_EQ(OpWith("//", "").ComposeReadMarkerLine(), "//<-R->True</-R->");
}

// ExtractBetween takes the first opening text and the first closing text after it. "a]b[" gives
// nullopt because no "]" follows the "[", while "a[]b" gives an empty string, not nullopt.
// ExtractTagValue gives "" when the close tag is missing.
TEST(MarkerCodec, TagForms) {
    EXPECT_EQ(Op::OpenTag("-M-"), "<-M->");
    EXPECT_EQ(Op::CloseTag("-M-"), "</-M->");
    EXPECT_EQ(Op::WrapTag("-H-", ""), "<-H-></-H->");
    EXPECT_EQ(Op::ExtractBetween("a[x]b[y]", "[", "]"), std::optional<std::string>("x"));
    EXPECT_EQ(Op::ExtractBetween("a[]b", "[", "]"), std::optional<std::string>(""));
    EXPECT_EQ(Op::ExtractBetween("a]b[", "[", "]"), std::nullopt);
    EXPECT_EQ(Op::ExtractBetween("ab", "[", "]"), std::nullopt);
    EXPECT_EQ(Op::ExtractTagValue("-T-", "<-T->x"), "");
}

// A line is a marker when an upper-case <-M-> appears and a </-M-> follows it; surrounding code or
// text does not matter, while lower-case tags or a close before the open do not count.
TEST(MarkerCodec, RecognisesMarkerLines) {
    struct Case {
        std::string line;
        bool marker;
    };
    const Case cases[] = {
        {"x := 1; {<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->} // more", true},
        {"<-M-></-M->", true},
        {"  // <-M-> whatever </-M-> trailing", true},
        {"<-m-><-C->A</-C-></-m->", false},
        {"</-M-> ... <-M->", false},
        {"<-M-> no close", false},
        {"plain code", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Op::IsMarkerLine(c.line), c.marker) << c.line;
}

// Reading ignores tag order. A missing title becomes Unname and a missing type UnDefine\. A type
// without a trailing backslash gets one, one leading dash moves into TitlePrefix, _13_10 in a
// title turns into CR LF, and only the first marker on a line is read.
TEST(MarkerCodec, CanonicalReadingOfOddLines) {
    struct Case {
        std::string line;
        std::string title, prefix, type, hint;
        std::string canonical;  // composed with '{' and '}'
    };
    const Case cases[] = {
        // tags in another order
        {"<-M-><-T->Net\\</-T-><-C->Send</-C-></-M->", "Send", "", "Net\\", "",
         "{<-M-><-C->Send</-C-><-T->Net\\</-T-><-H-></-H-></-M->}"},
        // empty body
        {"<-M-></-M->", "Unname", "", "UnDefine\\", "",
         "{<-M-><-C->Unname</-C-><-T->UnDefine\\</-T-><-H-></-H-></-M->}"},
        // no type tag; slash-less type
        {"<-M-><-C->A</-C-></-M->", "A", "", "UnDefine\\", "", ""},
        {"<-M-><-C->A</-C-><-T->Net</-T-></-M->", "A", "", "Net\\", "", ""},
        // favourite prefix: only one dash is taken; a lone dash is a favourite named Unname
        {"<-M-><-C->--x</-C-></-M->", "-x", "-", "UnDefine\\", "", ""},
        {"<-M-><-C->-</-C-></-M->", "Unname", "-", "UnDefine\\", "", ""},
        // literal escape typed in a title
        {"<-M-><-C->a_13_10b</-C-></-M->", "a\r\nb", "", "UnDefine\\", "", ""},
        // two markers on one line: only the first counts
        {"<-M-><-C->One</-C-></-M-> <-M-><-C->Two</-C-></-M->", "One", "", "UnDefine\\", "", ""},
        // a UTF-8 type ending in a multi-byte character gets its backslash
        {"<-M-><-C->A</-C-><-T->\xE8\xA7\xA3</-T-></-M->", "A", "", "\xE8\xA7\xA3\\", "", ""},
    };
    auto op = OpWith("{", "}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TCodeInfoObj r;
        Op::ReadMarkerLine(c.line, r);
        EXPECT_EQ(r.Title, c.title);
        EXPECT_EQ(r.TitlePrefix, c.prefix);
        EXPECT_EQ(r.TypePath, c.type);
        EXPECT_EQ(r.Hint, c.hint);
        if (!c.canonical.empty()) {
            EXPECT_EQ(op.ComposeMarkerLine(r), c.canonical);
        }
    }
}

TEST(MarkerCodec, ParseMarkerBodyAppliesNoDefaults) {
    TCodeInfoObj r;
    Op::ParseMarkerBody("<-C-></-C-><-H->h</-H->", r);
    EXPECT_EQ(r.Title, "");
    EXPECT_EQ(r.TitlePrefix, "");
    EXPECT_EQ(r.TypePath, "");
    EXPECT_EQ(r.Hint, "h");
}

TEST(MarkerCodec, LineBreaksInValuesNeverSplitTheLine) {
    struct Case {
        std::string value, escaped, readBack;
    };
    // Each CR LF, lone LF or lone CR is one break and escapes to _13_10. "\n\r" is LF then CR, so
    // two breaks, and every break reads back as CR LF.
    const Case cases[] = {
        {"a\r\nb", "a_13_10b", "a\r\nb"},         {"a\nb", "a_13_10b", "a\r\nb"},
        {"a\rb", "a_13_10b", "a\r\nb"},           {"a\n\rb", "a_13_10_13_10b", "a\r\n\r\nb"},
        {"\r\n\r\n", "_13_10_13_10", "\r\n\r\n"}, {"a\r", "a_13_10", "a\r\n"},
    };
    auto op = OpWith("//", "");
    for (const auto& c : cases) {
        EXPECT_EQ(Op::EscapeValue(c.value), c.escaped);
        std::string line = op.ComposeMarkerLine(Record("t", "T\\", c.value));
        // A CR or LF left in the composed line would split the marker over two lines of the file.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        TCodeInfoObj r;
        Op::ReadMarkerLine(line, r);
        EXPECT_EQ(r.Hint, c.readBack);
        // Reading back and composing again gives the same line.
        EXPECT_EQ(op.ComposeMarkerLine(r), line);
    }
    // Title and type are escaped the same way.
    std::string line = op.ComposeMarkerLine(Record("a\nb", "X\r\nY\\", "", "-"));
    // The prefix comes before the escaped title, and the escaped type keeps its trailing
    // backslash.
    EXPECT_EQ(line, "//<-M-><-C->-a_13_10b</-C-><-T->X_13_10Y\\</-T-><-H-></-H-></-M->");
}

// True only when the <-R-> value, trimmed of blanks, tabs and CR, equals "true" in any case;
// "truely", an empty value and lower-case tags give false.
TEST(MarkerCodec, ReadMarkerValue) {
    struct Case {
        std::string line;
        bool read;
    };
    const Case cases[] = {
        {"{<-R->True</-R->}", true},   {"// <-R-> true </-R->", true}, {"<-R->TRUE</-R->", true},
        {"<-R->\ttrue\r</-R->", true}, {"{<-R->False</-R->}", false},  {"{<-R-></-R->}", false},
        {"<-R->truely</-R->", false},  {"<-r->True</-r->", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Op::ReadMarkerValue(c.line), c.read) << c.line;
    // Only the tags in order are checked here, so a False value still makes a read-marker line.
    EXPECT_TRUE(Op::IsReadMarkerLine("{<-R->False</-R->}"));
    EXPECT_FALSE(Op::IsReadMarkerLine("</-R-><-R->"));
}

}  // namespace
}  // namespace pinlore
