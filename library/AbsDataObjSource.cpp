#include "library/AbsDataObjSource.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "library/UserReport.h"

namespace pinlore {

namespace {

const char* const kSqlErrorText = "SQL语句出现执行错误:";
const char* const kReadOnlyText = "the library is read-only (it cannot be changed; queries can still read it)";
const char* const kBusyText = "the library is busy (another Pinlore program is writing it)";

// How long a statement waits for another connection's write to end: 5 s,
// or the milliseconds in $PINLORE_BUSY_TIMEOUT_MS (0 to 600000).
int BusyTimeoutMs() {
    const char* text = std::getenv("PINLORE_BUSY_TIMEOUT_MS");
    if (!text || !*text) return 5000;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value >= 0 && value <= 600000) ? static_cast<int>(value) : 5000;
}

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// The library's tables. Ids are assigned by the engine and never reused.
// Booleans are kept as 1 and 0, whatever a statement writes (the triggers
// fold any other number), so that "是否已读=True" and "是否已读=False" always
// select exactly the read and the unread files.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS 代码信息表 (
  代码编号 INTEGER PRIMARY KEY AUTOINCREMENT,
  代码名称 TEXT NOT NULL DEFAULT '',
  详细说明 TEXT NOT NULL DEFAULT '',
  类型路径 TEXT NOT NULL DEFAULT '',
  所属文件 TEXT NOT NULL DEFAULT '',
  文件扩展名 TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS 代码类型表 (
  类型编号 INTEGER PRIMARY KEY AUTOINCREMENT,
  类型路径 TEXT NOT NULL DEFAULT '',
  文件扩展名 TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS 待整理文件表 (
  路径编号 INTEGER PRIMARY KEY AUTOINCREMENT,
  完整路径 TEXT NOT NULL DEFAULT '',
  是否已读 BOOLEAN NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS 待整理文件表_完整路径 ON 待整理文件表 (完整路径);
CREATE TRIGGER IF NOT EXISTS 待整理文件表_是否已读_插入 AFTER INSERT ON 待整理文件表
  WHEN NEW.是否已读 NOT IN (0, 1)
  BEGIN UPDATE 待整理文件表 SET 是否已读 = (NEW.是否已读 <> 0) WHERE 路径编号 = NEW.路径编号; END;
CREATE TRIGGER IF NOT EXISTS 待整理文件表_是否已读_更新 AFTER UPDATE OF 是否已读 ON 待整理文件表
  WHEN NEW.是否已读 NOT IN (0, 1)
  BEGIN UPDATE 待整理文件表 SET 是否已读 = (NEW.是否已读 <> 0) WHERE 路径编号 = NEW.路径编号; END;
CREATE TABLE IF NOT EXISTS 搜索路径表 (
  路径编号 INTEGER PRIMARY KEY AUTOINCREMENT,
  完整路径 TEXT NOT NULL DEFAULT '');
)SQL";

struct TRequiredTable {
    const char* Name;
    std::vector<const char*> Columns;
};

const TRequiredTable kRequiredTables[] = {
    {lib::kMarkerTable,
     {lib::kMarkerId, lib::kMarkerTitle, lib::kMarkerHint, lib::kTypePath, lib::kOwnerFile, lib::kFileExt}},
    {lib::kTypeTable, {lib::kTypeId, lib::kTypePath, lib::kFileExt}},
    {lib::kFileTable, {lib::kPathId, lib::kFullPath, lib::kIsRead}},
    {lib::kSearchPathTable, {lib::kPathId, lib::kFullPath}},
};

std::string DataTypeName(const char* declared) {
    if (!declared) return "String";
    std::string t = declared;
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t == "INTEGER") return "AutoInc";
    if (t == "BOOLEAN") return "Boolean";
    return "String";
}

std::string ColumnText(sqlite3_stmt* stmt, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
}

// Prepares exactly one statement; anything after it but blanks and a
// semicolon makes the statement fail, so a statement text can never carry a
// second one.
int PrepareOne(sqlite3* db, const std::string& sql, sqlite3_stmt** stmt) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), stmt, &tail);
    if (rc != SQLITE_OK) return rc;
    if (!*stmt) return SQLITE_MISUSE;  // blank statement
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
            return SQLITE_MISUSE;
        }
    }
    return SQLITE_OK;
}

