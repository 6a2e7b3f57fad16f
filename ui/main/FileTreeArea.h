#pragma once
// The file tree (tvDirTree) on the Dir page of the main window: listing and
// opening a file, the read, unread and all-files filters, the read icon of a
// file, and the popup with its node commands.
#include <QObject>
#include <string>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace pinlore {

class TMain;

class TFileTreeArea : public QObject {
    Q_OBJECT
public:
    // Builds the file tree into the page.
    TFileTreeArea(TMain* main, QWidget* page);

    QTreeWidget* Tree() const { return Tree_; }

    // filter: 0 all files, 1 read files, 2 unread files; refills or prunes.
    void SetFilter(int filter);
    // Fills the tree again with the current filter, unless the library's
    // files are as it was filled from.
    void Refill();
    void SetFileNodeReadState(const std::string& fileName, bool read);

    // The node the popup's commands act on; none when the popup opened over
    // empty space.
    QTreeWidgetItem* TargetNode() const;

    QMenu* PMFileTree;
    QAction *Expand = nullptr, *Collapse = nullptr, *OpenExternal = nullptr;

signals:
    // A file node whose markers the marker list is to show (source: a
    // TListSource).
    void listRequested(int source, QTreeWidgetItem* node);
    // The tree shows another choice of files (read, unread, all).
    void filterChanged();

public slots:
    void tvDirTreeChange(QTreeWidgetItem* node);
    void OpenNode(QTreeWidgetItem* node);
    void ActCopyPathToClipExecute();
    void ActBrowseDirExecute();
    void ActExcuteFileExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableNodeCommands(QTreeWidgetItem* node);
    TMain* Main_;
    QTreeWidget* Tree_;
};

}  // namespace pinlore
