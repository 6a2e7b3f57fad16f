#pragma once
// List views whose rows carry library records (QTreeWidget in report form):
// the columns of the file and marker lists, filling and filtering the marker
// list, and the small helpers that free a row's record with the row.
#include <QString>
#include <memory>

#include "library/DataFactory.h"
#include "ui/widgets/RecordItem.h"

class QTreeWidget;

namespace pinlore {

class TMarkerListView;

// A new empty row, added without the list's change signals.
TRecordItem* ListAddSilently(QTreeWidget* list);
// Frees every row's record, then every row.
void ClearListAndRecords(QTreeWidget* list);
// Some row's caption equals the text exactly.
bool ListHasCaption(const QString& text, QTreeWidget* list);
void DeleteItemAndRecord(QTreeWidgetItem* item);

// "File Path", "Marker Count", "File Type", "Readed" (the old columns go).
void SetupFileListColumns(QTreeWidget* list);
// "Markers" and "Path" after any existing columns.
void SetupMarkerListColumns(QTreeWidget* list);
// One row per marker, in list order: caption Title, then OwnerFile; the rows
// own the records. The list is not cleared first.
void FillMarkerList(std::unique_ptr<TDataObjList> markers, QTreeWidget* list);
// Drops (last to first) the rows whose caption does not contain the key,
// letter case counting.
void FilterListByKey(const QString& key, QTreeWidget* list);

// The same for the main window's marker list, a view over its own model.
void ClearListAndRecords(TMarkerListView* list);
void SetupMarkerListColumns(TMarkerListView* list);
void FillMarkerList(std::unique_ptr<TDataObjList> markers, TMarkerListView* list);
void FilterListByKey(const QString& key, TMarkerListView* list);

}  // namespace pinlore
