/*
 * Writes scanned files and their markers into the library inside one write transaction.
 * TLibraryTransaction begins a write only when none is open, and both Commit and Rollback clear
 * Started_, so the destructor commits only work that an exception cut short. Each Add deletes the
 * old rows under a path before storing, rolling back and raising if a delete fails.
 */
#include "service/LibraryStore.h"

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"
#include "library/ScanRowWriter.h"
#include "library/UserReport.h"
#include "service/LibraryQueries.h"
#include "service/Reload.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

// Points the record at the library's factory before saving, so it is written to the library
// whatever factory it came with.
void StoreMarker(TDataObj& marker) {
    marker.Factory = &LibraryFactory();
    marker.Save();
}

void Step(const std::function<void()>& step) {
    if (step) step();
}

}  // namespace

// --- storing -----------------------------------------------------------------

void StoreScannedFile(TScannedFile& file, TScanRowWriter* writer) {
    // With a writer the records are only read, so the list stays with the file; without one each
    // record is freed right after its save.
    if (writer) {
        writer->AddFile(file.Path, file.IsRead);
        if (!file.Markers) return;
        auto& items = file.Markers->Items;
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            writer->AddMarker(static_cast<const TCodeInfoObj&>(**it));
        return;
    }
    AddFileRecord(file.Path, file.IsRead);
    if (!file.Markers) return;
    auto& items = file.Markers->Items;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        StoreMarker(**it);
        it->reset();
    }
    items.clear();
}

// --- TLibraryTransaction -----------------------------------------------------

TLibraryTransaction::TLibraryTransaction() {
    TABSDataObjSource& source = LibrarySource();
    // Inside a transaction already open nothing starts, so Commit, Rollback and the destructor
    // leave the outer one alone.
    if (source.Connected() && !source.InTransaction()) {
        source.BeginWrite();
        Started_ = true;
    }
}

void TLibraryTransaction::Commit() {
    if (!Started_) return;
    // Cleared before the commit, so that if the commit raises, the destructor does not try to
    // commit again.
    Started_ = false;
    LibrarySource().CommitWrite();
}

void TLibraryTransaction::Rollback() noexcept {
    if (!Started_) return;
    Started_ = false;
    // Skipped when the public module or its library source no longer exists.
    if (PublicModule() && PublicModule()->LibrarySource) LibrarySource().Rollback();
}

TLibraryTransaction::~TLibraryTransaction() {
    if (!Started_ || !PublicModule() || !PublicModule()->LibrarySource) return;
    // An error ended the work: what was stored until then stays.
    try {
        // A failure is shown to the user rather than raised, since a destructor may run while
        // another exception unwinds.
        LibrarySource().CommitWrite();
    } catch (const std::exception& e) {
        UserReport().ShowError(e.what());
    }
}

void DeleteEntriesUnder(const std::string& path, TLibraryTransaction& transaction) {
    // The files are deleted only when the markers were; either failure undoes the whole
    // transaction.
    if (DeleteMarkersUnder(path) && DeleteFilesUnder(path)) return;
    transaction.Rollback();
    throw EDatabaseError("The library's entries of " + path + " could not be deleted. Nothing was changed.");
}

void ReplaceEntriesUnder(const std::string& dir, TLibraryTransaction& transaction, bool deleteRows,
                         bool recordSearchPath, const std::function<void()>& step) {
    if (deleteRows) DeleteEntriesUnder(dir, transaction);
    // Called twice whether or not rows were deleted, so the number of steps stays fixed.
    Step(step);
    Step(step);
    if (recordSearchPath && !SearchPathExists(dir)) AddSearchPath(dir);
    Step(step);
}

// --- the two Adds ------------------------------------------------------------

bool AddScannedDirectory(const std::string& dir, std::vector<TScannedFile>& files, const std::function<void()>& step) {
    // Returns before any transaction, so nothing under dir is deleted.
    if (files.empty()) return false;
    TLibraryTransaction transaction;
    ReplaceEntriesUnder(dir, transaction, true, true, step);
    TScanRowWriter writer(LibrarySource().Handle());
    for (auto& file : files) {
        StoreScannedFile(file, &writer);
        Step(step);
    }
    writer.Flush();
    files.clear();
    transaction.Commit();
    return true;
}

void AddScannedFiles(std::vector<TScannedFile>& files, const std::function<void()>& step) {
    TLibraryTransaction transaction;
    for (auto& file : files) {
        // Each file replaces its own earlier rows, so a file already in the library is not listed
        // twice.
        DeleteEntriesUnder(file.Path, transaction);
        Step(step);
        Step(step);
        AddFileRecord(file.Path, file.IsRead);
        Step(step);
        if (!file.Markers) continue;
        for (auto& item : file.Markers->Items) {
            StoreMarker(*item);
            Step(step);
        }
    }
    transaction.Commit();
}

void ImportDirectory(const std::string& dir, int& markerCount, int& fileCount, bool showProgress) {
    // Checked before any scan, so a missing folder leaves the library untouched.
    if (dir.empty() || !DirectoryExists(dir)) throw EImportError("Directory not exist!");
    TPathReload import(showProgress ? "Now scaning:" : "", true);
    import.BuildTypes = true;
    import.Run(dir);
    markerCount += import.MarkerCount;
    fileCount += import.FileCount;
}

}  // namespace pinlore
