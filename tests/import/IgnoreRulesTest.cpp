// Leaving folders out of walks: ignore files checked against git itself on
// the same tree, folder name patterns, and the walk never entering what is
// left out.
#include "import/IgnoreRules.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/DirectoryImport.h"
#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The walk's search mask. Every file in the tree ends in .c, .log or .txt, so a missing file was
// left out by the filter and not by the mask; .git/HEAD.c matches it too.
const char* kMask = "*.c;*.log;*.txt";

// File paths relative to the tree root. "build" sits at the top, under src and under doc, so
// anchored and unanchored patterns give different results. "#hash.c" and "!bang.c" begin with the
// comment and negation signs of ignore files, and "sp ace.c" holds a space.
const std::vector<std::string> kTree = {
    "a.c",
    "b.log",
    "#hash.c",
    "!bang.c",
    "sp ace.c",
    "x1.c",
    "xy.c",
    "src/a.c",
    "src/b.log",
    "src/build/x.c",
    "build/y.c",
    "build/sub/z.c",
    "doc/build/readme.txt",
    "deep/a/b/c/d.c",
    "deep/a/x.c",
    "deep/d.c",
    "foo/bar.c",
    "x/foo/bar.c",
    "lib/keep.log",
    "lib/drop.log",
    "lib/sub/keep.log",
    "gen/out/o.c",
    "gen/o.c",
};

// Writes a one-byte file for each path in kTree below root; only the names matter.
void MakeTree(const fs::path& root) {
    for (const auto& rel : kTree) {
        // create_directories makes each missing folder on the way, e.g. deep/a/b/c for
        // deep/a/b/c/d.c.
        fs::create_directories((root / rel).parent_path());
        WriteBytes((root / rel).string(), "x");
    }
}

// The files a walk of root reports, relative to it, sorted.
std::set<std::string> Walked(const std::string& root, std::shared_ptr<TWalkFilter> filter,
                             std::vector<std::string>* dirs = nullptr) {
    TFileFind finder;
    finder.Filter = std::move(filter);
    std::set<std::string> files;
    // Strips root and one separator, so root /t/tree and found /t/tree/src/a.c give src/a.c, the
    // form kTree uses.
    finder.OnFoundFile = [&](TFileFind& f) { files.insert(f.FoundPath().substr(root.size() + 1)); };
    // Folders are recorded only when the caller passes dirs, so a test can check which folders
    // were reported.
    finder.OnFoundDir = [&](TFileFind& f) {
        if (dirs) dirs->push_back(f.FoundPath().substr(root.size() + 1));
    };
    finder.SetStartPath(root);
    finder.SetSearch(kMask);
    // files is returned right after this call, so the walk has to run to its end inside
    // SetEnabled.
    finder.SetEnabled(true);
    return files;
}

// What git says is ignored among the tree's files.
std::set<std::string> GitIgnored(const TempDir& t, const std::string& root) {
    std::string list;
    // All tree paths, one per line, for check-ignore's --stdin; .git/HEAD.c is not among them.
    for (const auto& rel : kTree) list += rel + "\n";
    WriteBytes(t.File("paths"), list);
    // No global or system settings of the machine take part.
    std::string command = "cd '" + root + "' && HOME='" + t.Path().string() + "' XDG_CONFIG_HOME='" +
                          t.Path().string() + "' GIT_CONFIG_NOSYSTEM=1 git check-ignore --no-index --stdin <'" +
                          t.File("paths") + "' >'" + t.File("ignored") + "' 2>'" + t.File("git.err") + "'";
    int status = std::system(command.c_str());
    // 0: some paths ignored, 1: none.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << ReadBytes(t.File("git.err"));
    std::set<std::string> ignored;
    std::istringstream in(ReadBytes(t.File("ignored")));
    // check-ignore prints each ignored path as it was given, so the set holds root-relative paths
    // that compare directly with the walk's result.
    for (std::string line; std::getline(in, line);) ignored.insert(line);
    return ignored;
}

