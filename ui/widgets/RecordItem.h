#pragma once
// A row of a list view or a node of a tree that owns one library record.
#include <QTreeWidgetItem>
#include <memory>

#include "library/DataFactory.h"

namespace pinlore {

// A list view that sets this property (a QIcon) shows it on the rows whose
// record is a favourite marker; the picture follows the record's state.
inline constexpr const char* kFavouriteImageProperty = "pinloreFavouriteImage";

class TRecordItem : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    explicit TRecordItem(std::unique_ptr<TDataObj> record = {}) : QTreeWidgetItem(Type), Record(std::move(record)) {}

    QVariant data(int column, int role) const override;

    std::unique_ptr<TDataObj> Record;
};

// The record an item carries; null for none or for a plain item.
TDataObj* ItemRecord(const QTreeWidgetItem* item);
template <class T>
T* ItemRecordAs(const QTreeWidgetItem* item) {
    return dynamic_cast<T*>(ItemRecord(item));
}

}  // namespace pinlore
