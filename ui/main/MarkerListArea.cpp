/*
 * Builds the main window's marker list, with its popup menu, its export action and its keys, and
 * fills it from a type node, a file node or a search. Each fill records its query in
 * ListCondition_ and its origin in ListSource_ and ListPath_. ReloadList runs that query again,
 * TypeRenamed rewrites it, and the window state keeps the origin. Selection changes, model resets,
 * row removals and fills all call UpdateListActions, so the row commands are enabled just when a
 * row is selected. A finished in-place rename is only emitted as lvPasFilesEdited for the marker
 * commands to handle. The list's rows are left untouched by it.
 */
#include "ui/main/MarkerListArea.h"

#include <QStatusBar>

#include "service/MarkerCommands.h"
#include "ui/main/FileTreeArea.h"

#include "ui/dialogs/ExportMarkersDlg.h"
#include "ui/dialogs/ExternalEditorLauncher.h"

#include <QLayout>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "service/BrowseQueries.h"
#include "service/LibraryQueries.h"
#include "service/MarkerLocator.h"
#include "ui/widgets/ListUtils.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/FindPage.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

TMarkerListArea::TMarkerListArea(TMain* main, QWidget* place)
    : QObject(main), Main_(main), List_(new TMarkerListView(place)) {
    setObjectName(QStringLiteral("MarkerListArea"));
    List_->setObjectName(QStringLiteral("lvPasFiles"));
    List_->setIconSize(QSize(20, 20));
    place->layout()->addWidget(List_);
    List_->Model()->SetFavouriteImage(QIcon(IconPixmap(QStringLiteral("favourites"), 20)));

    pmCodeInfo = new QMenu(List_);
    pmCodeInfo->setObjectName(QStringLiteral("pmCodeInfo"));
    pmCodeInfo->addActions({main->Action("actLvCodeInfoRename"), main->Action("actAddToBookMarkList"),
                            main->Action("actLvCodeInfoDelete")});
    pmCodeInfo->addSeparator();
    pmCodeInfo->addAction(main->Action("actLvCodeInfoProperties"));
    pmCodeInfo->addSeparator();
    // The item acts on whatever row is selected when it is triggered; with no selection it does
    // nothing.
    actOpenInExternalEditor = pmCodeInfo->addAction(QStringLiteral("Open in External Editor"), this, [this] {
        if (TCodeInfoObj* marker = SelectedMarker()) OpenMarkerInExternalEditor(Main_, *marker);
    });
    actExportMarkers = new QAction(QStringLiteral("Export Markers..."), this);
    actExportMarkers->setObjectName(QStringLiteral("actExportMarkers"));
    actExportMarkers->setStatusTip(QStringLiteral("Write the markers of the list to a JSON, CSV or Markdown file"));
    main->Menu("MMView")->addSeparator();
    main->Menu("MMView")->addAction(actExportMarkers);
    connect(actExportMarkers, &QAction::triggered, this, [this] {
        // The export takes every row the model holds at that moment, in model order, not just the
        // selection. The status message shows that row count for 10 seconds.
        std::vector<const TCodeInfoObj*> rows;
        for (int i = 0; i < List_->Model()->Count(); ++i) rows.push_back(List_->Model()->Marker(i));
        TExportMarkersDlg dialog(Main_, TExportMarkersDlg::RecordsOf(rows));
        if (dialog.Execute())
            Main_->statusBar()->showMessage(
                QStringLiteral("Exported %1 markers to %2").arg(rows.size()).arg(dialog.WrittenFile()), 10000);
    });

    List_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The enabled state is refreshed first, so the popup's items match the selection at the
        // moment it opens.
        UpdateListActions();
        pmCodeInfo->popup(List_->viewport()->mapToGlobal(pos));
    });
    connect(List_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateListActions(); });
    // A list emptied or filled anew loses its selection without a word from
    // the selection model.
    connect(List_->Model(), &QAbstractItemModel::modelReset, this, [this] { UpdateListActions(); });
    connect(List_->Model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateListActions(); });
    // A single click opens the selected row's marker in an editor page, while a double click runs
    // Properties.
    connect(List_, &QAbstractItemView::clicked, this, [this] { OpenListSelection(); });
    connect(List_, &QAbstractItemView::doubleClicked, main->Action("actLvCodeInfoProperties"), &QAction::trigger);
    // The rename runs once the in-place editor has closed: a message box it
    // shows must not take the focus from an editor still open (which would
    // commit the same text a second time).
    connect(List_->Model(), &TMarkerListModel::Edited, this, [this](int row, const QString& text) {
        TCodeInfoObj* marker = List_->Model()->Marker(row);
        if (!marker) return;
        // Before emitting, the deferred call checks that the marker still has a row, because a
        // refill or removal before the timer fires would leave the pointer naming no row. In that
        // case the edit is dropped.
        QTimer::singleShot(0, this, [this, marker, text] {
            if (List_->Model()->RowOf(marker) >= 0) emit lvPasFilesEdited(marker, text);
        });
    });
    connect(main->Action("actLvCodeInfoRename"), &QAction::triggered, this, &TMarkerListArea::BeginRenameSelected);
    List_->installEventFilter(this);

    connect(main->FindPage, &TFindPage::searchRequested, this, &TMarkerListArea::SearchMarkers);
    connect(main->Action("actSearchCodeInfo"), &QAction::triggered, this, &TMarkerListArea::actSearchCodeInfoExecute);
    connect(main->Action("actSearchCodeInfoInList"), &QAction::triggered, this,
            &TMarkerListArea::actSearchCodeInfoInListExecute);
    UpdateListActions();
}

