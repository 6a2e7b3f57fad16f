/*
 * Keeps a cache of file stamps in the library's SQLite database: size, mtime, inode, ctime and
 * marker count for each path. For each scanned root it also stores the highest marker and file ids
 * and a file-type fingerprint. Triggers on the marker and file tables set a path's Mtime to -1
 * when a row for it is deleted or changed. They also write an all -1 row when an inserted id is
 * not above a recorded maximum, so later scans reread that path. Directory queries bound paths
 * with TUnder, and statements go through Prepare. Any SQLite failure raises EDatabaseError.
 */
#include "library/FileStatTable.h"

#include <sqlite3.h>

#include <functional>

#include "library/DataObjSource.h"
#include "base/StringOps.h"

namespace pinlore {

namespace {

// Every statement uses IF NOT EXISTS, so the constructor can run the schema on each open. A change
// trigger marks the old path unsure and writes a fresh -1 row for the new path. An insert trigger
// fires only when the new id is at or below the largest recorded root maximum. With no
// FileStatRoot rows that max is NULL, so the WHEN is false. PinloreDrop is a TEMP table, private
// to this connection.
const char* const kStatSchema = R"SQL(
CREATE TABLE IF NOT EXISTS FileStat (
  Path TEXT PRIMARY KEY,
  Size INTEGER NOT NULL,
  Mtime INTEGER NOT NULL,
  Inode INTEGER NOT NULL,
  Ctime INTEGER NOT NULL,
  Markers INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS FileStatRoot (
  Path TEXT PRIMARY KEY,
  MaxMarkerId INTEGER NOT NULL,
  MaxFileId INTEGER NOT NULL,
  FileTypes INTEGER NOT NULL) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS FileStat_Marker_Delete AFTER DELETE ON 代码信息表 BEGIN
  UPDATE FileStat SET Mtime = -1 WHERE Path = OLD.所属文件; END;
CREATE TRIGGER IF NOT EXISTS FileStat_Marker_Change AFTER UPDATE ON 代码信息表 BEGIN
  UPDATE FileStat SET Mtime = -1 WHERE Path = OLD.所属文件;
  INSERT OR REPLACE INTO FileStat VALUES (NEW.所属文件, -1, -1, -1, -1, -1); END;
CREATE TRIGGER IF NOT EXISTS FileStat_Marker_Insert AFTER INSERT ON 代码信息表
  WHEN NEW.代码编号 <= (SELECT max(MaxMarkerId) FROM FileStatRoot) BEGIN
  INSERT OR REPLACE INTO FileStat VALUES (NEW.所属文件, -1, -1, -1, -1, -1); END;
CREATE TRIGGER IF NOT EXISTS FileStat_File_Delete AFTER DELETE ON 待整理文件表 BEGIN
  UPDATE FileStat SET Mtime = -1 WHERE Path = OLD.完整路径; END;
CREATE TRIGGER IF NOT EXISTS FileStat_File_Change AFTER UPDATE ON 待整理文件表 BEGIN
  UPDATE FileStat SET Mtime = -1 WHERE Path = OLD.完整路径;
  INSERT OR REPLACE INTO FileStat VALUES (NEW.完整路径, -1, -1, -1, -1, -1); END;
CREATE TRIGGER IF NOT EXISTS FileStat_File_Insert AFTER INSERT ON 待整理文件表
  WHEN NEW.路径编号 <= (SELECT max(MaxFileId) FROM FileStatRoot) BEGIN
  INSERT OR REPLACE INTO FileStat VALUES (NEW.完整路径, -1, -1, -1, -1, -1); END;
CREATE TEMP TABLE IF NOT EXISTS PinloreDrop (Path TEXT PRIMARY KEY) WITHOUT ROWID;
)SQL";

// The bounds of dir and its contents: the path itself, and the texts from
// path + "/" up to path + "0" ("0" follows "/"), byte by byte.
struct TUnder {
    // For dir "/src" the bounds are Own "/src", Prefix "/src/" and Upper "/src0". So "/src/a.c"
    // falls in [Prefix, Upper) but "/srcx" does not. When Own still ends in '/', it serves as
    // Prefix: Own "/" gives Upper "0", covering every path that starts with '/'.
    std::string Own, Prefix, Upper;
    explicit TUnder(const std::string& dir) {
        Own = WithoutTrailingSlash(dir);
        Prefix = (!Own.empty() && Own.back() == '/') ? Own : Own + "/";
        Upper = Prefix;
        Upper.back() = '0';
    }
    void Bind(sqlite3_stmt* stmt) const {
        // SQLITE_TRANSIENT makes SQLite copy the texts. Callers bind from a temporary TUnder that
        // is destroyed before the statement steps.
        sqlite3_bind_text(stmt, 1, Own.data(), static_cast<int>(Own.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, Prefix.data(), static_cast<int>(Prefix.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, Upper.data(), static_cast<int>(Upper.size()), SQLITE_TRANSIENT);
    }
};

// A statement that is finalized however the scope ends.
struct TStatement {
    sqlite3_stmt* Stmt = nullptr;
    // Finalizing a null statement does nothing, so a failed Prepare leaves nothing to clean up.
    ~TStatement() { sqlite3_finalize(Stmt); }
};

}  // namespace

TFileStatTable::TFileStatTable(sqlite3* db) : Db_(db) {
    if (!Db_) throw EDatabaseError("The library is closed");
    // Libraries made before a changed row's new path was minded have these
    // in place of the *_Change triggers.
    if (Scalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
               "('FileStat_Marker_Update', 'FileStat_File_Update')") > 0)
        Exec("DROP TRIGGER IF EXISTS FileStat_Marker_Update; DROP TRIGGER IF EXISTS FileStat_File_Update;");
    Exec(kStatSchema);
}

TFileStatTable::~TFileStatTable() {
    // Only the two cached statements live beyond a call; every other statement is finalized by its
    // TStatement.
    sqlite3_finalize(Put_);
    sqlite3_finalize(AddDrop_);
}

void TFileStatTable::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(Db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message from sqlite3_exec itself is preferred, falling back to the connection's last
        // error.
        std::string reason = error ? error : sqlite3_errmsg(Db_);
        sqlite3_free(error);
        throw EDatabaseError("The table of scanned files: " + reason);
    }
}

sqlite3_stmt* TFileStatTable::Prepare(sqlite3_stmt*& cache, const char* sql) {
    // A cached slot is prepared once. Every call then resets it and clears its bindings, so no
    // earlier step or bound value carries over. A TStatement slot starts null, so it is prepared
    // on each call.
    if (!cache && sqlite3_prepare_v2(Db_, sql, -1, &cache, nullptr) != SQLITE_OK) {
        // The slot is left null after a failure, so the next call tries to prepare again.
        cache = nullptr;
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    }
    sqlite3_reset(cache);
    sqlite3_clear_bindings(cache);
    return cache;
}

std::int64_t TFileStatTable::Scalar(const char* sql) {
    TStatement s;
    sqlite3_stmt* stmt = Prepare(s.Stmt, sql);
    // The value is -1 when there is no row and 0 for a NULL value, as max() gives on an empty
    // table. Any other step result throws. So MaxMarkerId on an empty marker table returns 0.
    std::int64_t value = -1;
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
        value = sqlite3_column_int64(stmt, 0);
    else if (rc == SQLITE_ROW)
        value = 0;
    else if (rc != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    return value;
}

std::unordered_map<std::string, TFileStatRow> TFileStatTable::LoadUnder(const std::string& dir) {
    std::unordered_map<std::string, TFileStatRow> rows;
    // emplace keeps the first row seen for a path.
    ForEachUnder(dir, [&rows](std::string_view path, const TFileStatRow& row) { rows.emplace(path, row); });
    return rows;
}

void TFileStatTable::ForEachUnder(const std::string& dir,
                                  const std::function<void(std::string_view, const TFileStatRow&)>& each) {
    TStatement s;
    sqlite3_stmt* stmt = Prepare(s.Stmt,
                                 "SELECT Path, Size, Mtime, Inode, Ctime, Markers FROM FileStat WHERE Path = ?1 "
                                 "UNION ALL SELECT Path, Size, Mtime, Inode, Ctime, Markers FROM FileStat "
                                 "WHERE Path >= ?2 AND Path < ?3");
    TUnder(dir).Bind(stmt);
    int rc;
    // The string_view passed to each points into SQLite's buffer and is valid only until the next
    // step, so each must copy it if it keeps it.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        TFileStatRow row;
        row.Stamp.Size = sqlite3_column_int64(stmt, 1);
        row.Stamp.MtimeNs = sqlite3_column_int64(stmt, 2);
        row.Stamp.Inode = sqlite3_column_int64(stmt, 3);
        row.Stamp.CtimeNs = sqlite3_column_int64(stmt, 4);
        row.Markers = sqlite3_column_int(stmt, 5);
        each(std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))), row);
    }
    if (rc != SQLITE_DONE) throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
}

