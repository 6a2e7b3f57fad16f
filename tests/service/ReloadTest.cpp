// The reload of search paths.
#include <sqlite3.h>

#include "ReloadFixture.h"
#include "service/LibraryStore.h"
#include "service/SearchPaths.h"
#include "service/Reload.h"

namespace pinlore::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST_F(ReloadTest, CountsAddUpOverSeveralPathsAndEveryMatchingFileIsStoredOnce) {
    Put("one/a.c", {Marker("A1"), "x", Marker("A2")});
    Put("one/notes.txt", {Marker("Ignored")});
    Put("two/b.pas", {"{<-M-><-C->B</-C-><-T->T\\</-T-><-H-></-H-></-M->}"});
    Put("two/empty.h", {"int x;"});
    Put("three/deep/er/c.cpp", {Marker("C1"), Marker("C2"), Marker("C3")});

    int markers = 1, files = 10;  // the counts only grow
    for (const char* sub : {"one", "two", "three"}) ReloadPath(Dir(sub), markers, files, false);
    EXPECT_EQ(files, 10 + 4);
    EXPECT_EQ(markers, 1 + 6);
    // a.c matches two extension lists but is there once, with its markers once.
    EXPECT_THAT(LibraryFiles(),
                ElementsAre(Dir("one/a.c"), Dir("three/deep/er/c.cpp"), Dir("two/b.pas"), Dir("two/empty.h")));
    EXPECT_EQ(MarkerRows(), 6);
    EXPECT_TRUE(Report.Errors.empty());
}

TEST_F(ReloadTest, MarkersOfAFileAreInsertedFromTheLastToTheFirstAfterItsRow) {
    std::string file = Put("a.c", {Marker("A"), "code", Marker("B"), Marker("C")});
    ReloadPathQuietly(Dir());
    EXPECT_THAT(TitlesByIdOf(file), ElementsAre("C", "B", "A"));
}

TEST_F(ReloadTest, ReloadReplacesWhatTheLibraryKnewUnderThePathOnly) {
    std::string a = Put("src/a.c", {Marker("Keep"), Marker("Gone")});
    std::string other = Put("src2/b.c", {Marker("Sibling")});
    ReloadPathQuietly(Dir("src"));
    ReloadPathQuietly(Dir("src2"));
    SavedMarker("Stale", "T\\", Dir("src/vanished.c"));
    AddFileRecord(Dir("src/vanished.c"), false);

    Put("src/a.c", {Marker("Keep")});
    int markers = 0, files = 0;
    ReloadPath(Dir("src") + "/", markers, files, false);  // a trailing "/" names the same folder
    EXPECT_EQ(files, 1);
    EXPECT_EQ(markers, 1);
    EXPECT_THAT(TitlesByIdOf(a), ElementsAre("Keep"));
    EXPECT_THAT(TitlesByIdOf(Dir("src/vanished.c")), ElementsAre());
    // src2 begins with the same text but is another folder.
    EXPECT_THAT(TitlesByIdOf(other), ElementsAre("Sibling"));
    EXPECT_THAT(LibraryFiles(), ElementsAre(a, other));
}

TEST_F(ReloadTest, FileWithoutMarkersGetsItsRowAndReadFlag) {
    Put("plain.c", {"int main() {}"});
    Put("done.c", {"//<-R->True</-R->"});
    ReloadPathQuietly(Dir());
    auto read = LoadList(TFileInfoObj::ClassRef, "是否已读=True");
    auto unread = LoadList(TFileInfoObj::ClassRef, "是否已读=False");
    ASSERT_EQ(read->Count(), 1);
    ASSERT_EQ(unread->Count(), 1);
    EXPECT_EQ(read->ItemAs<TFileInfoObj>(0)->FullPath, Dir("done.c"));
    EXPECT_EQ(unread->ItemAs<TFileInfoObj>(0)->FullPath, Dir("plain.c"));
}

