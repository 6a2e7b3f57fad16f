/*
 * Maps four kinds of library record to rows of their tables and carries out load, insert, delete
 * and update requests for them as SQL on a TDataObjSource. TCodeLibDataFactory finds a record's
 * table and statements by comparing the address of its class object against a fixed table. It also
 * empties tables and rebuilds the type table from the marker table. Work made of several
 * statements goes through InOneTransaction, so that a false result or an exception rolls all of it
 * back. Type-table rebuilds keep a one-row stamp of the marker table, kept current by triggers, so
 * a rebuild that would give the same rows is skipped.
 */
#include "library/CodeLibDataUnit.h"

#include <sqlite3.h>

#include <cstdint>

#include "library/AbsDataObjSource.h"
#include "library/FileStatTable.h"
#include "library/SqlText.h"

namespace pinlore {

namespace {
// One instance per record class, used as the creation entry of that class's ClassRef; it builds a
// record of that class with the given id and factory.
template <class T>
std::unique_ptr<TDataObj> CreateRecord(const std::string& id, TDataFactory* factory) {
    return std::make_unique<T>(id, factory);
}
}  // namespace

// StatementsOf matches these objects by address, so each class's statements are found by the
// identity of its ClassRef, not by its name string.
const TDataObjClass TCodeInfoObj::ClassRef{"TCodeInfoObj", &CreateRecord<TCodeInfoObj>};
const TDataObjClass TCodeTypeObj::ClassRef{"TCodeTypeObj", &CreateRecord<TCodeTypeObj>};
const TDataObjClass TFileInfoObj::ClassRef{"TFileInfoObj", &CreateRecord<TFileInfoObj>};
const TDataObjClass TSearchPathObj::ClassRef{"TSearchPathObj", &CreateRecord<TSearchPathObj>};

// --- TCodeInfoObj -----------------------------------------------------------

TCodeInfoObj::TCodeInfoObj(const std::string& id, TDataFactory* factory) { Construct(id, factory); }

// The stored title is read first and then split, so in memory Title is always in split form;
// AppendToDataSet and UpdateStatement join it again before writing.
bool TCodeInfoObj::LoadFromDataSet(const TDataSet& data) {
    Id = data.AsString(lib::kMarkerId);
    Title = data.AsString(lib::kMarkerTitle);
    Hint = data.AsString(lib::kMarkerHint);
    TypePath = data.AsString(lib::kTypePath);
    OwnerFile = data.AsString(lib::kOwnerFile);
    FileExt = data.AsString(lib::kFileExt);
    SplitTitlePrefix();
    return true;
}

// The record's own Id is not written; the new row's id is read back after Post.
bool TCodeInfoObj::AppendToDataSet(TDataSet& data) {
    JoinTitlePrefix();
    try {
        data.Append();
        data.SetString(lib::kMarkerTitle, Title);
        data.SetString(lib::kMarkerHint, Hint);
        data.SetString(lib::kTypePath, TypePath);
        data.SetString(lib::kOwnerFile, OwnerFile);
        data.SetString(lib::kFileExt, FileExt);
        data.Post();
    } catch (...) {
        // The failure travels on, but the record stays in its in-memory form.
        SplitTitlePrefix();
        throw;
    }
    // Read after Post, so the record takes the id its new row received in the dataset.
    Id = data.AsString(lib::kMarkerId);
    SplitTitlePrefix();
    return true;
}

// --- TCodeTypeObj -----------------------------------------------------------

TCodeTypeObj::TCodeTypeObj(const std::string& id, TDataFactory* factory) { Construct(id, factory); }

bool TCodeTypeObj::LoadFromDataSet(const TDataSet& data) {
    Id = data.AsString(lib::kTypeId);
    TypePath = data.AsString(lib::kTypePath);
    FileExt = data.AsString(lib::kFileExt);
    return true;
}

// As with markers, Id is not set before Post and comes back from the new row.
bool TCodeTypeObj::AppendToDataSet(TDataSet& data) {
    data.Append();
    data.SetString(lib::kTypePath, TypePath);
    data.SetString(lib::kFileExt, FileExt);
    data.Post();
    Id = data.AsString(lib::kTypeId);
    return true;
}

// --- TFileInfoObj -----------------------------------------------------------

TFileInfoObj::TFileInfoObj(const std::string& id, TDataFactory* factory) { Construct(id, factory); }

bool TFileInfoObj::LoadFromDataSet(const TDataSet& data) {
    Id = data.AsString(lib::kPathId);
    FullPath = data.AsString(lib::kFullPath);
    // Read as a boolean here, while UpdateStatement writes it as -1 for true and 0 for false.
    IsRead = data.AsBoolean(lib::kIsRead);
    return true;
}

bool TFileInfoObj::AppendToDataSet(TDataSet& data) {
    data.Append();
    data.SetString(lib::kFullPath, FullPath);
    data.SetBoolean(lib::kIsRead, IsRead);
    data.Post();
    Id = data.AsString(lib::kPathId);
    return true;
}

// --- TSearchPathObj ---------------------------------------------------------

TSearchPathObj::TSearchPathObj(const std::string& id, TDataFactory* factory) { Construct(id, factory); }

bool TSearchPathObj::LoadFromDataSet(const TDataSet& data) {
    Id = data.AsString(lib::kPathId);
    FullPath = data.AsString(lib::kFullPath);
    return true;
}

// Only the path is written; the id is whatever the new row received.
bool TSearchPathObj::AppendToDataSet(TDataSet& data) {
    data.Append();
    data.SetString(lib::kFullPath, FullPath);
    data.Post();
    Id = data.AsString(lib::kPathId);
    return true;
}

// --- TCodeLibDataFactory ----------------------------------------------------

namespace {

// Per record class: its table, key field, and load and delete statements with a single %s that
// FormatSql fills with the record's id.
struct TTableStatements {
    const TDataObjClass* Class;
    const char* Table;
    const char* KeyField;
    const char* Load;
    const char* Delete;
};

// In the order the classes are told apart.
const TTableStatements kTables[] = {
    {&TCodeTypeObj::ClassRef, lib::kTypeTable, lib::kTypeId, "select * from 代码类型表 where 类型编号=%s",
     "Delete from 代码类型表 where 类型编号=%s"},
    {&TCodeInfoObj::ClassRef, lib::kMarkerTable, lib::kMarkerId, "select * from 代码信息表 where 代码编号=%s",
     "Delete from 代码信息表 where 代码编号=%s"},
    {&TFileInfoObj::ClassRef, lib::kFileTable, lib::kPathId, "select * from 待整理文件表 where 路径编号=%s",
     "Delete from 待整理文件表 where 路径编号=%s"},
    {&TSearchPathObj::ClassRef, lib::kSearchPathTable, lib::kPathId, "select * from 搜索路径表 where 路径编号=%s",
     "Delete from 搜索路径表 where 路径编号=%s"},
};

// Linear search by address over the four entries; nullptr for any other class, which makes Execute
// return false and GetTableInfo leave info unchanged.
const TTableStatements* StatementsOf(const TDataObjClass& cls) {
    for (const auto& t : kTables)
        if (t.Class == &cls) return &t;
    return nullptr;
}

// Ids go into statements unquoted; only a plain integer may stand there, so a
// record whose Id is anything else cannot change what the statement does.
bool IsPlainId(const std::string& id) {
    // Examples: "42" and "-7" pass; "", "-", "1.5", " 7" and "7 or 1" fail. Digits of any length
    // pass.
    if (id.empty()) return false;
    std::size_t i = (id[0] == '-') ? 1 : 0;
    if (i == id.size()) return false;
    for (; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}

// Picks the statement by the record's dynamic type; text fields go through QuotedStr, while the Id
// goes in unquoted, which is why Execute checks it with IsPlainId first. Other types give an empty
// string.
std::string UpdateStatement(TDataObj& record) {
    if (auto* type = dynamic_cast<TCodeTypeObj*>(&record)) {
        return FormatSql("update 代码类型表 set 类型路径=%s,文件扩展名=%s where 类型编号=%s",
                         {QuotedStr(type->TypePath), QuotedStr(type->FileExt), type->Id});
    }
    if (auto* marker = dynamic_cast<TCodeInfoObj*>(&record)) {
        // The title is joined only long enough to be quoted, then split again, so the record keeps
        // its in-memory form after the statement is built.
        marker->JoinTitlePrefix();
        std::string title = QuotedStr(marker->Title);
        marker->SplitTitlePrefix();
        return FormatSql(
            "update 代码信息表 set 代码名称=%s,详细说明=%s,类型路径=%s,所属文件=%s,文件扩展名=%s where 代码编号=%s",
            {title, QuotedStr(marker->Hint), QuotedStr(marker->TypePath), QuotedStr(marker->OwnerFile),
             QuotedStr(marker->FileExt), marker->Id});
    }
    if (auto* file = dynamic_cast<TFileInfoObj*>(&record)) {
        return FormatSql("update 待整理文件表 set 完整路径=%s,是否已读=%s where 路径编号=%s",
                         {QuotedStr(file->FullPath), file->IsRead ? "-1" : "0", file->Id});
    }
    if (auto* path = dynamic_cast<TSearchPathObj*>(&record)) {
        return FormatSql("update 搜索路径表 set 完整路径=%s where 路径编号=%s", {QuotedStr(path->FullPath), path->Id});
    }
    return {};
}

}  // namespace

// Fails without a statement being built when the class is unknown or there is no source. Load,
// delete and update all put the Id into the statement, so each checks it first; insert never
// writes the Id, so it skips the check.
bool TCodeLibDataFactory::Execute(TDataObj& record, TDataOperation operation) {
    const TTableStatements* table = StatementsOf(record.Class());
    if (!table || !Source) return false;
    switch (operation) {
        case dopLoad: {
            if (!IsPlainId(record.Id)) return false;
            auto data = Source->OpenQuery(FormatSql(table->Load, {record.Id}));
            // LoadFrom gets whatever OpenQuery returned, which may be null.
            return record.LoadFrom(data.get());
        }
        case dopInsert: {
            TDataSet* data = Source->OpenTable(table->Table);
            return data && record.AppendToDataSet(*data);
        }
        case dopDelete:
            if (!IsPlainId(record.Id)) return false;
            return Source->ExecuteSQL(FormatSql(table->Delete, {record.Id}));
        case dopUpdate:
            if (!IsPlainId(record.Id)) return false;
            return Source->ExecuteSQL(UpdateStatement(record));
    }
    return false;
}

// The table name and key field are filled in even without a source; field details need a query
// that reads no more than one row.
void TCodeLibDataFactory::GetTableInfo(const TDataObjClass& cls, TDataObjTableInfo& info) {
    const TTableStatements* table = StatementsOf(cls);
    if (!table) return;
    info.TableName = table->Table;
    info.KeyField = table->KeyField;
    if (!Source) return;
    auto data = Source->OpenQuery(FormatSql("select * from %s limit 1", {table->Table}));
    if (!data) return;
    std::vector<TFieldDef> defs = data->FieldDefs();
    // Walks the field definitions from last to first while keeping each one's own index. For three
    // fields, FieldList gains entries with Index:2, then 1, then 0, each ending in "|".
    for (std::size_t i = defs.size(); i-- > 0;) {
        const TFieldDef& def = defs[i];
        info.FieldList += "Name:" + def.Name + ";" + "DisplayName:" + def.DisplayName + ";" +
                          "DataType:" + def.DataType + ";" + "Size:" + std::to_string(def.Size) + ";" +
                          "Index:" + std::to_string(i) + "|";
    }
}

// Deletes every row; tableName goes into the statement as given.
bool TCodeLibDataFactory::ClearTable(const std::string& tableName) {
    return Source && Source->ExecuteSQL("Delete FROM " + tableName);
}

bool TCodeLibDataFactory::ClearMarkers() { return ClearTable(lib::kMarkerTable); }
bool TCodeLibDataFactory::ClearTypes() { return ClearTable(lib::kTypeTable); }
bool TCodeLibDataFactory::ClearFiles() { return ClearTable(lib::kFileTable); }

bool TCodeLibDataFactory::ClearLibrary() {
    return InOneTransaction([this] {
        // The stamps of scanned files describe rows that go: they go first
        // (the rows' delete triggers then have nothing to mark).
        auto* engine = dynamic_cast<TABSDataObjSource*>(Source);
        for (const std::string& table : StampTablesIn(engine ? engine->Handle() : nullptr))
            if (!Source->ExecuteSQL("DELETE FROM " + table)) return false;
        // The three clears are kept in separate variables so that each one runs even after another
        // fails. The combined false then rolls back the whole transaction, including the
        // stamp-table deletes.
        bool types = ClearTypes();
        bool markers = ClearMarkers();
        bool files = ClearFiles();
        return types && markers && files;
    });
}

namespace {

// What the type table was last built from, so that a rebuild over markers
// that did not change since (a reload that found nothing new) can be left
// out: the marker table's last given id and its number of rows, and whether
// anything since changed what these two cannot show: a marker's type,
// extension or id, or the type table itself. Inserts raise the last id and
// deletes lower the count (ids are never given twice); a row put back under
// an id it had before, by hand, is the one change this misses.
const char* const kTypeStateSchema = R"SQL(
CREATE TABLE IF NOT EXISTS TypeTableState (
  Id INTEGER PRIMARY KEY CHECK (Id = 1),
  MarkerSeq INTEGER NOT NULL,
  MarkerCount INTEGER NOT NULL,
  Stale INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS TypeTableState_Marker_Update
  AFTER UPDATE OF 代码编号, 类型路径, 文件扩展名 ON 代码信息表
  BEGIN UPDATE TypeTableState SET Stale = 1 WHERE Stale = 0; END;
CREATE TRIGGER IF NOT EXISTS TypeTableState_Type_Insert AFTER INSERT ON 代码类型表
  BEGIN UPDATE TypeTableState SET Stale = 1 WHERE Stale = 0; END;
CREATE TRIGGER IF NOT EXISTS TypeTableState_Type_Update AFTER UPDATE ON 代码类型表
  BEGIN UPDATE TypeTableState SET Stale = 1 WHERE Stale = 0; END;
CREATE TRIGGER IF NOT EXISTS TypeTableState_Type_Delete AFTER DELETE ON 代码类型表
  BEGIN UPDATE TypeTableState SET Stale = 1 WHERE Stale = 0; END;
)SQL";

// The marker table's last given id and row count, compared against the values stored in
// TypeTableState.
struct TTypeStamp {
    std::int64_t MarkerSeq = 0;
    std::int64_t MarkerCount = 0;
};

// A query with no row still succeeds with value 0, as when sqlite_sequence has no row for the
// marker table before its first insert. Failures in prepare or step give false.
bool Scalar(sqlite3* db, const char* sql, std::int64_t& value) {
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    value = 0;
    if (ok) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        else
            ok = rc == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    return ok;
}

// The marker table now; false when the state cannot be kept (the type table
// is then built as always).
bool CurrentTypeStamp(sqlite3* db, TTypeStamp& stamp) {
    // Creates the state table and its triggers on each call; IF NOT EXISTS makes the later calls
    // do nothing. A null db, as for a source that is not a TABSDataObjSource, gives false.
    return db && sqlite3_exec(db, kTypeStateSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
           Scalar(db, "SELECT seq FROM sqlite_sequence WHERE name = '代码信息表'", stamp.MarkerSeq) &&
           Scalar(db, "SELECT count(*) FROM 代码信息表", stamp.MarkerCount);
}

// True only when the single state row exists, is not stale and matches both numbers. Example:
// stored seq 120 and count 100; one insert makes seq 121 and one delete makes count 99, and either
// mismatch leads to a rebuild.
bool TypeTableBuiltFrom(sqlite3* db, const TTypeStamp& stamp) {
    sqlite3_stmt* stmt = nullptr;
    bool built = false;
    if (sqlite3_prepare_v2(
            db, "SELECT 1 FROM TypeTableState WHERE Id = 1 AND Stale = 0 AND MarkerSeq = ?1 AND MarkerCount = ?2", -1,
            &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(stmt, 1, stamp.MarkerSeq);
        sqlite3_bind_int64(stmt, 2, stamp.MarkerCount);
        built = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    return built;
}

// The CHECK on Id and INSERT OR REPLACE keep at most one state row; writing it sets Stale back to
// 0.
bool RecordTypeStamp(sqlite3* db, const TTypeStamp& stamp) {
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO TypeTableState VALUES (1, ?1, ?2, 0)", -1, &stmt,
                                 nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(stmt, 1, stamp.MarkerSeq);
        sqlite3_bind_int64(stmt, 2, stamp.MarkerCount);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    return ok;
}

constexpr const char* kInsertTypePair = "INSERT INTO 代码类型表 (类型路径,文件扩展名) VALUES (?1, ?2)";

// Whether a marker with an id at or below id is there; false also when that
// cannot be told.
bool NoMarkerAtOrBelow(sqlite3* db, std::int64_t id) {
    sqlite3_stmt* stmt = nullptr;
    bool none = sqlite3_prepare_v2(db, "SELECT 1 FROM 代码信息表 WHERE 代码编号 <= ?1 LIMIT 1", -1, &stmt, nullptr) ==
                SQLITE_OK;
    if (none) {
        sqlite3_bind_int64(stmt, 1, id);
        none = sqlite3_step(stmt) == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    return none;
}

// One prepared statement is reused, with a reset after each pair. The bound text points into
// pairs, which outlives every step. The loop stops at the first failure, and a failure to prepare
// skips it; either way ReportFailure is told. Empty pairs insert nothing and give true.
bool InsertTypePairs(TABSDataObjSource& source, const TTypePairs& pairs) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(source.Handle(), kInsertTypePair, -1, &stmt, nullptr);
    for (std::size_t i = 0; rc == SQLITE_OK && i < pairs.size(); ++i) {
        sqlite3_bind_text(stmt, 1, pairs[i].first.data(), static_cast<int>(pairs[i].first.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, pairs[i].second.data(), static_cast<int>(pairs[i].second.size()), SQLITE_STATIC);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) source.ReportFailure(kInsertTypePair, rc);
    return rc == SQLITE_OK;
}

}  // namespace

// Without pairs, a rebuild always selects the distinct pairs from the marker table.
bool TCodeLibDataFactory::RebuildTypeTable() { return RebuildTypes(nullptr, 0); }

bool TCodeLibDataFactory::RebuildTypeTable(const TTypePairs& pairs, std::int64_t fromId) {
    return RebuildTypes(&pairs, fromId);
}

bool TCodeLibDataFactory::RebuildTypes(const TTypePairs* pairs, std::int64_t fromId) {
    // One transaction: an interruption between the delete and the insert
    // must not leave the type table empty.
    return InOneTransaction([&] {
        auto* engine = dynamic_cast<TABSDataObjSource*>(Source);
        sqlite3* db = engine ? engine->Handle() : nullptr;
        TTypeStamp stamp;
        // The stamp is taken before the type table is cleared; the markers do not change within
        // the transaction, so it still describes them when it is recorded below.
        const bool tracked = CurrentTypeStamp(db, stamp);
        // Built from these very markers: a rebuild would give the same rows.
        if (tracked && TypeTableBuiltFrom(db, stamp)) return true;
        if (!ClearTypes()) return false;
        // The pairs are what the statement below would select (in its scan
        // order, by id) when every marker is above fromId.
        if (pairs && engine && NoMarkerAtOrBelow(db, fromId)) {
            if (!InsertTypePairs(*engine, *pairs)) return false;
        } else if (!Source->ExecuteSQL("INSERT INTO 代码类型表 (类型路径,文件扩展名) SELECT DISTINCT "
                                       "类型路径,文件扩展名 FROM 代码信息表")) {
            return false;
        }
        // Unrecorded, the next rebuild just runs again.
        if (tracked) RecordTypeStamp(db, stamp);
        return true;
    });
}

// Sources that are not a connected TABSDataObjSource run work directly, with no commit or rollback
// of their own. An exception rolls back and travels on; false rolls back; otherwise Commit's
// result is returned.
bool TCodeLibDataFactory::InOneTransaction(const std::function<bool()>& work) {
    if (!Source) return false;
    auto* library = dynamic_cast<TABSDataObjSource*>(Source);
    // Inside a transaction already open, that one decides.
    if (!library || !library->Connected() || library->InTransaction()) return work();
    if (!library->StartTransaction()) return false;
    bool done = false;
    try {
        done = work();
    } catch (...) {
        library->Rollback();
        throw;
    }
    if (!done) {
        library->Rollback();
        return false;
    }
    return library->Commit();
}

// Builds TCodeInfoObj records with no factory, moving each value set into the TMarkerValues part
// of a new record; isRead is filled by ListMarkerValuesOfFile.
std::unique_ptr<TDataObjList> ListMarkersOfFile(const std::string& fileName, bool& isRead,
                                                const TTextSourceFileOperation::TListOptions& options) {
    auto list = std::make_unique<TDataObjList>(TCodeInfoObj::ClassRef, nullptr);
    for (TMarkerValues& values : ListMarkerValuesOfFile(fileName, isRead, options))
        static_cast<TMarkerValues&>(*static_cast<TCodeInfoObj*>(list->AddNew())) = std::move(values);
    return list;
}

}  // namespace pinlore
