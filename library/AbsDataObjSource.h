#pragma once
// The library's statement source on SQLite.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "library/DataObjSource.h"

struct sqlite3;

namespace pinlore {

class TSqliteTable;

// The reason SQLite gives for the last failure on db, with the system's
// reason after it when there is one ("disk I/O error (File too large ...)").
std::string SqliteFailureText(sqlite3* db);

class TABSDataObjSource final : public TDataObjSource {
public:
    // Opens the library file, creating it with its four tables when it is
    // missing. A file that cannot be opened, or that is not a library,
    // raises EDatabaseError naming the file and the reason; the file is left
    // as it was.
    //
    // Opened for queries only (readOnly), an existing library is never
    // written, so a file the user may read but not write can be queried
    // (only the unfinished transaction of a writer that was stopped is rolled
    // back, where the user may write the library and its folder). A
    // library opened for writing that is read-only (its owner's write bit is
    // missing, or the file cannot be written) raises EDatabaseError saying so.
    explicit TABSDataObjSource(const std::string& databaseName, bool readOnly = false);
    ~TABSDataObjSource() override;

    bool ExecuteSQL(const std::string& sql) override;
    TDataSet* OpenTable(const std::string& tableName) override;
    std::unique_ptr<TDataSet> OpenQuery(const std::string& sql) override;

    // A write transaction: it takes the library's write lock at once, waiting
    // (up to the busy timeout) while another connection writes. A library that
    // stays busy, or cannot be written, raises EDatabaseError in plain words.
    void BeginWrite();
    // Commits; a failure raises EDatabaseError with the reason and the
    // library's file name, after the transaction was rolled back (nothing of
    // it is stored).
    void CommitWrite();
    // Drops the open transaction; nothing of it is stored.
    void Rollback() noexcept;
    bool InTransaction() const;
    // BeginWrite and CommitWrite that report a failure instead of raising it.
    bool StartTransaction();
    bool Commit();
    // Closes the connection and rewrites the file without free space. The
    // source is of no further use afterwards.
    bool CloseAndCompact();

    const std::string& DatabaseName() const { return DatabaseName_; }
    bool Connected() const { return Db_ != nullptr; }
    sqlite3* Handle() const { return Db_; }
    // Tells the user that sql failed with rc, as ExecuteSQL does.
    void ReportFailure(const std::string& sql, int rc);

private:
    void CreateSchema();
    void CheckSchema();
    // Opens the connection with these flags; fail gets the reason it cannot.
    void Open(int flags, const std::function<void(const std::string&)>& fail);
    // Whether the read-only connection finds a journal that only a writer
    // may roll back (a writer was stopped in the middle of a transaction).
    bool HotJournal() const;

    std::string DatabaseName_;
    sqlite3* Db_ = nullptr;
    std::map<std::string, std::unique_ptr<TSqliteTable>> Tables_;
};

}  // namespace pinlore
