#include "service/Reload.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/FileStatTable.h"
#include "library/ScanRowWriter.h"
#include "markers/FileTypes.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/uPublicUnit.h"

namespace pinlore {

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
    std::unordered_map<std::string, TFileStatRow> Known;
    std::vector<std::pair<std::string, TFileStatRow>> Stored;
    std::vector<std::size_t> Rewritten;  // indexes into Stored
    std::unique_ptr<TScanRowWriter> Writer;
    std::unordered_set<std::string> Kept;
    std::int64_t MaxMarkerId = 0, MaxFileId = 0;  // before the run
    std::int64_t FileTypes = 0;
    bool RootUnchanged = false;  // the root's row holds the ids as they are
    // The stamps the committed rewrites left (unsure where one was refused).
    std::unordered_map<std::string, TFileStamp> Committed;
    // Files there but unreadable: their rows stay, to be read again.
    std::vector<std::string> Unread;
    // A full run deletes the old rows once the walk is over, keeping those
    // of unreadable files (told from the new rows by their ids).
    bool DeleteAtEnd = false;
};

TPathReload::TPathReload(std::string progressTitle, bool recordSearchPath, bool full)
    : ProgressTitle_(std::move(progressTitle)), RecordSearchPath_(recordSearchPath), Full_(full) {}

namespace {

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
    FileCount = 0;
    MarkerCount = 0;
    // Without a file type nothing can be found: scanning would only wipe the
    // path's entries. An unreadable settings file raises here, before any change.
    const std::string mask = FileTypeSettings() ? AllFileTypesMask(*FileTypeSettings()) : std::string();
    if (mask.empty()) throw EImportError(NoFileTypeEnabledMessage(path));

    const bool show = !ProgressTitle_.empty();
    // Closed however the reload ends, so the other windows come back.
    std::optional<TProgressScope> progress;
    if (show) progress.emplace(ProgressTitle_ + path);

    TLibraryTransaction transaction;
    TIncremental state;
    state.Path = path;
    state.Transaction = &transaction;
    OpenRun(state);
    if (!RecordSearchPath_) ReplaceEntries(state);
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
        } catch (...) {
        }
        throw;
    }
    FinishRun(state, true);
    if (show) ProgressStep(100);
    transaction.Commit();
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
    if (state.Table && Full_) {
        state.DeleteAtEnd = true;
        state.MaxMarkerId = state.Table->MaxMarkerId();
        state.MaxFileId = state.Table->MaxFileId();
    }
    state.Writer = std::make_unique<TScanRowWriter>(LibrarySource().Handle());
    TScanRoot root;
    if (state.Table && !Full_ && state.Table->Root(state.Path, root) && root.FileTypes == state.FileTypes) {
        state.Incremental = true;
        state.Known = state.Table->LoadUnder(state.Path);
        // Rows stored since the folder's scan by something else: their files
        // are read again (and their rows replaced) as if they had changed.
        for (const auto& added : state.Table->PathsAddedSince(state.Path, root))
            state.Known[added].Stamp.MtimeNs = TFileStamp::kUnsure;
        state.MaxMarkerId = state.Table->MaxMarkerId();
        state.MaxFileId = state.Table->MaxFileId();
        state.RootUnchanged = root.MaxMarkerId == state.MaxMarkerId && root.MaxFileId == state.MaxFileId;
    }
}

// A reload forgets the path's entries even when nothing is found there (the
// folder may be gone); an import changes the library only once the walk
// found a file to put in their place. An incremental reload (and a full one
// with a table of stamps) deletes the rows it replaces once the walk is over.
void TPathReload::ReplaceEntries(TIncremental& state) {
    if (state.Replaced) return;
    state.Replaced = true;
    if (!state.Incremental) {
        try {
            if (state.Table) state.Table->DeleteUnder(state.Path);
        } catch (const EDatabaseError&) {
            state.Transaction->Rollback();
            throw;
        }
        if (!state.DeleteAtEnd) DeleteEntriesUnder(state.Path, *state.Transaction);
    }
    if (RecordSearchPath_ && !SearchPathExists(state.Path)) AddSearchPath(state.Path);
}

