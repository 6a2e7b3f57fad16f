#include "service/Reload.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "library/FileStatTable.h"
#include "library/ScanRowWriter.h"
#include "library/UserReport.h"
#include "markers/FileTypes.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

// The stamps of a folder's files as last stored, sorted by path: loaded in
// the table's own order, with every path in one text, and looked up by a
// binary search (the walk's order is nearly, not quite, the same).
class TKnownFiles {
public:
    void Add(std::string_view path, const TFileStatRow& row) {
        Entries_.push_back({Names_.size(), path.size(), row});
        Names_.append(path);
    }
    // Sorts once everything is added (the table hands its rows sorted).
    void Seal() {
        auto less = [this](const TEntry& a, const TEntry& b) { return PathOf(a) < PathOf(b); };
        if (!std::is_sorted(Entries_.begin(), Entries_.end(), less)) std::sort(Entries_.begin(), Entries_.end(), less);
        Kept_.assign(Entries_.size(), 0);
    }
    // The row of the path; null when it has none.
    const TFileStatRow* Find(std::string_view path) const {
        const std::size_t i = IndexOf(path);
        return i == kNone ? nullptr : &Entries_[i].Row;
    }
    TFileStatRow* Find(std::string_view path) {
        const std::size_t i = IndexOf(path);
        return i == kNone ? nullptr : &Entries_[i].Row;
    }
    // The path stays: its rows are not dropped at the end.
    void Keep(std::string_view path) {
        const std::size_t i = IndexOf(path);
        if (i != kNone) Kept_[i] = 1;
    }
    // Every path inside the folder stays.
    void KeepUnder(std::string_view dir) {
        const std::string prefix = std::string(dir) + (dir.empty() || dir.back() != '/' ? "/" : "");
        auto it = std::lower_bound(Entries_.begin(), Entries_.end(), std::string_view(prefix),
                                   [this](const TEntry& e, std::string_view p) { return PathOf(e) < p; });
        for (; it != Entries_.end() && PathOf(*it).starts_with(prefix); ++it)
            Kept_[static_cast<std::size_t>(it - Entries_.begin())] = 1;
    }
    template <class Fn>
    void ForEachNotKept(Fn fn) const {
        for (std::size_t i = 0; i < Entries_.size(); ++i)
            if (!Kept_[i]) fn(std::string(PathOf(Entries_[i])));
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct TEntry {
        std::size_t At, Size;
        TFileStatRow Row;
    };
    std::string_view PathOf(const TEntry& e) const { return std::string_view(Names_).substr(e.At, e.Size); }
    std::size_t IndexOf(std::string_view path) const {
        auto it = std::lower_bound(Entries_.begin(), Entries_.end(), path,
                                   [this](const TEntry& e, std::string_view p) { return PathOf(e) < p; });
        return it != Entries_.end() && PathOf(*it) == path ? static_cast<std::size_t>(it - Entries_.begin()) : kNone;
    }
    std::string Names_;
    std::vector<TEntry> Entries_;
    std::vector<char> Kept_;  // by entry
};

}  // namespace

