#include "library/ScanRowWriter.h"

#include <sqlite3.h>

#include <functional>
#include <string_view>

#include "library/AbsDataObjSource.h"

namespace pinlore {

namespace {

constexpr const char* kFileInsert = "INSERT INTO \"待整理文件表\" (\"完整路径\",\"是否已读\") VALUES ";
constexpr const char* kFileValues = "(?,?)";
constexpr const char* kMarkerInsert =
    "INSERT INTO \"代码信息表\" (\"代码名称\",\"详细说明\",\"类型路径\",\"所属文件\",\"文件扩展名\") VALUES ";
constexpr const char* kMarkerValues = "(?,?,?,?,?)";

// The insert of rows rows, as the table data set would insert each.
sqlite3_stmt* Prepare(sqlite3* db, const char* table, const char* insert, const char* values, std::size_t rows) {
    std::string sql = insert;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i) sql += ',';
        sql += values;
    }
    sqlite3_stmt* stmt = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::string reason = db ? sqlite3_errmsg(db) : "The library is closed";
        sqlite3_finalize(stmt);
        throw EDatabaseError(std::string("Cannot append to ") + table + ": " + reason);
    }
    return stmt;
}

void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void Step(sqlite3* db, sqlite3_stmt* stmt, const char* table) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        throw EDatabaseError(std::string("Cannot append to ") + table + ": " + SqliteFailureText(db));
}

// A statement finalized with the object.
struct TOwnedStatement {
    sqlite3_stmt* Stmt = nullptr;
    ~TOwnedStatement() { sqlite3_finalize(Stmt); }
};

// The statement for a group of rows: the full group's, prepared once and
// kept in full, or one of its own (in last) for a last, shorter group.
sqlite3_stmt* StatementFor(sqlite3* db, std::size_t rows, sqlite3_stmt*& full, TOwnedStatement& last, const char* table,
                           const char* insert, const char* values) {
    if (rows != TScanRowWriter::kRowsPerInsert) return last.Stmt = Prepare(db, table, insert, values, rows);
    if (!full) full = Prepare(db, table, insert, values, rows);
    return full;
}

}  // namespace

TScanRowWriter::~TScanRowWriter() {
    sqlite3_finalize(FullFiles_);
    sqlite3_finalize(FullMarkers_);
}

void TScanRowWriter::AddFile(const std::string& path, bool isRead) {
    if (Files_.size() <= FileCount_) Files_.resize(FileCount_ + 1);
    Files_[FileCount_].Path.assign(path);
    Files_[FileCount_].IsRead = isRead;
    if (++FileCount_ == kRowsPerInsert) FlushFiles();
}

void TScanRowWriter::AddMarker(const TCodeInfoObj& marker) {
    if (Markers_.size() <= MarkerCount_) Markers_.resize(MarkerCount_ + 1);
    TMarkerRow& row = Markers_[MarkerCount_];
    // The title as stored: the favourite mark in front.
    row[0].assign(marker.TitlePrefix);
    row[0] += marker.Title;
    row[1].assign(marker.Hint);
    row[2].assign(marker.TypePath);
    row[3].assign(marker.OwnerFile);
    row[4].assign(marker.FileExt);
    NoteTypePair(row[2], row[4]);
    if (++MarkerCount_ == kRowsPerInsert) FlushMarkers();
}

void TScanRowWriter::NoteTypePair(const std::string& type, const std::string& ext) {
    // Most markers share the type of the one before.
    if (!TypePairs_.empty() && TypePairs_.back().first == type && TypePairs_.back().second == ext) return;
    const std::size_t hash = std::hash<std::string_view>()(type) * 31 + std::hash<std::string_view>()(ext);
    auto [at, end] = TypeIndex_.equal_range(hash);
    for (; at != end; ++at)
        if (TypePairs_[at->second].first == type && TypePairs_[at->second].second == ext) return;
    TypeIndex_.emplace(hash, TypePairs_.size());
    TypePairs_.emplace_back(type, ext);
}

void TScanRowWriter::Flush() {
    // When the file rows fail, the gathered marker rows are dropped with
    // them, and the error reaches the caller.
    try {
        FlushFiles();
    } catch (...) {
        MarkerCount_ = 0;
        throw;
    }
    FlushMarkers();
}

void TScanRowWriter::FlushFiles() {
    const std::size_t rows = FileCount_;
    if (rows == 0) return;
    FileCount_ = 0;  // stored or dropped, as the step goes
    TOwnedStatement last;
    sqlite3_stmt* stmt = StatementFor(Db_, rows, FullFiles_, last, lib::kFileTable, kFileInsert, kFileValues);
    for (std::size_t i = 0; i < rows; ++i) {
        Bind(stmt, static_cast<int>(2 * i + 1), Files_[i].Path);
        sqlite3_bind_int(stmt, static_cast<int>(2 * i + 2), Files_[i].IsRead ? 1 : 0);
    }
    Step(Db_, stmt, lib::kFileTable);
}

void TScanRowWriter::FlushMarkers() {
    const std::size_t rows = MarkerCount_;
    if (rows == 0) return;
    MarkerCount_ = 0;
    TOwnedStatement last;
    sqlite3_stmt* stmt = StatementFor(Db_, rows, FullMarkers_, last, lib::kMarkerTable, kMarkerInsert, kMarkerValues);
    int index = 1;
    for (std::size_t i = 0; i < rows; ++i)
        for (const std::string& value : Markers_[i]) Bind(stmt, index++, value);
    Step(Db_, stmt, lib::kMarkerTable);
}

}  // namespace pinlore
