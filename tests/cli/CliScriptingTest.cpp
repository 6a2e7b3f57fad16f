// pinlore-cli for scripts: export, JSON and NUL-separated listings, the exit
// status of an empty marker list, the program folder, and the walk options.
#include <sys/wait.h>

#include <algorithm>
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

class CliScripting : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Home.File("pinlore.INI"), "[FileType]\nSlashes=*.c|//||True\n");
        fs::create_directories(Src.Path() / "gen");
        A = Src.File("a.c");
        Odd = Src.File("odd\nname.c");  // a line break in a file name
        WriteBytes(A, "int a;\n" + Marker("Open, \"now\"", "Net\\Tcp\\") + "\n" + Marker("-Star", "Net\\") + "\n");
        WriteBytes(Odd, "//<-R->True</-R->\n" + Marker("Odd", "Misc\\") + "\n");
        WriteBytes(Src.File("gen/g.c"), Marker("Generated", "Gen\\") + "\n");
    }

    static std::string Marker(const std::string& title, const std::string& type) {
        return "//<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H->hint</-H-></-M->";
    }

    TRun Run(const std::vector<std::string>& args) { return RunCli(Home, Io, args); }

    TempDir Home, Src, Io;
    std::string A, Odd;
};

TEST_F(CliScripting, ExportWritesEveryFieldInTheChosenFormat) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    TRun csv = Run({"export", "--format", "csv", "--type", "Net"});
    ASSERT_EQ(csv.Status, 0) << csv.Err;
    EXPECT_EQ(csv.Out, "file,line,title,type,hint,favourite,read\r\n" + A +
                           ",2,\"Open, \"\"now\"\"\",Net\\Tcp\\,hint,false,false\r\n" + A +
                           ",3,Star,Net\\,hint,true,false\r\n");

    TRun json = Run({"export", "--format=json", "--file", Odd});
    std::string oddJson = "{\"file\":\"" + Src.Path().string() +
                          "/odd\\nname.c\",\"line\":2,\"title\":\"Odd\",\"type\":\"Misc\\\\\",\"hint\":\"hint\","
                          "\"favourite\":false,\"read\":true}";
    EXPECT_EQ(json.Out, "[\n " + oddJson + "\n]\n");
    EXPECT_EQ(Run({"export", "--format", "json", "--jsonl", "--file", Odd}).Out, oddJson + "\n");
    // markers --json gives the same objects.
    EXPECT_EQ(Run({"markers", "--json", "--file", Odd}).Out, json.Out);

    ASSERT_EQ(Run({"export", "--format", "markdown", "--favourites", "--output", Io.File("fav.md")}).Status, 0);
    EXPECT_THAT(ReadBytes(Io.File("fav.md")), HasSubstr("## Net\\\\\n\n| File | Line | Title |"));
    // Without --format, the output file's extension decides.
    ASSERT_EQ(Run({"export", "--output", Io.File("all.jsonl")}).Status, 0);
    const std::string lines = ReadBytes(Io.File("all.jsonl"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
    EXPECT_TRUE(lines.starts_with("{\"file\":")) << lines;

    TRun bad = Run({"export", "--format", "xml"});
    EXPECT_EQ(bad.Status, 2);
    EXPECT_THAT(bad.Err, HasSubstr("json, csv or markdown"));
    EXPECT_EQ(Run({"export", "--format", "csv", "--jsonl"}).Status, 2);
}

TEST_F(CliScripting, ListingsAsJsonOrNulSeparated) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    const std::string src = Src.Path().string();
    EXPECT_EQ(Run({"paths", "--json"}).Out, "[\"" + src + "\"]\n");
    EXPECT_EQ(Run({"paths", "--home"}).Out, Home.Path().string() + "\n");
    EXPECT_EQ(Run({"types", "--json"}).Out, "[\"Gen\\\\\",\"Misc\\\\\",\"Net\\\\\",\"Net\\\\Tcp\\\\\"]\n");
    EXPECT_EQ(Run({"files", "--json", "--read"}).Out, "[\n {\"path\":\"" + src + "/odd\\nname.c\",\"read\":true}\n]\n");

    // NUL-ended records keep a line break in a name; plain lines never break.
    EXPECT_EQ(Run({"files", "-0", "--read"}).Out, Odd + "\tread" + std::string(1, '\0'));
    EXPECT_EQ(Run({"files", "--read"}).Out, src + "/odd name.c\tread\n");
    EXPECT_EQ(Run({"markers", "--null", "--type", "Misc"}).Out, Odd + ":2: Odd [Misc\\]" + std::string(1, '\0'));
    EXPECT_EQ(Run({"markers", "--json", "-0"}).Status, 2);
}

