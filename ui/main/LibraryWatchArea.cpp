/*
 * Keeps a TLibraryWatch on the library's paths and turns the changes it gathers into a reload of
 * the library, the trees, the marker list and the open pages. Restart builds the watch, a socket
 * notifier on its descriptor and a single-shot timer, or leaves all three empty when there is no
 * public module or the WatchPaths setting is off. The notifier drives ReadEvents, and the timer
 * drives Tick, which flushes the watch once it is due, shows its messages and applies the changed
 * paths. RefreshViews saves the type tree's and the list's view state by path and by marker key
 * before the refill, and puts it back afterwards.
 */
#include "ui/main/LibraryWatchArea.h"

#include <QAction>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <tuple>

#include "base/IniFile.h"
#include "library/DataObjSource.h"
#include "library/UserReport.h"
#include "service/LibraryWatch.h"
#include "service/uPublicUnit.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/EditorPages.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/SynEditor.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {

// The type tree's expanded nodes, its current node and where it was
// scrolled to, by path, so that a refilled tree shows what it showed.
struct TTreeView {
    // Node paths as NodePath gives them; RestoreTree skips a path that no longer exists after the
    // refill.
    QStringList Expanded;
    QString Current;
    // The scroll bar's value, put back as a plain number.
    int Scroll = 0;
};

// The iterator visits the tree in pre-order, so a parent's path is stored before its children's
// paths.
TTreeView SaveTree(QTreeWidget* tree) {
    TTreeView view;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->isExpanded()) view.Expanded << NodePath(*it);
    view.Current = NodePath(tree->currentItem());
    view.Scroll = tree->verticalScrollBar()->value();
    return view;
}

void RestoreTree(QTreeWidget* tree, const TTreeView& view) {
    // Signals are blocked so that setting the current node and expanding nodes do not reach
    // listeners as if the user had chosen them.
    const QSignalBlocker blocker(tree);
    for (const QString& path : view.Expanded)
        if (QTreeWidgetItem* node = FindNodeByPath(tree, path)) node->setExpanded(true);
    if (!view.Current.isEmpty())
        if (QTreeWidgetItem* node = FindNodeByPath(tree, view.Current)) tree->setCurrentItem(node);
    // Scrolling is restored last, once expansion has made the tree as tall as before; set any
    // earlier, the value would be clamped to a shorter range.
    tree->verticalScrollBar()->setValue(view.Scroll);
}

using TMarkerKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;
// Identifies a marker across a reload, because reading a file again gives its markers new ids.
// When two markers match in all five fields, the first row wins.
TMarkerKey KeyOf(const TCodeInfoObj& m) { return {m.OwnerFile, m.TitlePrefix, m.Title, m.TypePath, m.Hint}; }

}  // namespace

TLibraryWatchArea::TLibraryWatchArea(TMain* main) : QObject(main), Main_(main), Timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("LibraryWatch"));
    Timer_->setSingleShot(true);
    connect(Timer_, &QTimer::timeout, this, &TLibraryWatchArea::Tick);
    // After the commands that change the search paths, the library's files
    // or the settings (connected after them, so they have run).
    for (QAction* action :
         {main->Action("actSearchSetup"), main->Action("actLoadDirectory"), main->Action("actOpenSourceFile"),
          main->Action("actSystemSetup"), main->Action("actReLoadAllDir"), main->Action("actClearAll")})
        connect(action, &QAction::triggered, this, &TLibraryWatchArea::Restart);
    // Watching starts at once if the setting is already on.
    Restart();
}

TLibraryWatchArea::~TLibraryWatchArea() = default;

void TLibraryWatchArea::Restart() {
    // The notifier is removed before the watch whose descriptor it listens on.
    delete Notifier_;
    Notifier_ = nullptr;
    Timer_->stop();
    Watch_.reset();
    // When this returns early, Watching() is false and every slot returns at its null check.
    if (!PublicModule() || !WatchPathsSetting(Settings())) return;
    try {
        Watch_ = std::make_unique<TLibraryWatch>();
        Watch_->WatchLibrary();
    } catch (const std::exception& e) {
        // On any failure while setting up, the area stays idle and the error is shown as a notice.
        Watch_.reset();
        Notice(QString::fromStdString(e.what()));
        return;
    }
    Notifier_ = new QSocketNotifier(Watch_->Fd(), QSocketNotifier::Read, this);
    connect(Notifier_, &QSocketNotifier::activated, this, &TLibraryWatchArea::ReadEvents);
    Schedule();
}

