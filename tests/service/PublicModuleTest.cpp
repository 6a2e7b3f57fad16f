// Start-up and shut-down of the data module, the files next to the program,
// the custom type list and the first-run flag.
#include <sys/stat.h>

#include "ServiceFixture.h"
#include "markers/FileTypes.h"

namespace pinlore::test {
namespace {

using PublicModuleTest = ServiceTest;

TEST_F(PublicModuleTest, FreshFolderGetsLibrarySettingsAndCustomTypes) {
    EXPECT_EQ(ProgramDir(), Home.Path().string());
    EXPECT_EQ(Module->LibraryFileName, Home.File("Pinlore.Abs"));
    for (const char* name : {"Pinlore.Abs", "pinlore.INI", "CustomType.dll"})
        EXPECT_TRUE(std::filesystem::exists(Home.File(name))) << name;
    EXPECT_EQ(IniFileName(), Home.File("pinlore.INI"));
    EXPECT_EQ(HelpFileName(), Home.File("Help.html"));
    EXPECT_TRUE(Module->LastFileName.empty());
    EXPECT_TRUE(LoadCustomTypes().empty());
    EXPECT_EQ(PublicModule(), Module.get());

    // A second start opens what the first made; the current file is read back.
    SavedMarker("Kept", "A\\", "/a.c");
    // Writing LastFileName into the settings before Restart shows the new module reads the current
    // file back at start-up. The one saved marker still counted afterwards shows the second start
    // opened the existing library rather than making a new one.
    Settings().WriteString("Setup", "LastFileName", "/home/u/a.c");
    Restart();
    EXPECT_EQ(Module->LastFileName, "/home/u/a.c");
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), 1);
}

TEST_F(PublicModuleTest, FreshFolderGetsTheFirstSettingsWithItsFileTypesAndAnOwnOneStays) {
    EXPECT_EQ(ReadBytes(IniFileName()), FirstSettingsText());
    std::string mask = AllFileTypesMask(Settings());
    for (const char* ext : {"*.pas", "*.cpp", "*.java", "*.py", "*.html"})
        EXPECT_NE(mask.find(ext), std::string::npos) << ext;
    EXPECT_EQ(FileTypeOfExt(Settings(), ".pas"), "Pascal");

    // A settings file the user has written, even one with a single own file type, is kept byte for
    // byte by the next start and is not replaced by the first settings.
    WriteBytes(IniFileName(), "[FileType]\nMine=*.x|#||True\n");
    Restart();
    EXPECT_EQ(ReadBytes(IniFileName()), "[FileType]\nMine=*.x|#||True\n");
}

TEST_F(PublicModuleTest, ShutDownCompactsTheLibrary) {
    // Three hundred markers with 200-byte titles grow the library file. Its size is taken only
    // after Module.reset(), so shut-down has already run. After the markers are cleared, a second
    // shut-down must leave the file smaller than that size.
    for (int i = 0; i < 300; ++i) SavedMarker(std::string(200, 'x') + std::to_string(i), "A\\", "/a.c");
    Module.reset();
    auto grown = std::filesystem::file_size(Home.File("Pinlore.Abs"));
    Start();
    LibraryFactory().ClearMarkers();
    Module.reset();
    EXPECT_LT(std::filesystem::file_size(Home.File("Pinlore.Abs")), grown);
    // Once shut down, no module is public. Start() runs again so the fixture ends holding a
    // module.
    EXPECT_EQ(PublicModule(), nullptr);
    Start();
}

TEST_F(PublicModuleTest, UnopenableLibraryStopsStartUpCleanly) {
    // The broken library is written while no module is running. Start must then throw
    // EDatabaseError naming the file, leave no public module and leave the file's bytes untouched.
    // Removing the file lets the last Start make a fresh library.
    Module.reset();
    WriteBytes(Home.File("Pinlore.Abs"), "not a library");
    try {
        Start();
        FAIL() << "started on a broken library";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(Home.File("Pinlore.Abs")));
    }
    EXPECT_EQ(PublicModule(), nullptr);
    EXPECT_EQ(ReadBytes(Home.File("Pinlore.Abs")), "not a library");
    std::filesystem::remove(Home.File("Pinlore.Abs"));
    Start();
}

