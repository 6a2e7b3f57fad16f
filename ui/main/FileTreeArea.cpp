/*
 * Shows the library's files in a tree view over TFileTreeModel, with a status bar label for the
 * reading progress and a popup of node commands. Changing the current node asks for the file's
 * marker list through fileListRequested; a double click or Enter opens the file in a page. Every
 * refill goes through FillKeepingView: the view is saved by path, the model refilled, then the
 * view restored. HiddenExpanded_ carries expanded folders that a filter hides, so they are
 * expanded again once they show. The three filter actions form one exclusive group whose order
 * matches filter values 0, 1 and 2.
 */
#include "ui/main/FileTreeArea.h"

#include "ui/dialogs/ExternalEditorLauncher.h"

#include <QLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeView>

#include "ui/widgets/FileTreeDelegate.h"
#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

// The label is parented to the main window because it lives in its status bar; the tree goes into
// the page's layout.
TFileTreeArea::TFileTreeArea(TMain* main, QWidget* page)
    : QObject(main),
      Main_(main),
      Tree_(new QTreeView(page)),
      Model_(new TFileTreeModel(this)),
      Progress_(new QLabel(main)) {
    setObjectName(QStringLiteral("FileTreeArea"));
    QTreeView* tree = Tree_;
    tree->setObjectName(QStringLiteral("tvDirTree"));
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);  // a folder of many files lays out at once
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setModel(Model_);
    // The delegate is parented to the tree and goes with it.
    tree->setItemDelegate(new TFileTreeDelegate(tree));
    // Square icons, as large as the file tree image list's size.
    tree->setIconSize(QSize(UiParts().ImgListFileTree.Size(), UiParts().ImgListFileTree.Size()));
    page->layout()->addWidget(tree);
    ShowLongNames(tree);

    // The library's reading progress, and what is still being counted.
    Progress_->setObjectName(QStringLiteral("statProgress"));
    main->statusBar()->addPermanentWidget(Progress_);
    // Each change of the model's progress rebuilds the label's text.
    connect(Model_, &TFileTreeModel::progressChanged, this, &TFileTreeArea::ShowProgress);

    // In the exclusive group, checking one filter action unchecks the other two.
    auto* filters = new QActionGroup(this);
    filters->setExclusive(true);
    for (QAction* a : {main->Action("ActShowAllFiles"), main->Action("ActOnlyShowReadedFiles"),
                       main->Action("ActOnlyShowNotReadedFiles")}) {
        a->setCheckable(true);
        filters->addAction(a);
    }
    // All files is checked at start.
    main->Action("ActShowAllFiles")->setChecked(true);
    connect(main->Action("ActShowAllFiles"), &QAction::triggered, this, [this] { SetFilter(0); });
    connect(main->Action("ActOnlyShowReadedFiles"), &QAction::triggered, this, [this] { SetFilter(1); });
    connect(main->Action("ActOnlyShowNotReadedFiles"), &QAction::triggered, this, [this] { SetFilter(2); });
    connect(main->Action("ActCopyPathToClip"), &QAction::triggered, this, &TFileTreeArea::ActCopyPathToClipExecute);
    connect(main->Action("ActBrowseDir"), &QAction::triggered, this, &TFileTreeArea::ActBrowseDirExecute);
    connect(main->Action("ActExcuteFile"), &QAction::triggered, this, &TFileTreeArea::ActExcuteFileExecute);

    PMFileTree = new QMenu(tree);
    PMFileTree->setObjectName(QStringLiteral("PMFileTree"));
    // Expand All and Collapse All act on the whole tree, not on one node.
    Expand = PMFileTree->addAction(QStringLiteral("Expand All"), tree, &QTreeView::expandAll);
    Collapse = PMFileTree->addAction(QStringLiteral("Collapse All"), tree, &QTreeView::collapseAll);
    PMFileTree->addSeparator();
    PMFileTree->addActions({main->Action("actOpenSourceFile"), main->Action("actLoadDirectory")});
    PMFileTree->addSeparator();
    PMFileTree->addActions({main->Action("ActShowAllFiles"), main->Action("ActOnlyShowReadedFiles"),
                            main->Action("ActOnlyShowNotReadedFiles")});
    PMFileTree->addSeparator();
    PMFileTree->addActions(
        {main->Action("ActCopyPathToClip"), main->Action("ActBrowseDir"), main->Action("ActExcuteFile")});
    // Acts on the current node, and only when it is a file.
    OpenExternal = PMFileTree->addAction(QStringLiteral("Open in External Editor"), this, [this] {
        const QModelIndex node = TargetNode();
        if (IsFile(node)) OpenInExternalEditor(Main_, PathOf(node).toStdString(), 1);
    });

    // The current node is followed, not clicks, so moving with the keyboard lists markers too;
    // RestoreView blocks this signal.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& node) { tvDirTreeChange(node); });
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& node) { OpenNode(node); });
    // The viewport gets the mouse presses; the tree itself gets the menu key and Enter.
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    // With no node, the node commands start disabled.
    EnableNodeCommands({});
    // The label stays hidden until the model has been filled, because ProgressText is "" before
    // that.
    ShowProgress();
}

