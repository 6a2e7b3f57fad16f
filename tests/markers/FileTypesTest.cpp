/*
 * Checks how the [FileType] entries of the settings file are read. Each entry value holds an
 * extension list, a comment start, a comment finish and an enabled flag, separated by "|". The
 * helpers split those values, find the type of an extension, and build a file mask and a dialog
 * filter from the enabled types. They also pass a type's delimiters on to the source file
 * operation. An entry whose flag is not a boolean makes each lookup throw EInvalidFileTypeFlag
 * naming that entry.
 */
#include "markers/FileTypes.h"

#include <gtest/gtest.h>

#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace pinlore {
namespace {

using test::TempDir;
using test::WriteBytes;

// A settings file holding the given [FileType] entries.
struct Settings {
    // Sections are written before and after [FileType], so the tests also check that only that
    // section's entries are read.
    explicit Settings(const std::string& entries) : Ini(Dir.File("pinlore.INI")) {
        WriteBytes(Dir.File("pinlore.INI"), "[Setup]\nLastFileName=x\n[FileType]\n" + entries + "[Other]\nk=v\n");
    }
    TempDir Dir;
    TIniFile Ini;
};

TEST(FileTypes, SplitsValuesAndEntryLines) {
    struct Case {
        std::string text;
        std::string extList, start, finish;
    };
    // An empty field gives an empty delimiter, as in "*.sql||--|True". A value holding only a list
    // has no delimiters, and a "Name=" part stays in the list.
    const Case cases[] = {
        {"*.pas;*.dpr;*.inc|{|}|True", "*.pas;*.dpr;*.inc", "{", "}"},
        {"*.c;*.h|//||True", "*.c;*.h", "//", ""},
        {"*.sql||--|True", "*.sql", "", "--"},
        {"*.pas", "*.pas", "", ""},
        {"Braces=*.pas|(*|*)|False", "Braces=*.pas", "(*", "*)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeftOfFirst(c.text, "|"), c.extList) << c.text;
        EXPECT_EQ(ValueCommentStart(c.text), c.start) << c.text;
        EXPECT_EQ(ValueCommentFinish(c.text), c.finish) << c.text;
    }
    EXPECT_EQ(FileTypeEntryName("Braces=*.pas|{|}|True"), "Braces");
}

TEST(FileTypes, FlagReadsAsBoolean) {
    struct Case {
        std::string text;
        bool enabled;
    };
    // The flag is the fourth field: letter case is ignored for true and false, and a number counts
    // as true when non-zero, so "-1" and "2.5" are true while "0.0" is false.
    const Case cases[] = {{"a|b|c|True", true}, {"a|b|c|FALSE", false}, {"a|b|c|tRuE", true}, {"a|b|c|0", false},
                          {"a|b|c|-1", true},   {"a|b|c|2.5", true},    {"a|b|c|0.0", false}};
    for (const auto& c : cases) EXPECT_EQ(FileTypeEntryEnabled(c.text), c.enabled) << c.text;

    // A word other than true or false, a missing or empty flag field, or text after a number each
    // throw, and the message contains the whole entry.
    for (const std::string bad : {"Braces=*.pas|{|}|yes", "Plain=*.pas", "X=*.c|//||", "Y=a|b|c|1x"}) {
        try {
            FileTypeEntryEnabled(bad);
            ADD_FAILURE() << bad;
        } catch (const EInvalidFileTypeFlag& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(FileTypes, LookupsMasksAndFilters) {
    Settings s(
        "Slashes=*.cpp;*.hpp|//||True\n"
        "Plain=*.c|/*|*/|True\n"
        "Off=*.txt|#||False\n"
        "Braces=*.pas;*.dpr|{|}|True\n"
        "NoExt=|{|}|True\n"
        "UnDefine=*.none|<!--|-->|False\n");
    // Only types whose flag is true are listed, in file order; NoExt counts even though its list
    // is empty.
    EXPECT_EQ(EnabledFileTypeNames(s.Ini), (TStringList{"Slashes", "Plain", "Braces", "NoExt"}));
    struct Case {
        std::string ext, type;
    };
    // Matching ignores letter case; a disabled type, an empty extension and an unclaimed extension
    // all give "UnDefine".
    const Case cases[] = {
        {".pas", "Braces"},   {".PAS", "Braces"},    {".Pas", "Braces"}, {".c", "Slashes"},  // earlier type wins
        {".txt", "UnDefine"},                                                                // disabled
        {"", "UnDefine"},     {".java", "UnDefine"},
    };
    // The delimiters a file gets are those of the type the lookup names (the
    // value stored under "UnDefine" for an extension no type claims).
    SetFileTypeSettings(&s.Ini);
    for (const auto& c : cases) {
        EXPECT_EQ(FileTypeOfExt(s.Ini, c.ext), c.type) << c.ext;
        const std::string value = FileTypeValue(s.Ini, c.type);
        const auto op = OperationForExt(c.ext);
        EXPECT_EQ(op.CommentStart, ValueCommentStart(value)) << c.ext;
        EXPECT_EQ(op.CommentFinish, ValueCommentFinish(value)) << c.ext;
    }
    // Cleared so that no later lookup still points at this test's settings, which go out of scope.
    SetFileTypeSettings(nullptr);

    // Type names match without regard to case. A missing type gives an empty value, yet its
    // extension list falls back to "*.pas".
    EXPECT_EQ(FileTypeValue(s.Ini, "braces"), "*.pas;*.dpr|{|}|True");
    EXPECT_EQ(FileTypeValue(s.Ini, "Missing"), "");
    EXPECT_EQ(FileTypeExtList(s.Ini, "Plain"), "*.c");
    EXPECT_EQ(FileTypeExtList(s.Ini, "Missing"), "*.pas");
    // The empty list of NoExt leaves its separator behind.
    EXPECT_EQ(AllFileTypesMask(s.Ini), "*.cpp;*.hpp;*.c;*.pas;*.dpr;");
    // The filter is made of "Label(list)|list" pieces joined by "|", so NoExt's empty list leaves
    // the filter ending in a bar.
    EXPECT_EQ(FileTypesDialogFilter(s.Ini),
              "All supported files(*.cpp;*.hpp;*.c;*.pas;*.dpr)|*.cpp;*.hpp;*.c;*.pas;*.dpr|"
              "Slashes(*.cpp;*.hpp)|*.cpp;*.hpp|Plain(*.c)|*.c|Braces(*.pas;*.dpr)|*.pas;*.dpr|NoExt()|");
}

TEST(FileTypes, PartExamples) {
    Settings s("Braces=*.pas;*.dpr|{|}|True\nSlashes=*.c;*.h|//||True\n");
    EXPECT_EQ(AllFileTypesMask(s.Ini), "*.pas;*.dpr;*.c;*.h");
    EXPECT_EQ(FileTypesDialogFilter(s.Ini),
              "All supported files(*.pas;*.dpr;*.c;*.h)|*.pas;*.dpr;*.c;*.h|Braces(*.pas;*.dpr)|*.pas;*.dpr|"
              "Slashes(*.c;*.h)|*.c;*.h");
    // The section comes back as whole "Name=value" lines, without the neighbouring sections.
    EXPECT_EQ(ReadFileTypeSection(s.Ini), (TStringList{"Braces=*.pas;*.dpr|{|}|True", "Slashes=*.c;*.h|//||True"}));
}

// With no enabled type the mask and filter are empty, and with no settings file at all the section
// is empty.
TEST(FileTypes, NoEnabledTypeOrNoSection) {
    Settings off("A=*.pas|{|}|False\n");
    EXPECT_EQ(AllFileTypesMask(off.Ini), "");
    EXPECT_EQ(FileTypesDialogFilter(off.Ini), "");
    EXPECT_EQ(FileTypeOfExt(off.Ini, ".pas"), "UnDefine");

    TempDir dir;
    TIniFile none(dir.File("missing.INI"));
    EXPECT_TRUE(ReadFileTypeSection(none).empty());
    EXPECT_EQ(FileTypeOfExt(none, ".pas"), "UnDefine");
}

// One bad entry throws even when the extension looked up belongs to a good entry earlier in the
// file, and the message quotes both the entry and its flag.
TEST(FileTypes, InvalidFlagStopsEveryLookupWithTheEntryNamed) {
    Settings s("Good=*.c|//||True\nBad=*.pas|{|}|Yes\n");
    EXPECT_THROW(FileTypeOfExt(s.Ini, ".c"), EInvalidFileTypeFlag);
    EXPECT_THROW(AllFileTypesMask(s.Ini), EInvalidFileTypeFlag);
    try {
        FileTypesDialogFilter(s.Ini);
        ADD_FAILURE();
    } catch (const EInvalidFileTypeFlag& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid file type entry \"Bad=*.pas|{|}|Yes\": 'Yes' is not a valid boolean value");
    }
}

}  // namespace
}  // namespace pinlore
