#include "service/Reload.h"

#include <optional>

#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/uPublicUnit.h"

namespace pinlore {

TPathReload::TPathReload(std::string progressTitle, bool recordSearchPath)
    : ProgressTitle_(std::move(progressTitle)), RecordSearchPath_(recordSearchPath) {}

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
    // A reload forgets the path's entries even when nothing is found there
    // (the folder may be gone); an import changes the library only once the
    // walk found a file to put in their place.
    bool replaced = false;
    auto replace = [&] {
        if (replaced) return;
        replaced = true;
        DeleteEntriesUnder(path, transaction);
        if (RecordSearchPath_ && !SearchPathExists(path)) AddSearchPath(path);
    };
    if (!RecordSearchPath_) replace();
    if (show) ProgressStep(5);

    TDirectoryScan scan;
    scan.OnScanning = [&](const std::string& file) {
        replace();
        if (show) ProgressText(ProgressTitle_ + file);
    };
    scan.OnScanned = [this](TScannedFile& file) { ReloadFoundFile(file); };
    scan.Run(path, mask);
    if (show) ProgressStep(100);
    if (!replaced) {
        transaction.Rollback();
        throw EImportError("no file of an enabled file type under " + path + ". The library was not changed.");
    }
    transaction.Commit();
}

void TPathReload::ReloadFoundFile(TScannedFile& file) {
    ++FileCount;
    MarkerCount += file.MarkerCount();
    if (!ProgressTitle_.empty()) ProgressStep(ProgressPosition() + 10);
    StoreScannedFile(file);
}

void ReloadPath(const std::string& path, int& markerCount, int& fileCount, bool showProgress) {
    TPathReload reload(showProgress ? "Reloading:" : "", false);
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
