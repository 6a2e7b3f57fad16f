// The listing and the export read the library as a stream: records go out
// while the library is still being read, in the order the library gives.
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ServiceFixture.h"
#include "library/AbsDataObjSource.h"
#include "service/MarkerExport.h"

namespace pinlore::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

class MarkerListingTest : public ServiceTest, public SourceTree {
protected:
    // Rows straight into the library, in one transaction.
    void Insert(const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
        sqlite3* db = LibrarySource().Handle();
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i)
                sqlite3_bind_text(stmt, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                                  SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void InsertMarkers(const std::vector<std::vector<std::string>>& rows) {  // file, title, type
        Insert("insert into 代码信息表 (所属文件, 代码名称, 类型路径) values (?1, ?2, ?3)", rows);
    }
    void InsertFiles(const std::vector<std::vector<std::string>>& rows) {  // path, read (0 or 1)
        Insert("insert into 待整理文件表 (完整路径, 是否已读) values (?1, ?2)", rows);
    }
};

// Reading threads fixed for the run, so that how far the listing reads
// ahead does not depend on the machine's cores.
class ScopedThreads {
public:
    explicit ScopedThreads(const char* count) {
        if (const char* was = std::getenv("PINLORE_THREADS")) Was_ = was;
        ::setenv("PINLORE_THREADS", count, 1);
    }
    ~ScopedThreads() {
        if (Was_)
            ::setenv("PINLORE_THREADS", Was_->c_str(), 1);
        else
            ::unsetenv("PINLORE_THREADS");
    }

private:
    std::optional<std::string> Was_;
};

// Many markers of files that are gone sort before one file on disk; when the
// first record is handed on, that file is edited. A listing that gathered
// everything before handing anything on would show the marker's old line.
TEST_F(MarkerListingTest, TheFirstRecordsGoOutBeforeTheLastFilesAreRead) {
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("reading threads: ") + threads);
        ScopedThreads scoped(threads);
        ASSERT_TRUE(LibrarySource().ExecuteSQL("delete from 代码信息表"));
        std::vector<std::vector<std::string>> gone;
        for (int i = 0; i < 20000; ++i) gone.push_back({"/!gone/" + std::to_string(100000 + i) + ".c", "G", "T\\"});
        InsertMarkers(gone);
        const std::string last = Put("last.c", {Marker("Last")});
        InsertMarkers({{last, "Last", "T\\"}});

        std::vector<int> lines;
        std::size_t count = ForEachMarkerRecord("", [&](const TMarkerRecord& r) {
            if (lines.empty()) Put("last.c", {"int moved;", "int down;", Marker("Last")});
            lines.push_back(r.Line);
        });
        EXPECT_EQ(count, 20001u);
        ASSERT_EQ(lines.size(), 20001u);
        EXPECT_EQ(lines.front(), 0) << "a file that is gone has its markers at line 0";
        EXPECT_EQ(lines.back(), 3) << "the last file was read before the first record went out";
    }
}

// Each file's read flag is that of its last row; the file listing goes by
// path, byte by byte, a path's unread rows before its read ones.
TEST_F(MarkerListingTest, ReadFlagsAndFileOrderComeFromTheLibrary) {
    InsertFiles({{"/b.c", "1"}, {"/b.c", "0"}, {"/a.c", "0"}, {"/a.c", "1"}, {"/\xC3\xA9.c", "1"}, {"/B.c", "0"}});
    InsertMarkers({{"/b.c", "InB", "T\\"}, {"/a.c", "InA", "T\\"}, {"/none.c", "NoRow", "T\\"}});
    std::vector<std::pair<std::string, bool>> records;
    ForEachMarkerRecord("", [&](const TMarkerRecord& r) { records.emplace_back(r.File, r.FileRead); });
    EXPECT_THAT(records, ElementsAre(Pair("/a.c", true), Pair("/b.c", false), Pair("/none.c", false)));

    std::vector<std::pair<std::string, bool>> files;
    ForEachFileRow("", [&](std::string_view path, bool isRead) { files.emplace_back(path, isRead); });
    EXPECT_THAT(files, ElementsAre(Pair("/B.c", false), Pair("/a.c", false), Pair("/a.c", true), Pair("/b.c", false),
                                   Pair("/b.c", true), Pair("/\xC3\xA9.c", true)));
}

// More Markdown rows than the writer keeps in memory: the tables still come
// by type ignoring case (then by exact type), each keeping the records' order.
TEST(MarkdownExport, ALongExportKeepsTheOrderOfAStableSortByType) {
    const std::vector<std::string> types = {"b\\", "A\\", "a\\", "B\\", "\xC3\xA9\\", ""};
    std::vector<TMarkerRecord> records;
    for (int i = 0; i < 30000; ++i)
        records.push_back({"/src/file" + std::to_string(i) + ".c", i, "Title " + std::to_string(i),
                           types[static_cast<std::size_t>(i * 7) % types.size()], std::string(40, 'h'), false, false});
    const std::string md = ExportMarkers(records, TExportFormat::Markdown);
    // Each type's heading once, in the order "", A, a, B, b, é.
    std::vector<std::string> headings;
    std::vector<int> lines;
    std::istringstream in(md);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) headings.push_back(line.substr(3));
        if (!line.starts_with("| /src/")) continue;
        const std::size_t at = line.find(" | ") + 3;
        lines.push_back(std::atoi(line.c_str() + at));
    }
    EXPECT_THAT(headings, ElementsAre("(no type)", "A\\\\", "a\\\\", "B\\\\", "b\\\\", "\xC3\xA9\\\\"));
    ASSERT_EQ(lines.size(), records.size());
    // Inside each type the records' own order (here, growing lines).
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto& a = records[static_cast<std::size_t>(lines[i - 1])].Type;
        const auto& b = records[static_cast<std::size_t>(lines[i])].Type;
        if (a == b) {
            EXPECT_LT(lines[i - 1], lines[i]) << "row " << i;
        }
    }
}

}  // namespace
}  // namespace pinlore::test
