// pinlore-cli: the built program driven end to end, and its command line.
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliApp.h"
#include "CliRunner.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The programs started meanwhile give up on a busy library after 50 ms, not
// after the 5 s a user's program waits.
struct TShortBusyWait {
    // setenv with a third argument of 1 overwrites any value already set, so every program started
    // while this object lives inherits the 50 ms value; the destructor removes the variable so
    // later tests go back to the default wait.
    TShortBusyWait() { ::setenv("PINLORE_BUSY_TIMEOUT_MS", "50", 1); }
    ~TShortBusyWait() { ::unsetenv("PINLORE_BUSY_TIMEOUT_MS"); }
};

// Each test gets fresh folders: Home holds the settings file and the library Pinlore.Abs, Src the
// sources to scan, Io the files RunCli uses for the program's streams.
class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Each file type line reads name=extensions|comment start|comment end|enabled: .c and .h
        // files take markers after "//", .pas files take them inside braces. The later test that
        // writes False shows the last field switches a type off.
        WriteBytes(Home.File("pinlore.INI"), "[FileType]\nSlashes=*.c;*.h|//||True\nBraces=*.pas|{|}|True\n");
        fs::create_directories(Src.Path() / "sub");
        A = Src.File("a.c");
        B = Src.File("sub/b.pas");
        WriteBytes(A, "int a;\n" + Slash("Open", "Net\\Tcp\\") + "\nint b;\n" + Slash("-Star", "Net\\") + "\n");
        WriteBytes(B,
                   "{<-R->True</-R->}\r\nbegin\r\n{<-M-><-C->Parse</-C-><-T->Parsing\\Lexer\\</-T-><-H->h</-H-></"
                   "-M->}\r\nend.\r\n");
        // .txt is no configured type, so this marker is never counted: import reports 2 files and
        // 3 markers, not 3 and 4.
        WriteBytes(Src.File("sub/notes.txt"), Slash("Ignored", "X\\") + "\n");
    }

    // Builds a marker in the "//" form with an empty hint. It has no newline, so callers add the
    // line breaks that fix each marker's line number.
    static std::string Slash(const std::string& title, const std::string& type) {
        return "//<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H-></-H-></-M->";
    }

    // RunCli (from CliRunner.h) is given Home and Io, and the test reads back Status, Out and Err.
    TRun Run(const std::vector<std::string>& args) { return RunCli(Home, Io, args); }

    TempDir Home, Src, Io;
    std::string A, B;
};