// The rows of one statement, read as they are stepped through.
class TSqliteQuery final : public TDataSet {
public:
    TSqliteQuery(sqlite3* db, sqlite3_stmt* stmt) : Db_(db), Stmt_(stmt) {
        int count = sqlite3_column_count(Stmt_);
        Names_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(Stmt_, i);
            Names_.emplace_back(name ? name : "");
        }
        int rc = sqlite3_step(Stmt_);
        Eof_ = rc != SQLITE_ROW;
        Failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
        Empty_ = Eof_;
    }
    bool Failed() const { return Failed_; }
    ~TSqliteQuery() override { sqlite3_finalize(Stmt_); }

    bool IsEmpty() const override { return Empty_; }
    bool Eof() const override { return Eof_; }
    void Next() override {
        if (!Eof_) Step();
    }

    std::vector<TFieldDef> FieldDefs() const override {
        std::vector<TFieldDef> defs;
        for (std::size_t i = 0; i < Names_.size(); ++i) {
            TFieldDef def;
            def.Name = def.DisplayName = Names_[i];
            def.DataType = DataTypeName(sqlite3_column_decltype(Stmt_, static_cast<int>(i)));
            defs.push_back(std::move(def));
        }
        return defs;
    }

    int FieldIndex(const std::string& name) const override {
        for (std::size_t i = 0; i < Names_.size(); ++i)
            if (Names_[i] == name) return static_cast<int>(i);
        return -1;
    }

    std::string AsString(const std::string& field) const override { return ColumnText(Stmt_, Column(field)); }
    bool AsBoolean(const std::string& field) const override { return AsInteger(field) != 0; }
    long long AsInteger(const std::string& field) const override { return sqlite3_column_int64(Stmt_, Column(field)); }

    void Append() override { throw EDatabaseError("A query cannot take new rows"); }
    void SetString(const std::string&, const std::string&) override { Append(); }
    void SetBoolean(const std::string&, bool) override { Append(); }
    void Post() override { Append(); }

private:
    int Column(const std::string& field) const {
        int index = FieldIndex(field);
        if (index < 0) throw EDatabaseError("Field '" + field + "' not found");
        if (Eof_) throw EDatabaseError("No current row");
        return index;
    }
    void Step() {
        int rc = sqlite3_step(Stmt_);
        if (rc == SQLITE_ROW) return;
        Eof_ = true;
        if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(Db_));
    }

    sqlite3* Db_;
    sqlite3_stmt* Stmt_;
    std::vector<std::string> Names_;
    bool Empty_ = true;
    bool Eof_ = false;
    bool Failed_ = false;
};

}  // namespace

