/*
 * Tests the file-type table kept in one settings section, where each entry is a key holding
 * "extensions|open marker|close marker|True or False". The fixture resets the section to two known
 * entries, Braces then Slashes, before each test, and the tests compare against that baseline. The
 * tests check a whole table written and read back, entries whose text could not be read back,
 * names that clash by letter case, single changes keeping the order, an empty table, and a flag
 * that is neither True nor False.
 */
#include "service/FileTypeSettings.h"

#include "ServiceFixture.h"
#include "markers/FileTypes.h"

namespace pinlore::test {
namespace {

class FileTypeSettingsTest : public ServiceTest {
protected:
    // The section is erased before the baseline is written, so only Braces and Slashes are present
    // when a test begins.
    void SetUp() override {
        ServiceTest::SetUp();
        Settings().EraseSection(kFileTypeSection);
        Settings().WriteString(kFileTypeSection, "Braces", "*.pas;*.dpr|{|}|True");
        Settings().WriteString(kFileTypeSection, "Slashes", "*.c;*.h|//||False");
    }
    // The section's raw "Name=value" lines in stored order, so tests can check the exact text and
    // not only the parsed entries.
    std::vector<std::string> Section() {
        TStringList lines = ReadFileTypeSection(Settings());
        return {lines.begin(), lines.end()};
    }
};

TEST_F(FileTypeSettingsTest, EntriesReadBackAsTheyWereWritten) {
    const std::vector<TFileTypeEntry> entries = {{"Plain", "*.c", "/*", "*/", true},
                                                 {"Sql", "*.sql", "", "--", false},
                                                 {"Slashes", "*.cpp;*.hpp", "//", "", true}};
    // The whole table is replaced: Braces goes, and Slashes takes the new values and moves to the
    // end. An empty marker leaves nothing between its bars, as in "Sql=*.sql||--|False".
    WriteFileTypeEntries(Settings(), entries);
    EXPECT_EQ(ReadFileTypeEntries(Settings()), entries);
    EXPECT_EQ(Section(), (std::vector<std::string>{"Plain=*.c|/*|*/|True", "Sql=*.sql||--|False",
                                                   "Slashes=*.cpp;*.hpp|//||True"}));
}

TEST_F(FileTypeSettingsTest, EntriesThatWouldReadBackWronglyAreRefused) {
    struct Case {
        TFileTypeEntry entry;
        const char* error;
    };
    // Each case pairs a bad entry with a piece of its error text: a "|" in any field, an "=" in
    // the name, a line break, a leading "[" or a leading blank.
    const Case cases[] = {
        {{"", "*.c", "", "", true}, kFileTypeNameEmpty}, {{"C", "", "", "", true}, kFileTypeExtsEmpty},
        {{"C|D", "*.c", "", "", true}, "\"|\""},         {{"C", "*.c|*.h", "", "", true}, "\"|\""},
        {{"C", "*.c", "/|", "", true}, "\"|\""},         {{"C", "*.c", "", "|", true}, "\"|\""},
        {{"a=b", "*.c", "", "", true}, "\"=\""},         {{"C\nD", "*.c", "", "", true}, "line break"},
        {{"C", "*.c", "//\r", "", true}, "line break"},  {{"[C]", "*.c", "", "", true}, "begin with"},
        {{" C", "*.c", "", "", true}, "blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.Name + " / " + c.entry.ExtList);
        EXPECT_THAT(FileTypeEntryError(c.entry), ::testing::HasSubstr(c.error));
        // Adding must throw for every case; the Section check below shows that no refused entry
        // left a line behind.
        EXPECT_THROW(AddFileType(Settings(), c.entry), EFileTypeError);
    }
    // A valid entry gives an empty error even when it is disabled.
    EXPECT_EQ(FileTypeEntryError({"C", "*.c", "/*", "*/", false}), "");
    // Nothing was written by the refused changes.
    EXPECT_EQ(Section(), (std::vector<std::string>{"Braces=*.pas;*.dpr|{|}|True", "Slashes=*.c;*.h|//||False"}));
}

TEST_F(FileTypeSettingsTest, TwoNamesDifferingOnlyInCaseAreRefusedWithNothingWritten) {
    const std::vector<TFileTypeEntry> entries = {{"Slashes", "*.c", "//", "", true},
                                                 {"SLASHES", "*.h", "//", "", true}};
    // Names are compared without letter case, so "braces" below also clashes with the stored
    // "Braces".
    EXPECT_THAT(FileTypeTableError(entries), ::testing::HasSubstr("letter case"));
    EXPECT_THROW(WriteFileTypeEntries(Settings(), entries), EFileTypeError);
    EXPECT_THROW(AddFileType(Settings(), {"braces", "*.inc", "{", "}", true}), EFileTypeError);
    EXPECT_EQ(Section().size(), 2u);
}

TEST_F(FileTypeSettingsTest, SingleChangesKeepTheTableOrder) {
    AddFileType(Settings(), {"Hash", "*.py", "#", "", true});
    // Lookups by name ignore letter case: "slashes", "SLASHES" and "braces" all find their
    // entries.
    SetFileTypeEnabled(Settings(), "slashes", true);
    const std::string exts = "*.c;*.h;*.cc";
    // Only the extensions pointer is set, so only the extensions change and both markers stay.
    EditFileType(Settings(), "SLASHES", {&exts, nullptr, nullptr});
    RemoveFileType(Settings(), "braces");
    // The added Hash goes to the end, and removing Braces closes its place without reordering the
    // rest.
    EXPECT_EQ(Section(), (std::vector<std::string>{"Slashes=*.c;*.h;*.cc|//||True", "Hash=*.py|#||True"}));
    EXPECT_EQ(AllFileTypesMask(Settings()), "*.c;*.h;*.cc;*.py");
    EXPECT_THROW(RemoveFileType(Settings(), "Nope"), EFileTypeError);
    EXPECT_THROW(SetFileTypeEnabled(Settings(), "Nope", true), EFileTypeError);
}

TEST_F(FileTypeSettingsTest, RemovingEveryTypeLeavesAnEmptySection) {
    WriteFileTypeEntries(Settings(), {});
    // An empty table still leaves the section present, and the mask of an empty table is "".
    EXPECT_TRUE(Settings().SectionExists(kFileTypeSection));
    EXPECT_TRUE(Section().empty());
    EXPECT_EQ(AllFileTypesMask(Settings()), "");
}

// "maybe" is neither True nor False: the entry is still read, third after the baseline's two, as
// disabled, and its name is reported in bad.
TEST_F(FileTypeSettingsTest, AnInvalidFlagReadsAsDisabledAndIsNamed) {
    Settings().WriteString(kFileTypeSection, "Odd", "*.x|#||maybe");
    std::vector<std::string> bad;
    const auto entries = ReadFileTypeEntries(Settings(), &bad);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[2].Enabled);
    EXPECT_EQ(bad, std::vector<std::string>{"Odd"});
}

}  // namespace
}  // namespace pinlore::test