void TLibraryWatchArea::Schedule() {
    if (!Watch_) return;
    // A negative wait means nothing is pending, so the timer stops. Otherwise start() restarts the
    // countdown from now, so new events push the flush back.
    const int wait = Watch_->MillisecondsUntilDue();
    if (wait < 0)
        Timer_->stop();
    else
        Timer_->start(wait);
}

void TLibraryWatchArea::ReadEvents() {
    if (!Watch_) return;
    Watch_->ReadEvents();
    Schedule();
}

void TLibraryWatchArea::Tick() {
    if (!Watch_) return;
    // The timer firing alone is not enough: the watch is flushed only when it reports itself due,
    // and otherwise Schedule arms the timer again.
    if (Watch_->Due()) {
        const TWatchChanges changes = Watch_->Flush();
        for (const auto& message : changes.Messages) Notice(QString::fromStdString(message));
        Apply(changes);
    }
    Schedule();
}

void TLibraryWatchArea::Apply(const TWatchChanges& changes) {
    if (changes.Paths.empty()) return;
    TReloadFilesResult result;
    try {
        result = ApplyWatchChanges(changes);
    } catch (const EDatabaseError&) {
        // Another program writes the library: the same paths a moment later.
        for (const auto& path : changes.Paths) Watch_->Gather(path);
        return;
    } catch (const std::exception& e) {
        UserReport().ShowError(e.what());
        return;
    }
    // The views are rebuilt only when the reload changed something, but the pages are checked in
    // either case.
    if (!result.Empty()) RefreshViews();
    CheckPages(changes);
}

void TLibraryWatchArea::RefreshViews() {
    LibraryFactory().RebuildTypeTable();
    // The type tree's state is saved before the refill and restored after both trees are filled.
    const TTreeView types = SaveTree(Main_->tvType());
    FillTypeTree(Main_->tvType());
    Main_->FileTree->Refill();  // keeps what it showed itself
    RestoreTree(Main_->tvType(), types);

    // The list again by the query that filled it, its selection and its
    // scrolling kept (a marker whose file was read again has a new id).
    TMarkerListView* list = Main_->lvPasFiles();
    const int scroll = list->verticalScrollBar()->value();
    // Only the key is used after ReloadList, because the reload replaces the rows this pointer
    // points into.
    const TCodeInfoObj* selected = list->SelectedMarker();
    const bool hadSelection = selected != nullptr;
    const TMarkerKey key = selected ? KeyOf(*selected) : TMarkerKey{};
    Main_->MarkerList->ReloadList();
    if (hadSelection) {
        TMarkerListModel* model = list->Model();
        for (int row = 0; row < model->Count(); ++row) {
            if (KeyOf(*model->Marker(row)) != key) continue;
            // Selecting the row emits no selection signals; UpdateListActions below brings the
            // actions up to date instead.
            const QSignalBlocker blocker(list->selectionModel());
            list->SelectRow(row);
            break;
        }
        Main_->MarkerList->UpdateListActions();
    }
    // Restored after the selection, so that if selecting scrolled the list, the user's former
    // position wins.
    list->verticalScrollBar()->setValue(scroll);
    Main_->ShowMarkerCount();
}

// The pages of the files (or of files inside the folders) that changed.
void TLibraryWatchArea::CheckPages(const TWatchChanges& changes) {
    TEditorPages* pages = Main_->EditorPages;
    if (!pages) return;
    for (int i = 0; i < pages->PageCount(); ++i) {
        TSynEditor* editor = pages->EditorOfPage(i);
        if (!editor) continue;
        const std::string& file = editor->DocumentName;
        for (const auto& path : changes.Paths) {
            if (file == path ||
                (file.size() > path.size() && file.compare(0, path.size(), path) == 0 && file[path.size()] == '/')) {
                // The break checks each page at most once, even when several changed paths match
                // it.
                pages->CheckDiskChange(i);
                break;
            }
        }
    }
}

// Told without holding the window up; it stays until the user closes it.
void TLibraryWatchArea::Notice(const QString& text) {
    LastNotice = text;
    // Parented to the window and deleted on close, so notices that pile up are freed as the user
    // closes them.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, Main_);
    box->setObjectName(QStringLiteral("WatchNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace pinlore
