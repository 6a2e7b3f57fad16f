// Reloading named files and folders leaves the library as a fresh scan of
// the search paths would, and tells what changed.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "LibrarySnapshot.h"
#include "base/FileIO.h"
#include "library/FileStatTable.h"
#include "service/Reload.h"
#include "service/ReloadFiles.h"
#include "service/uPublicUnit.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ReloadFilesTest : public LibrarySnapshotTest {
protected:
    void SetUp() override {
        LibrarySnapshotTest::SetUp();
        Settings().WriteString("Setup", "ExcludeDirs", "skipped");
        Put("a.c", {Marker("A1"), "int a;", Marker("A2")});
        Put("sub/b.h", {Marker("B")});
        Put("sub/deep/c.pas", {"{<-M-><-C->C</-C-><-T->T\\</-T-><-H-></-H-></-M->}"});
        Put("notes.txt", {Marker("Txt")});
        Put("skipped/s.c", {Marker("S")});
        AddSearchPath(Dir());
        ReloadPathQuietly(Dir());
        fs::create_directories(Outside.Path());
    }
    std::vector<std::string> ChangeTexts(const TReloadFilesResult& result) {
        std::vector<std::string> texts;
        for (const auto& c : result.Changes) texts.push_back(FileChangeText(c));
        return texts;
    }
    TempDir Outside;
};

// Each change is made from outside and its paths handed over: the library
// then equals a fresh scan, and what changed is told file by file.
TEST_F(ReloadFilesTest, ChangesFromOutsideGiveWhatAFreshScanGives) {
    struct Case {
        const char* Name;
        std::function<std::vector<std::string>()> Change;
        std::vector<std::string> Told;  // with "@" for the source folder
    };
    const Case cases[] = {
        {"edit",
         [&] {
             return std::vector{Put("a.c", {Marker("A1"), Marker("A3"), Marker("A2")})};
         },
         {"changed @/a.c (2 -> 3 markers)"}},
        {"add", [&] { return std::vector{Put("new.cpp", {Marker("N")})}; }, {"added @/new.cpp (1 marker)"}},
        {"delete",
         [&] {
             fs::remove(Dir("sub/b.h"));
             return std::vector{Dir("sub/b.h")};
         },
         {"removed @/sub/b.h (1 marker)"}},
        {"rename",
         [&] {
             fs::rename(Dir("a.c"), Dir("z.c"));
             return std::vector{Dir("a.c"), Dir("z.c")};
         },
         {"removed @/a.c (3 markers)", "added @/z.c (3 markers)"}},
        {"new folder",
         [&] {
             Put("fresh/x.c", {Marker("X")});
             Put("fresh/in/y.h", {});
             Put("fresh/skipped/q.c", {Marker("Q")});
             return std::vector{Dir("fresh")};
         },
         {"added @/fresh/in/y.h (0 markers)", "added @/fresh/x.c (1 marker)"}},
        {"folder moved out",
         [&] {
             fs::rename(Dir("sub"), Outside.File("sub"));
             return std::vector{Dir("sub")};
         },
         {"removed @/sub/deep/c.pas (1 marker)"}},
        {"folder moved in",
         [&] {
             fs::rename(Outside.File("sub"), Dir("back"));
             return std::vector{Dir("back")};
         },
         {"added @/back/deep/c.pas (1 marker)"}},
        {"left alone: excluded, other type, outside, touched",
         [&] {
             Put("skipped/t.c", {Marker("T")});
             Put("notes.txt", {Marker("Txt2")});
             WriteBytes(Outside.File("o.c"), Marker("O") + "\n");
             timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
             ::utimensat(AT_FDCWD, Dir("z.c").c_str(), now, 0);
             return std::vector{Dir("skipped/t.c"), Dir("notes.txt"), Outside.File("o.c"), Dir("z.c"),
                                Dir("nothing.c")};
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto names = c.Change();
        auto result = ReloadFiles(names);
        std::vector<std::string> told;
        for (std::string t : c.Told) told.push_back(t.replace(t.find('@'), 1, Dir()));
        EXPECT_EQ(ChangeTexts(result), told);
        EXPECT_EQ(TakeLibrary(), FreshScan(Dir()));
    }
}

// The stamps stored with the rows make an incremental reload take the files
// as current.
TEST_F(ReloadFilesTest, ReloadedFilesAreCurrentForAnIncrementalReload) {
    Put("a.c", {Marker("A9")});
    Put("more.h", {Marker("M")});
    WaitForClockTick();
    ReloadFiles({Dir("a.c"), Dir("more.h")});
    TFileStatTable stats(LibrarySource().Handle());
    auto rows = stats.LoadUnder(Dir());
    for (const auto& file : {Dir("a.c"), Dir("more.h")}) {
        TFileStamp now;
        ASSERT_TRUE(StampOfPath(file, now));
        EXPECT_TRUE(rows.at(file).Stamp == now) << file;
    }
    // The search path's scan record still covers every row under it.
    TScanRoot root;
    ASSERT_TRUE(stats.Root(Dir(), root));
    EXPECT_THAT(stats.PathsAddedSince(Dir(), root), IsEmpty());
}

// A file the library lists outside every search path (added one by one) is
// read again; a vanished one loses its rows.
TEST_F(ReloadFilesTest, FilesListedOutsideTheSearchPathsFollowTheirFiles) {
    const std::string file = Outside.File("one.c");
    WriteBytes(file, Marker("One") + "\n");
    AddFileRecord(file, false);
    auto result = ReloadFiles({file});
    EXPECT_THAT(ChangeTexts(result), ElementsAre("changed " + file + " (0 -> 1 marker)"));
    EXPECT_THAT(TitlesByIdOf(file), ElementsAre("One"));
    fs::remove(file);
    result = ReloadFiles({Outside.File("")});
    EXPECT_THAT(ChangeTexts(result), ElementsAre("removed " + file + " (1 marker)"));
    EXPECT_THAT(LibraryFiles(), ::testing::Not(::testing::Contains(file)));
}

}  // namespace
}  // namespace pinlore::test