// Each case gets a fresh tree made into a git work tree. It writes the top .gitignore and, when
// Nested is not empty, src/.gitignore, then demands that the files the walk leaves out are exactly
// those git reports as ignored.
TEST(IgnoreRules, IgnoreFilesLeaveOutWhatGitIgnores) {
    struct TCase {
        const char* Root;    // the top .gitignore
        const char* Nested;  // src/.gitignore
    } cases[] = {
        {"*.log", ""},
        {"build/", ""},
        {"/build", ""},
        {"build", ""},
        {"*.log\n!lib/keep.log\n", ""},
        {"lib/\n!lib/keep.log\n", ""},  // a left-out folder's files cannot come back
        {"deep/**/d.c", ""},
        {"**/foo/bar.c", ""},
        {"foo/bar.c\n", ""},
        {"deep/a/**\n", ""},
        {"**/build\n", ""},
        {"doc/*\n", ""},
        {"?.c\nx[0-9].c\n[!a-x]y.c\n", ""},
        {"\\#hash.c\n\\!bang.c\nsp ace.c   \n", ""},
        {"# a.c\n\n   \ngen/out/\n", ""},
        {"*\n!*/\n!*.c\n", ""},
        {"*.log\n", "!b.log\nbuild/\n/a.c\n"},
        {"src/\n", "!a.c\n"},
        {"*.C\nDEEP/\n", ""},                     // case matters
        {"\xEF\xBB\xBF*.log\r\nbuild/\r\n", ""},  // a byte order mark and CR LF lines
    };
    for (const auto& c : cases) {
        TempDir t;
        const std::string root = (t.Path() / "tree").string();
        MakeTree(root);
        // A work tree's top; its .git folder is left out of walks.
        ASSERT_EQ(std::system(("git init -q '" + root + "'").c_str()), 0);
        // A file inside .git that the mask would take; it must never be walked.
        WriteBytes(root + "/.git/HEAD.c", "x");
        WriteBytes(root + "/.gitignore", c.Root);
        if (*c.Nested) WriteBytes(root + "/src/.gitignore", c.Nested);

        std::set<std::string> all(kTree.begin(), kTree.end());
        // No excluded folder names, ignore files on.
        std::set<std::string> walked = Walked(root, MakeWalkFilter(root, {"", true}));
        std::set<std::string> leftOut;
        // kTree minus the walked files; both are sorted sets, as set_difference needs.
        std::set_difference(all.begin(), all.end(), walked.begin(), walked.end(),
                            std::inserter(leftOut, leftOut.end()));
        EXPECT_EQ(leftOut, GitIgnored(t, root)) << "root .gitignore:\n" << c.Root << "\nsrc/.gitignore:\n" << c.Nested;
        EXPECT_FALSE(walked.count(".git/HEAD.c"));
    }
}

TEST(IgnoreRules, DotIgnoreOverridesGitignoreAndParentsCountUpToTheWorkTreeTop) {
    TempDir t;
    const std::string top = (t.Path() / "repo").string();
    MakeTree(top + "/part");
    // A plain .git folder, without git init, is enough to mark repo as the work tree top here.
    fs::create_directory(top + "/.git");
    WriteBytes(top + "/.gitignore", "/part/build/\n*.txt\n");
    WriteBytes(t.File(".gitignore"), "*.c\n");  // above the work tree: not read
    WriteBytes(top + "/part/.gitignore", "*.log\n");
    WriteBytes(top + "/part/.ignore", "!lib/keep.log\ndeep/\n");
    // The walk starts at part, below the top, yet the top .gitignore still counts. Its anchored
    // /part/build/ drops part/build but keeps src/build/x.c, and *.txt drops doc/build/readme.txt.
    // The .ignore brings lib/keep.log back over *.log, while lib/sub/keep.log stays out because
    // the rule holds a slash and is anchored.
    std::set<std::string> walked = Walked(top + "/part", MakeWalkFilter(top + "/part", {"", true}));
    EXPECT_EQ(walked,
              (std::set<std::string>{"!bang.c", "#hash.c", "a.c", "foo/bar.c", "gen/o.c", "gen/out/o.c", "lib/keep.log",
                                     "sp ace.c", "src/a.c", "src/build/x.c", "x/foo/bar.c", "x1.c", "xy.c"}));
}

