// pinlore-cli after other programs were stopped or held back: the note of an
// interrupted write, a leftover temporary file, a writer killed in the middle
// of a transaction, a file size limit. The exit status tells whether the
// command did its work, and the messages say what happened.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "base/FileIO.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CliAfterTrouble : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Home.File("pinlore.INI"), FileTypesText({kSlashesType}));
        A = Src.File("a.c");
        WriteBytes(A, Text);
        ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    }

    TRun Run(const std::vector<std::string>& args) { return RunCli(Home, Io, args); }
    // The same after the shell words before (a limit, another user); Status
    // is -1 when the program was ended by a signal.
    TRun RunAfter(const std::string& before, const std::vector<std::string>& args) {
        std::string cmd = before + " env PINLORE_HOME=" + Quote(Home.Path().string()) + " " + Quote(PINLORE_CLI_PATH);
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " >" + Quote(Io.File("out")) + " 2>" + Quote(Io.File("err")) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(Io.File("out")), ReadBytes(Io.File("err"))};
    }

    const std::string Text = "int a;\n//<-M-><-C->Open</-C-><-T->Net\\</-T-><-H-></-H-></-M->\n";
    std::string Listed() const { return A + ":2: Open [Net\\]\n"; }
    TempDir Home, Src, Io;
    std::string A;
};

// A program was stopped while it wrote a.c in place, and then a line was
// appended to a.c: the next command leaves a.c alone, names its backup once,
// and does its own work with success.
TEST_F(CliAfterTrouble, AWriteNoteThatCannotBeActedOnIsToldOnceAndFailsNothing) {
    const std::string journal = Home.File("InterruptedWrites"), backup = Src.File(".a.c.pinlore-backup-Ab12Cd");
    fs::create_directories(journal);
    WriteBytes(backup, Text);
    WriteBytes(A, Text + "/* USER LINE */\n");
    WriteBytes(journal + "/x.inplace", A + "\n" + backup + "\n");

    TRun r = Run({"markers", "--allow-empty"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, Listed());
    EXPECT_THAT(r.Err, HasSubstr("\"" + A + "\""));
    EXPECT_THAT(r.Err, HasSubstr("\"" + Src.File("a.c.pinlore-backup-Ab12Cd") + "\""));
    EXPECT_EQ(ReadBytes(A), Text + "/* USER LINE */\n");
    EXPECT_EQ(ReadBytes(Src.File("a.c.pinlore-backup-Ab12Cd")), Text);

    r = Run({"markers", "--allow-empty"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "") << "told once";
}

// A reload or an import that only removed what a stopped write left behind
// succeeded, and says both.
TEST_F(CliAfterTrouble, RemovingALeftoverIsNoFailure) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"reload"}, std::vector<std::string>{"import", Src.Path().string()}}) {
        SCOPED_TRACE(command[0]);
        const std::string leftover = TemporaryFileNameFor(A);
        WriteBytes(leftover, "int a");
        const TRun r = Run(command);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr("Markers:  1."));
        EXPECT_THAT(r.Err, HasSubstr("Removed \"" + leftover + "\""));
        EXPECT_FALSE(fs::exists(leftover));
    }
}

// Under a file size limit (ulimit -f) the program is not ended by the
// limit's signal: the write that passes it fails as on a full disk, the
// message says why, and the file stays as it was.
TEST_F(CliAfterTrouble, AFileSizeLimitIsToldAndChangesNothing) {
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "int line" + std::to_string(i) + ";\n";
    big += "//<-M-><-C->Big</-C-><-T->Loose</-T-></-M->\n";  // the import writes it out whole
    const std::string bigFile = Src.File("big.c");
    WriteBytes(bigFile, big);
    const TRun r = RunAfter("ulimit -f 40;", {"import", Src.Path().string()});
    EXPECT_EQ(r.Status, 1) << "-1: ended by a signal";
    EXPECT_THAT(r.Err, HasSubstr("ulimit -f"));
    EXPECT_EQ(ReadBytes(bigFile), big);
    // The library took the import whole, or nothing of it when its own
    // write passed the limit.
    EXPECT_THAT(Run({"markers"}).Out, ::testing::AnyOf(Listed(), Listed() + bigFile + ":4001: Big [Loose\\]\n"));
}

// A writer killed in the middle of a transaction leaves a journal that only a
// program that may write can roll back; the readers do it and answer.
TEST_F(CliAfterTrouble, ReadersWorkAfterAWriterWasKilledInATransaction) {
    const std::string library = Home.File("Pinlore.Abs");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(library.c_str(), &db);
        // A small cache, so that the changes reach the file before the kill.
        sqlite3_exec(db,
                     "PRAGMA cache_size=2; BEGIN; CREATE TABLE junk(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                     "SELECT i+1 FROM n WHERE i<20000) INSERT INTO junk SELECT randomblob(200) FROM n;",
                     nullptr, nullptr, nullptr);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(fs::exists(library + "-journal") && fs::file_size(library + "-journal") > 0);

    TRun r = Run({"markers"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, Listed());
    r = Run({"export", "--format", "csv"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Open"));
}

// A program folder that cannot be written: a change is refused in words that
// name the folder and changes nothing; queries still answer.
TEST_F(CliAfterTrouble, AReadOnlyProgramFolderIsNamed) {
    std::string asUser;
    if (::geteuid() == 0) {
        // Folder permissions do not bind root: the program runs as nobody.
        if (std::system("setpriv --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv to run as another user";
        for (const TempDir* dir : {&Home, &Src, &Io}) {
            ASSERT_EQ(::chown(dir->Path().c_str(), 65534, 65534), 0);
            for (const auto& e : fs::recursive_directory_iterator(dir->Path()))
                ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        }
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(Home.Path(), readOnly);
    TRun r = RunAfter(asUser, {"new", A, "1", "--title", "T", "--type", "X"});
    const TRun query = RunAfter(asUser, {"markers"});
    fs::permissions(Home.Path(), fs::perms::owner_all | readOnly);
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("\"" + Home.Path().string() + "\" cannot be written"));
    EXPECT_EQ(ReadBytes(A), Text);
    EXPECT_EQ(query.Status, 0) << query.Err;
    EXPECT_EQ(query.Out, Listed());
}

}  // namespace
}  // namespace pinlore::test
