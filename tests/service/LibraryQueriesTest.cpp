// The library queries against a real library in a temporary program folder.
#include "ServiceFixture.h"
#include "service/LibraryQueries.h"

namespace pinlore::test {
namespace {

using LibraryQueriesTest = ServiceTest;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

std::vector<std::string> Titles(TDataObjList& list) {
    std::vector<std::string> out;
    // Collects each marker's Title in the list's own order, so ElementsAre checks against it also
    // check the order the library returned.
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.ItemAs<TCodeInfoObj>(i)->Title);
    return out;
}

// Loads every file row and returns the full paths in load order, so they can be compared one to
// one with the markers' owner files.
std::vector<std::string> FilePaths() {
    std::vector<std::string> out;
    auto list = LoadList(TFileInfoObj::ClassRef);
    for (int i = 0; i < list->Count(); ++i) out.push_back(list->ItemAs<TFileInfoObj>(i)->FullPath);
    return out;
}

// Three markers: one plain, one with a single leading "-", and one with two.
TEST_F(LibraryQueriesTest, LoadsAllOrByConditionAndFavouritesByTitleMark) {
    SavedMarker("Plain", "A\\", "/a.c");
    SavedMarker("-Fav", "A\\", "/a.c");
    SavedMarker("--Twice", "B\\", "/b.c");
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), 3);
    // Only the two titles that begin with "-" come back. Just one "-" is taken off, so "--Twice"
    // reads as "-Twice".
    auto favourites = LoadFavourites();
    EXPECT_THAT(Titles(*favourites), ElementsAre("Fav", "-Twice"));
    // The mark that was taken off the title is kept in TitlePrefix.
    EXPECT_EQ(favourites->ItemAs<TCodeInfoObj>(0)->TitlePrefix, "-");

    // A failing condition gives an empty list and the statement is reported.
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef, "nonsense(")->Count(), 0);
    // Exactly one error: the bad statement is recorded, and the loads before it recorded nothing.
    ASSERT_EQ(Report.Errors.size(), 1u);
}

TEST_F(LibraryQueriesTest, MarkerExistsWithAndWithoutTheFavouriteMark) {
    // Stored with the favourite mark, while the probe below asks for the bare "Parse".
    SavedMarker("-Parse", "P\\", "/a.pas", "hint");
    // The hint holds a quote and a "%", so the cases below show that both are matched as plain
    // characters.
    SavedMarker("Plain", "P\\", "/a.pas", "it's 100%");

    TCodeInfoObj probe;
    probe.Title = "Parse";
    probe.TypePath = "P\\";
    probe.OwnerFile = "/a.pas";
    probe.Hint = "hint";
    EXPECT_TRUE(MarkerExists(probe));  // stored as a favourite

    struct Case {
        std::string Title, Hint, Type, File;
        bool Exists;
    } cases[] = {
        {"Plain", "it's 100%", "P\\", "/a.pas", true},  {"Plain", "it's 100", "P\\", "/a.pas", false},  // hint differs
        {"Plain", "it's 100%", "Q\\", "/a.pas", false},                                                 // type differs
        {"Plain", "it's 100%", "P\\", "/b.pas", false},                                                 // file differs
        {"Pla_n", "it's 100%", "P\\", "/a.pas", false},  // no wildcards in equality
    };
    // Every field is set on each pass, so no case depends on what the case before it left in the
    // probe.
    for (const auto& c : cases) {
        probe.Title = c.Title;
        probe.Hint = c.Hint;
        probe.TypePath = c.Type;
        probe.OwnerFile = c.File;
        EXPECT_EQ(MarkerExists(probe), c.Exists) << c.Title << " / " << c.Hint;
    }
    // None of the lookups may log an error, so the quote in the hint did not break a statement.
    EXPECT_TRUE(Report.Errors.empty());
}

