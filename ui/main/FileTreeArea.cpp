#include "ui/main/FileTreeArea.h"

#include "ui/dialogs/ExternalEditorLauncher.h"

#include <QLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

#include "ui/widgets/TreeUtils.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {
bool IsFileNode(const QTreeWidgetItem* node) { return node && node->childCount() == 0 && node->parent(); }

// The wait cursor while a large tree fills or prunes.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
}  // namespace

TFileTreeArea::TFileTreeArea(TMain* main, QWidget* page) : QObject(main), Main_(main), Tree_(new QTreeWidget(page)) {
    setObjectName(QStringLiteral("FileTreeArea"));
    QTreeWidget* tree = Tree_;
    tree->setObjectName(QStringLiteral("tvDirTree"));
    tree->setHeaderHidden(true);
    page->layout()->addWidget(tree);
    ShowLongNames(tree);

    auto* filters = new QActionGroup(this);
    filters->setExclusive(true);
    for (QAction* a : {main->Action("ActShowAllFiles"), main->Action("ActOnlyShowReadedFiles"),
                       main->Action("ActOnlyShowNotReadedFiles")}) {
        a->setCheckable(true);
        filters->addAction(a);
    }
    main->Action("ActShowAllFiles")->setChecked(true);
    connect(main->Action("ActShowAllFiles"), &QAction::triggered, this, [this] { SetFilter(0); });
    connect(main->Action("ActOnlyShowReadedFiles"), &QAction::triggered, this, [this] { SetFilter(1); });
    connect(main->Action("ActOnlyShowNotReadedFiles"), &QAction::triggered, this, [this] { SetFilter(2); });
    connect(main->Action("ActCopyPathToClip"), &QAction::triggered, this, &TFileTreeArea::ActCopyPathToClipExecute);
    connect(main->Action("ActBrowseDir"), &QAction::triggered, this, &TFileTreeArea::ActBrowseDirExecute);
    connect(main->Action("ActExcuteFile"), &QAction::triggered, this, &TFileTreeArea::ActExcuteFileExecute);

    PMFileTree = new QMenu(tree);
    PMFileTree->setObjectName(QStringLiteral("PMFileTree"));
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
    OpenExternal = PMFileTree->addAction(QStringLiteral("Open in External Editor"), this, [this] {
        QTreeWidgetItem* node = TargetNode();
        if (node && NodeData(node) != 0) OpenInExternalEditor(Main_, FileNodePath(node).toStdString(), 1);
    });

    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { tvDirTreeChange(node); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) { OpenNode(node); });
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    EnableNodeCommands(nullptr);
}

void TFileTreeArea::tvDirTreeChange(QTreeWidgetItem* node) {
    if (!IsFileNode(node)) return;
    emit listRequested(lsFileNode, node);
}

void TFileTreeArea::OpenNode(QTreeWidgetItem* node) {
    if (IsFileNode(node)) Main_->OpenFileInPage(FileNodePath(node).toStdString());
}

void TFileTreeArea::SetFilter(int filter) {
    const int current = Main_->FileTreeFilter;
    QTreeWidget* tree = Tree_;
    const TBusyCursor busy;
    // A narrower view of what is shown is a prune; the other way round the
    // library is read again.
    if (filter == 0) {
        if (current != 0) FillFileTree(tree, 0);
    } else if (filter == 1) {
        if (current == 2)
            FillFileTree(tree, 1);
        else
            PruneFileTree(tree, fndReadFile);
    } else {
        if (current == 1)
            FillFileTree(tree, 2);
        else
            PruneFileTree(tree, fndUnreadFile);
    }
    Main_->FileTreeFilter = static_cast<unsigned char>(filter);
    QAction* checked[] = {Main_->Action("ActShowAllFiles"), Main_->Action("ActOnlyShowReadedFiles"),
                          Main_->Action("ActOnlyShowNotReadedFiles")};
    checked[filter]->setChecked(true);
    emit filterChanged();
}

void TFileTreeArea::Refill() {
    // Filled from the library's files as they still are, the tree stays (and
    // so does what is expanded and selected in it).
    if (FileTreeShowsLibrary(Tree_)) return;
    const TBusyCursor busy;
    FillFileTree(Tree_, Main_->FileTreeFilter);
}

void TFileTreeArea::SetFileNodeReadState(const std::string& fileName, bool read) {
    QTreeWidgetItem* node = FindNodeByPath(Tree_, QString::fromStdString(fileName), kFilePathRules);
    if (!node) return;
    SetNodeData(node, read ? fndReadFile : fndUnreadFile);
    Tree_->viewport()->update();
}

QTreeWidgetItem* TFileTreeArea::TargetNode() const { return Tree_->currentItem(); }

void TFileTreeArea::EnableNodeCommands(QTreeWidgetItem* node) {
    for (QAction* a :
         {Main_->Action("ActBrowseDir"), Main_->Action("ActExcuteFile"), Main_->Action("ActCopyPathToClip")})
        a->setEnabled(node);
    if (OpenExternal) OpenExternal->setEnabled(node && NodeData(node) != 0);  // files only
}

void TFileTreeArea::ActCopyPathToClipExecute() {
    if (QTreeWidgetItem* node = TargetNode()) QApplication::clipboard()->setText(FileNodePath(node));
}

void TFileTreeArea::ActBrowseDirExecute() {
    QTreeWidgetItem* node = TargetNode();
    if (!node) return;
    QString path = FileNodePath(node);
    if (node->childCount() == 0) path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    ShellOpen(path);
}

void TFileTreeArea::ActExcuteFileExecute() {
    // Handed to the desktop's opener: a file opens in its associated program,
    // never runs as one.
    if (QTreeWidgetItem* node = TargetNode()) ShellOpen(FileNodePath(node));
}

bool TFileTreeArea::eventFilter(QObject* watched, QEvent* event) {
    // Only these events are looked at; the others pass untouched (while
    // the widgets are being destroyed, too).
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::ContextMenu && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    QTreeWidget* tree = Tree_;
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        Main_->LastMousePoint = mouse->position().toPoint();
        QTreeWidgetItem* node = nullptr;
        NodeAtPoint(tree, Main_->LastMousePoint, node);
        EnableNodeCommands(node);
        if (mouse->button() == Qt::RightButton) {
            if (node)
                tree->setCurrentItem(node);
            else
                tree->setCurrentItem(nullptr);
            if (!node) tree->clearSelection();
            PMFileTree->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    if (watched == tree && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key: the popup opens at the current node.
        QTreeWidgetItem* node = tree->currentItem();
        EnableNodeCommands(node);
        const QRect r = node ? tree->visualItemRect(node) : QRect();
        PMFileTree->popup(tree->viewport()->mapToGlobal(node ? r.bottomLeft() : QPoint(0, 0)));
        return true;
    }
    if (watched == tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OpenNode(tree->currentItem());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The frame's call into the tree.

void TMain::SetFileNodeReadState(const std::string& fileName, bool read) {
    FileTree->SetFileNodeReadState(fileName, read);
}

}  // namespace pinlore
