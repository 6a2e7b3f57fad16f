/*
 * Draws the list's favourite picture on record rows and recovers the record an item owns, checking
 * the item type before the downcast.
 */
#include "ui/widgets/RecordItem.h"

#include <QIcon>
#include <QTreeWidget>

#include "library/CodeLibDataUnit.h"

namespace pinlore {

QVariant TRecordItem::data(int column, int role) const {
    if (role == Qt::DecorationRole && column == 0 && treeWidget()) {
        const QVariant image = treeWidget()->property(kFavouriteImageProperty);
        if (image.isValid()) {
            auto* marker = dynamic_cast<const TCodeInfoObj*>(Record.get());
            // Non-markers and markers with an empty prefix get no picture, not the item's own
            // decoration.
            return marker && !marker->TitlePrefix.empty() ? image : QVariant();
        }
    }
    return QTreeWidgetItem::data(column, role);
}

TDataObj* ItemRecord(const QTreeWidgetItem* item) {
    if (!item || item->type() != TRecordItem::Type) return nullptr;
    return static_cast<const TRecordItem*>(item)->Record.get();
}

}  // namespace pinlore