void TPathReload::HookScan(TDirectoryScan& scan, TIncremental& state) {
    if (!ProgressTitle_.empty()) scan.OnScanning = [this](const std::string& file) { ProgressText(ProgressTitle_ + file); };
    // Set only when it is needed: a file is then announced before it is
    // read, which on several threads costs a second look at its status.
    scan.OnFound = [this, &state](const std::string&) { ReplaceEntries(state); };
    scan.OnScanned = [this](TScannedFile& file) { ReloadFoundFile(file); };
    scan.OnRewriteCommitted = [&state](const TWriteOutcome& outcome) {
        TFileStamp stamp = outcome.Stamp;
        if (outcome.Error) stamp.MtimeNs = TFileStamp::kUnsure;
        state.Committed[outcome.FileName] = stamp;
    };
    scan.OnUnreadable = [&state](const std::string& file) {
        state.Unread.push_back(file);
        state.Kept.insert(file);
    };
    if (state.Incremental) {
        scan.IsUnchanged = [&known = std::as_const(state.Known)](const std::string& file, const TFileStamp& stamp) {
            auto it = known.find(file);
            return it != known.end() && it->second.Stamp == stamp;
        };
    }
}

// Deletes the library's old rows that the condition selects (those with ids
// from before the run); one that fails leaves the library as it was, for
// rows listed twice are worse.
void TPathReload::DeleteOldRows(TIncremental& state, const std::string& markerWhere, const std::string& fileWhere) {
    bool deleted = false;
    try {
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
    if (state.DeleteAtEnd && state.Replaced) {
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
        for (const auto& [file, row] : state.Known) {
            if (state.Kept.count(file)) continue;
            state.Table->AddDrop(file);
            any = true;
        }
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
    // A rewritten file's stamp is the one its committed rewrite left; one
    // that was refused or is not known is read again next time.
    for (std::size_t i : state.Rewritten) {
        auto& [file, row] = state.Stored[i];
        auto it = state.Committed.find(file);
        if (it != state.Committed.end())
            row.Stamp = it->second;
        else
            row.Stamp.MtimeNs = TFileStamp::kUnsure;
    }
    // An unreadable file keeps its rows, and is read again next time.
    for (const auto& file : state.Unread) {
        TFileStatRow row;
        auto known = state.Known.find(file);
        if (known != state.Known.end()) row = known->second;
        row.Stamp.MtimeNs = TFileStamp::kUnsure;
        state.Table->Put(file, row);
    }
    // A run cut short may have lost rows of the files it read.
    if (!walkComplete)
        for (auto& [file, row] : state.Stored) row.Stamp.MtimeNs = TFileStamp::kUnsure;
    for (const auto& [file, row] : state.Stored) state.Table->Put(file, row);
    // Unchanged, the root's row is left alone: a reload that found nothing
    // new writes nothing (and syncs nothing).
    if (walkComplete && !(state.Incremental && state.Stored.empty() && !droppedAny &&
                          state.Table->MaxMarkerId() == state.MaxMarkerId &&
                          state.Table->MaxFileId() == state.MaxFileId && state.RootUnchanged))
        state.Table->PutRoot(state.Path, state.FileTypes);
}

void TPathReload::FinishRun(TIncremental& state, bool walkComplete) {
    // The rows gathered of the files read so far; after an error they may be
    // lost, and the files are read again by the next reload.
    try {
        state.Writer->Flush();
    } catch (...) {
        if (walkComplete) throw;
    }
    if (!state.Table) return;
    const bool droppedAny = DropReplacedRows(state, walkComplete);
    StoreStamps(state, walkComplete, droppedAny);
}

void TPathReload::ReloadFoundFile(TScannedFile& file) {
    ++FileCount;
    if (file.Unchanged && Incremental_) {
        MarkerCount += Incremental_->Known.at(file.Path).Markers;
        Incremental_->Kept.insert(file.Path);
        if (!ProgressTitle_.empty()) ProgressStep(ProgressPosition() + 10);
        return;
    }
    MarkerCount += file.MarkerCount();
    if (!ProgressTitle_.empty()) ProgressStep(ProgressPosition() + 10);
    if (Incremental_ && Incremental_->Table) {
        if (file.Rewritten) Incremental_->Rewritten.push_back(Incremental_->Stored.size());
        Incremental_->Stored.push_back({file.Path, {file.Stamp, file.MarkerCount()}});
    }
    StoreScannedFile(file, Incremental_ ? Incremental_->Writer.get() : nullptr);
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
