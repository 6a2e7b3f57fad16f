#include "library/ScanRowWriter.h"

#include <sqlite3.h>

namespace pinlore {

namespace {

// The insert the table data set prepares for the same filled columns.
sqlite3_stmt* Prepared(sqlite3* db, sqlite3_stmt*& stmt, const char* table, const char* sql) {
    if (!stmt && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::string reason = db ? sqlite3_errmsg(db) : "The library is closed";
        stmt = nullptr;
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
    if (rc != SQLITE_DONE) throw EDatabaseError(std::string("Cannot append to ") + table + ": " + sqlite3_errmsg(db));
}

}  // namespace

TScanRowWriter::~TScanRowWriter() {
    sqlite3_finalize(File_);
    sqlite3_finalize(Marker_);
}

void TScanRowWriter::AddFile(const std::string& path, bool isRead) {
    sqlite3_stmt* stmt = Prepared(Db_, File_, lib::kFileTable,
                                  "INSERT INTO \"待整理文件表\" (\"完整路径\",\"是否已读\") VALUES (?,?)");
    Bind(stmt, 1, path);
    sqlite3_bind_int(stmt, 2, isRead ? 1 : 0);
    Step(Db_, stmt, lib::kFileTable);
}

void TScanRowWriter::AddMarker(const TCodeInfoObj& marker) {
    sqlite3_stmt* stmt = Prepared(Db_, Marker_, lib::kMarkerTable,
                                  "INSERT INTO \"代码信息表\" (\"代码名称\",\"详细说明\",\"类型路径\",\"所属文件\",\"文件扩展名\") "
                                  "VALUES (?,?,?,?,?)");
    // The title as stored: the favourite mark in front.
    std::string joined;
    if (!marker.TitlePrefix.empty()) joined = marker.TitlePrefix + marker.Title;
    Bind(stmt, 1, marker.TitlePrefix.empty() ? marker.Title : joined);
    Bind(stmt, 2, marker.Hint);
    Bind(stmt, 3, marker.TypePath);
    Bind(stmt, 4, marker.OwnerFile);
    Bind(stmt, 5, marker.FileExt);
    Step(Db_, stmt, lib::kMarkerTable);
}

}  // namespace pinlore