// actOpenInExternalEditor is set by the constructor before its own call here, so every pointer in
// this loop is in place by then.
void TMarkerListArea::UpdateListActions() {
    const bool selected = List_->SelectedRow() >= 0;
    for (QAction* a :
         {Main_->Action("actAddToBookMarkList"), Main_->Action("actLvCodeInfoDelete"),
          Main_->Action("actLvCodeInfoRename"), Main_->Action("actLvCodeInfoProperties"), actOpenInExternalEditor})
        a->setEnabled(selected);
}

// Any value other than lsTypeNode takes the file branch. TypeFilter_ is cleared because a node's
// list is not a typed search. ListSource_ is set before FillList, which decides from it whether to
// assign lines.
void TMarkerListArea::FillListFromNode(TListSource tree, QTreeWidgetItem* node) {
    UpdateListActions();
    TypeFilter_.clear();
    ClearListAndRecords(List_);
    std::string condition;
    if (tree == lsTypeNode) {
        ListPath_ = NodePath(node).toStdString();
        condition = TypeListCondition(ListPath_);
        ListSource_ = lsTypeNode;
    } else {
        ListPath_ = FileNodePath(node).toStdString();
        condition = FileListCondition(ListPath_);
        ListSource_ = lsFileNode;
    }
    FillList(condition);
    if (ListSource_ == lsFileNode) List_->Model()->sort(2);  // a file's markers in the order of its lines
}

// This works like the file-node branch, but takes the file name directly. Its rows are always
// sorted by line.
void TMarkerListArea::FillListFromFile(const std::string& fileName) {
    UpdateListActions();
    ClearListAndRecords(List_);
    ListPath_ = fileName;
    ListSource_ = lsFileNode;
    FillList(FileListCondition(ListPath_));
    List_->Model()->sort(2);  // a file's markers in the order of its lines
}

// Only a list filled from a file node whose path the tree has stopped showing is dropped. Clearing
// ListCondition_ makes a later ReloadList refresh rows by id (none are left) instead of querying
// that file again. Clearing ListPath_ keeps the file out of the saved window state.
void TMarkerListArea::DropListOfHiddenFile(const TFileTreeArea& fileTree) {
    if (ListSource_ != lsFileNode || ListPath_.empty() || fileTree.Shows(ListPath_)) return;
    ClearListAndRecords(List_);
    ListCondition_.clear();
    ListPath_.clear();
    UpdateListActions();
}

void TMarkerListArea::FillList(const std::string& condition) {
    // The condition is stored before loading, so ReloadList can repeat it even when the query
    // finds nothing.
    ListCondition_ = condition;
    auto markers = LoadList(TCodeInfoObj::ClassRef, condition);
    // A file's list shows where each marker stands in it (one read of the
    // file); lists over many files leave the lines to the commands.
    if (ListSource_ == lsFileNode) AssignMarkerLines(*markers);
    FillMarkerList(std::move(markers), List_);
    UpdateListActions();
}

