// The four records in a real library: their columns, the favourite mark, the
// statements, quoting, booleans, the type table and the library file itself.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "LibraryFixture.h"
#include "library/SqlText.h"

namespace pinlore::test {
namespace {

using CodeLibTest = LibraryTest;
using ::testing::HasSubstr;

// Runs no statement; keeps what it was given.
class RecordingSource : public TDataObjSource {
public:
    // Records the statement and reports success, so the factory goes on as if it had run.
    bool ExecuteSQL(const std::string& sql) override {
        Statements.push_back(sql);
        return true;
    }
    // Records the query and returns no data set, so a load finds no rows to read.
    std::unique_ptr<TDataSet> OpenQuery(const std::string& sql) override {
        Statements.push_back(sql);
        return nullptr;
    }
    // Every statement received, in call order; the test clears it before each Execute.
    std::vector<std::string> Statements;
};

// Runs each operation on each record class against the recording source and demands exactly one
// statement with the expected text. The texts show the rules: TitlePrefix is joined in front of
// Title, apostrophes are doubled, Ids stand unquoted in the where clause, and IsRead is written as
// -1 or 0.
TEST(CodeLibStatements, EachClassAndOperationBuildsItsStatement) {
    RecordingSource source;
    TCodeLibDataFactory factory(&source);

    TCodeInfoObj marker;
    marker.Id = "7";
    marker.TitlePrefix = "-";
    marker.Title = "Init";
    marker.Hint = "it's";
    marker.TypePath = "A\\";
    marker.OwnerFile = "/a.c";
    marker.FileExt = ".c";
    TCodeTypeObj type;
    type.Id = "3";
    type.TypePath = "T\\";
    type.FileExt = ".pas";
    TFileInfoObj readFile, unreadFile;
    readFile.Id = "4";
    readFile.FullPath = "/r.c";
    // Written as -1; unreadFile keeps the default false and is written as 0.
    readFile.IsRead = true;
    unreadFile.Id = "5";
    unreadFile.FullPath = "/u.c";
    TSearchPathObj path;
    path.Id = "6";
    path.FullPath = "/src";

    struct Case {
        TDataObj* Record;
        TDataOperation Op;
        std::string Statement;
    } cases[] = {
        {&marker, dopUpdate,
         "update 代码信息表 set 代码名称='-Init',详细说明='it''s',类型路径='A\\',所属文件='/a.c',文件扩展名='.c' "
         "where 代码编号=7"},
        {&marker, dopDelete, "Delete from 代码信息表 where 代码编号=7"},
        {&marker, dopLoad, "select * from 代码信息表 where 代码编号=7"},
        {&type, dopUpdate, "update 代码类型表 set 类型路径='T\\',文件扩展名='.pas' where 类型编号=3"},
        {&type, dopDelete, "Delete from 代码类型表 where 类型编号=3"},
        {&type, dopLoad, "select * from 代码类型表 where 类型编号=3"},
        {&readFile, dopUpdate, "update 待整理文件表 set 完整路径='/r.c',是否已读=-1 where 路径编号=4"},
        {&unreadFile, dopUpdate, "update 待整理文件表 set 完整路径='/u.c',是否已读=0 where 路径编号=5"},
        {&readFile, dopDelete, "Delete from 待整理文件表 where 路径编号=4"},
        {&readFile, dopLoad, "select * from 待整理文件表 where 路径编号=4"},
        {&path, dopUpdate, "update 搜索路径表 set 完整路径='/src' where 路径编号=6"},
        {&path, dopDelete, "Delete from 搜索路径表 where 路径编号=6"},
        {&path, dopLoad, "select * from 搜索路径表 where 路径编号=6"},
    };
    for (const auto& c : cases) {
        source.Statements.clear();
        factory.Execute(*c.Record, c.Op);
        ASSERT_EQ(source.Statements.size(), 1u) << c.Statement;
        EXPECT_EQ(source.Statements[0], c.Statement);
    }
    // The update joined and split again: the record is back in memory form.
    EXPECT_EQ(marker.Title, "Init");
    EXPECT_EQ(marker.TitlePrefix, "-");
    // An operation number the factory does not handle makes Execute return false.
    EXPECT_FALSE(factory.Execute(marker, static_cast<TDataOperation>(9)));
}

// QuotedStr wraps a value in single quotes and doubles each quote inside, so '' becomes two outer
// quotes plus two doubled ones, six in all. %, _ and backslash pass unchanged. A value holding a
// NUL byte becomes a hex blob cast to TEXT, each byte as two hex digits, so a\0b gives 61 00 62
// and keeps the NUL.
TEST(CodeLibStatements, QuotingKeepsEveryValueInsideItsLiteral) {
    struct Case {
        std::string Value, Literal;
    } cases[] = {
        {"", "''"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"50% a_b \\", "'50% a_b \\'"},
        {std::string("a\0b", 3), "CAST(X'610062' AS TEXT)"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedStr(c.Value), c.Literal);
    // LIKE escaping is a separate step: a backslash goes before %, _ and backslash itself.
    EXPECT_EQ(EscapeLike("50%_a\\"), "50\\%\\_a\\\\");
}

// Values that must come back byte for byte through both ways into the table:
// the appended row (bound values) and the update statement (quoted literals).
const std::vector<std::string>& AwkwardValues() {
    // Quotes, statement-shaped text, LIKE signs, a trailing backslash, mixed line ends, non-ASCII
    // text, raw high bytes, an inner NUL and the empty string. The NUL value is built with its
    // length, since a std::string made from a plain literal stops at its first NUL.
    static const std::vector<std::string> values = {
        "it's",
        "'); Delete from 代码信息表; --",
        "100% sure_ish",
        "C:\\dir\\",
        "line one\r\nline two",
        "lone\nbreak and lone\rreturn",
        "Grüße, 日本語",
        std::string("\xff\xfe raw bytes \x80", 15),
        std::string("nul\0inside", 10),
        "",
    };
    return values;
}

// For every value a marker is appended, read back by Id, updated to different values and read back
// again, and a file record goes the same way; every field must match byte for byte.
TEST_F(CodeLibTest, AwkwardValuesRoundTripThroughAppendAndUpdate) {
    for (const std::string& value : AwkwardValues()) {
        SCOPED_TRACE(testing::PrintToString(value));
        auto m = NewMarker(value, value + "\\", value);
        m->Hint = value;
        m->FileExt = value;
        m->Save();
        ASSERT_EQ(m->State, dosSaved);

        TCodeInfoObj appended(m->Id, Factory.get());
        EXPECT_EQ(appended.Title, value);
        EXPECT_EQ(appended.Hint, value);
        EXPECT_EQ(appended.TypePath, value + "\\");
        EXPECT_EQ(appended.OwnerFile, value);
        EXPECT_EQ(appended.FileExt, value);

        // Update with values that differ from the stored ones.
        std::string changed = value + "'x";
        // changed ends in a quote, so the update's literals always need quoting, and it differs
        // from the stored value, so each update changes the row.
        m->Title = m->Hint = m->TypePath = m->OwnerFile = m->FileExt = changed;
        m->MarkModified();
        // This Save goes through the update statement with quoted literals, not the bound append.
        m->Save();
        ASSERT_EQ(m->State, dosSaved);
        TCodeInfoObj updated(m->Id, Factory.get());
        EXPECT_EQ(updated.Title, changed);
        EXPECT_EQ(updated.Hint, changed);
        EXPECT_EQ(updated.TypePath, changed);
        EXPECT_EQ(updated.OwnerFile, changed);
        EXPECT_EQ(updated.FileExt, changed);

        // An empty Id makes a new record: the first Save appends it, and the second, after
        // MarkModified, updates it.
        TFileInfoObj file("", Factory.get());
        file.FullPath = value;
        file.Save();
        file.FullPath = changed;
        file.MarkModified();
        file.Save();
        EXPECT_EQ(TFileInfoObj(file.Id, Factory.get()).FullPath, changed);
    }
    // Updates add no rows, so there is one marker per value.
    EXPECT_EQ(LoadList<TCodeInfoObj>()->Count(), static_cast<int>(AwkwardValues().size()));
    EXPECT_TRUE(Report.Errors.empty());
}

// In memory the favourite mark lives in TitlePrefix; in the table it is joined in front of the
// title.
TEST_F(CodeLibTest, FavouriteMarkIsStoredInFrontOfTheTitle) {
    auto fav = NewMarker("x", "A\\");
    fav->TitlePrefix = "-";
    fav->Save();
    EXPECT_EQ(fav->Title, "x");
    EXPECT_EQ(fav->TitlePrefix, "-");

    // Reads the stored column directly, bypassing the record class.
    auto rows = Source->OpenQuery("select 代码名称 from 代码信息表 where 代码编号=" + fav->Id);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->AsString("代码名称"), "-x");

    // Constructing by Id keeps the favourite; only one "-" is split off.
    struct Case {
        std::string Stored, Title, Prefix;
    } cases[] = {{"-Parse header", "Parse header", "-"}, {"--x", "-x", "-"}, {"-", "", "-"}, {"", "", ""}};
    // Titles given with a leading dash are stored as they are. Loading splits off one dash, so --x
    // keeps -x as its title and a lone - leaves an empty title.
    for (const auto& c : cases) {
        auto m = NewMarker(c.Stored, "A\\");
        m->Save();
        TCodeInfoObj loaded(m->Id, Factory.get());
        EXPECT_EQ(loaded.Title, c.Title) << c.Stored;
        EXPECT_EQ(loaded.TitlePrefix, c.Prefix) << c.Stored;
    }
    // -x, -Parse header, --x and - begin with a dash; the empty title does not, so four.
    auto favourites = LoadList<TCodeInfoObj>("代码名称 Like '-%'");
    EXPECT_EQ(favourites->Count(), 4);
}

// Two records are appended with their final flag; the other two are appended with the opposite
// flag and then updated. Each condition must select exactly the two that end with that flag,
// whichever way it was stored.
TEST_F(CodeLibTest, ReadFlagSelectsExactlyWhateverStoredIt) {
    struct Case {
        std::string Path;
        bool AppendedAs;
        bool UpdatedTo;  // same as AppendedAs: no update
    } cases[] = {{"/appended-read", true, true},
                 {"/appended-unread", false, false},
                 {"/updated-read", false, true},
                 {"/updated-unread", true, false}};
    for (const auto& c : cases) {
        TFileInfoObj f("", Factory.get());
        f.FullPath = c.Path;
        f.IsRead = c.AppendedAs;
        f.Save();
        if (c.UpdatedTo != c.AppendedAs) {
            f.IsRead = c.UpdatedTo;
            f.MarkModified();
            f.Save();
        }
    }
    auto paths = [&](const std::string& condition) {
        std::vector<std::string> out;
        auto list = LoadList<TFileInfoObj>(condition);
        for (int i = 0; i < list->Count(); ++i) out.push_back(list->ItemAs<TFileInfoObj>(i)->FullPath);
        return out;
    };
    using testing::UnorderedElementsAre;
    EXPECT_THAT(paths("是否已读=True"), UnorderedElementsAre("/appended-read", "/updated-read"));
    EXPECT_THAT(paths("是否已读=False"), UnorderedElementsAre("/appended-unread", "/updated-unread"));
    // Loaded records carry the flag back as true.
    auto all = LoadList<TFileInfoObj>("是否已读=True");
    for (int i = 0; i < all->Count(); ++i) EXPECT_TRUE(all->ItemAs<TFileInfoObj>(i)->IsRead);
}

// The type table holds one row per distinct pair of type path and extension among the markers.
TEST_F(CodeLibTest, TypeTableMirrorsDistinctTypeAndExtension) {
    EXPECT_TRUE(Factory->RebuildTypeTable());
    EXPECT_EQ(LoadList<TCodeTypeObj>()->Count(), 0);

    NewMarker("a", "A\\", "/x.pas")->Save();
    // a and b share both, and c adds .c, so two rows.
    NewMarker("b", "A\\", "/y.pas")->Save();  // same type and extension: one row
    auto c = NewMarker("c", "A\\", "/z.c");
    c->FileExt = ".c";
    c->Save();
    EXPECT_TRUE(Factory->RebuildTypeTable());
    auto types = LoadList<TCodeTypeObj>();
    ASSERT_EQ(types->Count(), 2);

    // A type record round-trips by itself too.
    auto* first = types->ItemAs<TCodeTypeObj>(0);
    // A type row's own update and delete work apart from the rebuild.
    first->TypePath = "Renamed\\";
    first->MarkModified();
    first->Save();
    EXPECT_EQ(TCodeTypeObj(first->Id, Factory.get()).TypePath, "Renamed\\");
    EXPECT_TRUE(first->Delete());
    EXPECT_EQ(LoadList<TCodeTypeObj>()->Count(), 1);
}

// A trigger refuses every insert into the type table, so the rebuild after adding B fails. Nothing
// of the failed rebuild stays: the table still holds only the A row, and no transaction is left
// open.
TEST_F(CodeLibTest, FailedTypeRebuildKeepsTheTypeTable) {
    NewMarker("a", "A\\")->Save();
    ASSERT_TRUE(Factory->RebuildTypeTable());
    ASSERT_EQ(
        sqlite3_exec(Source->Handle(),
                     "CREATE TRIGGER refuse BEFORE INSERT ON 代码类型表 BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    NewMarker("b", "B\\")->Save();
    EXPECT_FALSE(Factory->RebuildTypeTable());
    auto types = LoadList<TCodeTypeObj>();
    ASSERT_EQ(types->Count(), 1);
    EXPECT_EQ(types->ItemAs<TCodeTypeObj>(0)->TypePath, "A\\");
    EXPECT_FALSE(Source->InTransaction());
}

// Compares the type table with the distinct concatenation of type path and extension over the
// markers.
TEST_F(CodeLibTest, TypeRebuildOverUnchangedMarkersKeepsTheTableAndAnyChangeRebuildsIt) {
    auto typeRows = [this] {
        std::vector<std::string> rows;
        auto types = LoadList<TCodeTypeObj>();
        for (int i = 0; i < types->Count(); ++i) {
            auto* t = types->ItemAs<TCodeTypeObj>(i);
            rows.push_back(t->TypePath + t->FileExt);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    auto exec = [this](const std::string& sql) {
        return sqlite3_exec(Source->Handle(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    auto distinctRows = [&] {
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        // Type path and extension joined, the same form typeRows builds.
        sqlite3_prepare_v2(Source->Handle(), "SELECT DISTINCT 类型路径 || 文件扩展名 FROM 代码信息表", -1, &stmt,
                           nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    NewMarker("a", "A\\")->Save();
    NewMarker("b", "B\\")->Save();
    ASSERT_TRUE(Factory->RebuildTypeTable());
    // Ids are not reused, so a rebuild that rewrote the rows would give the first row a new Id;
    // the same Id shows the rows were kept.
    auto firstId = [this] { return LoadList<TCodeTypeObj>()->Item(0)->Id; };
    const std::string id = firstId();
    ASSERT_TRUE(Factory->RebuildTypeTable());
    EXPECT_EQ(firstId(), id) << "nothing changed: the rows stay as they are";

    // Each change, made behind the library's back, is seen by the next rebuild.
    const std::vector<std::pair<const char*, std::string>> changes = {
        {"a marker added", "INSERT INTO 代码信息表 (代码名称,类型路径,文件扩展名) VALUES ('c','C\\','.pas')"},
        {"a marker deleted", "DELETE FROM 代码信息表 WHERE 代码名称 = 'b'"},
        {"a marker's type changed", "UPDATE 代码信息表 SET 类型路径 = 'D\\' WHERE 代码名称 = 'a'"},
        {"a marker's extension changed", "UPDATE 代码信息表 SET 文件扩展名 = '.c' WHERE 代码名称 = 'a'"},
        {"one deleted and one added",
         "DELETE FROM 代码信息表 WHERE 代码名称 = 'c';"
         "INSERT INTO 代码信息表 (代码名称,类型路径,文件扩展名) VALUES ('e','E\\','.pas')"},
        {"a type row deleted", "DELETE FROM 代码类型表"},
        {"a type row added", "INSERT INTO 代码类型表 (类型路径,文件扩展名) VALUES ('Stray\\','.pas')"},
        {"a type row changed", "UPDATE 代码类型表 SET 类型路径 = 'Wrong\\'"},
    };
    // Each change goes straight through sqlite3, past the factory, including missing, stray or
    // wrong type rows. The rebuild must still bring the table back to the markers' distinct pairs.
    for (const auto& [what, sql] : changes) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(exec(sql));
        ASSERT_TRUE(Factory->RebuildTypeTable());
        EXPECT_EQ(typeRows(), distinctRows());
    }
    // With no markers left, a rebuild empties the table.
    ASSERT_TRUE(Factory->ClearLibrary());
    ASSERT_TRUE(Factory->RebuildTypeTable());
    EXPECT_TRUE(typeRows().empty());
}

TEST_F(CodeLibTest, ClearLibraryKeepsSearchPaths) {
    NewMarker("a", "A\\")->Save();
    TFileInfoObj f("", Factory.get());
    f.FullPath = "/a.pas";
    f.Save();
    TSearchPathObj p("", Factory.get());
    p.FullPath = "/src";
    p.Save();
    Factory->RebuildTypeTable();

    // Markers, types and files go; the search path stays.
    EXPECT_TRUE(Factory->ClearLibrary());
    EXPECT_EQ(LoadList<TCodeInfoObj>()->Count(), 0);
    EXPECT_EQ(LoadList<TCodeTypeObj>()->Count(), 0);
    EXPECT_EQ(LoadList<TFileInfoObj>()->Count(), 0);
    EXPECT_EQ(LoadList<TSearchPathObj>()->Count(), 1);
}

TEST_F(CodeLibTest, TableInfoDescribesTheColumns) {
    TDataObjTableInfo info;
    Factory->GetTableInfo(TSearchPathObj::ClassRef, info);
    EXPECT_EQ(info.TableName, "搜索路径表");
    EXPECT_EQ(info.KeyField, "路径编号");
    // Fields are separated by |, each ending in one, and within a field Name:value pairs are
    // separated by ;. The key field is listed last, with Index 0.
    EXPECT_EQ(info.FieldList,
              "Name:完整路径;DisplayName:完整路径;DataType:String;Size:0;Index:1|"
              "Name:路径编号;DisplayName:路径编号;DataType:AutoInc;Size:0;Index:0|");
}

// b's Id is freed by its delete, yet c gets a different one.
TEST_F(CodeLibTest, IdsAreAssignedOnPostAndNeverReused) {
    auto a = NewMarker("a", "A\\");
    a->Save();
    auto b = NewMarker("b", "A\\");
    b->Save();
    EXPECT_NE(a->Id, b->Id);
    b->Delete();
    auto c = NewMarker("c", "A\\");
    c->Save();
    EXPECT_NE(c->Id, b->Id);
}

TEST_F(CodeLibTest, TransactionAndCompactionKeepTheRows) {
    ASSERT_TRUE(Source->StartTransaction());
    for (int i = 0; i < 50; ++i) NewMarker("m" + std::to_string(i), "A\\")->Save();
    ASSERT_TRUE(Source->Commit());
    // The factory was built on Source, so it is released first.
    Factory.reset();
    // Closes and compacts the file; the reopen below must still find all 50 committed rows.
    EXPECT_TRUE(Source->CloseAndCompact());
    Source.reset();

    TABSDataObjSource reopened(Dir.File("Pinlore.Abs"));
    TCodeLibDataFactory factory(&reopened);
    TDataObjList list(TCodeInfoObj::ClassRef, &factory);
    EXPECT_TRUE(list.Load());
    EXPECT_EQ(list.Count(), 50);
}

// Files that are not libraries, and a path whose folder is missing, each throw EDatabaseError
// naming the path. A file that already existed keeps its bytes.
TEST(LibraryFile, UnusableFilesGiveAClearErrorAndStayAsTheyWere) {
    TempDir dir;
    struct Case {
        std::string Name, Bytes;
        bool Create;
    } cases[] = {
        {"text.Abs", "this is not a database, just some words\n", true},
        {"zeros.Abs", std::string(8192, '\x01'), true},
        {"missing-dir/Pinlore.Abs", "", false},
    };
    for (const auto& c : cases) {
        std::string path = dir.File(c.Name);
        if (c.Create) WriteBytes(path, c.Bytes);
        try {
            TABSDataObjSource source(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        if (c.Create) {
            EXPECT_EQ(ReadBytes(path), c.Bytes);
        }
    }

    // Another program's database is not taken for a library, nor changed.
    std::string other = dir.File("other.db");
    {
        // Created as a library, then stripped of a table, so it no longer counts as one.
        TABSDataObjSource lib(other);  // create a library, then turn it into something else
        lib.ExecuteSQL("DROP TABLE 搜索路径表");
    }
    std::string before = ReadBytes(other);
    EXPECT_THROW(TABSDataObjSource{other}, EDatabaseError);
    EXPECT_EQ(ReadBytes(other), before);
}

TEST(LibraryFile, MissingFileIsCreatedWithItsTables) {
    TempDir dir;
    std::string path = dir.File("Pinlore.Abs");
    {
        TABSDataObjSource source(path);
        for (const char* table : {"代码信息表", "代码类型表", "待整理文件表", "搜索路径表"}) {
            auto rows = source.OpenQuery(std::string("select * from ") + table);
            EXPECT_TRUE(rows) << table;
        }
    }
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // A second open of the file the first one made.
    TABSDataObjSource again(path);  // a second start opens what the first made
    EXPECT_TRUE(again.Connected());
}

// desktop holds an open write transaction after its Save. companion's Save must wait until the
// thread commits about 200 ms later, rather than throw or report an error.
TEST(LibraryFile, SecondConnectionWaitsForTheFirstOnesWrite) {
    TempDir dir;
    CapturedReport report;
    TABSDataObjSource desktop(dir.File("Pinlore.Abs"));
    TABSDataObjSource companion(dir.File("Pinlore.Abs"));
    TCodeLibDataFactory desktopFactory(&desktop), companionFactory(&companion);

    ASSERT_TRUE(desktop.StartTransaction());
    TSearchPathObj first("", &desktopFactory);
    first.FullPath = "/first";
    first.Save();  // the desktop holds the write lock until it commits
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        desktop.Commit();
    });
    TSearchPathObj second("", &companionFactory);
    second.FullPath = "/second";
    std::string failure;
    try {
        second.Save();
    } catch (const EDatabaseError& e) {
        failure = e.what();
    }
    committer.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(second.State, dosSaved);
    EXPECT_TRUE(report.Errors.empty());
}

TEST(LibraryFile, WriteTransactionsWaitForEachOtherAndNeitherStoresTwice) {
    // Two programs replace the same rows at once: each deletes what is there,
    // reading first, then inserts. The second waits for the first instead of
    // failing on the way from reading to writing.
    TempDir dir;
    CapturedReport report;
    TABSDataObjSource desktop(dir.File("Pinlore.Abs"));
    TABSDataObjSource companion(dir.File("Pinlore.Abs"));
    TCodeLibDataFactory desktopFactory(&desktop), companionFactory(&companion);
    auto replace = [](TCodeLibDataFactory& factory) {
        TDataObjList old(TSearchPathObj::ClassRef, &factory);
        if (!old.DeleteAll()) return false;
        TSearchPathObj row("", &factory);
        row.FullPath = "/src";
        row.Save();
        return row.State == dosSaved;
    };

    // desktop's write begins before its replace, so its lock holds until the thread commits.
    desktop.BeginWrite();
    ASSERT_TRUE(replace(desktopFactory));
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        desktop.CommitWrite();
    });
    bool replaced = false;
    std::string failure;
    try {
        companion.BeginWrite();
        replaced = replace(companionFactory);
        companion.CommitWrite();
    } catch (const EDatabaseError& e) {
        failure = e.what();
    }
    committer.join();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(report.Errors.empty()) << report.Errors.front();
    TDataObjList rows(TSearchPathObj::ClassRef, &desktopFactory);
    ASSERT_TRUE(rows.Load());
    // companion's replace ran after desktop's commit and deleted that row, so one row is left.
    EXPECT_EQ(rows.Count(), 1);
}

TEST(LibraryFile, BusyLibraryAndFailedCommitAreToldInPlainWords) {
    TempDir dir;
    CapturedReport report;
    TABSDataObjSource first(dir.File("Pinlore.Abs"));
    TABSDataObjSource second(dir.File("Pinlore.Abs"));
    // A short wait, so the second writer gives up quickly.
    sqlite3_busy_timeout(second.Handle(), 50);  // the wait itself is not under test
    first.BeginWrite();
    try {
        second.BeginWrite();
        ADD_FAILURE() << "two writers at once";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "the library is busy (another Pinlore program is writing it)");
    }
    EXPECT_FALSE(second.ExecuteSQL("Delete FROM 搜索路径表"));
    // After both failures the report holds one entry, with the same message.
    ASSERT_EQ(report.Errors.size(), 1u);
    EXPECT_EQ(report.Errors[0], "the library is busy (another Pinlore program is writing it)");
    // Frees the write lock so first can begin again.
    first.Rollback();

    // A commit the engine refuses names the library and the reason, and
    // leaves nothing of the transaction behind.
    TCodeLibDataFactory factory(&first);
    first.BeginWrite();
    TSearchPathObj row("", &factory);
    row.FullPath = "/src";
    row.Save();
    // A commit hook returning nonzero turns the commit into a rollback, which SQLite reports as a
    // constraint failure.
    sqlite3_commit_hook(
        first.Handle(), [](void*) { return 1; }, nullptr);
    try {
        first.CommitWrite();
        ADD_FAILURE() << "the commit went through";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr(dir.File("Pinlore.Abs")));
        EXPECT_THAT(e.what(), HasSubstr("constraint failed"));
    }
    sqlite3_commit_hook(first.Handle(), nullptr, nullptr);
    // The refused transaction is gone: none is open and the row was not stored.
    EXPECT_FALSE(first.InTransaction());
    TDataObjList rows(TSearchPathObj::ClassRef, &factory);
    ASSERT_TRUE(rows.Load());
    EXPECT_EQ(rows.Count(), 0);
}

}  // namespace
}  // namespace pinlore::test