QString TFileTreeArea::PathOf(const QModelIndex& node) const { return Model_->PathOf(node); }
bool TFileTreeArea::IsFile(const QModelIndex& node) const { return Model_->IsFile(node); }
// A path counts as shown when the model finds an index for it.
bool TFileTreeArea::Shows(const std::string& path) const {
    return Model_->IndexOfPath(QString::fromStdString(path)).isValid();
}

void TFileTreeArea::tvDirTreeChange(const QModelIndex& node) {
    // A folder lists nothing; only a file asks the marker list for its markers.
    if (!IsFile(node)) return;
    emit fileListRequested(PathOf(node).toStdString());
}

void TFileTreeArea::OpenNode(const QModelIndex& node) {
    if (IsFile(node)) Main_->OpenFileInPage(PathOf(node).toStdString());
}

TFileTreeArea::TViewState TFileTreeArea::SaveView() const {
    TViewState state;
    // Expanded folders are collected by path, and the hidden ones are added, so a folder hidden by
    // one filter is still kept expanded after several fills.
    state.Expanded = Model_->FolderPaths([this](const QModelIndex& node) { return Tree_->isExpanded(node); });
    state.Expanded << HiddenExpanded_;
    // "" when there is no current node.
    state.Current = PathOf(Tree_->currentIndex());
    state.Scroll = Tree_->verticalScrollBar()->value();
    return state;
}

void TFileTreeArea::RestoreView(const TViewState& state) {
    // Nodes coming back are not the user's choice: nothing is listed anew.
    const QSignalBlocker silent(Tree_->selectionModel());
    // A folder a filter hides is expanded again when it shows again.
    HiddenExpanded_.clear();
    // A path the refilled model does not show is kept in HiddenExpanded_ for a later fill.
    for (const QString& path : state.Expanded) {
        const QModelIndex node = Model_->IndexOfPath(path);
        if (node.isValid())
            Tree_->expand(node);
        else
            HiddenExpanded_ << path;
    }
    if (!state.Current.isEmpty()) {
        const QModelIndex node = Model_->IndexOfPath(state.Current);
        // The old current node is set again only when it is still shown.
        if (node.isValid()) Tree_->setCurrentIndex(node);
    }
    // The layout is redone before scrolling so the scroll bar's range counts the rows just
    // expanded; otherwise the old value could be cut to the old range.
    Tree_->doItemsLayout();
    Tree_->verticalScrollBar()->setValue(state.Scroll);
    Tree_->viewport()->update();
}

void TFileTreeArea::FillKeepingView(int filter, bool keepCounts) {
    const TViewState state = SaveView();
    Model_->Fill(filter, keepCounts);
    RestoreView(state);
    // The node commands follow the current node as restored.
    EnableNodeCommands(Tree_->currentIndex());
}

void TFileTreeArea::SetFilter(int filter) {
    // The library's files are as they were: the counts stay.
    FillKeepingView(filter, true);
    // The filter is taken from the model, not from the argument, and it indexes the three actions
    // below, so it must be 0, 1 or 2.
    Main_->FileTreeFilter = static_cast<unsigned char>(Model_->Filter());
    QAction* checked[] = {Main_->Action("ActShowAllFiles"), Main_->Action("ActOnlyShowReadedFiles"),
                          Main_->Action("ActOnlyShowNotReadedFiles")};
    checked[Model_->Filter()]->setChecked(true);
    emit filterChanged();
}

// keepCounts false: the library may have changed, so the counts are made again.
void TFileTreeArea::Refill() { FillKeepingView(Main_->FileTreeFilter, false); }

void TFileTreeArea::Clear() { Model_->Clear(); }