// One table, open for appending rows. The insert statement of each set of
// filled columns is prepared once and reused.
class TSqliteTable final : public TDataSet {
public:
    TSqliteTable(sqlite3* db, std::string name) : Db_(db), Name_(std::move(name)) {
        sqlite3_stmt* stmt = nullptr;
        std::string sql = "PRAGMA table_info(\"" + Name_ + "\")";
        if (sqlite3_prepare_v2(Db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw EDatabaseError(sqlite3_errmsg(Db_));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Columns_.push_back(ColumnText(stmt, 1));
            DeclTypes_.push_back(ColumnText(stmt, 2));
            if (sqlite3_column_int(stmt, 5) > 0) Key_ = static_cast<int>(Columns_.size()) - 1;
        }
        sqlite3_finalize(stmt);
        if (Columns_.empty()) throw EDatabaseError("Table '" + Name_ + "' does not exist");
        Values_.resize(Columns_.size());
        Filled_.resize(Columns_.size(), 0);
    }
    ~TSqliteTable() override {
        for (auto& entry : Inserts_) sqlite3_finalize(entry.second);
    }

    const std::string& Name() const { return Name_; }

    bool IsEmpty() const override { return !Posted_; }
    bool Eof() const override { return !Posted_; }
    void Next() override { Posted_ = false; }

    std::vector<TFieldDef> FieldDefs() const override {
        std::vector<TFieldDef> defs;
        for (std::size_t i = 0; i < Columns_.size(); ++i)
            defs.push_back({Columns_[i], Columns_[i], DataTypeName(DeclTypes_[i].c_str()), 0});
        return defs;
    }

    int FieldIndex(const std::string& name) const override {
        for (std::size_t i = 0; i < Columns_.size(); ++i)
            if (Columns_[i] == name) return static_cast<int>(i);
        return -1;
    }

    std::string AsString(const std::string& field) const override {
        int i = RowColumn(field);
        if (i == Key_) return std::to_string(RowId_);
        return Values_[static_cast<std::size_t>(i)];
    }
    bool AsBoolean(const std::string& field) const override { return AsInteger(field) != 0; }
    long long AsInteger(const std::string& field) const override {
        int i = RowColumn(field);
        if (i == Key_) return RowId_;
        return std::atoll(Values_[static_cast<std::size_t>(i)].c_str());
    }

    void Append() override {
        Posted_ = false;
        std::fill(Filled_.begin(), Filled_.end(), 0);
    }
    void SetString(const std::string& field, const std::string& value) override {
        std::size_t i = Settable(field);
        Values_[i] = value;
        Filled_[i] = 1;
    }
    void SetBoolean(const std::string& field, bool value) override {
        std::size_t i = Settable(field);
        Values_[i].assign(1, value ? '1' : '0');
        Filled_[i] = 2;
    }

    void Post() override {
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < Filled_.size(); ++i)
            if (Filled_[i]) mask |= (std::uint64_t{1} << i);
        sqlite3_stmt*& stmt = Inserts_[mask];
        if (!stmt) {
            std::string columns, params;
            for (std::size_t i = 0; i < Columns_.size(); ++i) {
                if (!Filled_[i]) continue;
                if (!columns.empty()) {
                    columns += ',';
                    params += ',';
                }
                columns += "\"" + Columns_[i] + "\"";
                params += '?';
            }
            std::string sql = columns.empty()
                                  ? "INSERT INTO \"" + Name_ + "\" DEFAULT VALUES"
                                  : "INSERT INTO \"" + Name_ + "\" (" + columns + ") VALUES (" + params + ")";
            if (sqlite3_prepare_v2(Db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
                std::string reason = sqlite3_errmsg(Db_);
                stmt = nullptr;
                Inserts_.erase(mask);
                throw EDatabaseError("Cannot append to " + Name_ + ": " + reason);
            }
        }
        int param = 1;
        for (std::size_t i = 0; i < Columns_.size(); ++i) {
            if (Filled_[i] == 1)
                sqlite3_bind_text(stmt, param++, Values_[i].data(), static_cast<int>(Values_[i].size()), SQLITE_STATIC);
            else if (Filled_[i] == 2)
                sqlite3_bind_int(stmt, param++, Values_[i] == "1" ? 1 : 0);
        }
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) throw EDatabaseError("Cannot append to " + Name_ + ": " + SqliteFailureText(Db_));
        RowId_ = sqlite3_last_insert_rowid(Db_);
        for (std::size_t i = 0; i < Columns_.size(); ++i)
            if (!Filled_[i] && static_cast<int>(i) != Key_) Values_[i].clear();
        Posted_ = true;
    }

private:
    int RowColumn(const std::string& field) const {
        int i = FieldIndex(field);
        if (i < 0) throw EDatabaseError("Field '" + field + "' not found");
        if (!Posted_) throw EDatabaseError("No current row");
        return i;
    }
    std::size_t Settable(const std::string& field) const {
        int i = FieldIndex(field);
        if (i < 0) throw EDatabaseError("Field '" + field + "' not found");
        return static_cast<std::size_t>(i);
    }

    sqlite3* Db_;
    std::string Name_;
    std::vector<std::string> Columns_;
    std::vector<std::string> DeclTypes_;
    int Key_ = -1;
    std::vector<std::string> Values_;
    std::vector<char> Filled_;  // 0 unset, 1 text, 2 boolean
    std::map<std::uint64_t, sqlite3_stmt*> Inserts_;
    long long RowId_ = 0;
    bool Posted_ = false;
};

std::string SqliteFailureText(sqlite3* db) {
    std::string reason = sqlite3_errmsg(db);
    if (int sys = sqlite3_system_errno(db)) reason += " (" + SystemErrorText(sys) + ")";
    return reason;
}