TEST_F(ReloadTest, MissingDirectoryForgetsItsEntriesAndCountsNothing) {
    SavedMarker("Old", "T\\", Dir("gone/a.c"));
    AddFileRecord(Dir("gone/a.c"), false);
    int markers = 0, files = 0;
    ReloadPath(Dir("gone"), markers, files, true);
    EXPECT_EQ(markers + files, 0);
    EXPECT_EQ(MarkerRows(), 0);
    EXPECT_TRUE(LibraryFiles().empty());
}

TEST_F(ReloadTest, ProgressNamesThePathAndEachFileAndIsClosed) {
    RecordingProgress progress;
    Put("a.c", {Marker("A")});
    int markers = 0, files = 0;
    ReloadPath(Dir(), markers, files, true);
    EXPECT_THAT(progress.Calls, ElementsAre("begin Reloading:" + Dir(), "text Reloading:" + Dir("a.c"), "end"));
    EXPECT_EQ(progress.Pos, 100);

    progress.Calls.clear();
    ReloadPathQuietly(Dir());
    EXPECT_TRUE(progress.Calls.empty());
}

// Removes a file at the moment the reload announces it, before it is read.
class VanishingProgress : public RecordingProgress {
public:
    explicit VanishingProgress(std::string victim) : Victim(std::move(victim)) {}
    void Text(const std::string& title) override {
        if (title.ends_with(Victim)) fs::remove(Victim);
        RecordingProgress::Text(title);
    }
    std::string Victim;
};

TEST_F(ReloadTest, FileThatVanishesDuringTheWalkIsReportedAndTheWalkGoesOn) {
    std::string gone = Put("a/gone.c", {Marker("G")});
    Put("b/fine.c", {Marker("F")});
    VanishingProgress progress(gone);
    int markers = 0, files = 0;
    ReloadPath(Dir(), markers, files, true);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(markers, 1);
    EXPECT_THAT(LibraryFiles(), ElementsAre(Dir("b/fine.c")));
    ASSERT_EQ(Report.Errors.size(), 1u);
    EXPECT_THAT(Report.Errors[0], HasSubstr(gone));
    // The reason ends its own sentence before the outcome.
    EXPECT_THAT(Report.Errors[0], ::testing::EndsWith("No such file or directory. The file was skipped."));
}

TEST_F(ReloadTest, ErrorThatEndsTheReloadKeepsWhatWasStoredAndClosesTheProgress) {
    Put("a.c", {"no markers"});
    Put("b.c", {Marker("B")});
    // The library refuses the first marker.
    ASSERT_EQ(
        sqlite3_exec(LibrarySource().Handle(),
                     "CREATE TRIGGER refuse BEFORE INSERT ON 代码信息表 BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    RecordingProgress progress;
    int markers = 0, files = 0;
    EXPECT_THROW(ReloadPath(Dir(), markers, files, true), EDatabaseError);
    EXPECT_EQ(progress.Open, 0);
    EXPECT_EQ(markers + files, 0);
    EXPECT_NE(sqlite3_get_autocommit(LibrarySource().Handle()), 0) << "transaction left open";
    EXPECT_THAT(LibraryFiles(), ElementsAre(Dir("a.c"), Dir("b.c")));
}

TEST_F(ReloadTest, FilesReadBeforeAnErrorInTheWalkAreStored) {
    Put("a.c", {Marker("A")});
    Put("b.c", {Marker("B")});
    // The window's progress fails while the second file is shown.
    struct FailingProgress : RecordingProgress {
        void Text(const std::string& title) override {
            RecordingProgress::Text(title);
            if (title.ends_with("b.c")) throw std::runtime_error("window gone");
        }
    } progress;
    int markers = 0, files = 0;
    EXPECT_THROW(ReloadPath(Dir(), markers, files, true), std::runtime_error);
    EXPECT_EQ(progress.Open, 0);
    EXPECT_THAT(LibraryFiles(), ElementsAre(Dir("a.c")));
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), 1);
}

