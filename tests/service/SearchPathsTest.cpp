/*
 * Tests the list of search paths in the service, using the ReloadTest fixture, so the three file
 * types it enables apply. Adding, removing and replacing a path changes only the stored list,
 * never the library's rows. The check functions return a message saying why a path is refused, or
 * an empty string when it is accepted, and the checked calls throw ESearchPathError on a refusal.
 * Reloading several paths adds up their file and marker counts and shares one progress.
 */
#include "service/SearchPaths.h"

#include <gmock/gmock.h>

#include "ReloadFixture.h"
#include "service/Reload.h"

namespace pinlore::test {
namespace {

using ::testing::ElementsAre;

class SearchPathsTest : public ReloadTest {};

TEST_F(SearchPathsTest, AddRemoveAndReplaceChangeOnlyTheSearchPaths) {
    Put("a/x.c", {Marker("A")});
    Put("b/y.c", {Marker("B")});
    ReloadPathQuietly(Dir("a"));
    AddSearchPathChecked(Dir("a"));
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Dir("a")});

    // Replacing does not reload: x.c stays in the library and y.c under b is never read.
    ReplaceSearchPathNamed(Dir("a"), Dir("b"));
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Dir("b")});
    // Nothing under either path was scanned or deleted.
    EXPECT_EQ(LibraryFiles(), std::vector<std::string>{Dir("a") + "/x.c"});

    // The one marker of x.c remains after the last path is gone.
    RemoveSearchPathNamed(Dir("b"));
    EXPECT_TRUE(SearchPathNames().empty());
    EXPECT_EQ(MarkerRows(), 1);
}

TEST_F(SearchPathsTest, ChecksSayWhyAPathIsRefused) {
    std::filesystem::create_directories(Src.Path() / "a");
    std::filesystem::create_directories(Src.Path() / "A");
    std::filesystem::create_directories(Src.Path() / "b");
    const std::vector<std::string> listed = {Dir("a")};
    EXPECT_EQ(SearchPathAddError("", listed), kSearchPathEmpty);
    EXPECT_EQ(SearchPathAddError(Dir("none"), listed), kSearchPathMissing);
    EXPECT_THAT(SearchPathAddError(Dir("a"), listed), ::testing::HasSubstr("already"));
    // Letter case counts; trailing slashes do not.
    EXPECT_EQ(SearchPathAddError(Dir("A"), listed), "");
    EXPECT_THAT(SearchPathAddError(Dir("a") + "//", listed), ::testing::HasSubstr("already"));
    EXPECT_EQ(SearchPathReplaceError(Dir("a"), Dir("A"), listed), "");
    // The new path names the same folder as the old one once its trailing slash is dropped, so it
    // is refused.
    EXPECT_THAT(SearchPathReplaceError(Dir("a"), Dir("a") + "/", listed), ::testing::HasSubstr("old one"));
    // Dir("") is the source root, which exists and is not listed, so the replacement is allowed.
    EXPECT_EQ(SearchPathReplaceError(Dir("a"), Dir(""), listed), "");

    AddSearchPathChecked(Dir("a"));
    EXPECT_THROW(AddSearchPathChecked(Dir("a")), ESearchPathError);
    EXPECT_THROW(AddSearchPathChecked(Dir("none")), ESearchPathError);
    // Only "a" is listed, so removing "A" is refused.
    EXPECT_THROW(RemoveSearchPathNamed(Dir("A")), ESearchPathError);
    EXPECT_THROW(ReplaceSearchPathNamed(Dir("none"), Dir("A")), ESearchPathError);
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Dir("a")});

    // Stored without the slash, so a reload of every path walks each tree once.
    AddSearchPathChecked(Dir("A") + "/");
    // "A/" finds the stored "A", and "b/" takes its place.
    ReplaceSearchPathNamed(Dir("A") + "/", Dir("b") + "/");
    EXPECT_EQ(SearchPathNames(), (std::vector<std::string>{Dir("a"), Dir("b")}));
}

TEST_F(SearchPathsTest, ReloadOfSeveralPathsSumsFilesAndMarkers) {
    Put("a/x.c", {Marker("A1"), Marker("A2")});
    Put("b/y.c", {Marker("B1")});
    Put("b/z.pas", {"{<-M-><-C->P</-C-><-T->T\\</-T-><-H-></-H-></-M->}"});
    Put("c/none.c", {"int x;"});
    // Each of the four files counts, including none.c with no markers; the markers are 2 + 1 + 1 =
    // 4.
    const TReloadTotals totals = ReloadSearchPaths({Dir("a"), Dir("b"), Dir("c")}, false);
    EXPECT_EQ(totals.Files, 4);
    EXPECT_EQ(totals.Markers, 4);
    // Lines end with CRLF, and two spaces come before each count.
    EXPECT_EQ(ReloadSummaryText(totals), "All Path Reload Complete.\r\nFiles:  4.\r\nMarkers:  4.");
    EXPECT_EQ(ReloadSearchPaths({}, false).Files, 0);
}

// Several paths share one progress: it names each path and each file, and
// is closed once, at the end.
TEST_F(SearchPathsTest, ReloadOfSeveralPathsOpensOneProgress) {
    Put("a/x.c", {Marker("A1")});
    Put("b/y.c", {Marker("B1")});
    RecordingProgress progress;
    ReloadSearchPaths({Dir("a"), Dir("b")}, true);
    // The first path opens the progress and is then also given as text; each path and each file
    // get a text line.
    EXPECT_THAT(progress.Calls, ElementsAre("begin Reloading:" + Dir("a"), "text Reloading:" + Dir("a"),
                                            "text Reloading:" + Dir("a/x.c"), "text Reloading:" + Dir("b"),
                                            "text Reloading:" + Dir("b/y.c"), "end"));
    EXPECT_EQ(progress.Open, 0);
    EXPECT_EQ(MarkerRows(), 2);
}

}  // namespace
}  // namespace pinlore::test
