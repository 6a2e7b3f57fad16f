/*
 * Implements the shared record logic. Each record moves between dosNew, dosSaved and dosModified
 * as Construct loads it by id, MarkModified flags edits and Save writes it; the table work itself
 * is left to the factory's Execute. A list turns the factory's table info and its Condition into
 * one select or delete statement. Load makes a new record from each returned row, and Items owns
 * those records until Release hands them on.
 */
#include "library/DataFactory.h"

#include "library/SqlText.h"

namespace pinlore {

// --- TDataObj ---------------------------------------------------------------

void TDataObj::Construct(const std::string& id, TDataFactory* factory) {
    Factory = factory;
    State = dosNew;
    // Id stays empty unless LoadRecord finds the row. LoadRecord sets Id only for the Execute call
    // and clears it on failure, so a failed load leaves a new record with no Id.
    Id.clear();
    if (Factory && Factory->LoadRecord(*this, id)) State = dosSaved;
}

bool TDataObj::LoadFrom(const TDataSet* data) {
    // A null, empty or exhausted data set returns false and leaves State as it was.
    if (!data || data->IsEmpty() || data->Eof()) return false;
    bool result = LoadFromDataSet(*data);
    // State becomes dosSaved whatever LoadFromDataSet returned.
    State = dosSaved;
    return result;
}

void TDataObj::Save() {
    if (!Factory) return;
    // In this order a record that was just updated is not then inserted. A new record whose insert
    // fails stays dosNew, so a later Save tries again.
    if (State == dosModified && Factory->UpdateRecord(*this)) State = dosSaved;
    if (State == dosNew && Factory->InsertRecord(*this)) State = dosSaved;
}

void TDataObj::MarkModified() {
    // Only a saved record becomes modified; a new one stays dosNew, so Save still inserts it.
    if (State == dosSaved) State = dosModified;
}

bool TDataObj::Delete() { return Factory && Factory->DeleteRecord(*this); }

// --- TDataFactory -----------------------------------------------------------

std::unique_ptr<TDataObj> TDataFactory::CreateObject(const TDataObjClass& cls, const std::string& id) {
    return cls.Create(id, this);
}

bool TDataFactory::LoadRecord(TDataObj& record, const std::string& id) {
    // An empty id never reaches Execute and leaves record.Id untouched.
    if (id.empty()) return false;
    record.Id = id;
    bool loaded = Execute(record, dopLoad);
    if (!loaded) record.Id.clear();
    return loaded;
}

// head is " select * from %s " or " Delete from %s "; the list's condition
// follows after " where " when it has one.
static std::string ListStatement(TDataFactory& factory, const TDataObjList& list, const char* head) {
    TDataObjTableInfo info;
    factory.GetTableInfo(*list.ItemClass, info);
    std::string sql = FormatSql(head, {info.TableName});
    if (!list.Condition.empty()) sql += " where " + list.Condition;
    return sql;
}

std::string TDataFactory::ListSelectStatement(const TDataObjList& list) {
    return ListStatement(*this, list, " select * from %s ");
}

std::string TDataFactory::ListDeleteStatement(const TDataObjList& list) {
    return ListStatement(*this, list, " Delete from %s ");
}

std::unique_ptr<TDataSet> TDataFactory::OpenList(const TDataObjList& list) {
    if (!Source) return nullptr;
    return Source->OpenQuery(ListSelectStatement(list));
}

bool TDataFactory::DeleteList(const TDataObjList& list) {
    return Source && Source->ExecuteSQL(ListDeleteStatement(list));
}

// --- TDataObjList -----------------------------------------------------------

TDataObjList::~TDataObjList() {
    // Last to first, as the records were handed out.
    while (!Items.empty()) Items.pop_back();
}

TDataObj* TDataObjList::AddNew() {
    // The new record gets the list's factory and an empty id, which LoadRecord refuses, so nothing
    // is loaded here.
    Items.push_back(ItemClass->Create({}, Factory));
    return Items.back().get();
}

std::unique_ptr<TDataSet> TDataObjList::OpenDataSet() {
    if (!Factory) return nullptr;
    return Factory->OpenList(*this);
}

bool TDataObjList::Load() {
    std::unique_ptr<TDataSet> data = OpenDataSet();
    if (!data) return false;
    // One record per row, appended to Items in the data set's order after any records already
    // held.
    while (!data->Eof()) {
        AddNew()->LoadFrom(data.get());
        data->Next();
    }
    return true;
}

bool TDataObjList::DeleteAll() { return Factory && Factory->DeleteList(*this); }

std::vector<std::unique_ptr<TDataObj>> TDataObjList::Release() {
    std::vector<std::unique_ptr<TDataObj>> taken;
    taken.swap(Items);
    return taken;
}

bool FreeItems(TDataObjList& list) {
    // Entries are reset in place, so Count stays the same and Item returns null for each entry
    // until Release.
    for (auto& item : list.Items) item.reset();
    return true;
}

}  // namespace pinlore