TEST_F(ReloadTest, ReloadWhoseDeleteFailsStoresNothing) {
    std::string a = Put("a.c", {Marker("A")});
    ReloadPathQuietly(Dir());
    Put("a.c", {Marker("A"), Marker("New")});
    // Read in full the old rows go before the walk; read incrementally, once
    // it is over. Either way the library refuses to delete the file's old
    // markers, and storing the new ones on top would list "A" twice.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "incremental");
        ASSERT_EQ(sqlite3_exec(LibrarySource().Handle(),
                               "CREATE TRIGGER keep BEFORE DELETE ON 代码信息表 BEGIN SELECT RAISE(ABORT, 'kept'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        int markers = 0, files = 0;
        try {
            ReloadPath(Dir(), markers, files, false, full);
            ADD_FAILURE() << "the reload went on";
        } catch (const EDatabaseError& e) {
            EXPECT_THAT(e.what(), HasSubstr(Dir()));
        }
        EXPECT_EQ(markers + files, 0);
        EXPECT_THAT(TitlesByIdOf(a), ElementsAre("A"));
        EXPECT_THAT(LibraryFiles(), ElementsAre(a));
        EXPECT_FALSE(LibrarySource().InTransaction());
        ASSERT_EQ(sqlite3_exec(LibrarySource().Handle(), "DROP TRIGGER keep", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Nothing of the failed runs stayed behind: the next reload stores the file anew.
    ReloadPathQuietly(Dir());
    EXPECT_THAT(TitlesByIdOf(a), ElementsAre("New", "A"));
}

// The type table an import or reload leaves holds what the library's own
// statement selects from the marker table, row for row in the same order,
// whether the run's rows are all there is or others stay beside them.
TEST_F(ReloadTest, TheTypeTableAfterARunIsTheOneBuiltFromTheMarkerTable) {
    auto typeRows = [] {
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(LibrarySource().Handle(), "SELECT 类型路径, 文件扩展名 FROM 代码类型表 ORDER BY 类型编号",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + "|" +
                           reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        sqlite3_finalize(stmt);
        return rows;
    };
    auto builtFromTheTable = [&] {
        sqlite3_exec(LibrarySource().Handle(), "UPDATE TypeTableState SET Stale = 1", nullptr, nullptr, nullptr);
        EXPECT_TRUE(LibraryFactory().RebuildTypeTable());
        return typeRows();
    };
    // Types shared across files and extensions, first met in no sorted order.
    Put("src/b.pas",
        {"{<-M-><-C->P</-C-><-T->Z\\</-T-><-H-></-H-></-M->}", "{<-M-><-C->Q</-C-><-T->A\\</-T-><-H-></-H-></-M->}"});
    Put("src/a.c", {Marker("A", "M\\"), Marker("B", "Z\\"), Marker("C", "A\\"), Marker("D", "M\\")});
    Put("src/d/e.h", {Marker("E", "Q\\"), Marker("F", "A\\")});
    Put("other/o.c", {Marker("O", "O\\"), Marker("P", "Z\\")});
    struct TRun {
        const char* What;
        std::function<void()> Run;
        std::size_t Types;  // pairs of type and extension: 8 with the other folder's O
    };
    const std::vector<TRun> runs = {
        {"import into an empty library",
         [&] {
             int markers = 0, files = 0;
             ImportDirectory(Dir("src"), markers, files, false);
         },
         7},
        {"full reload of the only path", [&] { ReloadSearchPaths({Dir("src")}, false, true); }, 7},
        {"import beside another folder's markers",
         [&] {
             int markers = 0, files = 0;
             ImportDirectory(Dir("other"), markers, files, false);
             ImportDirectory(Dir("src"), markers, files, false);
         },
         8},
        {"full reload beside another folder's markers", [&] { ReloadSearchPaths({Dir("src")}, false, true); }, 8},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.What);
        run.Run();
        const auto rows = typeRows();
        EXPECT_EQ(rows.size(), run.Types);
        EXPECT_EQ(rows, builtFromTheTable());
    }
}

}  // namespace
}  // namespace pinlore::test