TEST_F(CliEndToEnd, ImportQueryReloadAndEmpty) {
    // The trailing "/" is dropped when the path is stored: "paths" prints Src without it.
    TRun r = Run({"import", Src.Path().string() + "/"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // 2 markers in a.c plus 1 in b.pas. notes.txt is neither counted nor read.
    EXPECT_EQ(r.Out, "Files:  2.\nMarkers:  3.\n");
    EXPECT_EQ(r.Err, "");  // not a terminal: no progress line

    // Lines of the files on disk; b.pas's read marker line counts.
    EXPECT_EQ(Run({"markers"}).Out,
              A + ":2: Open [Net\\Tcp\\]\n" + A + ":4: Star [Net\\]\n" + B + ":3: Parse [Parsing\\Lexer\\]\n");
    EXPECT_EQ(Run({"markers", "--type", "net"}).Out, A + ":2: Open [Net\\Tcp\\]\n" + A + ":4: Star [Net\\]\n");
    EXPECT_EQ(Run({"markers", "--type", "Net\\Tcp"}).Out, A + ":2: Open [Net\\Tcp\\]\n");
    EXPECT_EQ(Run({"markers", "--file", B}).Out, B + ":3: Parse [Parsing\\Lexer\\]\n");
    // The expected output shows "_" and "%" acting as wildcards, case aside: Parse is P, one
    // character, r, then anything. Open and Star do not fit.
    EXPECT_EQ(Run({"markers", "--key", "P_R%"}).Out, B + ":3: Parse [Parsing\\Lexer\\]\n");
    // A single quote is taken as a plain character and causes no failure: no marker contains O',
    // so nothing is printed.
    EXPECT_EQ(Run({"markers", "--key", "O'"}).Out, "");
    EXPECT_EQ(Run({"markers", "--favourites"}).Out, A + ":4: Star [Net\\]\n");
    // Options combine: Star is the only favourite and does not match "open", so the result is
    // empty.
    EXPECT_EQ(Run({"markers", "--favourites", "--key", "open"}).Out, "");
    EXPECT_EQ(Run({"files", "--read"}).Out, B + "\tread\n");
    EXPECT_EQ(Run({"files"}).Out, A + "\tunread\n" + B + "\tread\n");
    EXPECT_EQ(Run({"paths"}).Out, Src.Path().string() + "\n");
    // Each type is listed once, in sorted order, with its trailing backslash.
    EXPECT_EQ(Run({"types"}).Out, "Net\\\nNet\\Tcp\\\nParsing\\Lexer\\\n");

    // A marker moved down, one removed, one added: the library follows at reload.
    WriteBytes(A, "int a;\n\n" + Slash("Open", "Net\\Tcp\\") + "\n" + Slash("New", "Net\\") + "\n");
    EXPECT_EQ(Run({"markers", "--file", A}).Out, A + ":0: Star [Net\\]\n" + A + ":3: Open [Net\\Tcp\\]\n");
    r = Run({"reload"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // After reload, a.c counts 2 (Open, New) and b.pas 1, so the totals are again 2 files and 3
    // markers.
    EXPECT_EQ(r.Out, "All Path Reload Complete.\nFiles:  2.\nMarkers:  3.\n");
    EXPECT_EQ(Run({"markers", "--file", A}).Out, A + ":3: Open [Net\\Tcp\\]\n" + A + ":4: New [Net\\]\n");

    // "empty" drops files and markers but keeps the search path, which is why the reload below
    // rebuilds the same totals.
    r = Run({"empty"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Run({"markers"}).Out, "");
    EXPECT_EQ(Run({"files"}).Out, "");
    EXPECT_EQ(Run({"paths"}).Out, Src.Path().string() + "\n");
    EXPECT_EQ(Run({"reload"}).Out, "All Path Reload Complete.\nFiles:  2.\nMarkers:  3.\n");
}

TEST_F(CliEndToEnd, AddFilesReplacesThoseFilesOnly) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    WriteBytes(A, Slash("Only", "Net\\") + "\n");
    // A is named twice but counted once. The file now has a single marker, which replaces its
    // three-line content in the library.
    TRun r = Run({"add-files", A, A});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Files:  1.\nMarkers:  1.\n");
    EXPECT_EQ(Run({"markers", "--type", "Net"}).Out, A + ":1: Only [Net\\]\n");

    // The missing file makes the status 1, but B after it is still added: the totals 1 and 1 are B
    // and its Parse marker.
    r = Run({"add-files", Src.File("missing.c"), B});
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr(Src.File("missing.c")));
    EXPECT_THAT(r.Err, HasSubstr("No such file or directory. The file was not added.\n"));
    EXPECT_EQ(r.Out, "Files:  1.\nMarkers:  1.\n");
}

TEST_F(CliEndToEnd, RenameTypeRewritesLibraryAndFilesOfThatTypeOnly) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    TRun r = Run({"rename-type", "Net", "Network\\"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Markers:  1.\n");
    EXPECT_EQ(Run({"markers", "--file", A}).Out, A + ":2: Open [Net\\Tcp\\]\n" + A + ":4: Star [Network\\]\n");
    // The source file itself is rewritten, and the leading "-" of the favourite title is kept.
    EXPECT_THAT(ReadBytes(A), HasSubstr(Slash("-Star", "Network\\")));
    // "\\" alone is a type with an empty name, a usage error (status 2) rather than a failed
    // change.
    r = Run({"rename-type", "X", "\\"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_THAT(r.Err, HasSubstr("names a type without a name"));
}

TEST_F(CliEndToEnd, ImportOfAMissingFolderLeavesTheLibraryAlone) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    // The library bytes are saved so the failed import below can be shown to have written nothing.
    std::string before = ReadBytes(Home.File("Pinlore.Abs"));
    TRun r = Run({"import", Src.File("nope")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "pinlore-cli: " + Src.File("nope") + ": Directory not exist!\n");
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(ReadBytes(Home.File("Pinlore.Abs")), before);
}

TEST_F(CliEndToEnd, ReloadOfSomethingThatIsNoFolderNorSearchPathIsRefused) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    TRun run = Run({"reload", A});  // a file of the library, not a folder
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "pinlore-cli: " + A + ": Directory not exist!\n");
    EXPECT_THAT(Run({"markers", "--file", A}).Out, HasSubstr("Open"));  // its entries stay

    // A search path whose folder vanished is still reloaded: its entries go.
    fs::remove_all(Src.Path());
    // Src no longer exists, yet as a stored search path it is reloaded with status 0, and its
    // files and markers are dropped.
    EXPECT_EQ(Run({"reload", Src.Path().string()}).Status, 0);
    EXPECT_EQ(Run({"markers"}).Out, "");
}

TEST_F(CliEndToEnd, BrokenLibraryIsAnErrorInPlainWords) {
    // Any command that opens the library, even the read-only "paths", fails with status 1 and
    // names the file.
    WriteBytes(Home.File("Pinlore.Abs"), "not a library");
    TRun r = Run({"paths"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("Pinlore.Abs"));
}

TEST_F(CliEndToEnd, ProgressLineOnATerminalIsClearedAtTheEnd) {
    ::setenv("PINLORE_HOME", Home.Path().c_str(), 1);
    std::ostringstream out, err;
    cli::TCliOptions terminal;
    terminal.ShowProgress = true;
    terminal.Columns = 20;  // narrower than any title of a temporary path
    int status = cli::RunCli({"import", Src.Path().string()}, out, err, terminal);
    ::unsetenv("PINLORE_HOME");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "Files:  2.\nMarkers:  3.\n");
    // The progress line starts with a carriage return so each update overwrites the last one.
    EXPECT_THAT(err.str(), StartsWith("\r"));
    EXPECT_THAT(err.str(), HasSubstr("..."));  // a long path keeps its end
    // At the end a carriage return and the ANSI erase-to-end-of-line sequence clear the progress
    // line, so nothing of it stays on the terminal.
    EXPECT_THAT(err.str(), ::testing::EndsWith("\r\x1b[K"));
}

TEST_F(CliEndToEnd, ImportWithoutMatchingFilesLeavesTheLibraryAlone) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    fs::create_directories(Src.Path() / "docs");
    WriteBytes(Src.File("docs/notes.txt"), "text\n");
    std::string before = ReadBytes(Home.File("Pinlore.Abs"));
    // docs holds only a .txt file, so no file matches: status 1, nothing printed, and the library
    // bytes are unchanged.
    TRun r = Run({"import", Src.File("docs")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("no file of an enabled file type under " + Src.File("docs")));
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(ReadBytes(Home.File("Pinlore.Abs")), before);

    // No enabled type at all: the settings file is named, reload keeps the entries too.
    WriteBytes(Home.File("pinlore.INI"), "[FileType]\nSlashes=*.c|//||False\n");
    for (const char* command : {"import", "reload"}) {
        r = Run({command, Src.Path().string()});
        EXPECT_EQ(r.Status, 1) << command;
        EXPECT_THAT(r.Err, HasSubstr("no file type is enabled in " + Home.File("pinlore.INI"))) << command;
        EXPECT_EQ(r.Out, "") << command;
    }
    EXPECT_EQ(ReadBytes(Home.File("Pinlore.Abs")), before);
}

TEST_F(CliEndToEnd, FailedCommitIsAnErrorWithoutFigures) {
    ASSERT_EQ(Run({"paths"}).Status, 0);  // makes the library
    const TShortBusyWait shortWait;
    // Another program reads the library all along: the import's commit
    // waits for it in vain.
    sqlite3* reader = nullptr;
    // The open statement, stepped to its first row and not finalized, keeps a read lock on the
    // database until sqlite3_finalize below. The import's commit cannot finish while the lock is
    // held, and with the 50 ms wait it gives up.
    ASSERT_EQ(sqlite3_open(Home.File("Pinlore.Abs").c_str(), &reader), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select * from sqlite_master", -1, &rows, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    TRun r = Run({"import", Src.Path().string()});
    sqlite3_finalize(rows);
    sqlite3_close(reader);
    EXPECT_EQ(r.Status, 1);
    // No totals are printed when the commit fails, and the two checks below show that neither the
    // markers nor the search path were stored.
    EXPECT_EQ(r.Out, "");
    EXPECT_THAT(r.Err, HasSubstr("could not be stored in the library \"" + Home.File("Pinlore.Abs") + "\""));
    EXPECT_THAT(r.Err, HasSubstr("busy"));
    EXPECT_EQ(Run({"markers"}).Out, "");
    EXPECT_EQ(Run({"paths"}).Out, "");
}

TEST_F(CliEndToEnd, FreshProgramFolderGetsTheFileTypes) {
    // With no settings file, the program writes one with a [FileType] section. Its types include
    // .c and .pas, since the totals match those from the fixture's settings.
    fs::remove(Home.File("pinlore.INI"));
    TRun r = Run({"import", Src.Path().string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Files:  2.\nMarkers:  3.\n");
    EXPECT_THAT(ReadBytes(Home.File("pinlore.INI")), HasSubstr("[FileType]"));
}

TEST_F(CliEndToEnd, EveryMarkerGetsItsOwnLineWhateverItsDelimiters) {
    const std::string twice = "{<-M-><-C->Twice</-C-><-T->T\\</-T-><-H-></-H-></-M->}";
    WriteBytes(B, "begin\r\n" + twice + "\r\nx;\r\n" + twice +
                      "\r\n{<-M-><-C->Slashed</-C-><-T->T\\</-T-><-H-></-H-></-M->}\r\n");
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    // Written since by another tool with other delimiters, one line lower.
    WriteBytes(B, "begin\r\n" + twice + "\r\nx;\r\n" + twice + "\r\n\r\n" +
                      "//<-M-><-C->Slashed</-C-><-T->T\\</-T-><-H-></-H-></-M->\r\n");
    EXPECT_EQ(Run({"markers", "--file", B}).Out,
              B + ":2: Twice [T\\]\n" + B + ":4: Twice [T\\]\n" + B + ":6: Slashed [T\\]\n");
    // One copy gone: the other keeps its line, the second marker has none.
    WriteBytes(B, "begin\r\nx;\r\n" + twice + "\r\n");
    EXPECT_EQ(Run({"markers", "--file", B}).Out,
              B + ":0: Slashed [T\\]\n" + B + ":0: Twice [T\\]\n" + B + ":3: Twice [T\\]\n");
}

TEST_F(CliEndToEnd, OutputThatCannotBeWrittenIsAnError) {
    // 2000 marker lines of output from "markers" is more than the output buffer holds, so a write
    // is attempted while the program runs.
    for (int i = 0; i < 2000; ++i)  // more output than any buffer holds
        WriteBytes(Src.File("sub/f" + std::to_string(i) + ".c"), Slash("M" + std::to_string(i), "Bulk\\") + "\n");
    for (std::vector<std::string> args : {std::vector<std::string>{"import", Src.Path().string()},
                                          std::vector<std::string>{"markers"}, std::vector<std::string>{"--help"}}) {
        std::string cmd = "PINLORE_HOME=" + Quote(Home.Path().string()) + " " + Quote(PINLORE_CLI_PATH);
        for (const auto& a : args) cmd += " " + Quote(a);
        // Writes to the Linux device /dev/full always fail with ENOSPC. Each of the three commands
        // must notice this, print one error line and exit with 1.
        cmd += " >/dev/full 2>" + Quote(Io.File("err"));
        int raw = std::system(cmd.c_str());
        // std::system returns a wait status: WEXITSTATUS gives the exit code, and -1 stands for an
        // end by a signal.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args[0];
        EXPECT_EQ(ReadBytes(Io.File("err")), "pinlore-cli: write error: No space left on device\n") << args[0];
    }
}

TEST_F(CliEndToEnd, EveryMessageNamesTheProgramAndWhatItIsAbout) {
    // Another program writes the library throughout.
    ASSERT_EQ(Run({"paths"}).Status, 0);
    const TShortBusyWait shortWait;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(Home.File("Pinlore.Abs").c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until the ROLLBACK, so the import
    // meets a writer for its whole run.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    TRun r = Run({"import", Src.Path().string()});
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(r.Status, 1);
    // The whole error output is this single line.
    EXPECT_EQ(r.Err, "pinlore-cli: the library is busy (another Pinlore program is writing it)\n");
    EXPECT_EQ(r.Out, "");

    // A folder that is not there is named as given.
    fs::path cwd = fs::current_path();
    // Src becomes the working folder so the relative paths below name real places; the message
    // repeats "sub/nope" as typed, not made absolute.
    fs::current_path(Src.Path());
    r = Run({"import", "sub/nope"});
    EXPECT_EQ(r.Err, "pinlore-cli: sub/nope: Directory not exist!\n");
    r = Run({"add-files", "gone.c"});
    // The working folder is restored before the check so later tests run where they started.
    fs::current_path(cwd);
    EXPECT_THAT(r.Err, StartsWith("pinlore-cli: "));
}

TEST_F(CliEndToEnd, ReadOnlyLibraryCanBeQueriedButNotChanged) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    const std::string library = Home.File("Pinlore.Abs");
    const std::string before = ReadBytes(library);
    // The library is made read-only for everyone. Queries still succeed, while import and empty
    // fail with status 1 and leave its bytes as they were.
    fs::permissions(library, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TRun r = Run({"markers", "--file", A});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, A + ":2: Open [Net\\Tcp\\]\n" + A + ":4: Star [Net\\]\n");
    for (const char* query : {"paths", "files", "types"}) EXPECT_EQ(Run({query}).Status, 0) << query;
    for (std::vector<std::string> change :
         {std::vector<std::string>{"import", Src.Path().string()}, std::vector<std::string>{"empty"}}) {
        r = Run(change);
        EXPECT_EQ(r.Status, 1) << change[0];
        EXPECT_THAT(r.Err, HasSubstr("the library is read-only")) << change[0];
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_EQ(ReadBytes(library), before);
}

TEST_F(CliEndToEnd, TwoImportsAtOnceStoreEveryMarkerOnce) {
    // Enough files that the two walks overlap.
    for (int i = 0; i < 300; ++i)
        WriteBytes(Src.File("sub/f" + std::to_string(i) + ".c"), Slash("M" + std::to_string(i), "Bulk\\") + "\n");
    std::string cmd = "PINLORE_HOME=" + Quote(Home.Path().string()) + " " + Quote(PINLORE_CLI_PATH) + " import " +
                      Quote(Src.Path().string());
    // The first import runs in a background subshell, the second in the foreground, and each
    // writes its exit code to its own file. "wait" holds the shell until both have ended.
    std::string both = "(" + cmd + " >/dev/null 2>" + Quote(Io.File("err1")) + "; echo $? >" + Quote(Io.File("rc1")) +
                       ") & " + cmd + " >/dev/null 2>" + Quote(Io.File("err2")) + "; echo $? >" +
                       Quote(Io.File("rc2")) + "; wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    EXPECT_EQ(ReadBytes(Io.File("rc1")), "0\n") << ReadBytes(Io.File("err1"));
    EXPECT_EQ(ReadBytes(Io.File("rc2")), "0\n") << ReadBytes(Io.File("err2"));
    TRun r = Run({"markers", "--type", "Bulk"});
    // Exactly 300 lines: the overlapping imports stored each Bulk marker once, not twice.
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 300);
    // The shared search path is stored once.
    EXPECT_EQ(Run({"paths"}).Out, Src.Path().string() + "\n");
}

TEST(CliCommandLine, UsageErrorsHelpAndVersion) {
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        // Out is a prefix the output must start with, Err a substring of the error output; ""
        // matches anything.
        const char* Out;
        const char* Err;
    };
    const TCase cases[] = {
        {{}, 2, "", "no command given"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"import"}, 2, "", "import: missing argument"},
        {{"import", "a", "b"}, 2, "", "too many arguments"},
        {{"add-files"}, 2, "", "missing argument"},
        {{"paths", "x"}, 2, "", "too many arguments"},
        {{"files", "--read", "--unread"}, 2, "", "exclude each other"},
        {{"markers", "--type"}, 2, "", "--type needs a value"},
        {{"markers", "--colour"}, 2, "", "unknown option '--colour'"},
        {{"files", "--read=yes"}, 2, "", "unknown option"},
        {{"import", ""}, 2, "", "pinlore-cli: import: empty argument"},
        {{"reload", ""}, 2, "", "pinlore-cli: reload: empty argument"},
        {{"add-files", "a.c", ""}, 2, "", "pinlore-cli: add-files: empty argument"},
        {{"markers", "--file", ""}, 2, "", "pinlore-cli: option --file needs a value"},
        {{"--help"}, 0, "Usage: pinlore-cli COMMAND", ""},
        {{"markers", "--help"}, 0, "Usage: pinlore-cli COMMAND", ""},
        {{"--version"}, 0, "pinlore-cli ", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        // This overload is called without terminal options, and the results go to string streams.
        int status = cli::RunCli(c.Args, out, err);
        // Failures are tagged with the first argument, or "(none)" for the empty command line,
        // whose front() must not be taken.
        SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args.front());
        EXPECT_EQ(status, c.Status);
        EXPECT_THAT(out.str(), StartsWith(c.Out));
        EXPECT_THAT(err.str(), HasSubstr(c.Err));
    }
}

}  // namespace
}  // namespace pinlore::test

namespace pinlore::test {
namespace {

// Every command goes through the same parser: its usage errors read alike,
// name the program and point to --help, and change nothing.
TEST(CliCommandLine, UsageErrorsOfEveryKindOfCommand) {
    // A fresh home: the check after the loop shows that no usage error creates the library.
    TempDir home, io;
    struct TCase {
        std::vector<std::string> Args;
        const char* Err;
    };
    // The cases include "customtypes bogus", which reports the missing argument, and "customtypes
    // bogus X", which reports the unknown action, so argument counts are checked before the action
    // name.
    const TCase cases[] = {
        {{"remove", "a.c:1", "--colour"}, "unknown option '--colour' for remove"},
        {{"favourite", "-x", "a.c:1"}, "unknown option '-x' for favourite"},
        {{"new", "a.c", "1", "--type", "T", "--title"}, "option --title needs a value"},
        {{"new", "a.c", "1", "--title=T"}, "new: --title and --type are needed"},
        {{"new", "a.c", "0", "--title", "T", "--type", "P"}, "'0' is not a line number (1 or more)"},
        {{"rename", "a.c:1", "x", "y"}, "rename: too many arguments"},
        {{"favourite"}, "favourite: missing argument"},
        {{"edit", "--hint", "h", "a.c"}, "'a.c' is not FILE:LINE"},
        {{"remove", "a.c:1", "--keep-line=yes"}, "unknown option '--keep-line=yes' for remove"},
        {{"filetypes", "edit", "X", "--colour", "1"}, "unknown option '--colour' for filetypes"},
        {{"filetypes", "edit", "X", "--exts"}, "option --exts needs a value"},
        // Here a word with a single "-" is an operand (a comment start may be one).
        {{"filetypes", "add", "X", "*.x", "-x"}, "filetypes: missing argument"},
        {{"path"}, "path: missing argument"},
        {{"filetypes", ""}, "filetypes: unknown action ''"},
        {{"path", "move", "x"}, "path: unknown action 'move'"},
        {{"customtypes", "bogus"}, "customtypes: missing argument"},
        {{"customtypes", "bogus", "X"}, "customtypes: unknown action 'bogus'"},
        {{"reload", "--all", "x"}, "reload: --all takes no folder"},
        {{"paths", "-0", "--json"}, "paths: --json and --null exclude each other"},
        {{"export", "--format", "csv", "x"}, "export: too many arguments"},
    };
    for (const auto& c : cases) {
        const TRun r = RunCli(home, io, c.Args);
        SCOPED_TRACE(c.Args.front());
        EXPECT_EQ(r.Status, 2);
        // Every usage error is the program name, the message, and a second line pointing to
        // --help, with nothing on standard output.
        EXPECT_EQ(r.Err, std::string("pinlore-cli: ") + c.Err + "\nTry 'pinlore-cli --help' for more information.\n");
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_FALSE(fs::exists(home.File("Pinlore.Abs")));

    // A refused change names the program too.
    const TRun refused = RunCli(home, io, {"customtypes", "remove", "Nope\\"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, "pinlore-cli: \"Nope\\\" is not in the custom type list.\n");
}

}  // namespace
}  // namespace pinlore::test