// What a run keeps of the folder's files: their stamps as last stored, and
// the rows stamped anew by this run. Without a table (a library that cannot
// take one) a run reads every file and records nothing.
struct TPathReload::TIncremental {
    std::string Path;
    TLibraryTransaction* Transaction = nullptr;
    // The path's old entries were deleted (or are to be, at the end).
    bool Replaced = false;
    std::unique_ptr<TFileStatTable> Table;
    bool Incremental = false;  // only changed files are read
    TKnownFiles Known;
    // The stamps of the files stored by this run that are not yet in the
    // table. Where nothing deleted at the end could make them unsure again,
    // they go in during the walk, a few hundred at a time, and leave Stored
    // (StoredBefore counts them): a run then keeps no stamp for every file.
    std::vector<std::pair<std::string, TFileStatRow>> Stored;
    bool StreamStamps = false;
    std::size_t StoredBefore = 0;
    // Rewritten files whose commit is not heard of yet: the place of their
    // stamp among all those of the run (StoredBefore + index into Stored),
    // and the row (for one already in the table). Their stamp is the one
    // the commit leaves; one refused or never heard of is unsure.
    struct TAwaitedCommit {
        std::size_t At = 0;
        TFileStatRow Row;
    };
    std::unordered_map<std::string, TAwaitedCommit> AwaitedCommits;
    std::unique_ptr<TScanRowWriter> Writer;
    std::int64_t MaxMarkerId = 0, MaxFileId = 0;  // the library's highest ids when the run began
    std::int64_t FileTypes = 0;
    bool RootUnchanged = false;  // the root's row holds the ids as they are
    // The stamps the committed rewrites left (unsure where one was refused),
    // of files not stored yet when their commit was heard of.
    std::unordered_map<std::string, TFileStamp> Committed;
    // Files there but unreadable: their rows stay, to be read again.
    std::vector<std::string> Unread;
    // A full run deletes the old rows once the walk is over, keeping those
    // of unreadable files (told from the new rows by their ids).
    bool DeleteAtEnd = false;
    // Or it deletes them as the first file comes in, as an import does,
    // while the readers go on reading ahead; an unreadable file whose rows
    // are to stay then ends the pass (GiveUp), and the run begins again.
    bool DeleteFirst = false;
    bool GiveUp = false;
    // The rows of the files read go in without the tables' triggers where
    // these would do nothing (decided at the first file stored); they run
    // again before anything else changes the library.
    std::optional<bool> StoreQuietly;
    std::optional<TTriggersOff> TriggersOff;
};

TPathReload::TPathReload(std::string progressTitle, bool recordSearchPath, bool full)
    : ProgressTitle_(std::move(progressTitle)), RecordSearchPath_(recordSearchPath), Full_(full) {}

namespace {

// A delete of the folder's rows, once its stamps went, has nothing for the
// delete triggers to mark: the rows go without a trigger program run for
// each (quiet holds the triggers off while it lives).
void QuietDeletesUnder(TFileStatTable* table, const std::string& path, std::optional<TTriggersOff>& quiet) {
    if (table && table->DeletesUnderFireNothing(path)) quiet.emplace(LibrarySource().Handle());
}

std::int64_t CurrentFileTypes() {
    return FileTypeSettings() ? FileTypesFingerprint(ReadFileTypeSection(*FileTypeSettings())) : 0;
}

}  // namespace

std::string NoFileTypeEnabledMessage(const std::string& path) {
    std::string settings = FileTypeSettings() ? FileTypeSettings()->FileName() : IniFileName();
    return "no file of an enabled file type under " + path + ": no file type is enabled in " + settings +
           ". The library was not changed.";
}

void TPathReload::Run(const std::string& path) {
    Told_.clear();
    // A full run first tries the import's way: the folder's old rows go as
    // the first file comes in, the walk reading ahead meanwhile, and the new
    // rows go into tables without them. A file there but unreadable keeps
    // its rows; found in that way, the pass is given up (nothing changed) and
    // the run begins again, deleting the old rows but those at the end.
    if (Full_ && RunPass(path, true)) return;
    RunPass(path, false);
}

