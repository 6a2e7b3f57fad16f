// pinlore-cli's marker commands end to end: the built program on real files
// and a real library.
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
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

std::string PasLine(const std::string& title, const std::string& type, const std::string& hint = "") {
    return "{<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H->" + hint + "</-H-></-M->}";
}

class CliMarkerCommands : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Home.File("pinlore.INI"), FileTypesText({kBracesType}));
        A = Src.File("a.pas");
        WriteBytes(A, "begin\nx;\nend.\n");
        ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    }

    TRun Run(const std::vector<std::string>& args) { return RunCli(Home, Io, args); }

    // Runs a command that must succeed; its standard output.
    std::string Ok(const std::vector<std::string>& args) {
        TRun r = Run(args);
        EXPECT_EQ(r.Status, 0) << args[0] << ": " << r.Err;
        EXPECT_EQ(r.Err, "") << args[0];
        return r.Out;
    }

    TempDir Home, Src, Io;
    std::string A;
};

TEST_F(CliMarkerCommands, EveryStepAgreesInTheFileAndTheLibrary) {
    EXPECT_EQ(Ok({"new", A, "2", "--title", "Loop", "--type", "Flow", "--hint", "h"}), A + ":2: Loop [Flow\\]\n");
    EXPECT_EQ(ReadBytes(A), "begin\n" + PasLine("Loop", "Flow\\", "h") + "\nx;\nend.\n");

    EXPECT_EQ(Ok({"rename", A + ":2", "Cycle"}), A + ":2: Cycle [Flow\\]\n");
    EXPECT_EQ(Ok({"edit", A + ":2", "--type", "Flow\\Loops", "--hint="}), A + ":2: Cycle [Flow\\Loops\\]\n");
    EXPECT_EQ(ReadBytes(A), "begin\n" + PasLine("Cycle", "Flow\\Loops\\") + "\nx;\nend.\n");

    Ok({"favourite", A + ":2"});
    EXPECT_EQ(ReadBytes(A), "begin\n" + PasLine("-Cycle", "Flow\\Loops\\") + "\nx;\nend.\n");
    EXPECT_EQ(Ok({"markers", "--favourites"}), A + ":2: Cycle [Flow\\Loops\\]\n");
    Ok({"rename", A + ":2", "Spin"});  // a favourite stays one
    EXPECT_EQ(ReadBytes(A), "begin\n" + PasLine("-Spin", "Flow\\Loops\\") + "\nx;\nend.\n");
    Ok({"unfavourite", A + ":2"});
    EXPECT_EQ(Ok({"markers", "--favourites", "--allow-empty"}), "");

    Ok({"read", A});
    EXPECT_EQ(ReadBytes(A), "{<-R->True</-R->}\nbegin\n" + PasLine("Spin", "Flow\\Loops\\") + "\nx;\nend.\n");
    EXPECT_EQ(Ok({"files", "--read"}), A + "\tread\n");
    EXPECT_EQ(Ok({"markers"}), A + ":3: Spin [Flow\\Loops\\]\n");
    Ok({"unread", A});
    EXPECT_EQ(Ok({"files", "--read"}), "");

    Ok({"remove", A + ":2", "--keep-line"});
    EXPECT_EQ(Ok({"markers", "--allow-empty"}), "");
    EXPECT_EQ(ReadBytes(A), "begin\n" + PasLine("Spin", "Flow\\Loops\\") + "\nx;\nend.\n");

    Ok({"new", A, "1", "--title", "Top", "--type", "T"});
    Ok({"new", A, "5", "--title", "End", "--type", "T"});
    EXPECT_EQ(Ok({"markers"}), A + ":1: Top [T\\]\n" + A + ":5: End [T\\]\n");
    Ok({"remove", A + ":5"});
    EXPECT_EQ(Ok({"markers"}), A + ":1: Top [T\\]\n");
    Ok({"clear", A});
    EXPECT_EQ(ReadBytes(A), "begin\nx;\nend.\n");
    EXPECT_EQ(Ok({"markers", "--allow-empty"}), "");
}

