#include "import/DirectoryImport.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <cstring>
#include <optional>

#include "import/IgnoreRules.h"
#include "library/UserReport.h"
#include "markers/FileIO.h"
#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryQueries.h"
#include "service/Reload.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

void StoreMarker(TDataObj& marker) {
    marker.Factory = &LibraryFactory();
    marker.Save();
}

void Step(const std::function<void()>& step) {
    if (step) step();
}

}  // namespace

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileLeftOutMessage(const EFileError& error, const std::string& outcome) {
    std::string message = error.what();
    if (!message.empty() && message.back() != '.' && message.back() != '!' && message.back() != '?') message += '.';
    return message + ' ' + outcome;
}

namespace {

// ScanFile, with the report of a failed rewrite handed to report.
TScannedFile ScanFileReporting(const std::string& path, bool clearReadOnly,
                               const std::function<void(const std::string&)>& report) {
    // The listing reads a missing file as one without markers; here a file
    // that is gone must be told apart from an empty one.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw EFileError(EFileError::CannotOpen, path, errno);
    if (!S_ISREG(st.st_mode)) throw EFileError(EFileError::CannotOpen, path, "It is not a regular file");
    TScannedFile file;
    file.Path = path;
    // The read-only attribute goes only when the file is rewritten.
    std::optional<EFileError> rewriteError;
    file.Markers = ListMarkersOfFile(path, file.IsRead, {.MakeWritable = clearReadOnly, .RewriteError = &rewriteError});
    if (rewriteError) report(RewriteFailedMessage(*rewriteError));
    return file;
}

}  // namespace

std::string RewriteFailedMessage(const EFileError& error) {
    std::string reason = error.ErrorCode ? std::strerror(error.ErrorCode) : error.what();
    return "\"" + error.FileName + "\" could not be rewritten: " + reason + ". Its markers were stored as they stand.";
}

TScannedFile ScanFile(const std::string& path, bool clearReadOnly) {
    return ScanFileReporting(path, clearReadOnly, [](const std::string& message) { UserReport().ShowError(message); });
}

// --- TDirectoryScan ----------------------------------------------------------

TDirectoryScan::TDirectoryScan() {
    Finder_.OnFoundFile = [this](TFileFind& finder) { FoundFile(finder); };
    Finder_.OnFoundLeftover = [this](TFileFind& finder) { FoundLeftover(finder.FoundPath()); };
}

void TDirectoryScan::Report(const std::string& path, const std::string& message) {
    if (OnFileError)
        OnFileError(path, message);
    else
        UserReport().ShowError(message);
}

void TDirectoryScan::FoundLeftover(const std::string& path) {
    // A write still under way is younger than this.
    constexpr std::time_t kMinimumAge = 60;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (std::time(nullptr) - st.st_mtime < kMinimumAge) return;
    if (::unlink(path.c_str()) != 0) return;
    Report(path, "Removed \"" + path + "\", a temporary copy that an interrupted write left behind.");
}

void TDirectoryScan::Run(const std::string& dir, const std::string& mask) {
    Files = 0;
    Markers = 0;
    std::string search = mask;
    if (search.empty() && FileTypeSettings()) search = AllFileTypesMask(*FileTypeSettings());
    // One walk with the whole mask: a file is reported once, whichever of
    // the extension lists names it.
    Finder_.SetSearch(search);
    Finder_.SetStartPath(dir);
    // The folders the settings (and this run) leave out are not walked.
    Finder_.Filter = MakeWalkFilter(dir, WalkExclusionsOf(FileTypeSettings()));
    TFileTypeSettingsHold hold;
    Finder_.SetEnabled(true);
}

void TDirectoryScan::FoundFile(TFileFind& finder) {
    const std::string path = finder.FoundPath();
    if (OnScanning) OnScanning(path);
    auto report = [&](const std::string& message) { Report(path, message); };
    TScannedFile file;
    try {
        file = ScanFileReporting(path, true, report);
    } catch (const EFileError& e) {
        report(FileLeftOutMessage(e, "The file was skipped."));
        return;
    }
    ++Files;
    Markers += file.MarkerCount();
    if (OnScanned) OnScanned(file);
}

// --- storing -----------------------------------------------------------------

void StoreScannedFile(TScannedFile& file) {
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
    if (source.Connected() && !source.InTransaction()) {
        source.BeginWrite();
        Started_ = true;
    }
}

void TLibraryTransaction::Commit() {
    if (!Started_) return;
    Started_ = false;
    LibrarySource().CommitWrite();
}

void TLibraryTransaction::Rollback() noexcept {
    if (!Started_) return;
    Started_ = false;
    if (PublicModule() && PublicModule()->LibrarySource) LibrarySource().Rollback();
}

TLibraryTransaction::~TLibraryTransaction() {
    if (!Started_ || !PublicModule() || !PublicModule()->LibrarySource) return;
    // An error ended the work: what was stored until then stays.
    try {
        LibrarySource().CommitWrite();
    } catch (const std::exception& e) {
        UserReport().ShowError(e.what());
    }
}

void DeleteEntriesUnder(const std::string& path, TLibraryTransaction& transaction) {
    if (DeleteMarkersUnder(path) && DeleteFilesUnder(path)) return;
    transaction.Rollback();
    throw EDatabaseError("The library's entries of " + path + " could not be deleted. Nothing was changed.");
}

// --- the two Adds ------------------------------------------------------------

bool AddScannedDirectory(const std::string& dir, std::vector<TScannedFile>& files, const std::function<void()>& step) {
    if (files.empty()) return false;
    TLibraryTransaction transaction;
    DeleteEntriesUnder(dir, transaction);
    Step(step);
    Step(step);
    if (!SearchPathExists(dir)) AddSearchPath(dir);
    Step(step);
    for (auto& file : files) {
        StoreScannedFile(file);
        Step(step);
    }
    files.clear();
    transaction.Commit();
    return true;
}

void AddScannedFiles(std::vector<TScannedFile>& files, const std::function<void()>& step) {
    TLibraryTransaction transaction;
    for (auto& file : files) {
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
    if (dir.empty() || !DirectoryExists(dir)) throw EImportError("Directory not exist!");
    TPathReload import(showProgress ? "Now scaning:" : "", true);
    import.Run(dir);
    markerCount += import.MarkerCount;
    fileCount += import.FileCount;
}

}  // namespace pinlore