bool TPathReload::RunPass(const std::string& path, bool deleteFirst) {
    FileCount = 0;
    MarkerCount = 0;
    // Without a file type nothing can be found: scanning would only wipe the
    // path's entries. An unreadable settings file raises here, before any change.
    const std::string mask = FileTypeSettings() ? AllFileTypesMask(*FileTypeSettings()) : std::string();
    if (mask.empty()) throw EImportError(NoFileTypeEnabledMessage(path));

    const bool show = !ProgressTitle_.empty();
    // Closed however the reload ends, so the other windows come back.
    std::optional<TProgressScope> progress;
    if (show && InCallersProgress)
        ProgressText(ProgressTitle_ + path);
    else if (show)
        progress.emplace(ProgressTitle_ + path);

    TLibraryTransaction transaction;
    TIncremental state;
    state.Path = path;
    state.Transaction = &transaction;
    state.DeleteFirst = deleteFirst;
    OpenRun(state);
    // (A full run's deletions wait for the first file, for the walk to read
    // ahead meanwhile.)
    if (!RecordSearchPath_ && !state.DeleteFirst) ReplaceEntries(state);
    if (show) ProgressStep(5);

    Incremental_ = &state;
    struct TEnd {
        TPathReload& Reload;
        ~TEnd() { Reload.Incremental_ = nullptr; }
    } end{*this};

    TDirectoryScan scan;
    HookScan(scan, state);
    try {
        scan.Run(path, mask);
        if (state.GiveUp) {
            transaction.Rollback();
            return false;
        }
        // A reload forgets the path's entries even when nothing was found.
        if (!RecordSearchPath_) ReplaceEntries(state);
        if (!state.Replaced) {
            transaction.Rollback();
            throw EImportError("no file of an enabled file type under " + path + ". The library was not changed.");
        }
        state.Writer->Flush();
    } catch (const EImportError&) {
        throw;
    } catch (...) {
        // What was stored stays, and replaces what it replaces.
        try {
            FinishRun(state, false);
        } catch (...) {}
        throw;
    }
    FinishRun(state, true);
    // (A reload that stored nothing leaves it to the caller: it may well
    // find the table built from these very markers.)
    if (BuildTypes && !(state.Incremental && state.Stored.empty())) {
        // In the run's own transaction; a failure leaves the type table as it
        // was, for the caller's own rebuild to try again.
        LibrarySource().ExecuteSQL("SAVEPOINT PinloreTypes");
        // When the run's rows are all there is, the writer knows their types
        // (the ids it gave are all above the highest when the run began).
        if (state.Table ? LibraryFactory().RebuildTypeTable(state.Writer->TypePairs(), state.MaxMarkerId)
                        : LibraryFactory().RebuildTypeTable())
            LibrarySource().ExecuteSQL("RELEASE PinloreTypes");
        else
            LibrarySource().ExecuteSQL("ROLLBACK TO PinloreTypes") &&
                LibrarySource().ExecuteSQL("RELEASE PinloreTypes");
    }
    if (show) ProgressStep(100);
    transaction.Commit();
    return true;
}

// The table of stamps, and what it tells of the folder's last scan: an
// incremental run knows the stamps its files had.
void TPathReload::OpenRun(TIncremental& state) {
    try {
        state.Table = std::make_unique<TFileStatTable>(LibrarySource().Handle());
    } catch (const EDatabaseError&) {
        state.Table.reset();
    }
    state.FileTypes = CurrentFileTypes();
    if (state.Table) {
        state.MaxMarkerId = state.Table->MaxMarkerId();
        state.MaxFileId = state.Table->MaxFileId();
        state.DeleteAtEnd = Full_ && !state.DeleteFirst;
    }
    state.Writer = std::make_unique<TScanRowWriter>(LibrarySource().Handle());
    TScanRoot root;
    if (state.Table && !Full_ && state.Table->Root(state.Path, root) && root.FileTypes == state.FileTypes) {
        state.Incremental = true;
        state.Table->ForEachUnder(
            state.Path, [&state](std::string_view path, const TFileStatRow& row) { state.Known.Add(path, row); });
        state.Known.Seal();
        // Rows stored since the folder's scan by something else: their files
        // are read again (and their rows replaced) as if they had changed.
        bool added = false;
        for (const auto& path : state.Table->PathsAddedSince(state.Path, root)) {
            if (TFileStatRow* row = state.Known.Find(path)) {
                row->Stamp.MtimeNs = TFileStamp::kUnsure;
                continue;
            }
            TFileStatRow row;
            row.Stamp.MtimeNs = TFileStamp::kUnsure;
            state.Known.Add(path, row);
            added = true;
        }
        if (added) state.Known.Seal();
        state.RootUnchanged = root.MaxMarkerId == state.MaxMarkerId && root.MaxFileId == state.MaxFileId;
    }
    // With no old rows to delete at the end, the stamps go in as the files
    // are stored.
    state.StreamStamps =
        state.Table && !state.Incremental && (!state.DeleteAtEnd || (state.MaxMarkerId == 0 && state.MaxFileId == 0));
}