void TFileTreeArea::SetFileNodeReadState(const std::string& fileName, bool read) {
    Model_->SetReadState(fileName, read);
}

QString TFileTreeArea::ProgressText() const {
    // An unfilled model gives "", which hides the label.
    if (!Model_->Filled()) return {};
    const QLocale locale;
    const std::int64_t files = Model_->LibraryFiles();
    // A negative file count means the library's files are still being counted; the count so far is
    // shown.
    if (files < 0) return QStringLiteral("Counting read files... %1").arg(locale.toString(Model_->FilesCountedSoFar()));
    QString text =
        QStringLiteral("Read %1 of %2 files").arg(locale.toString(Model_->LibraryReadFiles()), locale.toString(files));
    // Whole percent by integer division, e.g. 37 read of 120 gives 3700 / 120 = 30%; nothing is
    // divided when there are no files.
    if (files > 0) text += QStringLiteral(" (%1%)").arg(Model_->LibraryReadFiles() * 100 / files);
    if (Model_->Counting()) text += QStringLiteral(", counting folders...");
    return text;
}

void TFileTreeArea::ShowProgress() {
    const QString text = ProgressText();
    Progress_->setText(text);
    Progress_->setToolTip(QStringLiteral("Files read of the library's files with markers"));
    // Empty text hides the label, so no empty panel stays in the status bar.
    Progress_->setVisible(!text.isEmpty());
}

QModelIndex TFileTreeArea::TargetNode() const { return Tree_->currentIndex(); }

void TFileTreeArea::EnableNodeCommands(const QModelIndex& node) {
    // Copy, browse and execute need any node, file or folder.
    for (QAction* a :
         {Main_->Action("ActBrowseDir"), Main_->Action("ActExcuteFile"), Main_->Action("ActCopyPathToClip")})
        a->setEnabled(node.isValid());
    if (OpenExternal) OpenExternal->setEnabled(IsFile(node));  // files only
}

void TFileTreeArea::ActCopyPathToClipExecute() {
    const QModelIndex node = TargetNode();
    if (node.isValid()) QApplication::clipboard()->setText(PathOf(node));
}

void TFileTreeArea::ActBrowseDirExecute() {
    const QModelIndex node = TargetNode();
    if (!node.isValid()) return;
    QString path = PathOf(node);
    // A file's path is cut after its last slash: "/src/a/b.pas" gives "/src/a/"; a folder's path
    // is used as it is.
    if (IsFile(node)) path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    ShellOpen(path);
}

void TFileTreeArea::ActExcuteFileExecute() {
    // Handed to the desktop's opener: a file opens in its associated program,
    // never runs as one.
    const QModelIndex node = TargetNode();
    if (node.isValid()) ShellOpen(PathOf(node));
}

bool TFileTreeArea::eventFilter(QObject* watched, QEvent* event) {
    // Only these events are looked at; the others pass untouched (while
    // the widgets are being destroyed, too).
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::ContextMenu && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    QTreeView* tree = Tree_;
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Viewport coordinates are stored in the frame.
        Main_->LastMousePoint = mouse->position().toPoint();
        const QModelIndex node = tree->indexAt(Main_->LastMousePoint);
        EnableNodeCommands(node);
        // A right press makes the node under the pointer current, so the popup acts on it; over
        // empty space nothing is current or selected. Returning true consumes the press.
        if (mouse->button() == Qt::RightButton) {
            tree->setCurrentIndex(node);  // none over empty space
            if (!node.isValid()) tree->clearSelection();
            PMFileTree->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    if (watched == tree && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key: the popup opens at the current node.
        const QModelIndex node = tree->currentIndex();
        EnableNodeCommands(node);
        // The popup opens at the current node's bottom-left corner, or at the viewport's top-left
        // when nothing is current.
        const QRect r = node.isValid() ? tree->visualRect(node) : QRect();
        PMFileTree->popup(tree->viewport()->mapToGlobal(node.isValid() ? r.bottomLeft() : QPoint(0, 0)));
        return true;
    }
    if (watched == tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter opens a file node; on a folder it does nothing, and the key is consumed either
        // way.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OpenNode(tree->currentIndex());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The frame's call into the tree.

void TMain::SetFileNodeReadState(const std::string& fileName, bool read) {
    // Needs FileTree to exist; the call goes straight to the model, which sets the file's read
    // icon.
    FileTree->SetFileNodeReadState(fileName, read);
}

}  // namespace pinlore
