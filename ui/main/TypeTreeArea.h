#pragma once
// The type tree (tvType) on the Type page of the main window: listing the
// markers of a type, the popup with New Type, Rename and Remove, and the
// rebuild of every view of the library's types and files.
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTreeWidget;
class QWidget;
class QTreeWidgetItem;

namespace pinlore {

class TMain;

class TTypeTreeArea : public QObject {
    Q_OBJECT
public:
    // Builds the type tree into the page.
    TTypeTreeArea(TMain* main, QWidget* page);

    QTreeWidget* Tree() const { return Tree_; }

    void RebuildTrees();
    // The node the type commands act on: the selected one.
    QTreeWidgetItem* TargetNode() const;

    QMenu* pmTypeTree;
    // Settles the open pages of the files a rename rewrites; false abandons
    // the rename. The frame's SettlePagesOfFiles unless replaced (tests).
    std::function<bool(const std::vector<std::string>&)> SettlePages;
    QAction *ExpandAll1, *CollapseAll1;

signals:
    // A type node whose markers the marker list is to show (source: a
    // TListSource).
    void listRequested(int source, QTreeWidgetItem* node);

public slots:
    void tvTypeChange(QTreeWidgetItem* node);
    void actAddTypeExecute();
    void actRenameExecute();
    void actDeleteTypeExecute();
    // The end of an in-place rename: the node and the text the user left.
    void tvTypeEdited(QTreeWidgetItem* node, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableNodeCommands(QTreeWidgetItem* node);
    TMain* Main_;
    QTreeWidget* Tree_;
    QTreeWidgetItem* Editing_ = nullptr;
    QString EditingText_;
};

}  // namespace pinlore
