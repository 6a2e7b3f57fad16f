/*
 * Keeps the file tree as TNode objects owned through unique_ptr from Root_, each index carrying a
 * pointer to its node, so index() and parent() only follow pointers. Fill builds the top entries
 * inside one model reset. Fetch reads a folder's entries lazily, when the view calls fetchMore or
 * IndexOfPath needs them, and every folder added goes through Queue. Queue either restores a count
 * kept in Counted_ or appends the folder to Pending_. CountSome works through Pending_ in chunks,
 * driven by a zero-interval single-shot timer, and counts the whole library after the folders.
 * SetReadState adjusts the nodes, the kept counts and the partial counts, so the figures follow
 * read-state changes made while counting is still going on.
 */
#include "ui/widgets/FileTreeModel.h"

#include <QElapsedTimer>
#include <algorithm>

#include "library/DataObjSource.h"
#include "library/UserReport.h"
#include "service/BrowseQueries.h"
#include "ui/widgets/TreeUtils.h"

namespace pinlore {

namespace {

// Rows a counting step reads before it looks at the clock again, and the time
// a step may hold the event loop.
constexpr int kCountChunk = 2000;
constexpr int kStepMs = 12;

TReadFilter FilterOf(int filter) {
    if (filter == 1) return TReadFilter::Read;
    if (filter == 2) return TReadFilter::Unread;
    return TReadFilter::All;
}

// True only for paths strictly below the folder: the prefix must match and the path must be longer
// than it, so a folder is never under itself.
bool Under(const std::string& path, const std::string& folder) {
    const std::string prefix = TFileTreeRows::Prefix(folder);
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// A database error here counts as the file not being in the library, so SetReadState then leaves
// every count as it was.
bool LibraryHasFileQuietly(const std::string& path) {
    try {
        return LibraryHasFile(path);
    } catch (const EDatabaseError&) {
        return false;
    }
}

}  // namespace

// Row must always equal the node's position in its parent's Children, since IndexOf builds the
// node's index from it. Fetched marks a folder whose entries were read, Queued keeps a folder from
// entering Pending_ twice, and Count holds the folder's reading progress.
struct TFileTreeModel::TNode {
    TNode* Parent = nullptr;
    int Row = 0;
    QString Name;
    std::string Path;  // the whole path, no trailing "/"
    bool Folder = true;
    bool Read = false;
    bool Fetched = false;
    bool Queued = false;
    TReadCount Count;
    std::vector<std::unique_ptr<TNode>> Children;
};

// The root counts as fetched because its children come from Fill, not from Fetch. The timer fires
// once per start with interval 0, so CountStep runs on the next pass of the event loop.
TFileTreeModel::TFileTreeModel(QObject* parent) : QAbstractItemModel(parent), Root_(std::make_unique<TNode>()) {
    Root_->Fetched = true;
    Timer_.setSingleShot(true);
    Timer_.setInterval(0);
    connect(&Timer_, &QTimer::timeout, this, &TFileTreeModel::CountStep);
}

TFileTreeModel::~TFileTreeModel() = default;

TFileTreeModel::TNode* TFileTreeModel::NodeOf(const QModelIndex& index) const {
    // An invalid index stands for the root, so top-level calls work on Root_'s children.
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : Root_.get();
}

QModelIndex TFileTreeModel::IndexOf(const TNode* node) const {
    // Both the root and null map to the invalid index, which is what parent() must return for top
    // entries.
    if (!node || node == Root_.get()) return {};
    return createIndex(node->Row, 0, const_cast<TNode*>(node));
}

QModelIndex TFileTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TNode* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->Children.size())) return {};
    return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TFileTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(NodeOf(child)->Parent);
}

int TFileTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt's tree models require.
    if (parent.column() > 0) return 0;
    return static_cast<int>(NodeOf(parent)->Children.size());
}

int TFileTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TFileTreeModel::hasChildren(const QModelIndex& parent) const {
    const TNode* node = NodeOf(parent);
    // A folder is shown because it holds a shown file.
    return node->Folder && (!node->Fetched || !node->Children.empty());
}

bool TFileTreeModel::canFetchMore(const QModelIndex& parent) const {
    const TNode* node = NodeOf(parent);
    return node->Folder && !node->Fetched;
}

