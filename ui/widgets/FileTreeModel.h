#pragma once
// The file tree (the Dir page) as a model over the library's file rows, read
// a folder at a time: the entries the tree starts from (the search paths, and
// the folders of files under none of them) when it is filled, a folder's
// entries when the view first asks for them (it is expanded, or a path below
// it is looked up). No node exists for what was never shown, so the tree
// fills at once and its memory follows what was opened, not the library.
//
// Each folder carries its reading progress (files read of files under it),
// counted after the fill a chunk of rows at a time from the event loop, and
// so does the library as a whole; a read state set meanwhile is followed at
// once, counted or not yet.
#include <QAbstractItemModel>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/FileTreeRows.h"

namespace pinlore {

class TFileTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Qt::UserRole gives the node's data value (TFileNodeData); these give a
    // folder's files and read files (-1 while not yet counted).
    enum TRole { FilesRole = Qt::UserRole + 1, ReadFilesRole };

    explicit TFileTreeModel(QObject* parent = nullptr);
    ~TFileTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows the library's files the filter chooses (0 all, 1 read, 2 unread;
    // anything else all), its top entries now; the reading progress is
    // counted anew unless keepCounts (the library's files are as they were).
    void Fill(int filter, bool keepCounts = false);
    // Shows nothing (the library was emptied).
    void Clear();
    int Filter() const { return Filter_; }
    bool Filled() const { return Filled_; }

    // '/home/u/a.c' for a file, '/home/u' for a folder; "" for none.
    QString PathOf(const QModelIndex& index) const;
    bool IsFile(const QModelIndex& index) const;
    // The node of the path, the entries of its folders read as needed;
    // invalid when the tree does not show it.
    QModelIndex IndexOfPath(const QString& path);
    // The folders shown expanded as paths, and the way back to them.
    QStringList FolderPaths(const std::function<bool(const QModelIndex&)>& pick) const;

    // The library has taken a file's new read state: its node (where one
    // exists) and the reading progress of its folders and of the library
    // follow. The file stays shown until the next fill, whatever the filter.
    void SetReadState(const std::string& path, bool read);

    // The library's reading progress: files and read files (Files -1 while
    // not yet counted).
    std::int64_t LibraryFiles() const { return Library_.Done ? Library_.Files : -1; }
    std::int64_t LibraryReadFiles() const { return Library_.Read; }
    // Files counted so far while counting goes on; false when all is counted.
    bool Counting() const { return CountingNow_; }
    std::int64_t FilesCountedSoFar() const;
    // Counts what is left at once (tests, benchmarks).
    void FinishCounting();

signals:
    // The library's figures or the counting state changed.
    void progressChanged();

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TNode* node) const;
    void Fetch(TNode* node);
    void AddChildren(TNode* node, std::vector<TFolderEntry> entries);
    TNode* LoadedNode(const std::string& path) const;
    void Queue(TNode* folder);
    void CountStep();
    bool CountSome(int budgetMs);
    void Reset();

    std::unique_ptr<TNode> Root_;
    int Filter_ = 0;
    bool Filled_ = false;
    // Counting: the folders waiting (shown ones first), then the library.
    std::deque<TNode*> Pending_;
    TReadCount Library_;
    bool CountingNow_ = false;
    // Finished counts by folder path, kept across a fill that keeps counts.
    std::unordered_map<std::string, TReadCount> Counted_;
    QTimer Timer_;
};

}  // namespace pinlore