void TMarkerListArea::ReloadList() {
    // With no stored query, the current rows are reloaded by their ids instead, so nothing new is
    // added.
    if (ListCondition_.empty()) {
        RefreshMarkerListItems();
        return;
    }
    ClearListAndRecords(List_);
    FillList(ListCondition_);
    Main_->ShowMarkerCount();
}

void TMarkerListArea::RestoreMarkerList(int kind, const std::string& path) {
    const QString p = QString::fromStdString(path);
    // A type path with no node in the tree leaves the list as it was. So does a file the tree does
    // not show. Any other kind, such as lsSearch, restores nothing. The count is updated in every
    // case.
    if (kind == lsTypeNode)
        if (QTreeWidgetItem* node = FindNodeByPath(Main_->tvType(), p)) FillListFromNode(lsTypeNode, node);
    if (kind == lsFileNode && Main_->FileTree->Shows(path)) FillListFromFile(path);
    Main_->ShowMarkerCount();
}

void TMarkerListArea::SearchMarkers(const QString& key, const QString& typeText, bool inList) {
    // Filtering within the list leaves ListCondition_ alone, so a later ReloadList shows the
    // unfiltered query again. An empty key filters nothing.
    if (inList) {
        if (key.isEmpty()) return;
        FilterListByKey(key, List_);
        Main_->ShowMarkerCount();
        return;
    }
    ListSource_ = lsSearch;
    SearchKey_ = key;
    // "<All>" (any letter case) is no filter.
    TypeFilter_ = typeText.trimmed().compare(QStringLiteral("<All>"), Qt::CaseInsensitive) == 0 ? QString() : typeText;
    ClearListAndRecords(List_);
    FillList(MarkerSearchCondition(key.toStdString(), typeText.toStdString()));
    Main_->ShowMarkerCount();
}

void TMarkerListArea::TypeRenamed(const std::string& oldTypePath, const std::string& newTypePath) {
    // This applies only to search lists that have a type filter. The rows stay as they are, and
    // only the stored filter and condition change, so the next ReloadList queries by the new path.
    // A rename that leaves the filter unchanged returns early.
    if (TypeFilter_.isEmpty() || ListSource_ != lsSearch) return;
    const QString renamed =
        QString::fromStdString(RenamedTypePath(TypeFilter_.toStdString(), oldTypePath, newTypePath));
    if (renamed == TypeFilter_) return;
    TypeFilter_ = renamed;
    ListCondition_ = MarkerSearchCondition(SearchKey_.toStdString(), TypeFilter_.toStdString());
    Main_->ShowMarkerCount();
}

void TMarkerListArea::btnSearchClick() {
    SearchMarkers(Main_->FindPage->edtSearchKey->text(), Main_->FindPage->CbbCodeTypePath->Text(),
                  Main_->FindPage->chkSearchInList->isChecked());
}

void TMarkerListArea::actSearchCodeInfoExecute() {
    Main_->ShowTreePage(2);
    Main_->FindPage->edtSearchKey->setFocus();
    // The last key all selected: what the user types next replaces it.
    Main_->FindPage->edtSearchKey->selectAll();
}

void TMarkerListArea::actSearchCodeInfoInListExecute() {
    // A cancelled dialog or an empty key leaves the list unchanged.
    bool ok = false;
    const QString key =
        QInputDialog::getText(Main_, QStringLiteral("Find Markers In List"), QStringLiteral("Please input a find key:"),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok || key.isEmpty()) return;
    FilterListByKey(key, List_);
    Main_->ShowMarkerCount();
}

void TMarkerListArea::OpenListSelection() {
    TCodeInfoObj* marker = List_->SelectedMarker();
    if (!marker) return;
    // When the marker opens, nothing else happens. Otherwise the user is offered removal, and only
    // Yes deletes it.
    if (Main_->OpenMarker(marker)) return;
    if (!WarningBox(QStringLiteral("The marker \"%1\" cannot be found in %2.\nRemove it from the markers library?")
                        .arg(QString::fromStdString(marker->Title), QString::fromStdString(marker->OwnerFile))))
        return;
    // The marker is deleted from the library while its row still holds it. RemoveMarkerRow then
    // finds that row by the same pointer.
    marker->Delete();
    RemoveMarkerRow(marker);
}