TEST_F(CliMarkerCommands, RefusedValuesClashesAndMissingMarkersChangeNothing) {
    Ok({"new", A, "1", "--title", "Same", "--type", "T"});
    const std::string before = ReadBytes(A);
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    } cases[] = {
        {{"new", A, "1", "--title", "a}b", "--type", "T"}, 2, "The Title of Marker must not contain \"}\""},
        {{"new", A, "1", "--title", "Same", "--type", "T\\"}, 1, "The same caption of Marker allready exist."},
        {{"new", A, "9", "--title", "Far", "--type", "T"}, 2, "Line 9 is not in the file"},
        {{"new", A, "0", "--title", "Far", "--type", "T"}, 2, "'0' is not a line number"},
        {{"new", A, "1", "--title", "NoType"}, 2, "new: --title and --type are needed"},
        {{"rename", A + ":1", ""}, 2, "The Title of Marker not be empty!"},
        {{"edit", A + ":1", "--hint", "<-M->"}, 2, "The Hint of Marker must not contain \"<-M->\""},
        {{"rename", A + ":3", "X"}, 1, "no marker of the library stands at " + A + ":3"},
        {{"favourite", A}, 2, "is not FILE:LINE"},
        {{"remove", A + ":1", "--keep"}, 2, "unknown option '--keep' for remove"},
    };
    for (const auto& c : cases) {
        TRun r = Run(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Args[0] << " " << c.Err;
        EXPECT_THAT(r.Err, HasSubstr("pinlore-cli: "));
        EXPECT_THAT(r.Err, HasSubstr(c.Err));
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_EQ(ReadBytes(A), before);
    EXPECT_EQ(Ok({"markers"}), A + ":1: Same [T\\]\n");
}

// Every command refuses what a marker line cannot hold, before it writes
// anything: a tag text would end the title, type or hint early, and the line
// would read back other values.
TEST_F(CliMarkerCommands, ValuesAMarkerLineCannotHoldAreRefusedByEveryCommand) {
    Ok({"new", A, "1", "--title", "A", "--type", "T", "--hint", "keep"});
    const std::string before = ReadBytes(A);
    ASSERT_EQ(before, PasLine("A", "T\\", "keep") + "\nbegin\nx;\nend.\n");
    const std::string at = A + ":1";
    const std::vector<std::string> cases[] = {
        {"rename", at, "x</-M->y"},
        {"rename", at, "x</-C->y"},
        {"edit", at, "--title", "x</-T->y"},
        {"edit", at, "--hint", "a</-H->b"},
        {"edit", at, "--hint", "a</-M->b"},
        {"edit", at, "--type", "A</-T->B"},
        {"edit", at, "--type", "A\\\\B"},
        {"new", A, "2", "--title", "B", "--type", "\\"},
        {"new", A, "2", "--title", "B", "--type", "\\\\"},
        {"new", A, "2", "--title", "B", "--type", "\\A"},
        {"new", A, "2", "--title", "B", "--type", "Trail\\\\"},
        {"new", A, "2", "--title", "B", "--type", "T", "--hint", "a</-R->"},
        {"rename-type", "T", "N</-T->"},
        {"rename-type", "T", "\\"},
        {"rename-type", "Nothing", "x</-H->"},  // checked though no marker has the old type
        {"rename-type", "Nothing", "\\A"},
        {"rename-type", "", "N"},
    };
    for (const auto& args : cases) {
        TRun r = Run(args);
        EXPECT_EQ(r.Status, 2) << args[0] << " " << args.back() << ": " << r.Err;
        EXPECT_THAT(r.Err, HasSubstr("pinlore-cli: ")) << args.back();
        EXPECT_EQ(ReadBytes(A), before) << args[0] << " " << args.back();
    }
    EXPECT_EQ(Ok({"export", "--format", "jsonl"}),
              "{\"file\":\"" + A +
                  "\",\"line\":1,\"title\":\"A\",\"type\":\"T\\\\\",\"hint\":\"keep\","
                  "\"favourite\":false,\"read\":false}\n");
}

// rename-type takes both type paths as the marker lines read them back: a
// type ending in two backslashes, or holding a line break (written "_13_10"),
// is found by either spelling.
TEST_F(CliMarkerCommands, RenameTypeFindsEveryTypeTheLibraryHolds) {
    WriteBytes(
        A, PasLine("a", "Trail\\\\") + "\n" + PasLine("b", "L_13_10B\\") + "\n" + PasLine("c", "M_13_10N\\") + "\n");
    Ok({"reload", Src.Path().string()});
    EXPECT_EQ(Ok({"rename-type", "Trail\\\\", "X"}), "Markers:  1.\n");
    EXPECT_EQ(Ok({"rename-type", "L_13_10B", "Y"}), "Markers:  1.\n");
    EXPECT_EQ(Ok({"rename-type", "M\r\nN\\", "Z"}), "Markers:  1.\n");
    EXPECT_EQ(ReadBytes(A), PasLine("a", "X\\") + "\n" + PasLine("b", "Y\\") + "\n" + PasLine("c", "Z\\") + "\n");
}

TEST_F(CliMarkerCommands, AReadOnlyFileIsRefusedNamingTheFile) {
    Ok({"new", A, "1", "--title", "M", "--type", "T"});
    const std::string before = ReadBytes(A);
    ::chmod(A.c_str(), 0444);
    for (std::vector<std::string> args : {std::vector<std::string>{"new", A, "1", "--title", "N", "--type", "T"},
                                          {"rename", A + ":1", "R"},
                                          {"remove", A + ":1"},
                                          {"read", A},
                                          {"clear", A}}) {
        TRun r = Run(args);
        EXPECT_EQ(r.Status, 1) << args[0];
        EXPECT_EQ(r.Err, "pinlore-cli: Cannot create file \"" + A + "\". Permission denied. Nothing was changed.\n");
    }
    EXPECT_EQ(ReadBytes(A), before);
    EXPECT_EQ(Ok({"markers"}), A + ":1: M [T\\]\n");
    EXPECT_EQ(Ok({"files", "--read"}), "");
}

TEST_F(CliMarkerCommands, HelpDocumentsTheCommands) {
    std::string help = Ok({"--help"});
    for (const char* form : {"new FILE LINE --title T --type P [--hint H]", "rename FILE:LINE NEW_TITLE",
                             "edit FILE:LINE [--title T] [--type P] [--hint H]", "remove FILE:LINE [--keep-line]",
                             "favourite FILE:LINE", "unfavourite FILE:LINE", "read FILE", "unread FILE", "clear FILE"})
        EXPECT_THAT(help, HasSubstr(form));
    EXPECT_THAT(help, HasSubstr("Exit status"));
}

// Marker commands of several programs at once on one file: each waits for
// the others, so every marker lands in the file and the library alike.
TEST_F(CliMarkerCommands, CommandsRunningAtOnceLoseNothing) {
    std::string script;
    for (int round = 0; round < 10; ++round) {
        for (int k = 0; k < 3; ++k)
            script += "PINLORE_HOME=" + Quote(Home.Path().string()) + " " + Quote(PINLORE_CLI_PATH) + " new " +
                      Quote(A) + " 2 --title R" + std::to_string(round) + "W" + std::to_string(k) +
                      " --type Race >/dev/null 2>>" + Quote(Io.File("errs")) + " || echo failed >>" +
                      Quote(Io.File("errs")) + " &\n";
        script += "wait\n";
    }
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(ReadBytes(Io.File("errs")), "");
    const std::string text = ReadBytes(A);
    std::size_t inFile = 0;
    for (std::size_t at = text.find("<-M->"); at != std::string::npos; at = text.find("<-M->", at + 1)) ++inFile;
    EXPECT_EQ(inFile, 30u);
    const std::string listed = Ok({"markers", "--file", A});
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n')), 30u);
}

// Kills of marker commands at random moments, on a plain and on a
// hard-linked file: the file is always as it was or as intended, nothing is
// left beside it, and after the next program starts and reloads, the library
// says what a fresh scan of the files says.
TEST_F(CliMarkerCommands, AKilledCommandLeavesTheFileWholeAndTheNextReloadLevel) {
    std::string big = "begin\n";
    for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + ";\n";
    big += "end.\n";
    WriteBytes(A, big);
    ASSERT_EQ(::link(A.c_str(), Io.File("second-link.pas").c_str()), 0);
    const std::string plain = Src.File("b.pas");
    WriteBytes(plain, big);
    // A command's time on this file, so that the kills spread over it on a
    // slow (instrumented, loaded) machine too.
    const std::string calibration = Src.File("c.pas");
    WriteBytes(calibration, big);
    const auto started = std::chrono::steady_clock::now();
    Ok({"new", calibration, "2", "--title", "C", "--type", "Kill"});
    const auto commandUs = std::max<long long>(
        1000,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    fs::remove(calibration);
    Ok({"reload", Src.Path().string()});
    std::mt19937 rng(7);
    int done = 0;
    for (int round = 0; round < 16; ++round) {
        const std::string& file = round % 2 ? plain : A;
        const std::string before = ReadBytes(file);
        const std::string title = "K" + std::to_string(round);
        const long long delayUs = static_cast<long long>(rng() % static_cast<unsigned>(commandUs * 3 / 2));
        const std::string cmd = "PINLORE_HOME=" + Quote(Home.Path().string()) + " " + Quote(PINLORE_CLI_PATH) +
                                " new " + Quote(file) + " 2 --title " + title + " --type Kill >/dev/null 2>&1 & " +
                                "pid=$!; usleep() { perl -e \"select(undef,undef,undef,$1/1e6)\"; }; usleep " +
                                std::to_string(delayUs) + "; kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null; true";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The next program to start puts back an interrupted in-place write.
        Run({"markers", "--file", file});
        const std::string after = ReadBytes(file);
        const bool intended = after == "begin\n" + PasLine(title, "Kill\\") + "\n" + before.substr(6);
        EXPECT_TRUE(after == before || intended)
            << "round " << round << ": the file is neither as it was nor as intended";
        done += intended;
        for (const auto& e : fs::directory_iterator(Src.Path()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }
    Ok({"reload", Src.Path().string()});
    const std::string library = Run({"markers"}).Out;
    TempDir freshHome;
    WriteBytes(freshHome.File("pinlore.INI"), FileTypesText({kBracesType}));
    ASSERT_EQ(RunCli(freshHome, Io, {"import", Src.Path().string()}).Status, 0);
    EXPECT_EQ(library, RunCli(freshHome, Io, {"markers"}).Out);
    EXPECT_GT(done, 0) << "no command got as far as its write: the kills came too early to test anything";
}

// A command at FILE:LINE acts on the marker of that line: not on a twin in
// another letter case, not on an identical twin above it, and also on a
// marker written with other delimiters than its file type's. Afterwards the
// library says what a fresh scan says.
TEST_F(CliMarkerCommands, ACommandActsOnTheLineItNames) {
    const std::string slash = "//<-M-><-C->Slash</-C-><-T->T\\</-T-><-H-></-H-></-M->";
    WriteBytes(A, "begin\n" + PasLine("abc", "T\\") + "\nx;\n" + PasLine("ABC", "T\\") + "\n" + PasLine("Twin", "T\\") +
                      "\n" + PasLine("Twin", "T\\") + "\n" + slash + "\nend.\n");
    Ok({"reload", Src.Path().string()});
    Ok({"favourite", A + ":4"});
    Ok({"rename", A + ":6", "Second"});
    Ok({"rename", A + ":7", "Slashed"});
    Ok({"remove", A + ":5"});
    EXPECT_EQ(ReadBytes(A), "begin\n" + PasLine("abc", "T\\") + "\nx;\n" + PasLine("-ABC", "T\\") + "\n" +
                                PasLine("Second", "T\\") +
                                "\n//<-M-><-C->Slashed</-C-><-T->T\\</-T-><-H-></-H-></-M->\nend.\n");
    const std::string library = Ok({"markers"});
    TempDir freshHome;
    WriteBytes(freshHome.File("pinlore.INI"), FileTypesText({kBracesType}));
    ASSERT_EQ(RunCli(freshHome, Io, {"import", Src.Path().string()}).Status, 0);
    EXPECT_EQ(library, RunCli(freshHome, Io, {"markers"}).Out);
}

// Values whose marker line reads back otherwise (a lone LF or CR, the text
// "_13_10", a title that is only the favourite mark) are stored as the line
// reads back: the list finds their lines, the next command at the line
// works, and the library says what a fresh scan says.
TEST_F(CliMarkerCommands, ValuesAreStoredAsTheirLineReadsThemBack) {
    Ok({"new", A, "2", "--title", "Lf", "--type", "T", "--hint", "two\nlines"});
    Ok({"new", A, "2", "--title", "Cr", "--type", "T", "--hint", "two\rlines"});
    Ok({"new", A, "2", "--title", "a_13_10b", "--type", "T"});
    Ok({"new", A, "2", "--title", "-", "--type", "T"});
    // Its twin in the read-back form clashes.
    EXPECT_NE(Run({"new", A, "2", "--title", "a\r\nb", "--type", "T"}).Status, 0);
    const std::string listed = Ok({"markers", "--file", A});
    EXPECT_EQ(listed.find(A + ":0:"), std::string::npos) << listed;
    for (int line = 2; line <= 5; ++line) Ok({"favourite", A + ":" + std::to_string(line)});
    const std::string library = Ok({"markers"});
    TempDir freshHome;
    WriteBytes(freshHome.File("pinlore.INI"), FileTypesText({kBracesType}));
    ASSERT_EQ(RunCli(freshHome, Io, {"import", Src.Path().string()}).Status, 0);
    EXPECT_EQ(library, RunCli(freshHome, Io, {"markers"}).Out);
    const std::string text = ReadBytes(A);
    Ok({"reload", Src.Path().string()});
    EXPECT_EQ(ReadBytes(A), text) << "a reload found nothing to rewrite";
}

}  // namespace
}  // namespace pinlore::test