void TFileStatTable::Put(const std::string& path, const TFileStatRow& row) {
    // INSERT OR REPLACE overwrites any row the path already has, trigger-written -1 rows included.
    sqlite3_stmt* stmt = Prepare(Put_, "INSERT OR REPLACE INTO FileStat VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // SQLITE_STATIC is enough because path outlives the step below; the binding is cleared at the
    // next Prepare.
    sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 2, row.Stamp.Size);
    sqlite3_bind_int64(stmt, 3, row.Stamp.MtimeNs);
    sqlite3_bind_int64(stmt, 4, row.Stamp.Inode);
    sqlite3_bind_int64(stmt, 5, row.Stamp.CtimeNs);
    sqlite3_bind_int(stmt, 6, row.Markers);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    // Reset at once, so the cached statement is not left active between calls.
    sqlite3_reset(stmt);
}

void TFileStatTable::DeleteUnder(const std::string& dir) {
    TStatement s;
    // Removes dir's own row and every row below it, by TUnder's bounds.
    sqlite3_stmt* stmt = Prepare(s.Stmt, "DELETE FROM FileStat WHERE Path = ?1 OR (Path >= ?2 AND Path < ?3)");
    TUnder(dir).Bind(stmt);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
}

void TFileStatTable::MarkUnsureUnder(const std::string& dir) {
    TStatement s;
    sqlite3_stmt* stmt =
        Prepare(s.Stmt, "UPDATE FileStat SET Mtime = ?4 WHERE Path = ?1 OR (Path >= ?2 AND Path < ?3)");
    TUnder(dir).Bind(stmt);
    // Only Mtime changes; the other columns of each row stay as they were.
    sqlite3_bind_int64(stmt, 4, TFileStamp::kUnsure);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
}