TEST_F(PublicModuleTest, CustomTypeListAddsWithoutCaseDuplicatesAndRemovesOne) {
    EXPECT_TRUE(AddCustomType("Net\\"));
    EXPECT_TRUE(AddCustomType("Parsing\\Lexer\\"));
    // Adding a type already listed in other letter case still returns true but writes nothing. The
    // list file holds one type per line, each ending in CR LF.
    EXPECT_TRUE(AddCustomType("NET\\"));  // already there in other letter case
    EXPECT_EQ(ReadBytes(CustomTypeFileName()), "Net\\\r\nParsing\\Lexer\\\r\n");
    // Removing a type that is not listed also returns true. Removal ignores case, so "net\\" takes
    // out "Net\\".
    EXPECT_TRUE(RemoveCustomType("missing\\"));
    EXPECT_TRUE(RemoveCustomType("net\\"));
    EXPECT_THAT(LoadCustomTypes(), testing::ElementsAre("Parsing\\Lexer\\"));

    // A list that vanished reads as empty and is created by the next change.
    std::filesystem::remove(CustomTypeFileName());
    // With its file removed, the list loads empty, and the next add creates the file again.
    EXPECT_TRUE(LoadCustomTypes().empty());
    EXPECT_TRUE(AddCustomType("X\\"));
    EXPECT_THAT(LoadCustomTypes(), testing::ElementsAre("X\\"));
}

TEST_F(PublicModuleTest, FirstRunFlagSurvivesARestart) {
    EXPECT_TRUE(IsFirstRun());
    EXPECT_TRUE(IsFirstRun());  // asking does not clear it
    EXPECT_TRUE(ClearFirstRun());
    EXPECT_FALSE(IsFirstRun());
    Restart();
    EXPECT_FALSE(IsFirstRun());

    // A missing value reads as the default passed in. A value written with RegWriteBool reads
    // back.
    EXPECT_FALSE(RegReadBool(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\", "Missing", false));
    EXPECT_TRUE(RegReadBool(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\", "Missing", true));
    EXPECT_TRUE(RegWriteBool(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\", "On", true));
    EXPECT_TRUE(RegReadBool(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\", "On", false));
}

TEST_F(PublicModuleTest, CloneKeepsEveryFieldAndTheFavouriteMark) {
    auto fav = SavedMarker("-Parse", "P\\", "/a.pas", "hint");
    auto copy = CloneMarker(*fav);
    // A leading "-" in the title marks a favourite. The clone splits it into TitlePrefix "-" and
    // Title "Parse", keeps the Id and factory, and still counts as the same marker, yet its State
    // is dosNew.
    EXPECT_EQ(copy->State, dosNew);
    EXPECT_EQ(copy->Id, fav->Id);
    EXPECT_EQ(copy->TitlePrefix, "-");
    EXPECT_EQ(copy->Title, "Parse");
    EXPECT_EQ(copy->Factory, &LibraryFactory());
    EXPECT_TRUE(SameMarker(*copy, *fav));
}

TEST_F(PublicModuleTest, ExistingFileMeansAFileNotAFolder) {
    WriteBytes(Home.File("f.c"), "x");
    EXPECT_TRUE(IsExistingFile(Home.File("f.c")));
    // A folder, a missing path and the empty string all give false.
    EXPECT_FALSE(IsExistingFile(Home.Path().string()));
    EXPECT_FALSE(IsExistingFile(Home.File("missing.c")));
    EXPECT_FALSE(IsExistingFile(""));
}

}  // namespace
}  // namespace pinlore::test