void TFileTreeModel::fetchMore(const QModelIndex& parent) { Fetch(NodeOf(parent)); }

QVariant TFileTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TNode* node = NodeOf(index);
    switch (role) {
        case Qt::DisplayRole:
            return node->Name;
        case Qt::ToolTipRole:
            return QString::fromStdString(node->Path);
        case Qt::UserRole:
            return node->Folder ? fndFolder : (node->Read ? fndReadFile : fndUnreadFile);
        case FilesRole:
            // A figure is given only once the folder's count is finished; a partial count gives an
            // invalid value, which the delegate takes as not counted.
            return node->Folder && node->Count.Done ? QVariant::fromValue<qint64>(node->Count.Files) : QVariant();
        case ReadFilesRole:
            return node->Folder && node->Count.Done ? QVariant::fromValue<qint64>(node->Count.Read) : QVariant();
        default:
            return {};
    }
}

// Pending_ is cleared together with the nodes because it points into them. Callers wrap this call
// in a model reset.
void TFileTreeModel::Reset() {
    Pending_.clear();
    Timer_.stop();
    Root_->Children.clear();
    Library_ = {};
}

void TFileTreeModel::Fill(int filter, bool keepCounts) {
    std::vector<TFolderEntry> tops;
    Filter_ = (filter == 1 || filter == 2) ? filter : 0;
    // A failed read is reported, and the tree is then filled empty; the reset below still happens.
    try {
        tops = FileTreeTopEntries(FilterOf(Filter_));
    } catch (const EDatabaseError& e) {
        UserReport().ShowError(e.what());
    }
    beginResetModel();
    // The library count is copied before Reset clears it, and it is put back only when requested
    // and finished. Otherwise Counted_ is cleared as well, so every folder is counted anew.
    const TReadCount library = Library_;
    Reset();
    if (keepCounts && library.Done)
        Library_ = library;
    else
        Counted_.clear();
    Filled_ = true;
    for (TFolderEntry& entry : tops) {
        auto node = std::make_unique<TNode>();
        node->Parent = Root_.get();
        node->Row = static_cast<int>(Root_->Children.size());
        node->Path = entry.Name;
        node->Name = QString::fromStdString(entry.Name);
        node->Folder = entry.Folder;
        node->Read = entry.Read;
        Root_->Children.push_back(std::move(node));
    }
    endResetModel();
    // The top folders are queued in shown order. The timer is started even when nothing is queued,
    // so the library itself still gets counted.
    for (auto& node : Root_->Children)
        if (node->Folder) Queue(node.get());
    CountingNow_ = true;
    Timer_.start();
    emit progressChanged();
}

void TFileTreeModel::Clear() {
    beginResetModel();
    Reset();
    Counted_.clear();
    Filled_ = false;
    CountingNow_ = false;
    endResetModel();
    emit progressChanged();
}

void TFileTreeModel::AddChildren(TNode* node, std::vector<TFolderEntry> entries) {
    // Folders first, each kind by name in the user's collation.
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (const TFolderEntry& entry : entries) names << QString::fromStdString(entry.Name);
    std::vector<int> order = NameOrder(names);
    // A stable partition keeps the name order within the folders and within the files.
    std::stable_partition(order.begin(), order.end(),
                          [&](int i) { return entries[static_cast<std::size_t>(i)].Folder; });
    // With no entries, no empty insertion is signalled.
    if (order.empty()) return;
    beginInsertRows(IndexOf(node), 0, static_cast<int>(order.size()) - 1);
    node->Children.reserve(order.size());
    for (int i : order) {
        TFolderEntry& entry = entries[static_cast<std::size_t>(i)];
        auto child = std::make_unique<TNode>();
        child->Parent = node;
        child->Row = static_cast<int>(node->Children.size());
        child->Name = names[i];
        // Under the folder "/" a child becomes "/name" rather than "//name".
        child->Path = node->Path == "/" ? "/" + entry.Name : node->Path + "/" + entry.Name;
        child->Folder = entry.Folder;
        child->Read = entry.Read;
        node->Children.push_back(std::move(child));
    }
    endInsertRows();
}

