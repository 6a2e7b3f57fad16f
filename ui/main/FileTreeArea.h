#pragma once
// The file tree (tvDirTree) on the Dir page of the main window: listing and
// opening a file, the read, unread and all-files filters, the read icon of a
// file, the popup with its node commands, and the reading progress of the
// folders (in the tree) and of the library (in the status bar).
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QTreeView;
class QWidget;

namespace pinlore {

class TMain;
class TFileTreeModel;

class TFileTreeArea : public QObject {
    Q_OBJECT
public:
    // Builds the file tree into the page, and its panel into the frame's
    // status bar.
    TFileTreeArea(TMain* main, QWidget* page);

    QTreeView* Tree() const { return Tree_; }
    TFileTreeModel* Model() const { return Model_; }

    // filter: 0 all files, 1 read files, 2 unread files; the tree shows the
    // library's files it chooses, what was expanded and current kept.
    void SetFilter(int filter);
    // Fills the tree again with the current filter from the library as it is
    // now, keeping what is expanded and current where it is still shown.
    void Refill();
    // Shows nothing (the library was emptied).
    void Clear();
    void SetFileNodeReadState(const std::string& fileName, bool read);

    // The node the popup's commands act on; none when the popup opened over
    // empty space.
    QModelIndex TargetNode() const;
    // The path of a node ("" for none), and whether it is a file.
    QString PathOf(const QModelIndex& node) const;
    bool IsFile(const QModelIndex& node) const;
    // Whether the tree shows the path (its folders read as needed).
    bool Shows(const std::string& path) const;

    // What is expanded, current and scrolled to, by path, and the way back
    // to it in a refilled tree.
    struct TViewState {
        QStringList Expanded;
        QString Current;
        int Scroll = 0;
    };
    TViewState SaveView() const;
    void RestoreView(const TViewState& state);

    // The status bar's text of the library's reading progress.
    QString ProgressText() const;

    QMenu* PMFileTree;
    QAction *Expand = nullptr, *Collapse = nullptr, *OpenExternal = nullptr;

signals:
    // A file whose markers the marker list is to show.
    void fileListRequested(const std::string& fileName);
    // The tree shows another choice of files (read, unread, all).
    void filterChanged();

public slots:
    void tvDirTreeChange(const QModelIndex& node);
    void OpenNode(const QModelIndex& node);
    void ActCopyPathToClipExecute();
    void ActBrowseDirExecute();
    void ActExcuteFileExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableNodeCommands(const QModelIndex& node);
    void ShowProgress();
    void FillKeepingView(int filter, bool keepCounts);
    TMain* Main_;
    QTreeView* Tree_;
    TFileTreeModel* Model_;
    QLabel* Progress_;
    QStringList HiddenExpanded_;  // expanded folders the last fill did not show
};

}  // namespace pinlore
