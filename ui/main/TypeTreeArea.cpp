/*
 * Shows the library's types as a tree in a page of the main window and runs the frame's New Type,
 * Rename and Remove actions on its selected node. A rename happens in place: actRenameExecute
 * makes the node editable and remembers it in Editing_ and EditingText_. The itemChanged handler
 * puts the old text back and posts tvTypeEdited, which checks the name, re-sorts the level, asks
 * the user, settles open pages and rewrites the library. On cancel or error it restores the node.
 * The event filter opens the popup for mouse and keyboard and maps the "." and "q" keys to the
 * commands.
 */
#include "ui/main/TypeTreeArea.h"

#include <QLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include "service/BrowseQueries.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/FindPage.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {
// A type name lives on one line of the custom type list and of a marker.
bool HasLineBreak(const QString& text) { return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')); }

// Shown by both Add and Rename when the path they would make is already in the tree.
void SameNodeMessage(QWidget* parent) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pinlore"), QStringLiteral("The same node allready exist!"),
                    QMessageBox::Ok, parent);
    box.exec();
}
}  // namespace

TTypeTreeArea::TTypeTreeArea(TMain* main, QWidget* page) : QObject(main), Main_(main), Tree_(new QTreeWidget(page)) {
    setObjectName(QStringLiteral("TypeTreeArea"));
    // The default forwards to the frame; tvTypeEdited calls only this member, so the frame's page
    // handling can be swapped out.
    SettlePages = [main](const std::vector<std::string>& files) { return main->SettlePagesOfFiles(files); };
    QTreeWidget* tree = Tree_;
    tree->setObjectName(QStringLiteral("tvType"));
    tree->setHeaderHidden(true);
    page->layout()->addWidget(tree);
    ShowLongNames(tree);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    pmTypeTree = new QMenu(tree);
    pmTypeTree->setObjectName(QStringLiteral("pmTypeTree"));
    ExpandAll1 = pmTypeTree->addAction(QStringLiteral("Expand All"), tree, &QTreeView::expandAll);
    CollapseAll1 = pmTypeTree->addAction(QStringLiteral("Collapse All"), tree, &QTreeView::collapseAll);
    pmTypeTree->addSeparator();
    pmTypeTree->addActions({main->Action("actAddType"), main->Action("actRename"), main->Action("actDeleteType")});

    connect(main->Action("actAddType"), &QAction::triggered, this, &TTypeTreeArea::actAddTypeExecute);
    connect(main->Action("actRename"), &QAction::triggered, this, &TTypeTreeArea::actRenameExecute);
    connect(main->Action("actDeleteType"), &QAction::triggered, this, &TTypeTreeArea::actDeleteTypeExecute);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { tvTypeChange(node); });
    // Only the node started by actRenameExecute counts. Editing_ is cleared before setText,
    // because setText raises itemChanged again and that call must return at the check.
    connect(tree, &QTreeWidget::itemChanged, this, [this, tree](QTreeWidgetItem* node, int) {
        if (node != Editing_) return;
        Editing_ = nullptr;
        const QString text = node->text(0);
        node->setText(0, EditingText_);  // the rename decides what the node shows
        node->setFlags(node->flags() & ~Qt::ItemIsEditable);
        // Decided once the editor has closed: the rename may ask questions
        // and re-sort the node's level.
        const QString path = NodePath(node);
        // The node is found again by its path when the timer fires. If it is gone by then, nothing
        // is found and the rename is dropped.
        QTimer::singleShot(0, this, [this, tree, path, text] {
            if (QTreeWidgetItem* edited = FindNodeByPath(tree, path)) tvTypeEdited(edited, text);
        });
    });
    // Mouse presses reach the viewport, while key and context-menu events reach the tree itself,
    // so both need the filter.
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    EnableNodeCommands(tree->currentItem());
}

QTreeWidgetItem* TTypeTreeArea::TargetNode() const {
    QTreeWidgetItem* node = Tree_->currentItem();
    // A current item whose selection was cleared, as after a right click on blank space, counts as
    // no target.
    return node && node->isSelected() ? node : nullptr;
}