// A reload forgets the path's entries even when nothing is found there (the
// folder may be gone); an import changes the library only once the walk
// found a file to put in their place. An incremental reload (and a full one
// with a table of stamps) deletes the rows it replaces once the walk is over.
void TPathReload::ReplaceEntries(TIncremental& state) {
    if (state.Replaced) return;
    state.Replaced = true;
    const bool deleteRows = !state.Incremental && !state.DeleteAtEnd;
    std::optional<TTriggersOff> quiet;
    if (!state.Incremental) {
        try {
            if (state.Table) state.Table->DeleteUnder(state.Path);
            if (deleteRows) QuietDeletesUnder(state.Table.get(), state.Path, quiet);
        } catch (const EDatabaseError&) {
            state.Transaction->Rollback();
            throw;
        }
    }
    ReplaceEntriesUnder(state.Path, *state.Transaction, deleteRows, RecordSearchPath_);
}

namespace {

// A rewritten file's stamp once its commit is heard of: in its place among
// the stamps still to be stored, or stored at once when its stamp went in
// already.
template <class TState>
void SetCommittedStamp(TState& state, const std::string& file, std::size_t at, TFileStatRow row,
                       const TFileStamp& stamp) {
    if (at >= state.StoredBefore) {
        state.Stored[at - state.StoredBefore].second.Stamp = stamp;
        return;
    }
    row.Stamp = stamp;
    state.Table->Put(file, row);
}

}  // namespace

void TPathReload::HookScan(TDirectoryScan& scan, TIncremental& state) {
    // Set only when it is needed: a file is then announced before it is
    // read, which on several threads costs a second look at its status.
    if (!ProgressTitle_.empty()) {
        scan.OnScanning = [this](const std::string& file) { ProgressText(ProgressTitle_ + file); };
        scan.AnnounceEveryMs = NameFilesEveryMs;
    }
    scan.OnFound = [this, &state](const std::string&) { ReplaceEntries(state); };
    scan.OnScanned = [this](TScannedFile& file) { ReloadFoundFile(file); };
    scan.OnRewriteCommitted = [&state](const TWriteOutcome& outcome) {
        TFileStamp stamp = outcome.Stamp;
        if (outcome.Error) stamp.MtimeNs = TFileStamp::kUnsure;
        auto awaited = state.AwaitedCommits.find(outcome.FileName);
        if (awaited == state.AwaitedCommits.end()) {
            state.Committed[outcome.FileName] = stamp;
            return;
        }
        SetCommittedStamp(state, awaited->first, awaited->second.At, awaited->second.Row, stamp);
        state.AwaitedCommits.erase(awaited);
    };
    scan.OnUnreadable = [&state, &scan](const std::string& file) {
        state.Unread.push_back(file);
        state.Known.Keep(file);
        // Its old rows went with the folder's: this pass cannot keep them.
        if (state.DeleteFirst && (state.MaxMarkerId > 0 || state.MaxFileId > 0)) {
            state.GiveUp = true;
            scan.Stop();
        }
    };
    // A folder that cannot be read keeps the rows of every file under it,
    // as an unreadable file keeps its own.
    scan.OnUnreadableDir = [&state, &scan](const std::string& dir) {
        if (state.DeleteFirst && (state.MaxMarkerId > 0 || state.MaxFileId > 0)) {
            state.GiveUp = true;
            scan.Stop();
            return;
        }
        for (std::string& file : LibraryFilesUnder(dir)) {
            state.Known.Keep(file);
            state.Unread.push_back(std::move(file));
        }
        state.Known.KeepUnder(dir);
    };
    // What a pass tells is told once: a pass given up leaves its messages
    // to the next, which finds the same.
    auto tellOnce = [this, &state](const std::string& file, const std::string& message, bool failure) {
        if (state.GiveUp) return;
        std::pair<std::string, std::string> told(file, message);
        if (Told_.contains(told)) return;
        if (state.DeleteFirst) Told_.insert(std::move(told));
        if (failure)
            UserReport().ShowError(message);
        else
            UserReport().ShowNotice(message);
    };
    scan.OnFileError = [tellOnce](const std::string& file, const std::string& message) {
        tellOnce(file, message, true);
    };
    scan.OnNotice = [tellOnce](const std::string& file, const std::string& message) { tellOnce(file, message, false); };
    if (state.Incremental) {
        scan.IsUnchanged = [&known = std::as_const(state.Known)](const std::string& file, const TFileStamp& stamp) {
            const TFileStatRow* row = known.Find(file);
            return row && row->Stamp == stamp;
        };
    }
}

