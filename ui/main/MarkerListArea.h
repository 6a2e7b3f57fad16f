#pragma once
// The marker list (lvPasFiles) and the Find page of the main window: filling
// the list from a type node, a file node or a search, filtering it, opening
// the marker of a row, and the list's popup and keys.
//
// For the marker commands:
//   - AddMarkerRow: one row for a new marker (the count follows);
//   - SelectedMarker / SelectedMarkers: the marker(s) of the selected row;
//   - RemoveMarkerRow, RemoveListRowsOfFile, RefreshMarkerListItems,
//     RefreshMarkerRow: rows go or show their records again;
//   - ReloadList: the list's rows again from the library, by the query that
//     filled it (when another program renumbered or deleted the rows);
//   - BeginRenameSelected starts the in-place edit of the selected title;
//     when it ends the area emits lvPasFilesEdited with the row's marker and
//     the edited text (the list itself stays as it was).
// Every call that adds or removes rows updates the count in the status bar.
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QTreeWidgetItem;
class QWidget;

namespace pinlore {

class TMain;
class TCodeInfoObj;
class TFileTreeArea;
class TMarkerListView;

// Where the list was filled from (LastListPageIndex()).
enum TListSource : int { lsTypeNode = 0, lsFileNode = 1, lsSearch = 2 };

class TMarkerListArea : public QObject {
    Q_OBJECT
public:
    // Builds the marker list into its place (below the list's tool bar).
    TMarkerListArea(TMain* main, QWidget* place);

    TMarkerListView* View() const { return List_; }

    // The markers of a type node (with its subtypes) or of a file node.
    void FillListFromNode(TListSource tree, QTreeWidgetItem* node);
    // The markers of one file (a file tree node).
    void FillListFromFile(const std::string& fileName);
    void RestoreMarkerList(int kind, const std::string& path);
    void SearchMarkers(const QString& key, const QString& typeText, bool inList);
    void UpdateListActions();
    void OpenListSelection();
    void RefreshMarkerListItems();
    void RemoveListRowsOfFile(const std::string& fileName);
    // Runs the query that last filled the list (a type node, a file node or
    // a search; a filter within the list is not kept) again. A list that no
    // query filled shows again what the library holds under its rows' ids.
    void ReloadList();

    TCodeInfoObj* SelectedMarker() const;
    std::vector<TCodeInfoObj*> SelectedMarkers() const;
    TCodeInfoObj* AddMarkerRow(std::unique_ptr<TCodeInfoObj> marker);
    void RemoveMarkerRow(const TCodeInfoObj* marker);
    void RefreshMarkerRow(const TCodeInfoObj* marker);
    void BeginRenameSelected();
    // A list of a file's markers whose file the file tree no longer shows
    // (a filter hid it) empties: no node in the tree stands for it.
    void DropListOfHiddenFile(const TFileTreeArea& fileTree);

    // What the list was last filled from (a TListSource) and the node's
    // path (type path or file name); kept in the window state.
    int LastListPageIndex() const { return ListSource_; }
    const std::string& LastListStrTitle() const { return ListPath_; }
    void SetLastList(int kind, std::string path) {
        ListSource_ = kind;
        ListPath_ = std::move(path);
    }

    // The type the list's markers were found by (Find with a type); empty
    // when the list shows a node of a tree or a search of every type.
    const QString& TypeFilter() const { return TypeFilter_; }
    // A type renamed: a list found by it shows the same markers under the
    // new name, and lists them by it when it is filled again.
    void TypeRenamed(const std::string& oldTypePath, const std::string& newTypePath);

    QMenu* pmCodeInfo;
    QAction* actOpenInExternalEditor = nullptr;  // in pmCodeInfo
    QAction* actExportMarkers;                   // in the List menu

signals:
    void lvPasFilesEdited(TCodeInfoObj* marker, const QString& text);

public slots:
    void btnSearchClick();
    void actSearchCodeInfoExecute();
    void actSearchCodeInfoInListExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fills the list with the markers the condition finds.
    void FillList(const std::string& condition);

    TMain* Main_;
    TMarkerListView* List_;
    // The condition that last filled the list; empty before any did.
    std::string ListCondition_;
    int ListSource_ = lsTypeNode;
    std::string ListPath_;
    QString SearchKey_, TypeFilter_;  // of the search that filled the list
};

}  // namespace pinlore
