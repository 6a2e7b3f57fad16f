// pinlore-cli's search path, reload --all, file type and custom type commands,
// driven end to end.
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Fixture whose settings file lists an enabled Slashes type and a Braces type for *.pas that is
// written disabled, and whose source folder holds subfolders a, b and c that are not yet search
// paths.
class CliSetup : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Home.File("pinlore.INI"), FileTypesText({kSlashesType, {"Braces", "*.pas|{|}|False"}}));
        for (const char* d : {"a", "b", "c"}) fs::create_directories(Src.Path() / d);
    }
    TRun Run(const std::vector<std::string>& args) { return RunCli(Home, Io, args); }
    // Full path of a subfolder of the source folder, as the path commands and file writes take it.
    std::string Dir(const char* d) { return Src.File(d); }
    static std::string Marker(const std::string& title) {
        return "//<-M-><-C->" + title + "</-C-><-T->T\\</-T-><-H-></-H-></-M->\n";
    }
    TempDir Home, Src, Io;
};

TEST_F(CliSetup, PathCommandsKeepTheSearchPathsWithTheWindowsChecks) {
    EXPECT_EQ(Run({"path", "add", Dir("a")}).Status, 0);
    EXPECT_EQ(Run({"path", "add", Dir("b")}).Status, 0);
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Each refusal exits with status 1 and its message; replacing a by b is refused because b is
    // already a path.
    const Case refused[] = {
        {{"path", "add", Dir("a")}, "is a search path already."},
        {{"path", "add", Dir("none")}, "Directory not exist!"},
        {{"path", "add", ""}, "Please input the directory for search!"},
        {{"path", "remove", Dir("c")}, "is not a search path."},
        {{"path", "replace", Dir("a"), Dir("b")}, "is a search path already."},
    };
    for (const auto& c : refused) {
        const TRun r = Run(c.args);
        EXPECT_EQ(r.Status, 1) << c.err;
        EXPECT_THAT(r.Err, HasSubstr(c.err));
    }
    EXPECT_EQ(Run({"path", "replace", Dir("a"), Dir("c")}).Status, 0);
    EXPECT_EQ(Run({"path", "remove", Dir("b")}).Status, 0);
    EXPECT_EQ(Run({"paths"}).Out, Dir("c") + "\n");
    // An unknown path subcommand is a usage error, status 2, unlike the refusals above.
    EXPECT_EQ(Run({"path", "move", Dir("c")}).Status, 2);
}