// Deletes the library's old rows that the condition selects (those with ids
// from before the run); one that fails leaves the library as it was, for
// rows listed twice are worse.
void TPathReload::DeleteOldRows(TIncremental& state, const std::string& markerWhere, const std::string& fileWhere) {
    bool deleted = false;
    try {
        std::optional<TTriggersOff> quiet;
        if (!state.Incremental) QuietDeletesUnder(state.Table.get(), state.Path, quiet);
        deleted = LibrarySource().ExecuteSQL(std::string("Delete from ") + lib::kMarkerTable + " where " + markerWhere +
                                             " and " + lib::kMarkerId + " <= " + std::to_string(state.MaxMarkerId)) &&
                  LibrarySource().ExecuteSQL(std::string("Delete from ") + lib::kFileTable + " where " + fileWhere +
                                             " and " + lib::kPathId + " <= " + std::to_string(state.MaxFileId));
    } catch (const EDatabaseError&) {
        deleted = false;
    }
    if (!deleted) {
        state.Transaction->Rollback();
        throw EDatabaseError("The library's entries of " + state.Path + " could not be deleted. Nothing was changed.");
    }
}

// The rows of the files read again replace their old rows (and the rows of
// files gone go); old rows are told from new ones by their ids. Whether any
// old rows went.
bool TPathReload::DropReplacedRows(TIncremental& state, bool walkComplete) {
    // (With no rows before the run there is nothing old to delete.)
    if (state.DeleteAtEnd && state.Replaced && (state.MaxMarkerId > 0 || state.MaxFileId > 0)) {
        // The old rows under the path go, but those of files that could not
        // be read.
        state.Table->ClearDrop();
        for (const auto& file : state.Unread) state.Table->AddDrop(file);
        const std::string keep = std::string("(select Path from ") + TFileStatTable::DropSet() + ")";
        DeleteOldRows(state,
                      PathUnderCondition(lib::kOwnerFile, state.Path) + " and " + lib::kOwnerFile + " not in " + keep,
                      PathUnderCondition(lib::kFullPath, state.Path) + " and " + lib::kFullPath + " not in " + keep);
    }
    if (!state.Incremental) return false;
    state.Table->ClearDrop();
    bool any = false;
    for (const auto& [file, row] : state.Stored) {
        state.Table->AddDrop(file);
        any = true;
    }
    if (walkComplete) {
        state.Known.ForEachNotKept([&](const std::string& file) {
            state.Table->AddDrop(file);
            any = true;
        });
    }
    if (!any) return false;
    const std::string drop = std::string("(select Path from ") + TFileStatTable::DropSet() + ")";
    DeleteOldRows(state, std::string(lib::kOwnerFile) + " in " + drop, std::string(lib::kFullPath) + " in " + drop);
    try {
        state.Table->DeleteDropped();
    } catch (const EDatabaseError&) {
        state.Transaction->Rollback();
        throw EDatabaseError("The library's entries of " + state.Path + " could not be deleted. Nothing was changed.");
    }
    return true;
}

// The stamps of the files as this run leaves them, and the folder's row.
void TPathReload::StoreStamps(TIncremental& state, bool walkComplete, bool droppedAny) {
    // A rewritten file whose commit was not heard of is read again next time.
    for (auto& [file, awaited] : state.AwaitedCommits) {
        TFileStamp unsure = awaited.Row.Stamp;
        unsure.MtimeNs = TFileStamp::kUnsure;
        SetCommittedStamp(state, file, awaited.At, awaited.Row, unsure);
    }
    state.AwaitedCommits.clear();
    // An unreadable file keeps its rows, and is read again next time.
    for (const auto& file : state.Unread) {
        TFileStatRow row;
        if (const TFileStatRow* known = state.Known.Find(file)) row = *known;
        row.Stamp.MtimeNs = TFileStamp::kUnsure;
        state.Table->Put(file, row);
    }
    // A run cut short may have lost rows of the files it read. (The stamps
    // that went in during the walk are all the folder has: its old ones went
    // before.)
    if (!walkComplete) {
        if (state.StoredBefore > 0) state.Table->MarkUnsureUnder(state.Path);
        for (auto& [file, row] : state.Stored) row.Stamp.MtimeNs = TFileStamp::kUnsure;
    }
    for (const auto& [file, row] : state.Stored) state.Table->Put(file, row);
    // Unchanged, the root's row is left alone: a reload that found nothing
    // new writes nothing (and syncs nothing).
    if (walkComplete &&
        !(state.Incremental && state.Stored.empty() && !droppedAny && state.Table->MaxMarkerId() == state.MaxMarkerId &&
          state.Table->MaxFileId() == state.MaxFileId && state.RootUnchanged)) {
        // Other folders whose scans were as new as the library when this run
        // began (a folder inside this one, or one holding it) have nothing
        // to read again for the rows this run added: each carries its stamp.
        // Left behind, each such folder's next run would read them again, and
        // store them anew for the other to read again, one run after another.
        state.Table->AdvanceRoots(state.MaxMarkerId, state.MaxFileId);
        state.Table->PutRoot(state.Path, state.FileTypes);
    }
}