void TFileTreeModel::Fetch(TNode* node) {
    if (!node->Folder || node->Fetched) return;
    // Fetched is set before the read, so a failed read is reported once and never retried. The
    // folder then has no children, so hasChildren turns false.
    node->Fetched = true;
    std::vector<TFolderEntry> entries;
    try {
        entries = FileTreeFolderEntries(node->Path, FilterOf(Filter_));
    } catch (const EDatabaseError& e) {
        UserReport().ShowError(e.what());
        return;
    }
    AddChildren(node, std::move(entries));
    for (auto& child : node->Children)
        if (child->Folder) Queue(child.get());
    // Counting is restarted only if it had stopped, for example after the library count finished,
    // and new folders are waiting.
    if (!Timer_.isActive() && !Pending_.empty()) {
        CountingNow_ = true;
        Timer_.start();
    }
}

QString TFileTreeModel::PathOf(const QModelIndex& index) const {
    return index.isValid() ? QString::fromStdString(NodeOf(index)->Path) : QString();
}

bool TFileTreeModel::IsFile(const QModelIndex& index) const { return index.isValid() && !NodeOf(index)->Folder; }

QModelIndex TFileTreeModel::IndexOfPath(const QString& text) {
    std::string path = text.toStdString();
    // For example, '/home/u/' becomes '/home/u'; a lone '/' is kept.
    if (path.size() > 1 && path.back() == '/') path.pop_back();  // a folder's path may end in "/"
    if (path.empty()) return {};
    TNode* node = nullptr;
    for (auto& top : Root_->Children) {
        if (top->Path == path) return IndexOf(top.get());
        // When several top folders hold the path, the last one in the list is used.
        if (top->Folder && Under(path, top->Path)) node = top.get();
    }
    if (!node) return {};
    // Down from the top entry, one name at a time.
    std::size_t at = TFileTreeRows::Prefix(node->Path).size();
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const QString name = QString::fromStdString(path.substr(at, slash - at));
        if (name.isEmpty()) return slash == path.size() ? IndexOf(node) : QModelIndex();  // "a/" or "a//b"
        // Fetch does nothing for a file node, so a path that continues below a file is not found.
        Fetch(node);
        const auto found = std::find_if(node->Children.begin(), node->Children.end(),
                                        [&](const std::unique_ptr<TNode>& child) { return child->Name == name; });
        if (found == node->Children.end()) return {};
        node = found->get();
        if (slash == path.size()) return IndexOf(node);
        at = slash + 1;
    }
    return {};
}

// Walks the tree depth first, each parent before its children. Folders never fetched are skipped
// together with everything below them, and pick decides which of the visited folders are listed.
QStringList TFileTreeModel::FolderPaths(const std::function<bool(const QModelIndex&)>& pick) const {
    QStringList paths;
    std::function<void(const TNode*)> walk = [&](const TNode* node) {
        for (const auto& child : node->Children) {
            if (!child->Folder || !child->Fetched) continue;
            if (pick(IndexOf(child.get()))) paths << QString::fromStdString(child->Path);
            walk(child.get());
        }
    };
    walk(Root_.get());
    return paths;
}

TFileTreeModel::TNode* TFileTreeModel::LoadedNode(const std::string& path) const {
    // Only the nodes read already: nothing is read for it.
    for (const auto& top : Root_->Children) {
        if (top->Path == path) return top.get();
        if (!top->Folder || !Under(path, top->Path)) continue;
        TNode* node = top.get();
        while (node->Folder) {
            TNode* next = nullptr;
            for (const auto& child : node->Children)
                if (child->Path == path || (child->Folder && Under(path, child->Path))) next = child.get();
            if (!next) return nullptr;
            if (next->Path == path) return next;
            node = next;
        }
    }
    return nullptr;
}