// Titles, types and hints that are not UTF-8 come with their bytes, as
// paths do, in every JSON listing.
TEST_F(CliScripting, JsonValuesThatAreNotUtf8ComeWithTheirBytes) {
    const std::string file = Src.File("latin.c");
    WriteBytes(file, "//<-M-><-C->T\xff</-C-><-T->Y\xfe\\</-T-><-H->\xe9t\xe9</-H-></-M->\n");
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "--format", "jsonl", "--file", file},
          {"markers", "--json", "--file", file}}) {
        const std::string out = Run(args).Out;
        EXPECT_THAT(out, HasSubstr(",\"title_base64\":\"VP8=\",")) << args[0];
        EXPECT_THAT(out, HasSubstr(",\"type_base64\":\"Wf5c\",")) << args[0];
        EXPECT_THAT(out, HasSubstr(",\"hint_base64\":\"6XTp\",")) << args[0];
    }
    const std::string types = Run({"types", "--json"}).Out;
    EXPECT_THAT(types, HasSubstr("\",{\"type\":\"Y"));
    EXPECT_THAT(types, HasSubstr(",\"type_base64\":\"Wf5c\"}]\n"));
}

TEST_F(CliScripting, MarkersExitOneWhenNothingMatchesUnlessEmptyIsAllowed) {
    ASSERT_EQ(Run({"import", Src.Path().string()}).Status, 0);
    TRun none = Run({"markers", "--key", "no such title"});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(none.Err, "");
    EXPECT_EQ(Run({"markers", "--key", "no such title", "--allow-empty"}).Status, 0);
    EXPECT_EQ(Run({"markers", "--key", "no such title", "--json"}).Out, "[]\n");
    EXPECT_EQ(Run({"markers", "--key", "open"}).Status, 0);
}

// The markers come file by file in byte order of the paths, whatever order
// the walk stored them in (capitals first, "-" before "/", a non-ASCII name
// last); in a file, by line, then in the order stored. A file that vanished
// keeps its markers, at line 0.
TEST_F(CliScripting, MarkersComeByFileInByteOrderThenByLine) {
    const std::string src = Src.Path().string();
    WriteBytes(Src.File("a-b.c"), Marker("Dash", "X\\") + "\n");
    WriteBytes(Src.File("B.c"), Marker("Twin", "X\\") + "\n" + Marker("Twin", "X\\") + "\n");
    WriteBytes(Src.File("b.c"), Marker("Lower", "X\\") + "\n");
    WriteBytes(Src.File("\xC3\xA9.c"), Marker("Accent", "X\\") + "\n");
    ASSERT_EQ(Run({"import", src}).Status, 0);
    fs::remove(Src.File("a-b.c"));
    TRun added = Run({"new", Src.File("b.c"), "1", "--title", "Later", "--type", "X", "--hint", "hint"});
    ASSERT_EQ(added.Status, 0) << added.Err;

    const TRun r = Run({"markers"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, src + "/B.c:1: Twin [X\\]\n" + src + "/B.c:2: Twin [X\\]\n" + src + "/a-b.c:0: Dash [X\\]\n" +
                         src + "/a.c:2: Open, \"now\" [Net\\Tcp\\]\n" + src + "/a.c:3: Star [Net\\]\n" + src +
                         "/b.c:1: Later [X\\]\n" + src + "/b.c:2: Lower [X\\]\n" + src +
                         "/gen/g.c:1: Generated [Gen\\]\n" + src + "/odd name.c:2: Odd [Misc\\]\n" + src +
                         "/\xC3\xA9.c:1: Accent [X\\]\n");
    // The export goes the same way.
    const TRun json = Run({"markers", "--json"});
    EXPECT_THAT(json.Out, HasSubstr("\"line\":0,\"title\":\"Dash\""));
    EXPECT_EQ(Run({"export", "--format", "json"}).Out, json.Out);
}

TEST_F(CliScripting, ImportLeavesOutExcludedAndIgnoredFoldersForThatRunOnly) {
    WriteBytes(Src.File(".gitignore"), "odd*\n");
    TRun r = Run({"import", "--exclude", "gen", "--ignore-files", Src.Path().string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Files:  1.\nMarkers:  2.\n");
    EXPECT_EQ(Run({"files"}).Out, A + "\tunread\n");
    // The next run has the settings alone, which leave nothing out.
    EXPECT_EQ(Run({"reload"}).Out, "All Path Reload Complete.\nFiles:  3.\nMarkers:  4.\n");
    // The settings' own exclusions, and --exclude adding to them.
    WriteBytes(Home.File("pinlore.INI"),
               "[FileType]\nSlashes=*.c|//||True\n[Setup]\nExcludeDirs=nothing\nUseIgnoreFiles=True\n");
    EXPECT_EQ(Run({"reload", "--exclude=gen"}).Out, "All Path Reload Complete.\nFiles:  1.\nMarkers:  2.\n");
}

}  // namespace
}  // namespace pinlore::test
