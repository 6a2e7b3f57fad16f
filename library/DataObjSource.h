#pragma once
// The statement source: the abstract connection through which records reach
// their tables, and the data set that carries rows between them.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pinlore {

// Raised where a row cannot be appended or a table opened; nothing in the
// record layer catches it, so the command in progress ends with its text.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TFieldDef {
    std::string Name;
    std::string DisplayName;
    std::string DataType;  // "AutoInc", "String", "Memo", "Boolean", "Integer"
    int Size = 0;
};

// Rows with named columns. A query data set is positioned on its first row
// when it is returned; a table data set is ready for Append.
class TDataSet {
public:
    virtual ~TDataSet() = default;

    // True when the data set holds no row at all.
    virtual bool IsEmpty() const = 0;
    // True once positioned past the last row (or at once when empty).
    virtual bool Eof() const = 0;
    virtual void Next() = 0;

    virtual std::vector<TFieldDef> FieldDefs() const = 0;
    // Index of a column by name, -1 when there is none.
    virtual int FieldIndex(const std::string& name) const = 0;

    // Values of the current row. A NULL reads as an empty text, 0 or false.
    // An unknown column name raises EDatabaseError.
    virtual std::string AsString(const std::string& field) const = 0;
    virtual bool AsBoolean(const std::string& field) const = 0;
    virtual long long AsInteger(const std::string& field) const = 0;

    // Appending: Append starts an empty row, the setters fill it, Post writes
    // it (EDatabaseError on failure) and leaves the data set on the posted
    // row, its id column included.
    virtual void Append() = 0;
    virtual void SetString(const std::string& field, const std::string& value) = 0;
    virtual void SetBoolean(const std::string& field, bool value) = 0;
    virtual void Post() = 0;
};

class TDataObjSource {
public:
    explicit TDataObjSource(const std::string& databaseName = {}) { (void)databaseName; }
    virtual ~TDataObjSource() = default;
    TDataObjSource(const TDataObjSource&) = delete;
    TDataObjSource& operator=(const TDataObjSource&) = delete;

    // Runs a statement that returns no rows; false (after telling the user)
    // when it fails.
    virtual bool ExecuteSQL(const std::string& sql) {
        (void)sql;
        return false;
    }
    // The named table, open for appending. Owned by the source; valid until
    // the next OpenTable.
    virtual TDataSet* OpenTable(const std::string& tableName) {
        (void)tableName;
        return nullptr;
    }
    // A new data set with the statement's rows, on its first row; null (after
    // telling the user) when the statement fails.
    virtual std::unique_ptr<TDataSet> OpenQuery(const std::string& sql) {
        (void)sql;
        return nullptr;
    }
};

}  // namespace pinlore