void TFileTreeModel::SetReadState(const std::string& path, bool read) {
    TNode* file = LoadedNode(path);
    // A folder's path changes nothing.
    if (file && file->Folder) return;
    // The state the counts hold: the node's where there is one; else the
    // other one (the library's state has just changed), for a library file.
    if (file ? file->Read == read : !LibraryHasFileQuietly(path)) return;
    // Example: a loaded unread file set to read gets past the check above, while setting it to
    // read a second time stops there.
    if (file) {
        file->Read = read;
        const QModelIndex at = IndexOf(file);
        emit dataChanged(at, at);
    }
    const int delta = read ? 1 : -1;
    // Counted already: the file is at or before where its count got to.
    auto follow = [&](TReadCount& count) {
        if (count.Done || (!count.Last.empty() && path <= count.Last)) count.Read += delta;
    };
    follow(Library_);
    // Kept counts of folders not shown are adjusted too, so a later Queue restores a correct
    // figure.
    for (auto& [folder, count] : Counted_)
        if (Under(path, folder)) follow(count);
    // Only loaded folders above the path are adjusted and repainted, one level at a time.
    std::function<void(TNode*)> walk = [&](TNode* node) {
        for (auto& child : node->Children) {
            if (!child->Folder || !Under(path, child->Path)) continue;
            follow(child->Count);
            const QModelIndex at = IndexOf(child.get());
            emit dataChanged(at, at, {FilesRole, ReadFilesRole});
            walk(child.get());
        }
    };
    walk(Root_.get());
    emit progressChanged();
}

// A kept count is reused as it stands and the folder is not counted again; a folder without one
// waits behind the folders already queued.
void TFileTreeModel::Queue(TNode* folder) {
    if (folder->Queued) return;
    folder->Queued = true;
    const auto kept = Counted_.find(folder->Path);
    if (kept != Counted_.end()) {
        folder->Count = kept->second;
        return;
    }
    Pending_.push_back(folder);
}

std::int64_t TFileTreeModel::FilesCountedSoFar() const { return Library_.Files; }

bool TFileTreeModel::CountSome(int budgetMs) {
    // One chunk after another until the budget is spent: the folders shown
    // first, then the library. False when nothing is left.
    QElapsedTimer clock;
    clock.start();
    // The rows counted, told to the views once a step for each level (a view
    // may lay out its column at every change).
    std::unordered_map<TNode*, std::pair<int, int>> counted;
    auto tell = [&] {
        for (const auto& [parent, rows] : counted)
            emit dataChanged(index(rows.first, 0, IndexOf(parent)), index(rows.second, 0, IndexOf(parent)),
                             {FilesRole, ReadFilesRole});
    };
    bool more = true;
    try {
        // A negative budget runs until everything is counted.
        while (budgetMs < 0 || clock.elapsed() < budgetMs) {
            if (!Pending_.empty()) {
                TNode* folder = Pending_.front();
                // The folder stays at the front of the queue until its count is Done, so the
                // folders are finished one after another.
                CountReadFiles(folder->Path, folder->Count, kCountChunk);
                if (folder->Count.Done) {
                    Pending_.pop_front();
                    Counted_[folder->Path] = folder->Count;
                    // The finished rows under one parent merge into one range. For example, rows
                    // 2, 5 and 3 finished in one step give a single change covering rows 2 to 5.
                    const auto at = counted.try_emplace(folder->Parent, folder->Row, folder->Row).first;
                    at->second.first = std::min(at->second.first, folder->Row);
                    at->second.second = std::max(at->second.second, folder->Row);
                }
                continue;
            }
            // The library is counted only while no folder waits.
            if (!Library_.Done) CountReadFiles(std::string(), Library_, kCountChunk);
            if (Library_.Done) {
                more = false;
                break;
            }
        }
    } catch (const EDatabaseError&) {
        // The figures stay unknown; the tree itself is not affected.
        Pending_.clear();
        more = false;
    }
    // tell also runs after an error, so counts finished before it are still shown.
    tell();
    return more;
}

void TFileTreeModel::CountStep() {
    const bool more = CountSome(kStepMs);
    CountingNow_ = more;
    // Restarted only while work is left, so each step holds the event loop for about kStepMs and
    // input is handled between steps.
    if (more) Timer_.start();
    emit progressChanged();
}

void TFileTreeModel::FinishCounting() {
    // The timer is stopped first so no step runs after everything is counted.
    Timer_.stop();
    CountSome(-1);
    CountingNow_ = false;
    emit progressChanged();
}

}  // namespace pinlore