TABSDataObjSource::TABSDataObjSource(const std::string& databaseName, bool readOnly)
    : TDataObjSource(databaseName), DatabaseName_(databaseName) {
    auto fail = [&](const std::string& reason) {
        if (Db_) sqlite3_close_v2(Db_);
        Db_ = nullptr;
        throw EDatabaseError("Cannot open the library file \"" + DatabaseName_ + "\": " + reason);
    };
    // Read-only is the owner's write bit missing, whoever runs the program.
    struct stat st {};
    const bool exists = ::stat(DatabaseName_.c_str(), &st) == 0;
    if (exists && !readOnly && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) fail(kReadOnlyText);
    // A missing library is made, also for queries.
    const int flags = (readOnly && exists) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Open(flags, fail);
    if (flags == SQLITE_OPEN_READONLY && HotJournal()) {
        // A writer was stopped in the middle of a transaction: its changes
        // are undone by the first connection that may write, so a query
        // opens the library for writing then (it still writes nothing).
        sqlite3_close_v2(Db_);
        Db_ = nullptr;
        Open(SQLITE_OPEN_READWRITE, fail);
    }
    // The desktop program and the command-line companion share the library:
    // one waits for the other's write to finish instead of failing at once.
    sqlite3_busy_timeout(Db_, BusyTimeoutMs());
    // Room for a whole import's changes in memory (pages are taken only as
    // needed): a transaction that outgrows the cache writes pages twice.
    sqlite3_exec(Db_, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    // Pages are read into that cache, never through a mapping of the file:
    // every page a mapping has shown stays in the program's memory, so a
    // statement that walks a whole table (counting the markers, a listing)
    // would make it grow with the library.
    sqlite3_exec(Db_, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
    if (!readOnly && sqlite3_db_readonly(Db_, "main") == 1) fail(kReadOnlyText);
    try {
        CheckSchema();
    } catch (const EDatabaseError& e) {
        const int code = sqlite3_extended_errcode(Db_);
        const std::size_t slash = DatabaseName_.rfind('/');
        if (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY)
            fail(std::string(e.what()) +
                 " (a program writing it was stopped; its unfinished changes can only be undone by a program "
                 "that may write the library and its folder \"" +
                 (slash == std::string::npos ? std::string(".") : DatabaseName_.substr(0, slash)) + "\")");
        fail(e.what());
    }
}

void TABSDataObjSource::Open(int flags, const std::function<void(const std::string&)>& fail) {
    int rc = sqlite3_open_v2(DatabaseName_.c_str(), &Db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string reason = Db_ ? sqlite3_errmsg(Db_) : sqlite3_errstr(rc);
        int sys = Db_ ? sqlite3_system_errno(Db_) : 0;
        if (sys) reason += std::string(" (") + SystemErrorText(sys) + ")";
        fail(reason);
    }
    sqlite3_extended_result_codes(Db_, 1);
}

bool TABSDataObjSource::HotJournal() const {
    // Only a read can tell: SQLite looks for a journal that needs rolling
    // back when it first reads the file, and a read-only connection refuses.
    const int rc = sqlite3_exec(Db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const int code = sqlite3_extended_errcode(Db_);
    return rc != SQLITE_OK && (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY);
}

TABSDataObjSource::~TABSDataObjSource() {
    Tables_.clear();
    if (Db_) sqlite3_close_v2(Db_);
}

void TABSDataObjSource::CheckSchema() {
    // Reading the schema is also what tells a library from a file that is not
    // a database at all; nothing is written before that is known.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(Db_, "SELECT name FROM sqlite_master WHERE type='table'", -1, &stmt, nullptr) != SQLITE_OK)
        throw EDatabaseError(sqlite3_errmsg(Db_));
    std::vector<std::string> tables;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) tables.push_back(ColumnText(stmt, 0));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(Db_));

    if (tables.empty()) {
        CreateSchema();
        return;
    }
    for (const auto& required : kRequiredTables) {
        std::unique_ptr<TSqliteTable> table;
        try {
            table = std::make_unique<TSqliteTable>(Db_, required.Name);
        } catch (const EDatabaseError&) {
            throw EDatabaseError(std::string("it is not a Pinlore library (no table ") + required.Name + ")");
        }
        for (const char* column : required.Columns)
            if (table->FieldIndex(column) < 0)
                throw EDatabaseError(std::string("it is not a Pinlore library (table ") + required.Name +
                                     " has no column " + column + ")");
    }
}

void TABSDataObjSource::CreateSchema() {
    char* error = nullptr;
    // Two programs may start on a missing library at once: the second waits
    // for the first's tables and then finds them there.
    std::string sql = std::string("BEGIN IMMEDIATE;") + kSchema + "COMMIT;";
    if (sqlite3_exec(Db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string reason = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_exec(Db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw EDatabaseError("cannot create the library tables: " + reason);
    }
}

void TABSDataObjSource::ReportFailure(const std::string& sql, int rc) {
    // A statement that waited in vain for another program's write says so in
    // plain words; any other failure names the statement.
    UserReport().ShowError(IsBusy(rc) ? std::string(kBusyText) : kSqlErrorText + sql);
}

bool TABSDataObjSource::ExecuteSQL(const std::string& sql) {
    if (!Db_) {
        ReportFailure(sql, SQLITE_MISUSE);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (int rc = PrepareOne(Db_, sql, &stmt); rc != SQLITE_OK) {
        ReportFailure(sql, rc);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        ReportFailure(sql, rc);
        return false;
    }
    return true;
}

std::unique_ptr<TDataSet> TABSDataObjSource::OpenQuery(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = Db_ ? PrepareOne(Db_, sql, &stmt) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        ReportFailure(sql, rc);
        return nullptr;
    }
    auto query = std::make_unique<TSqliteQuery>(Db_, stmt);
    if (query->Failed()) {
        ReportFailure(sql, sqlite3_extended_errcode(Db_));
        return nullptr;
    }
    return query;
}

TDataSet* TABSDataObjSource::OpenTable(const std::string& tableName) {
    if (!Db_) throw EDatabaseError("The library is closed");
    // Each table keeps its prepared inserts, so that storing files and their
    // markers in turn prepares nothing twice.
    std::unique_ptr<TSqliteTable>& table = Tables_[tableName];
    if (!table) {
        try {
            table = std::make_unique<TSqliteTable>(Db_, tableName);
        } catch (...) {
            Tables_.erase(tableName);
            throw;
        }
    }
    table->Append();
    return table.get();
}

void TABSDataObjSource::BeginWrite() {
    if (!Db_) throw EDatabaseError("The library is closed");
    // SQLite keeps a journal beside the library while a change runs: in a
    // folder that cannot be written every change fails, and SQLite tells it
    // only as a read-only database or an I/O error.
    const std::size_t slash = DatabaseName_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : DatabaseName_.substr(0, slash == 0 ? 1 : slash);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw EDatabaseError("Cannot write the library \"" + DatabaseName_ + "\": its folder \"" + folder +
                             "\" cannot be written (" + SystemErrorText(errno) +
                             "), and the library keeps its journal there while it changes. Nothing was changed.");
    // IMMEDIATE: the write lock is taken here, where the busy timeout waits
    // for it. A deferred transaction would take a read lock at its first
    // statement and then fail at once on the upgrade to writing.
    int rc = sqlite3_exec(Db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if (IsBusy(rc)) throw EDatabaseError(kBusyText);
    throw EDatabaseError("Cannot write the library \"" + DatabaseName_ + "\": " + sqlite3_errmsg(Db_));
}

void TABSDataObjSource::CommitWrite() {
    if (!Db_) throw EDatabaseError("The library is closed");
    int rc = sqlite3_exec(Db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    std::string reason = IsBusy(rc) ? std::string(kBusyText) : sqlite3_errmsg(Db_);
    if (int sys = sqlite3_system_errno(Db_); sys && !IsBusy(rc))
        reason += std::string(" (") + SystemErrorText(sys) + ")";
    Rollback();
    throw EDatabaseError("The changes could not be stored in the library \"" + DatabaseName_ + "\": " + reason +
                         ". Nothing was changed.");
}

void TABSDataObjSource::Rollback() noexcept {
    if (Db_ && !sqlite3_get_autocommit(Db_)) sqlite3_exec(Db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool TABSDataObjSource::InTransaction() const { return Db_ && !sqlite3_get_autocommit(Db_); }

bool TABSDataObjSource::StartTransaction() {
    try {
        BeginWrite();
        return true;
    } catch (const EDatabaseError& e) {
        UserReport().ShowError(e.what());
        return false;
    }
}

bool TABSDataObjSource::Commit() {
    try {
        CommitWrite();
        return true;
    } catch (const EDatabaseError& e) {
        UserReport().ShowError(e.what());
        return false;
    }
}

bool TABSDataObjSource::CloseAndCompact() {
    if (!Db_) return false;
    Tables_.clear();
    bool compacted = sqlite3_exec(Db_, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool closed = sqlite3_close_v2(Db_) == SQLITE_OK;
    Db_ = nullptr;
    return compacted && closed;
}

}  // namespace pinlore
