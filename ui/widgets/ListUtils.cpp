/*
 * Helpers for report-style QTreeWidget lists whose rows are TRecordItem objects carrying a record,
 * plus the same operations for TMarkerListView, which hands them to its model. The QTreeWidget
 * functions reset a row's Record before the row is deleted, whether the list is cleared, filtered
 * or a single item is removed. Column setup comes before filling; FillMarkerList appends rows,
 * FilterListByKey narrows them and ClearListAndRecords empties the list again.
 */
#include "ui/widgets/ListUtils.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "library/CodeLibDataUnit.h"
#include "ui/widgets/MarkerListModel.h"

namespace pinlore {

namespace {
// Report style: rows without tree decoration, whole-row selection, a flat
// border, header clicks off.
void ReportStyle(QTreeWidget* list) {
    // Each list set up here gets the same report settings, so the file and marker lists look and
    // behave alike.
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setFrameShape(QFrame::Box);
    list->setFrameShadow(QFrame::Plain);
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(false);
}
}  // namespace

TRecordItem* ListAddSilently(QTreeWidget* list) {
    // The blocker silences the list's signals only until this function returns, so listeners never
    // see the new row while it is still blank.
    const QSignalBlocker silent(list);
    auto* item = new TRecordItem;
    list->addTopLevelItem(item);
    return item;
}

void ClearListAndRecords(QTreeWidget* list) {
    // The earlier update state is put back afterwards rather than forced on, so a caller that has
    // already turned updates off keeps them off.
    const bool was = list->updatesEnabled();
    list->setUpdatesEnabled(false);
    // Only rows of the TRecordItem type carry a record; rows of other types are left to clear(),
    // which deletes every row.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->type() == TRecordItem::Type)
            static_cast<TRecordItem*>(list->topLevelItem(i))->Record.reset();
    list->clear();
    list->setUpdatesEnabled(was);
}

bool ListHasCaption(const QString& text, QTreeWidget* list) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text) return true;
    return false;
}

void DeleteItemAndRecord(QTreeWidgetItem* item) {
    // A null item is ignored. Deleting a QTreeWidgetItem also takes it out of its tree.
    if (!item) return;
    if (item->type() == TRecordItem::Type) static_cast<TRecordItem*>(item)->Record.reset();
    delete item;
}

void SetupFileListColumns(QTreeWidget* list) {
    // Zero columns first drops every old column and caption, so exactly the four below remain.
    list->setColumnCount(0);
    list->setHeaderLabels({QStringLiteral("File Path"), QStringLiteral("Marker Count"), QStringLiteral("File Type"),
                           QStringLiteral("Readed")});
    // The path takes what the other columns leave, to the view's edge, as
    // the list grows and shrinks with its window.
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 1; i < 4; ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    list->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    ReportStyle(list);
}

void SetupMarkerListColumns(QTreeWidget* list) {
    // The two columns go after the existing ones, unless the first caption is empty; in that case
    // they take columns 0 and 1.
    const int first = list->headerItem() && list->columnCount() > 0 && !list->headerItem()->text(0).isEmpty()
                          ? list->columnCount()
                          : 0;
    list->setColumnCount(first + 2);
    list->headerItem()->setText(first, QStringLiteral("Markers"));
    list->headerItem()->setText(first + 1, QStringLiteral("Path"));
    // Each column gets two thirds of the list's present width: a list 300 px wide gives both
    // columns 200 px.
    const int w = list->width() * 2 / 3;
    list->setColumnWidth(first, w);
    list->setColumnWidth(first + 1, w);
    ReportStyle(list);
}

void FillMarkerList(std::unique_ptr<TDataObjList> markers, QTreeWidget* list) {
    const bool was = list->updatesEnabled();
    list->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> rows;
    // The marker pointer is taken before the record moves into its row. A record that is not a
    // TCodeInfoObj still gets a row, but with empty captions.
    for (std::unique_ptr<TDataObj>& record : markers->Release()) {
        auto* marker = dynamic_cast<TCodeInfoObj*>(record.get());
        auto* row = new TRecordItem(std::move(record));
        if (marker) {
            row->setText(0, QString::fromStdString(marker->Title));
            row->setText(1, QString::fromStdString(marker->OwnerFile));
        }
        rows << row;
    }
    // All rows go in with one call rather than one insertion per marker.
    list->addTopLevelItems(rows);
    markers.reset();
    list->setUpdatesEnabled(was);
}

void FilterListByKey(const QString& key, QTreeWidget* list) {
    // Going from the end means deleting row i never shifts a row still to be checked. An empty key
    // matches every caption, so nothing is dropped.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->text(0).contains(key, Qt::CaseSensitive)) DeleteItemAndRecord(row);
    }
}

void ClearListAndRecords(TMarkerListView* list) { list->Model()->Clear(); }

void SetupMarkerListColumns(TMarkerListView* list) {
    QStringList headers = list->Model()->Headers();
    const int first = static_cast<int>(headers.size());
    headers << QStringLiteral("Markers") << QStringLiteral("Path") << QStringLiteral("Line");
    list->Model()->SetHeaders(headers);
    const int w = list->width() * 2 / 3;
    list->setColumnWidth(first, w);
    list->setColumnWidth(first + 1, w);
    list->setColumnWidth(first + 2, list->fontMetrics().horizontalAdvance(QStringLiteral("Line 0000000")));
}

void FillMarkerList(std::unique_ptr<TDataObjList> markers, TMarkerListView* list) {
    list->Model()->Append(markers->Release());
}

void FilterListByKey(const QString& key, TMarkerListView* list) {
    // The match is a byte search in the std::string form of the title and the key, so letter case
    // counts.
    const std::string k = key.toStdString();
    // RemoveIf resets the model, which loses the selection. The selected record is remembered by
    // address and chosen again at its new row if it stays.
    TCodeInfoObj* selected = list->SelectedMarker();
    bool selectedGone = false;
    list->Model()->RemoveIf([&](const TCodeInfoObj& m) {
        const bool drop = m.Title.find(k) == std::string::npos;
        if (drop && &m == selected) selectedGone = true;
        return drop;
    });
    if (selected && !selectedGone) list->SelectRow(list->Model()->RowOf(selected));
}

}  // namespace pinlore