void TFileStatTable::ClearDrop() { Exec("DELETE FROM temp.PinloreDrop;"); }

void TFileStatTable::AddDrop(const std::string& path) {
    // INSERT OR IGNORE makes adding a path twice harmless. DeleteDropped then removes every
    // collected path in one statement, and ClearDrop empties the set for the next round.
    sqlite3_stmt* stmt = Prepare(AddDrop_, "INSERT OR IGNORE INTO temp.PinloreDrop VALUES (?1)");
    sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    sqlite3_reset(stmt);
}

void TFileStatTable::DeleteDropped() {
    Exec("DELETE FROM FileStat WHERE Path IN (SELECT Path FROM temp.PinloreDrop);");
}

bool TFileStatTable::Root(const std::string& dir, TScanRoot& root) {
    TStatement s;
    sqlite3_stmt* stmt = Prepare(s.Stmt, "SELECT MaxMarkerId, MaxFileId, FileTypes FROM FileStatRoot WHERE Path = ?1");
    // The row is keyed by Own, the same text PutRoot stores.
    std::string own = TUnder(dir).Own;
    sqlite3_bind_text(stmt, 1, own.data(), static_cast<int>(own.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    // When no row exists, root is left untouched and false is returned.
    if (rc == SQLITE_ROW) {
        root.MaxMarkerId = sqlite3_column_int64(stmt, 0);
        root.MaxFileId = sqlite3_column_int64(stmt, 1);
        root.FileTypes = sqlite3_column_int64(stmt, 2);
        return true;
    }
    if (rc != SQLITE_DONE) throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    return false;
}

std::int64_t TFileStatTable::MaxMarkerId() { return Scalar("SELECT max(代码编号) FROM 代码信息表"); }
std::int64_t TFileStatTable::MaxFileId() { return Scalar("SELECT max(路径编号) FROM 待整理文件表"); }

void TFileStatTable::PutRoot(const std::string& dir, std::int64_t fileTypes) {
    // Both maxima are read before the statement is prepared; on empty tables they are 0.
    const std::int64_t markers = MaxMarkerId(), files = MaxFileId();
    TStatement s;
    sqlite3_stmt* stmt = Prepare(s.Stmt, "INSERT OR REPLACE INTO FileStatRoot VALUES (?1, ?2, ?3, ?4)");
    std::string own = TUnder(dir).Own;
    sqlite3_bind_text(stmt, 1, own.data(), static_cast<int>(own.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, markers);
    sqlite3_bind_int64(stmt, 3, files);
    sqlite3_bind_int64(stmt, 4, fileTypes);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
}

void TFileStatTable::AdvanceRoots(std::int64_t fromMarkerId, std::int64_t fromFileId) {
    const std::int64_t markers = MaxMarkerId(), files = MaxFileId();
    // Nothing was added since the given ids, so every root is left alone.
    if (markers == fromMarkerId && files == fromFileId) return;
    TStatement s;
    // Only roots recorded exactly at (fromMarkerId, fromFileId) move to the current maxima. Other
    // roots keep theirs. Example: from (10, 4), with markers now up to 15, roots at (10, 4) become
    // (15, 4), while a root at (8, 4) stays.
    sqlite3_stmt* stmt = Prepare(s.Stmt,
                                 "UPDATE FileStatRoot SET MaxMarkerId = ?1, MaxFileId = ?2 "
                                 "WHERE MaxMarkerId = ?3 AND MaxFileId = ?4");
    sqlite3_bind_int64(stmt, 1, markers);
    sqlite3_bind_int64(stmt, 2, files);
    sqlite3_bind_int64(stmt, 3, fromMarkerId);
    sqlite3_bind_int64(stmt, 4, fromFileId);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
}

// Collects paths under dir that belong to marker rows above root.MaxMarkerId, then to file rows
// above root.MaxFileId. DISTINCT applies within each query only, so a path can appear twice, once
// from each.
std::vector<std::string> TFileStatTable::PathsAddedSince(const std::string& dir, const TScanRoot& root) {
    std::vector<std::string> paths;
    const std::pair<const char*, std::int64_t> queries[] = {
        {"SELECT DISTINCT 所属文件 FROM 代码信息表 WHERE 代码编号 > ?4 "
         "AND (所属文件 = ?1 OR (所属文件 >= ?2 AND 所属文件 < ?3))",
         root.MaxMarkerId},
        {"SELECT DISTINCT 完整路径 FROM 待整理文件表 WHERE 路径编号 > ?4 "
         "AND (完整路径 = ?1 OR (完整路径 >= ?2 AND 完整路径 < ?3))",
         root.MaxFileId},
    };
    for (const auto& [sql, since] : queries) {
        TStatement s;
        sqlite3_stmt* stmt = Prepare(s.Stmt, sql);
        // ?1 to ?3 are TUnder's bounds and ?4 the id the rows must exceed.
        TUnder(dir).Bind(stmt);
        sqlite3_bind_int64(stmt, 4, since);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            paths.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        if (rc != SQLITE_DONE) throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    }
    return paths;
}

namespace {

// The triggers the library makes on its marker and file tables; with any
// other trigger on them nothing is assumed of what a statement fires.
const char* const kOwnTriggers =
    "('待整理文件表_是否已读_插入', '待整理文件表_是否已读_更新', 'FileStat_Marker_Delete', "
    "'FileStat_Marker_Change', 'FileStat_Marker_Insert', 'FileStat_File_Delete', 'FileStat_File_Change', "
    "'FileStat_File_Insert', 'TypeTableState_Marker_Update')";

}  // namespace

bool TFileStatTable::OnlyOwnTriggers() {
    // Counts triggers on the marker and file tables, in both the main and temp schemas, whose
    // names are not in kOwnTriggers.
    const std::string others = std::string("SELECT count(*) FROM (SELECT name, tbl_name FROM sqlite_master WHERE ") +
                               "type = 'trigger' UNION ALL SELECT name, tbl_name FROM sqlite_temp_master WHERE " +
                               "type = 'trigger') WHERE tbl_name IN ('代码信息表', '待整理文件表') AND name NOT IN " +
                               kOwnTriggers;
    return Scalar(others.c_str()) == 0;
}

bool TFileStatTable::InsertsFireNothing() {
    // Any foreign trigger could do anything on insert, so no claim is made.
    if (!OnlyOwnTriggers()) return false;
    // The insert triggers' conditions: a new id at or below a recorded
    // highest id. A new id is above the table's sequence and its highest id.
    return Scalar(
               "SELECT (SELECT ifnull(max(MaxMarkerId), 0) FROM FileStatRoot) <= max("
               "ifnull((SELECT seq FROM sqlite_sequence WHERE name = '代码信息表'), 0), "
               "ifnull((SELECT max(代码编号) FROM 代码信息表), 0)) AND "
               "(SELECT ifnull(max(MaxFileId), 0) FROM FileStatRoot) <= max("
               "ifnull((SELECT seq FROM sqlite_sequence WHERE name = '待整理文件表'), 0), "
               "ifnull((SELECT max(路径编号) FROM 待整理文件表), 0))") == 1;
}

bool TFileStatTable::DeletesUnderFireNothing(const std::string& dir) {
    if (!OnlyOwnTriggers()) return false;
    // The delete triggers mark the stamps of the deleted rows' paths unsure.
    TStatement s;
    // The delete triggers only touch FileStat rows of the deleted paths. With no stamp at or under
    // dir, deleting rows there changes nothing in FileStat.
    sqlite3_stmt* stmt =
        Prepare(s.Stmt, "SELECT 1 FROM FileStat WHERE Path = ?1 OR (Path >= ?2 AND Path < ?3) LIMIT 1");
    TUnder(dir).Bind(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw EDatabaseError(std::string("The table of scanned files: ") + sqlite3_errmsg(Db_));
    return rc == SQLITE_DONE;
}

TTriggersOff::TTriggersOff(sqlite3* db) : Db_(db) {
    // -1 reads the current setting. If that query fails, triggers are taken to have been on, so
    // the destructor turns them back on.
    if (sqlite3_db_config(Db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &Was_) != SQLITE_OK) Was_ = 1;
    sqlite3_db_config(Db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

// Restores the setting found at construction, so triggers stay off only for this object's
// lifetime.
TTriggersOff::~TTriggersOff() { sqlite3_db_config(Db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, Was_ ? 1 : 0, nullptr); }

std::int64_t FileTypesFingerprint(const std::vector<std::string>& fileTypeLines) {
    // FNV-1a over the lines, each ended by a NUL.
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& line : fileTypeLines) {
        for (unsigned char c : line) h = (h ^ c) * 1099511628211ull;
        // The NUL after each line keeps {"ab", "c"} and {"a", "bc"} apart. The lines' order also
        // changes the result.
        h = (h ^ 0) * 1099511628211ull;
    }
    // The top bit is dropped, so the fingerprint fits a non-negative int64 column.
    return static_cast<std::int64_t>(h & 0x7fffffffffffffffull);
}

std::vector<std::string> StampTablesIn(sqlite3* db) {
    std::vector<std::string> tables;
    sqlite3_stmt* stmt = nullptr;
    // A null db or a failed prepare yields an empty list; step errors just end the loop.
    if (db && sqlite3_prepare_v2(db,
                                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                 "('FileStat', 'FileStatRoot') ORDER BY name",
                                 -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return tables;
}

}  // namespace pinlore
