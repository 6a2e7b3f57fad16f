#pragma once
// The library's statement source on SQLite.
#include <map>
#include <memory>
#include <string>

#include "library/DataObjSource.h"

struct sqlite3;

namespace pinlore {

class TSqliteTable;

class TABSDataObjSource final : public TDataObjSource {
public:
    // Opens the library file, creating it with its four tables when it is
    // missing. A file that cannot be opened, or that is not a library,
    // raises EDatabaseError naming the file and the reason; the file is left
    // as it was.
    explicit TABSDataObjSource(const std::string& databaseName);
    ~TABSDataObjSource() override;

    bool ExecuteSQL(const std::string& sql) override;
    TDataSet* OpenTable(const std::string& tableName) override;
    std::unique_ptr<TDataSet> OpenQuery(const std::string& sql) override;

    // BEGIN and COMMIT; a failure is reported like any statement's.
    bool StartTransaction();
    bool Commit();
    // Closes the connection and rewrites the file without free space. The
    // source is of no further use afterwards.
    bool CloseAndCompact();

    const std::string& DatabaseName() const { return DatabaseName_; }
    bool Connected() const { return Db_ != nullptr; }
    sqlite3* Handle() const { return Db_; }

private:
    void ReportFailure(const std::string& sql);
    void CreateSchema();
    void CheckSchema();

    std::string DatabaseName_;
    sqlite3* Db_ = nullptr;
    std::map<std::string, std::unique_ptr<TSqliteTable>> Tables_;
};

}  // namespace pinlore
