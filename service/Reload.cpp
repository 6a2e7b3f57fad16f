#include "service/Reload.h"

#include <optional>

#include "service/LibraryQueries.h"
#include "service/Progress.h"

namespace pinlore {

TPathReload::TPathReload(std::string progressTitle, bool recordSearchPath)
    : ProgressTitle_(std::move(progressTitle)), RecordSearchPath_(recordSearchPath) {}

void TPathReload::Run(const std::string& path) {
    FileCount = 0;
    MarkerCount = 0;
    const bool show = !ProgressTitle_.empty();
    // Closed however the reload ends, so the other windows come back.
    std::optional<TProgressScope> progress;
    if (show) progress.emplace(ProgressTitle_ + path);

    TLibraryTransaction transaction;
    DeleteEntriesUnder(path, transaction);
    if (RecordSearchPath_ && !SearchPathExists(path)) AddSearchPath(path);
    if (show) ProgressStep(5);

    TDirectoryScan scan;
    if (show) scan.OnScanning = [&](const std::string& file) { ProgressText(ProgressTitle_ + file); };
    scan.OnScanned = [this](TScannedFile& file) { ReloadFoundFile(file); };
    scan.Run(path);
    if (show) ProgressStep(100);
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
