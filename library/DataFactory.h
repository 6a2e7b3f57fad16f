#pragma once
// The data object layer: records that know their persistence state, the
// factory that stores them through a statement source, and lists of records
// loaded by a condition.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/DataObjSource.h"

namespace pinlore {

class TDataObj;
class TDataFactory;

// A class reference: lets a list or a factory create records of a class it
// only holds by reference, and lets a factory tell record classes apart.
struct TDataObjClass {
    const char* ClassName;
    std::unique_ptr<TDataObj> (*Create)(const std::string& id, TDataFactory* factory);
};

enum TDataObjState : std::uint8_t { dosNew = 0, dosSaved = 1, dosModified = 2 };

enum TDataOperation : int { dopLoad = 0, dopInsert = 1, dopDelete = 2, dopUpdate = 3 };

struct TDataObjTableInfo {
    std::string FieldList;
    std::string KeyField;
    std::string TableName;
};

class TDataObj {
public:
    virtual ~TDataObj() = default;
    TDataObj(const TDataObj&) = default;
    TDataObj& operator=(const TDataObj&) = default;

    TDataFactory* Factory = nullptr;
    TDataObjState State = dosNew;
    std::string Id;

    virtual const TDataObjClass& Class() const = 0;
    virtual bool LoadFromDataSet(const TDataSet& data) = 0;
    virtual bool AppendToDataSet(TDataSet& data) = 0;

    // Reads the data set's current row when there is one; the record is then
    // dosSaved.
    bool LoadFrom(const TDataSet* data);
    // Updates a modified record, inserts a new one, leaves a saved one alone.
    void Save();
    void MarkModified();
    bool Delete();

protected:
    TDataObj() = default;
    // The construction the record classes finish with, once their own fields
    // have their defaults: takes the factory and loads the record by Id when
    // one is given.
    void Construct(const std::string& id, TDataFactory* factory);
};

class TDataObjList;

class TDataFactory {
public:
    explicit TDataFactory(TDataObjSource* source) : Source(source) {}
    virtual ~TDataFactory() = default;
    TDataFactory(const TDataFactory&) = delete;
    TDataFactory& operator=(const TDataFactory&) = delete;

    TDataObjSource* Source;  // not owned

    virtual bool Execute(TDataObj& record, TDataOperation operation) = 0;
    virtual std::unique_ptr<TDataObj> CreateObject(const TDataObjClass& cls, const std::string& id);
    virtual void GetTableInfo(const TDataObjClass& cls, TDataObjTableInfo& info) = 0;

    bool InsertRecord(TDataObj& record) { return Execute(record, dopInsert); }
    bool UpdateRecord(TDataObj& record) { return Execute(record, dopUpdate); }
    bool DeleteRecord(TDataObj& record) { return Execute(record, dopDelete); }
    bool LoadRecord(TDataObj& record, const std::string& id);

    std::unique_ptr<TDataSet> OpenList(const TDataObjList& list);
    bool DeleteList(const TDataObjList& list);

    // The statements of a list: " select * from T " or " Delete from T ",
    // followed by " where " and the condition when there is one.
    std::string ListSelectStatement(const TDataObjList& list);
    std::string ListDeleteStatement(const TDataObjList& list);
};

class TDataObjList {
public:
    TDataObjList(const TDataObjClass& itemClass, TDataFactory* factory) : Factory(factory), ItemClass(&itemClass) {}
    ~TDataObjList();
    TDataObjList(const TDataObjList&) = delete;
    TDataObjList& operator=(const TDataObjList&) = delete;

    TDataFactory* Factory;  // not owned
    const TDataObjClass* ItemClass;
    // Owned until Release hands them on. An entry is null only after FreeItems.
    std::vector<std::unique_ptr<TDataObj>> Items;
    std::string Condition;

    int Count() const { return static_cast<int>(Items.size()); }
    TDataObj* Item(int index) const { return Items.at(static_cast<std::size_t>(index)).get(); }
    template <class T>
    T* ItemAs(int index) const {
        return static_cast<T*>(Item(index));
    }

    TDataObj* AddNew();
    std::unique_ptr<TDataSet> OpenDataSet();
    // Appends the rows that match Condition after any records already held.
    bool Load();
    bool DeleteAll();
    // Hands every record to the caller, who owns them from now on; the list is
    // left empty.
    std::vector<std::unique_ptr<TDataObj>> Release();
};

// Frees every record the list holds without emptying Items; the caller then
// calls Release and frees the list.
bool FreeItems(TDataObjList& list);

}  // namespace pinlore