TEST_F(LibraryQueriesTest, PathPrefixesTakeAFoldersContentsOrTheOneFile) {
    // The paths sit around the prefix's edges. "/src2" and "/src.c" begin with "/src" but are not
    // inside it, "/SRC" differs only in case, and "%" and "_", which are wildcards in a LIKE
    // pattern, stand beside "x" look-alikes.
    const char* paths[] = {"/src/a.c", "/src/sub/b.c", "/src2/c.c", "/src.c",   "/SRC/d.c", "/src",
                           "/a.c",     "/a.c.bak",     "/50%/e.c",  "/50x/f.c", "/a_b/g.c", "/aXb/h.c"};
    // Starts each case from an empty library with all twelve paths, each holding one marker and
    // one file row.
    auto fill = [&] {
        LibraryFactory().ClearLibrary();
        for (const char* p : paths) {
            SavedMarker("m", "T\\", p);
            AddFileRecord(p, false);
        }
    };
    // Deleted is the prefix given to both delete calls. Taken lists the paths expected to go, and
    // every other path must stay. "/src" and "/src/" both take the folder's contents and the file
    // named "/src".
    struct Case {
        std::string Deleted;
        std::vector<std::string> Taken;
    } cases[] = {
        {"/src", {"/src/a.c", "/src/sub/b.c", "/src"}},
        {"/src/", {"/src/a.c", "/src/sub/b.c", "/src"}},
        {"/a.c", {"/a.c"}},
        {"/50%", {"/50%/e.c"}},
        {"/a_b", {"/a_b/g.c"}},
        {"/nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Deleted);
        fill();
        // Both calls return true even when nothing matches, as in "/nothing".
        EXPECT_TRUE(DeleteMarkersUnder(c.Deleted));
        EXPECT_TRUE(DeleteFilesUnder(c.Deleted));
        std::vector<std::string> remaining = FilePaths();
        std::vector<std::string> markers;
        auto list = LoadList(TCodeInfoObj::ClassRef);
        for (int i = 0; i < list->Count(); ++i) markers.push_back(list->ItemAs<TCodeInfoObj>(i)->OwnerFile);
        // Markers and file rows go through separate calls, so equal lists show both calls took the
        // same set of paths.
        EXPECT_EQ(remaining, markers);
        for (const char* p : paths) {
            bool taken = std::find(c.Taken.begin(), c.Taken.end(), p) != c.Taken.end();
            bool left = std::find(remaining.begin(), remaining.end(), p) != remaining.end();
            // Each path has either gone or stayed, as its case says.
            EXPECT_NE(taken, left) << p;
        }
    }

    fill();
    EXPECT_TRUE(DeleteMarkersOfFile("/a.c"));
    // Of the twelve markers only "/a.c"'s goes, and "/a.c.bak" keeps its one: 12 - 1 = 11 remain.
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), static_cast<int>(std::size(paths)) - 1);
}

TEST_F(LibraryQueriesTest, DeleteMarkersOfTypeTakesSubtypesOnly) {
    SavedMarker("a", "Net\\", "/a.c");
    SavedMarker("b", "Net\\Http\\", "/a.c");
    SavedMarker("c", "Network\\", "/a.c");
    SavedMarker("d", "N_t\\", "/a.c");
    SavedMarker("e", "50%\\", "/a.c");
    SavedMarker("f", "50x\\", "/a.c");
    // "Net\\" takes "Net\\" and "Net\\Http\\", but not "Network\\" or "N_t\\". "50%\\" takes only
    // itself, not "50x\\".
    DeleteMarkersOfType("Net\\");
    DeleteMarkersOfType("50%\\");
    auto rest = LoadList(TCodeInfoObj::ClassRef);
    EXPECT_THAT(Titles(*rest), ElementsAre("c", "d", "f"));
}

TEST_F(LibraryQueriesTest, SearchPathsAndReadFlags) {
    AddSearchPath("/home/u/src/");
    AddSearchPath("/home/u/lib");
    EXPECT_TRUE(SearchPathExists("/home/u/lib/"));  // trailing delimiter dropped
    EXPECT_TRUE(SearchPathExists("/home/u/lib"));
    EXPECT_FALSE(SearchPathExists("/home/u/src"));  // stored unchanged, with its "/"
    EXPECT_FALSE(SearchPathExists("/home/u/LIB"));

    AddFileRecord("/a.c", false);
    AddFileRecord("/it's.c", false);
    // The quote in the path must not break the update.
    EXPECT_TRUE(SetFileReadFlag("/it's.c", true));
    EXPECT_TRUE(SetFileReadFlag("/missing.c", true));  // no row: nothing changes
    // The condition picks out the one file whose flag was just set.
    auto read = LoadList(TFileInfoObj::ClassRef, "是否已读=True");
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ(read->ItemAs<TFileInfoObj>(0)->FullPath, "/it's.c");
    // The call for the missing path added no row, so there are still only two.
    EXPECT_THAT(FilePaths(), UnorderedElementsAre("/a.c", "/it's.c"));
}

TEST(ConditionHelpers, TextsAsTheWindowsUseThem) {
    EXPECT_EQ(MarkerSearchTemplate(), "代码名称 Like |类型路径 Like ");
    // The whole condition is wrapped, so an "or" keeps its grouping once joined with other
    // conditions.
    EXPECT_EQ(Parenthesize("a or b"), "(a or b)");
    EXPECT_EQ(Enclose("x", "[", "]"), "[x]");
}

}  // namespace
}  // namespace pinlore::test