TEST(IgnoreRules, ExcludedFolderNamesAreNeverEntered) {
    TempDir t;
    const std::string root = (t.Path() / "tree").string();
    MakeTree(root);
    fs::create_directories(root + "/build/locked");
    // With no permissions this folder cannot be read, so the walk has to skip build without
    // opening it.
    fs::permissions(root + "/build/locked", fs::perms::none);  // entering it would fail
    std::vector<std::string> dirs;
    // Blanks around names and the empty entry between ;; are dropped. A bare name such as build
    // matches that folder at any depth, g?n/out takes a wildcard, and deep/a/b names a path.
    std::set<std::string> walked = Walked(root, MakeWalkFilter(root, {" build ; g?n/out;;deep/a/b ", false}), &dirs);
    for (const auto& dir : dirs) {
        EXPECT_FALSE(dir.starts_with("build")) << dir;
        EXPECT_NE(dir, "gen/out");
        EXPECT_NE(dir, "deep/a/b");
    }
    EXPECT_TRUE(walked.count("gen/o.c"));
    EXPECT_TRUE(walked.count("deep/a/x.c"));
    EXPECT_FALSE(walked.count("src/build/x.c"));
    EXPECT_FALSE(walked.count("deep/a/b/c/d.c"));
    // A file named like an excluded folder stays.
    WriteBytes(root + "/build.txt", "x");
    // build* matches folder names only, so the file build.txt is still walked.
    EXPECT_TRUE(Walked(root, MakeWalkFilter(root, {"build*", false})).count("build.txt"));
    // Nothing to leave out: no filter at all.
    EXPECT_EQ(MakeWalkFilter(root, {" ; ", false}), nullptr);
}

TEST(IgnoreRules, SettingsAndTheRunsAdditionsReachTheDirectoryScan) {
    TempDir t;
    const std::string root = (t.Path() / "tree").string();
    MakeTree(root);
    TIniFile settings(t.File("pinlore.INI"));
    EXPECT_FALSE(WalkExclusionsOf(&settings).Any());  // nothing changes by default
    settings.WriteString("Setup", "ExcludeDirs", "build");
    settings.WriteString("Setup", "UseIgnoreFiles", "true");
    {
        // Adds the run's names for this block. WalkExclusionsOf appends them after the settings'
        // list, and the run's false leaves the settings' UseIgnoreFiles true.
        TRunWalkExclusions run("deep;lib", false);
        auto e = WalkExclusionsOf(&settings);
        EXPECT_EQ(e.ExcludeDirs, "build;deep;lib");
        EXPECT_TRUE(e.UseIgnoreFiles);
    }
    // With the block's run gone and no settings, nothing is excluded.
    EXPECT_EQ(WalkExclusionsOf(nullptr).ExcludeDirs, "");

    WriteBytes(root + "/.gitignore", "*.log\n");
    TRunWalkExclusions run("build;deep", true);
    std::vector<std::string> seen;
    TDirectoryScan scan;
    scan.OnScanned = [&](TScannedFile& f) { seen.push_back(f.Path.substr(root.size() + 1)); };
    // The run's names leave out build folders at any depth (src/build/x.c and
    // doc/build/readme.txt) and deep. The .gitignore leaves out every .log file, lib/keep.log
    // included.
    scan.Run(root, kMask);
    // Sorted, because the scan's order is not the one ElementsAre lists.
    std::sort(seen.begin(), seen.end());
    EXPECT_THAT(seen, ElementsAre("!bang.c", "#hash.c", "a.c", "foo/bar.c", "gen/o.c", "gen/out/o.c", "sp ace.c",
                                  "src/a.c", "x/foo/bar.c", "x1.c", "xy.c"));
}

// * and ? never cross a slash, and ** does only as a whole segment, so a**b misses a/b. Brackets
// take ranges, ! negation, a leading ] as a member and POSIX classes. A backslash makes * literal,
// and the unclosed pattern [a does not match the text [a.
TEST(IgnoreRules, WildcardsKeepToOneFolderUnlessDoubled) {
    struct TCase {
        const char* Pattern;
        const char* Text;
        bool Matches;
    } cases[] = {
        {"*.c", "a.c", true},       {"*.c", "d/a.c", false},     {"a/*/c", "a/b/c", true}, {"a/*/c", "a/b/x/c", false},
        {"a/**/c", "a/c", true},    {"a/**/c", "a/b/x/c", true}, {"**/c", "c", true},      {"a/**", "a/b/c", true},
        {"a**b", "a/b", false},     {"[a-c]x", "bx", true},      {"[!a-c]x", "bx", false}, {"[]]", "]", true},
        {"[[:digit:]]", "7", true}, {"a?c", "a/c", false},       {"\\*", "*", true},       {"\\*", "x", false},
        {"[a", "[a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WildMatch(c.Pattern, c.Text), c.Matches) << c.Pattern << " " << c.Text;
}

}  // namespace
}  // namespace pinlore::test