void TTypeTreeArea::EnableNodeCommands(QTreeWidgetItem* node) {
    Main_->Action("actRename")->setEnabled(node);
    Main_->Action("actDeleteType")->setEnabled(node);
}

void TTypeTreeArea::tvTypeChange(QTreeWidgetItem* node) {
    EnableNodeCommands(node);
    // Only a leaf below the top level lists markers. A top-level node or a node with children just
    // updates the commands.
    if (!node || node->childCount() > 0 || !node->parent()) return;
    emit listRequested(lsTypeNode, node);
}

void TTypeTreeArea::RebuildTrees() {
    // The progress moves 10, 30, 60 and 100 across the type table, type tree, combo box and file
    // tree. Each step depends on the type table rebuilt first.
    const TProgressScope progress("State: Create type table");
    LibraryFactory().RebuildTypeTable();
    ProgressText("State: Create Type tree");
    ProgressStep(10);
    FillTypeTree(Tree_);
    ProgressStep(30);
    FillTypeCombo(Main_->FindPage->CbbCodeTypePath);
    ProgressText("State: Create File tree");
    ProgressStep(60);
    Main_->FileTree->Refill();
    ProgressStep(100);
}

void TTypeTreeArea::actAddTypeExecute() {
    QTreeWidget* tree = Tree_;
    bool ok = false;
    const QString answer = QInputDialog::getText(
        Main_, QStringLiteral("&Add"), QStringLiteral("Please input a type name:"), QLineEdit::Normal, QString(), &ok);
    // A cancelled, empty or multi-line name adds nothing.
    if (!ok || answer.isEmpty() || HasLineBreak(answer)) return;
    QTreeWidgetItem* target = TargetNode();
    // The selected node's path is put in front, so the new type goes beneath it. With no selection
    // it becomes a top-level path.
    QString path = target ? NodePath(target) + answer : answer;
    if (FindNodeByPath(tree, path)) {
        SameNodeMessage(Main_);
        return;
    }
    // The path is made to end in a backslash before it is added and stored.
    if (!path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
    QTreeWidgetItem* node = AddNodePath(tree, path);
    if (!node) return;  // blanks only
    AddCustomType(path.toStdString());
    tree->scrollToItem(node);
}

void TTypeTreeArea::actRenameExecute() {
    QTreeWidgetItem* node = TargetNode();
    if (!node) return;
    node->setFlags(node->flags() | Qt::ItemIsEditable);  // itemChanged: before the edit is watched
    Editing_ = node;
    EditingText_ = node->text(0);
    Tree_->scrollToItem(node);  // a node in a collapsed group cannot be edited
    Tree_->editItem(node, 0);
}

void TTypeTreeArea::tvTypeEdited(QTreeWidgetItem* node, const QString& text) {
    QTreeWidget* tree = Tree_;
    // A node's text is one segment of a path: a "\\" in it would make a path
    // that leads nowhere.
    if (text.isEmpty() || HasLineBreak(text) || text.contains(QLatin1Char('\\')) ||
        text.compare(node->text(0), Qt::CaseInsensitive) == 0)
        return;
    const QString oldPath = NodePath(node);
    // The new path keeps the parent's path and ends in a backslash, the same form NodePath gives.
    const QString newPath = NodePath(node->parent()) + text + QLatin1Char('\\');
    if (FindNodeByPath(tree, newPath)) {
        SameNodeMessage(Main_);
        return;
    }
    const QString oldText = node->text(0);
    {
        // The level sorts again; the node stays selected without listing
        // anything anew.
        const QSignalBlocker silent(tree);
        node->setText(0, text);
        SortLevel(tree, node->parent());
        tree->setCurrentItem(node);
    }
    if (!ConfirmBox(QStringLiteral("The type has changed,update with the markers library and files?"))) return;

    // Unsaved edits of the files about to be rewritten are settled first;
    // Cancel leaves everything as it was.
    const std::vector<std::string> files = FilesOfType(oldPath.toStdString());
    // Cancel while settling pages puts the old text back and re-sorts the level, signals blocked,
    // as before.
    if (!SettlePages(files)) {
        const QSignalBlocker silent(tree);
        node->setText(0, oldText);
        SortLevel(tree, node->parent());
        tree->setCurrentItem(node);
        return;
    }
    // Error means nothing was renamed; FailedFiles lists files that could not be rewritten while
    // the rename still went through.
    const TTypeRenameResult result = RenameTypeInStep(oldPath.toStdString(), newPath.toStdString());
    if (!result.Error.empty()) {
        // Nothing changed: the node takes its old name again.
        UserReport().ShowError(result.Error);
        const QSignalBlocker silent(tree);
        node->setText(0, oldText);
        SortLevel(tree, node->parent());
        tree->setCurrentItem(node);
        return;
    }
    // Files that failed are reported, but the rename still finishes.
    if (!result.FailedFiles.empty()) UserReport().ShowError(result.Report());
    // The frame first maps the old path to the new one in the find combo and marker list. Then
    // list rows are refreshed, pages of the rewritten files reload from disk, and the selected
    // marker opens again.
    Main_->TypeRenamed(oldPath.toStdString(), newPath.toStdString());
    Main_->RefreshMarkerListItems();
    for (const std::string& file : files) Main_->ReloadPagesOfFile(file);
    Main_->MarkerList->OpenListSelection();
}

void TTypeTreeArea::actDeleteTypeExecute() {
    QTreeWidgetItem* node = TargetNode();
    if (!node) return;
    const std::string path = NodePath(node).toStdString();
    if (!ConfirmBox(QStringLiteral("Remove the type %1 and its markers from the markers library?\n"
                                   "The marker lines stay in the files: a reload brings them back.")
                        .arg(QString::fromStdString(path))))
        return;
    // Deleting the item takes it out of the tree at once; the library rows and the custom type
    // entry go after.
    delete node;
    DeleteMarkersOfType(path);
    RemoveCustomType(path);
    // The current item has moved to another node, so the commands are enabled again for the new
    // target.
    EnableNodeCommands(TargetNode());
}

bool TTypeTreeArea::eventFilter(QObject* watched, QEvent* event) {
    // Only these events are looked at; the others pass untouched (while
    // the widgets are being destroyed, too).
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::ContextMenu && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    QTreeWidget* tree = Tree_;
    // Any press enables the commands for the node under the mouse. A right press also makes that
    // node current, clears the selection on blank space, shows the popup and swallows the event.
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* node = nullptr;
        NodeAtPoint(tree, mouse->position().toPoint(), node);
        EnableNodeCommands(node);
        if (mouse->button() == Qt::RightButton) {
            tree->setCurrentItem(node);
            if (!node) tree->clearSelection();
            EnableNodeCommands(node);
            pmTypeTree->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    // A keyboard menu request opens the popup below the selected node. With no target it opens at
    // the viewport's top-left corner.
    if (watched == tree && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        QTreeWidgetItem* node = TargetNode();
        EnableNodeCommands(node);
        const QRect r = node ? tree->visualItemRect(node) : QRect();
        pmTypeTree->popup(tree->viewport()->mapToGlobal(node ? r.bottomLeft() : QPoint(0, 0)));
        return true;
    }
    if (watched == tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key is swallowed even while the action is disabled, so it never reaches the tree's
        // own keyboard search.
        auto run = [](QAction* a) {
            if (a->isEnabled()) a->trigger();
            return true;
        };
        // With a selected node, "." removes the type and "q" starts a rename.
        if (TargetNode() && key->text() == QLatin1String(".")) return run(Main_->Action("actDeleteType"));
        if (TargetNode() && key->text() == QLatin1String("q")) return run(Main_->Action("actRename"));
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The frame's calls into the tree.

void TMain::RebuildTrees() { TypeTree->RebuildTrees(); }

}  // namespace pinlore