void TMarkerListArea::RefreshMarkerListItems() {
    TMarkerListModel* model = List_->Model();
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(model->Count()));
    // All ids are gathered first so the library is asked once for the whole list.
    for (int row = 0; row < model->Count(); ++row) ids.push_back(model->Marker(row)->Id);
    auto fresh = LoadMarkersByIds(ids);
    // The walk runs backwards so that removing a row never shifts a row not yet visited. For
    // example, with rows 0 to 2 and row 1's marker gone, row 2 is replaced, row 1 is removed, and
    // row 0 keeps its index. A found id with a null entry counts as gone.
    for (int row = model->Count() - 1; row >= 0; --row) {
        auto found = fresh.find(model->Marker(row)->Id);
        // A marker no longer in the library has nothing left to show.
        if (found != fresh.end() && found->second)
            model->ReplaceMarker(row, std::move(found->second));
        else
            model->RemoveRow(row);
    }
    UpdateListActions();
    Main_->ShowMarkerCount();
}

void TMarkerListArea::RemoveListRowsOfFile(const std::string& fileName) {
    // Paths compare as the file system does: letter case counts.
    List_->Model()->RemoveIf([&](const TCodeInfoObj& m) { return m.OwnerFile == fileName; });
    UpdateListActions();
    Main_->ShowMarkerCount();
}

TCodeInfoObj* TMarkerListArea::SelectedMarker() const { return List_->SelectedMarker(); }

// The result holds at most one marker, that of the single selected row, and is empty without a
// selection.
std::vector<TCodeInfoObj*> TMarkerListArea::SelectedMarkers() const {
    std::vector<TCodeInfoObj*> out;
    if (TCodeInfoObj* m = List_->SelectedMarker()) out.push_back(m);
    return out;
}

TCodeInfoObj* TMarkerListArea::AddMarkerRow(std::unique_ptr<TCodeInfoObj> marker) {
    // A null marker adds no row and returns null, but the count is still refreshed.
    TCodeInfoObj* m = marker.get();
    if (m) List_->Model()->AddMarker(std::move(marker));
    Main_->ShowMarkerCount();
    return m;
}

void TMarkerListArea::RemoveMarkerRow(const TCodeInfoObj* marker) {
    List_->Model()->RemoveRow(List_->Model()->RowOf(marker));
    UpdateListActions();
    Main_->ShowMarkerCount();
}

void TMarkerListArea::RefreshMarkerRow(const TCodeInfoObj* marker) {
    List_->Model()->RowChanged(List_->Model()->RowOf(marker));
}

void TMarkerListArea::BeginRenameSelected() { List_->EditTitle(List_->SelectedRow()); }

bool TMarkerListArea::eventFilter(QObject* watched, QEvent* event) {
    // Keys with Ctrl or Alt pass through untouched. With a selected row, "." runs delete, "q" runs
    // rename, and Return or Enter opens the marker. These keys are consumed even when their action
    // is disabled. Without a selection, every key goes to the base filter.
    if (watched == List_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool selected = List_->SelectedRow() >= 0;
        auto run = [](QAction* a) {
            if (a->isEnabled()) a->trigger();
            return true;
        };
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        if (selected && key->text() == QLatin1String(".")) return run(Main_->Action("actLvCodeInfoDelete"));
        if (selected && key->text() == QLatin1String("q")) return run(Main_->Action("actLvCodeInfoRename"));
        if (selected && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            OpenListSelection();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The frame's calls into the list.

void TMain::RestoreMarkerList(int pageIndex, const std::string& title) {
    // pageIndex is the list's source kind (a TListSource) and title is its path, as saved in the
    // window state.
    MarkerList->RestoreMarkerList(pageIndex, title);
}
void TMain::RefreshMarkerListItems() { MarkerList->RefreshMarkerListItems(); }
void TMain::RemoveListRowsOfFile(const std::string& fileName) { MarkerList->RemoveListRowsOfFile(fileName); }

}  // namespace pinlore