void TPathReload::FinishRun(TIncremental& state, bool walkComplete) {
    // The rows gathered of the files read so far; after an error they may be
    // lost, and the files are read again by the next reload.
    try {
        state.Writer->Flush();
    } catch (...) {
        state.TriggersOff.reset();
        if (walkComplete) throw;
    }
    state.TriggersOff.reset();
    if (!state.Table) return;
    const bool droppedAny = DropReplacedRows(state, walkComplete);
    StoreStamps(state, walkComplete, droppedAny);
}

void TPathReload::ReloadFoundFile(TScannedFile& file) {
    ++FileCount;
    if (file.Unchanged && Incremental_) {
        MarkerCount += Incremental_->Known.Find(file.Path)->Markers;
        Incremental_->Known.Keep(file.Path);
        if (!ProgressTitle_.empty()) ProgressStep(ProgressPosition() + 10);
        return;
    }
    MarkerCount += file.MarkerCount();
    if (!ProgressTitle_.empty()) ProgressStep(ProgressPosition() + 10);
    if (Incremental_ && Incremental_->Table) {
        TIncremental& state = *Incremental_;
        TFileStatRow row{file.Stamp, file.MarkerCount()};
        if (file.Rewritten) {
            // Its stamp is the one its commit leaves.
            if (auto committed = state.Committed.find(file.Path); committed != state.Committed.end()) {
                row.Stamp = committed->second;
                state.Committed.erase(committed);
            } else {
                state.AwaitedCommits[file.Path] = {state.StoredBefore + state.Stored.size(), row};
            }
        }
        state.Stored.emplace_back(file.Path, row);
    }
    if (Incremental_ && Incremental_->Table && !Incremental_->StoreQuietly) {
        // The folder's old entries are dealt with by now (OnFound came first).
        Incremental_->StoreQuietly = Incremental_->Table->InsertsFireNothing();
        if (*Incremental_->StoreQuietly) Incremental_->TriggersOff.emplace(LibrarySource().Handle());
    }
    StoreScannedFile(file, Incremental_ ? Incremental_->Writer.get() : nullptr);
    if (Incremental_ && Incremental_->StreamStamps) StoreStampsSoFar(*Incremental_, false);
}

// The stamps of the files stored so far, once their rows are in the tables
// (the rows' triggers then have done their work), a few hundred at a time.
void TPathReload::StoreStampsSoFar(TIncremental& state, bool all) {
    constexpr std::size_t kStampsAtOnce = 256;
    if (state.Stored.size() < (all ? 1 : kStampsAtOnce)) return;
    state.Writer->Flush();
    for (const auto& [file, row] : state.Stored) state.Table->Put(file, row);
    state.StoredBefore += state.Stored.size();
    state.Stored.clear();
}

void ReloadPath(const std::string& path, int& markerCount, int& fileCount, bool showProgress, bool full) {
    TPathReload reload(showProgress ? "Reloading:" : "", false, full);
    reload.Run(path);
    fileCount += reload.FileCount;
    markerCount += reload.MarkerCount;
}

void ReloadPathQuietly(const std::string& path) {
    int markers = 0;
    int files = 0;
    ReloadPath(path, markers, files, false);
}

}  // namespace pinlore
