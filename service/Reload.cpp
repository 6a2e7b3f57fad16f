#include "service/Reload.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/FileStatTable.h"
#include "library/ScanRowWriter.h"
#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/uPublicUnit.h"

namespace pinlore {

// What a run keeps of the folder's files: their stamps as last stored, and
// the rows stamped anew by this run. Without a table (a library that cannot
// take one) a run reads every file and records nothing.
struct TPathReload::TIncremental {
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
    if (state.Table && !Full_ && state.Table->Root(path, root) && root.FileTypes == state.FileTypes) {
        state.Incremental = true;
        state.Known = state.Table->LoadUnder(path);
        // Rows stored since the folder's scan by something else: their files
        // are read again (and their rows replaced) as if they had changed.
        for (const auto& added : state.Table->PathsAddedSince(path, root))
            state.Known[added].Stamp.MtimeNs = TFileStamp::kUnsure;
        state.MaxMarkerId = state.Table->MaxMarkerId();
        state.MaxFileId = state.Table->MaxFileId();
        state.RootUnchanged = root.MaxMarkerId == state.MaxMarkerId && root.MaxFileId == state.MaxFileId;
    }
    // A reload forgets the path's entries even when nothing is found there
    // (the folder may be gone); an import changes the library only once the
    // walk found a file to put in their place. An incremental reload deletes
    // the rows it replaces once the walk is over.
    bool replaced = false;
    auto replace = [&] {
        if (replaced) return;
        replaced = true;
        if (!state.Incremental) {
            try {
                if (state.Table) state.Table->DeleteUnder(path);
            } catch (const EDatabaseError&) {
                transaction.Rollback();
                throw;
            }
            if (!state.DeleteAtEnd) DeleteEntriesUnder(path, transaction);
        }
        if (RecordSearchPath_ && !SearchPathExists(path)) AddSearchPath(path);
    };
    if (!RecordSearchPath_) replace();
    if (show) ProgressStep(5);

    Incremental_ = &state;
    struct TEnd {
        TPathReload& Reload;
        ~TEnd() { Reload.Incremental_ = nullptr; }
    } end{*this};

    // The rows of the files read again replace their old rows (and the rows
    // of files gone go) once the walk is over: old rows are told from new
    // ones by their ids.
    auto finish = [&](bool walkComplete) {
        // The rows gathered of the files read so far; after an error they
        // may be lost, and the files are read again by the next reload.
        try {
            state.Writer->Flush();
        } catch (...) {
            if (walkComplete) throw;
        }
        if (!state.Table) return;
        bool droppedAny = false;
        auto deleteOrRollback = [&](const std::string& markerWhere, const std::string& fileWhere) {
            // As any delete of a reload: one that fails leaves the library
            // as it was, for rows listed twice are worse.
            bool deleted = false;
            try {
                deleted = LibrarySource().ExecuteSQL(std::string("Delete from ") + lib::kMarkerTable + " where " +
                                                     markerWhere + " and " + lib::kMarkerId +
                                                     " <= " + std::to_string(state.MaxMarkerId)) &&
                          LibrarySource().ExecuteSQL(std::string("Delete from ") + lib::kFileTable + " where " +
                                                     fileWhere + " and " + lib::kPathId +
                                                     " <= " + std::to_string(state.MaxFileId));
            } catch (const EDatabaseError&) {
                deleted = false;
            }
            if (!deleted) {
                transaction.Rollback();
                throw EDatabaseError("The library's entries of " + path + " could not be deleted. Nothing was changed.");
            }
        };
        if (state.DeleteAtEnd && replaced) {
            // The old rows under the path go, but those of files that could
            // not be read.
            state.Table->ClearDrop();
            for (const auto& file : state.Unread) state.Table->AddDrop(file);
            const std::string keep = std::string("(select Path from ") + TFileStatTable::DropSet() + ")";
            deleteOrRollback(PathUnderCondition(lib::kOwnerFile, path) + " and " + lib::kOwnerFile + " not in " + keep,
                             PathUnderCondition(lib::kFullPath, path) + " and " + lib::kFullPath + " not in " + keep);
        }
        if (state.Incremental) {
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
            droppedAny = any;
            if (any) {
                const std::string drop = std::string("(select Path from ") + TFileStatTable::DropSet() + ")";
                deleteOrRollback(std::string(lib::kOwnerFile) + " in " + drop, std::string(lib::kFullPath) + " in " + drop);
                try {
                    state.Table->DeleteDropped();
                } catch (const EDatabaseError&) {
                    transaction.Rollback();
                    throw EDatabaseError("The library's entries of " + path +
                                         " could not be deleted. Nothing was changed.");
                }
            }
        }
        // A rewritten file's stamp is the one its committed rewrite left;
        // one that was refused or is not known is read again next time.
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
            state.Table->PutRoot(path, state.FileTypes);
    };

    TDirectoryScan scan;
    if (show) scan.OnScanning = [&](const std::string& file) { ProgressText(ProgressTitle_ + file); };
    // Set only when it is needed: a file is then announced before it is
    // read, which on several threads costs a second look at its status.
    scan.OnFound = [&](const std::string&) { replace(); };
    scan.OnScanned = [this](TScannedFile& file) { ReloadFoundFile(file); };
    scan.OnRewriteCommitted = [&state](const TWriteOutcome& outcome) {
        TFileStamp stamp = outcome.Stamp;
        if (outcome.Error) stamp.MtimeNs = TFileStamp::kUnsure;
        state.Committed[outcome.FileName] = stamp;
    };
    scan.OnUnreadable = [&](const std::string& file) {
        state.Unread.push_back(file);
        state.Kept.insert(file);
    };
    if (state.Incremental) {
        scan.IsUnchanged = [&known = std::as_const(state.Known)](const std::string& file, const TFileStamp& stamp) {
            auto it = known.find(file);
            return it != known.end() && it->second.Stamp == stamp;
        };
    }
    try {
        scan.Run(path, mask);
        if (!replaced) {
            transaction.Rollback();
            throw EImportError("no file of an enabled file type under " + path + ". The library was not changed.");
        }
        state.Writer->Flush();
    } catch (const EImportError&) {
        throw;
    } catch (...) {
        // What was stored stays, and replaces what it replaces.
        try {
            finish(false);
        } catch (...) {
        }
        throw;
    }
    finish(true);
    if (show) ProgressStep(100);
    if (!replaced) {
        transaction.Rollback();
        throw EImportError("no file of an enabled file type under " + path + ". The library was not changed.");
    }
    transaction.Commit();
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