TEST_F(CliSetup, ReloadAllSumsEveryPath) {
    WriteBytes(Dir("a") + "/x.c", Marker("X1") + Marker("X2"));
    WriteBytes(Dir("b") + "/y.c", Marker("Y"));
    // Not counted: its Braces file type is disabled in the settings, so the sum is 2 files (x.c,
    // y.c) and 3 markers.
    WriteBytes(Dir("b") + "/z.pas", "{<-M-><-C->Z</-C-><-T->T\\</-T-><-H-></-H-></-M->}\n");  // disabled type
    for (const char* d : {"a", "b"}) ASSERT_EQ(Run({"path", "add", Dir(d)}).Status, 0);
    const TRun r = Run({"reload", "--all"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "All Path Reload Complete.\nFiles:  2.\nMarkers:  3.\n");
    EXPECT_THAT(Run({"markers"}).Out, HasSubstr("X2"));
    // The same reload as without --all, with its options.
    std::filesystem::create_directories(Dir("a") + "/gen");
    WriteBytes(Dir("a") + "/gen/w.c", Marker("W"));
    // With gen excluded the counts stay at 2 files and 3 markers; the plain reload after it no
    // longer excludes gen and reaches 3 and 4.
    EXPECT_EQ(Run({"reload", "--all", "--full", "--exclude=gen"}).Out, r.Out);
    EXPECT_EQ(Run({"reload"}).Out, "All Path Reload Complete.\nFiles:  3.\nMarkers:  4.\n");
}

TEST_F(CliSetup, FileTypesAreListedAndChangedInTableOrder) {
    // Columns are name, extensions, start, finish and enabled, separated by tabs, in the order of
    // the settings table.
    EXPECT_EQ(Run({"filetypes"}).Out, "Slashes\t*.c;*.h\t//\t\tTrue\nBraces\t*.pas\t{\t}\tFalse\n");
    EXPECT_EQ(Run({"filetypes", "add", "Hash", "*.py", "#", ""}).Status, 0);
    // A finish of "--" follows the "--" that ends the options.
    EXPECT_EQ(Run({"filetypes", "add", "--disabled", "--", "Sql", "*.sql", "", "--"}).Status, 0);
    EXPECT_THAT(Run({"filetypes"}).Out, HasSubstr("Sql\t*.sql\t\t--\tFalse\n"));
    // Names are matched without regard to case, here and for the removal of SQL below.
    EXPECT_EQ(Run({"filetypes", "enable", "braces"}).Status, 0);
    EXPECT_EQ(Run({"filetypes", "disable", "Slashes"}).Status, 0);
    EXPECT_EQ(Run({"filetypes", "edit", "Hash", "--exts", "*.py;*.pyw", "--finish=#"}).Status, 0);
    EXPECT_EQ(Run({"filetypes", "remove", "SQL"}).Status, 0);
    EXPECT_EQ(Run({"filetypes"}).Out,
              "Slashes\t*.c;*.h\t//\t\tFalse\nBraces\t*.pas\t{\t}\tTrue\nHash\t*.py;*.pyw\t#\t#\tTrue\n");

    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // A name may not hold "|" or "=", and a different case of an existing name counts as taken.
    const Case refused[] = {
        {{"filetypes", "add", "HASH", "*.x", "#", ""}, "already"},
        {{"filetypes", "add", "P|Q", "*.x", "#", ""}, "\"|\""},
        {{"filetypes", "add", "a=b", "*.x", "#", ""}, "\"=\""},
        {{"filetypes", "add", "Empty", "", "#", ""}, "Please input a valid fileExtList!"},
        {{"filetypes", "edit", "Hash", "--start", "a|b"}, "\"|\""},
        {{"filetypes", "remove", "Nope"}, "There is no file type named"},
    };
    for (const auto& c : refused) {
        const TRun r = Run(c.args);
        EXPECT_EQ(r.Status, 1) << c.err;
        EXPECT_THAT(r.Err, HasSubstr(c.err));
    }
    // Too few arguments for add is a usage error, status 2.
    EXPECT_EQ(Run({"filetypes", "add", "X", "*.x"}).Status, 2);
    // The settings file keeps each type as one line: extensions, start, finish and enabled joined
    // by "|".
    EXPECT_THAT(ReadBytes(Home.File("pinlore.INI")), HasSubstr("Hash=*.py;*.pyw|#|#|True"));
}

TEST_F(CliSetup, CustomTypesAreListedAddedAndRemoved) {
    EXPECT_EQ(Run({"customtypes", "add", "Parsing\\Lexer\\"}).Status, 0);
    EXPECT_EQ(Run({"customtypes", "add", "Net\\"}).Status, 0);
    EXPECT_EQ(Run({"customtypes", "add", "net\\"}).Status, 1);
    // As the type tree adds them: one trailing "\", no blank entries.
    EXPECT_EQ(Run({"customtypes", "add", "Net"}).Status, 1);
    EXPECT_EQ(Run({"customtypes", "add", "  "}).Status, 1);
    EXPECT_EQ(Run({"customtypes"}).Out, "Parsing\\Lexer\\\nNet\\\n");
    // Removal also ignores case; the second removal finds nothing and exits 1.
    EXPECT_EQ(Run({"customtypes", "remove", "NET\\"}).Status, 0);
    EXPECT_EQ(Run({"customtypes", "remove", "Net\\"}).Status, 1);
    // The custom types file holds each remaining type on a line ending in CRLF.
    EXPECT_EQ(ReadBytes(Home.File("CustomType.dll")), "Parsing\\Lexer\\\r\n");
    EXPECT_THAT(Run({"--help"}).Out, HasSubstr("filetypes edit NAME [--exts E] [--start S] [--finish F]"));
}

}  // namespace
}  // namespace pinlore::test
