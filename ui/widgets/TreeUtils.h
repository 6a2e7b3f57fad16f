#pragma once
// Trees of named nodes addressed by paths: the rules by which a path becomes
// nodes and a node a path, the fills of the library trees (type tree, type
// combo, favourites) and the lookup of a path in the file tree.
//
// Three kinds of tree: the plain tree (QTreeWidget: type tree, type picker,
// favourites), the drop-down tree of the type combo (QStandardItemModel of a
// TTreeComboBox), which matches texts exactly and treats a parent of the
// wanted name as the match itself, and the file tree (a QTreeView over a
// TFileTreeModel, ui/widgets/FileTreeModel.h).
//
// Type paths use "\" and compare ignoring letter case; the file tree holds
// absolute POSIX paths, uses "/" and compares as the file system does
// (letter case counts).
#include <QChar>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "library/DataFactory.h"

class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace pinlore {

class TImageList;
class TTreeComboBox;

struct TPathRules {
    QChar Separator;
    Qt::CaseSensitivity Case;
};
inline const TPathRules kTypePathRules{QLatin1Char('\\'), Qt::CaseInsensitive};
inline const TPathRules kFilePathRules{QLatin1Char('/'), Qt::CaseSensitive};

// Data values of the file tree's nodes.
enum TFileNodeData : int { fndFolder = 0, fndUnreadFile = 2, fndReadFile = 3 };
int NodeData(const QTreeWidgetItem* node);
void SetNodeData(QTreeWidgetItem* node, int value);

// 'A\B\' for B under A (plain form, trailing separator); "" for none.
QString NodePath(const QTreeWidgetItem* node, QChar separator = QLatin1Char('\\'));
// 'A\B' (drop-down form); "" for none.
QString ComboNodePath(const QStandardItem* node, QChar separator = QLatin1Char('\\'));
// The file a file tree node stands for: '/home/u/a.c'; "" for none.
QString FileNodePath(const QTreeWidgetItem* node);

// The parts of a path: one trailing and one leading separator dropped, then
// cut at every separator; an empty text has no parts.
QStringList ReadPath(const QString& path, QChar separator);

QTreeWidgetItem* FindChildNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                               const TPathRules& rules = kTypePathRules);
QTreeWidgetItem* FindOrAddChildNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                                    const TPathRules& rules = kTypePathRules);
QTreeWidgetItem* FindNodeByPath(QTreeWidget* tree, const QString& path, const TPathRules& rules = kTypePathRules);
// Selects the node of the path (true) or leaves the selection alone (false).
// Without fireChange the tree's change signals stay silent for it.
bool SelectNodeByPath(QTreeWidget* tree, const QString& path, bool fireChange,
                      const TPathRules& rules = kTypePathRules);
// The same in the file tree (a view over a TFileTreeModel): the folders on
// the way are read as needed; the rules are the file tree's.
QModelIndex FindNodeByPath(QTreeView* fileTree, const QString& path, const TPathRules& rules = kFilePathRules);
bool SelectNodeByPath(QTreeView* fileTree, const QString& path, bool fireChange,
                      const TPathRules& rules = kFilePathRules);
// point: in the tree's viewport coordinates.
bool NodeAtPoint(QTreeWidget* tree, const QPoint& point, QTreeWidgetItem*& node);
// Creates what is missing of the path (blanks and control characters at both
// ends dropped); the node of the last part, none for an empty path.
QTreeWidgetItem* AddNodePath(QTreeWidget* tree, const QString& path, const TPathRules& rules = kTypePathRules);

QStandardItem* FindComboChildNode(QStandardItemModel* tree, QStandardItem* parent, const QString& text);
QStandardItem* FindOrAddComboChildNode(QStandardItemModel* tree, QStandardItem* parent, const QString& text);
QStandardItem* AddComboNodePath(QStandardItemModel* tree, const QString& path);

// Sorting by text in the user's collation, all levels; SortLevel only the
// children of one node (the top level for none).
void SortTree(QTreeWidget* tree);
void SortLevel(QTreeWidget* tree, QTreeWidgetItem* parent);
void SortComboTree(QStandardItemModel* tree);
// The order of the names by text in the user's collation (ties by code
// points), as indexes into names.
std::vector<int> NameOrder(const QStringList& names);

// Pictures drawn for the nodes: rule(hasChildren, data value, selected) gives
// the index in the image list.
using TImageRule = std::function<int(bool hasChildren, int data, bool selected)>;
void SetTreeImages(QTreeWidget* tree, const TImageList& images, TImageRule rule);

void PrepareTypeTree(QTreeWidget* tree);
void FillTypeTree(QTreeWidget* tree);
void FillTypeCombo(TTreeComboBox* combo);
// Adds each marker under its type's node; the nodes own the records.
void FillTreeWithMarkers(QTreeWidget* tree, std::unique_ptr<TDataObjList> markers);
void FillFavouritesTree(QTreeWidget* tree);

// Names are shown whole: the column takes the width of its longest name and
// the tree scrolls sideways instead of cutting it.
void ShowLongNames(QTreeView* tree);

}  // namespace pinlore
