// Where the program's files live, and the per-user folder's first start.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "service/ProgramFolder.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFolder, ChoosesHomeVariableThenAUsableExecutableFolderThenTheUserDataFolder) {
    TempDir t;
    fs::create_directories(t.Path() / "build");
    WriteBytes(t.File("build/pinlore.INI"), "");
    fs::create_directories(t.Path() / "portable");
    WriteBytes(t.File("portable/Pinlore.Abs"), "");
    fs::create_directories(t.Path() / "prefix/bin");  // installed: no program files beside it
    const std::string bin = t.File("prefix/bin");

    struct TCase {
        TProgramFolderInputs In;
        std::string Expected;
    } cases[] = {
        {{"/my/home/", t.File("build"), "/xdg", "/home/u"}, "/my/home"},
        {{"", t.File("build"), "/xdg", "/home/u"}, t.File("build")},
        {{"", t.File("portable") + "/", "", "/home/u"}, t.File("portable")},
        {{"", bin, "/xdg/", "/home/u"}, "/xdg/pinlore"},
        {{"", bin, "", "/home/u/"}, "/home/u/.local/share/pinlore"},
        {{"", bin, "relative/data", "/home/u"}, "/home/u/.local/share/pinlore"},  // relative: ignored
        {{"", "", "", "/home/u"}, "/home/u/.local/share/pinlore"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseProgramFolder(c.In), c.Expected) << c.In.ExecutableDir << " " << c.In.XdgDataHome;

    // A folder holding the program's files that may not be written is no
    // program folder (root may write anywhere, so only for other users).
    if (::geteuid() != 0) {
        fs::permissions(t.Path() / "build", fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(ChooseProgramFolder({"", t.File("build"), "", "/home/u"}), "/home/u/.local/share/pinlore");
    }
}

TEST(ProgramFolder, FirstStartCopiesTheSharedFilesOnceAndWritably) {
    TempDir t;
    fs::create_directories(t.Path() / "prefix/bin");
    fs::create_directories(t.Path() / "prefix/share/pinlore/Example/sub");
    WriteBytes(t.File("prefix/share/pinlore/pinlore.INI"), "[FileType]\n");
    WriteBytes(t.File("prefix/share/pinlore/Help.html"), "<html>");
    WriteBytes(t.File("prefix/share/pinlore/Example/sub/a.c"), "int a;\n");
    for (auto& e : fs::recursive_directory_iterator(t.Path() / "prefix/share"))
        if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::remove);

    const std::string shared = SharedDataDir(t.File("prefix/bin"));
    EXPECT_EQ(shared, t.File("prefix/share/pinlore"));
    EXPECT_EQ(SharedDataDir(t.File("prefix")), "");  // no share/pinlore beside it

    const std::string dir = t.File("home/.local/share/pinlore");
    ASSERT_TRUE(MakeUserProgramFolder(dir, shared));
    EXPECT_EQ(ReadBytes(dir + "/pinlore.INI"), "[FileType]\n");
    EXPECT_EQ(ReadBytes(dir + "/Help.html"), "<html>");
    EXPECT_EQ(ReadBytes(dir + "/Example/sub/a.c"), "int a;\n");
    EXPECT_TRUE((fs::status(dir + "/Example/sub/a.c").permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    // No staging folder is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.Path() / "home/.local/share"), fs::directory_iterator()), 1);

    // An existing folder is the user's: nothing is copied into it again.
    WriteBytes(dir + "/pinlore.INI", "mine");
    fs::remove_all(dir + "/Example");
    ASSERT_TRUE(MakeUserProgramFolder(dir, shared));
    EXPECT_EQ(ReadBytes(dir + "/pinlore.INI"), "mine");
    EXPECT_FALSE(fs::exists(dir + "/Example"));

    // Without an installed shared folder the folder is made empty.
    ASSERT_TRUE(MakeUserProgramFolder(t.File("bare/pinlore"), ""));
    EXPECT_TRUE(fs::is_empty(t.File("bare/pinlore")));
}

// A folder named by PINLORE_HOME that is new or empty gets the first files
// from the installed share folder or from the build tree's program folder;
// one that holds settings or a library is the user's and stays as it is.
TEST(ProgramFolder, AHomeVariableFolderThatIsNewOrEmptyGetsTheFirstFiles) {
    TempDir t;
    fs::create_directories(t.Path() / "build/app/Example/sub");
    WriteBytes(t.File("build/app/pinlore"), "");
    WriteBytes(t.File("build/app/pinlore.INI"), "[FileType]\n");
    WriteBytes(t.File("build/app/Help.html"), "<html>");
    WriteBytes(t.File("build/app/Example/sub/a.c"), "int a;\n");
    const std::string source = ProgramFilesSource(t.File("build/app"));
    EXPECT_EQ(source, t.File("build/app"));
    EXPECT_EQ(ProgramFilesSource(t.File("build")), "");

    for (const char* name : {"empty", "new/deeper"}) {
        SCOPED_TRACE(name);
        const std::string dir = t.File(name);
        if (std::string(name) == "empty") fs::create_directories(dir);
        ASSERT_TRUE(FillProgramFolder(dir, source));
        EXPECT_EQ(ReadBytes(dir + "/pinlore.INI"), "[FileType]\n");
        EXPECT_EQ(ReadBytes(dir + "/Help.html"), "<html>");
        EXPECT_EQ(ReadBytes(dir + "/Example/sub/a.c"), "int a;\n");
        EXPECT_FALSE(fs::exists(dir + "/pinlore"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // no staging left
    }

    const std::string used = t.File("used");
    fs::create_directories(used);
    WriteBytes(used + "/pinlore.INI", "mine");
    ASSERT_TRUE(FillProgramFolder(used, source));
    EXPECT_EQ(ReadBytes(used + "/pinlore.INI"), "mine");
    EXPECT_FALSE(fs::exists(used + "/Example"));
    EXPECT_FALSE(fs::exists(used + "/Help.html"));
}

}  // namespace
}  // namespace pinlore::test
