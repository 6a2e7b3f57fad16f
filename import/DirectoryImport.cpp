#include "import/DirectoryImport.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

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

TScannedFile ScanFile(const std::string& path, bool clearReadOnly) {
    // The listing reads a missing file as one without markers; here a file
    // that is gone must be told apart from an empty one.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw EFileError(EFileError::CannotOpen, path, errno);
    if (!S_ISREG(st.st_mode)) throw EFileError(EFileError::CannotOpen, path, "It is not a regular file");
    if (clearReadOnly) SetFileAttrSet(path, {TFileAttr::Normal});
    TScannedFile file;
    file.Path = path;
    file.Markers = ListMarkersOfFile(path, file.IsRead);
    return file;
}

// --- TDirectoryScan ----------------------------------------------------------

TDirectoryScan::TDirectoryScan() {
    Finder_.OnFoundFile = [this](TFileFind& finder) { FoundFile(finder); };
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
    TScannedFile file;
    try {
        file = ScanFile(path, true);
    } catch (const EFileError& e) {
        const std::string message = FileLeftOutMessage(e, "The file was skipped.");
        if (OnFileError)
            OnFileError(path, message);
        else
            UserReport().ShowError(message);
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
    sqlite3* db = LibrarySource().Handle();
    if (db && sqlite3_get_autocommit(db)) Started_ = LibrarySource().StartTransaction();
}

TLibraryTransaction::~TLibraryTransaction() {
    if (Started_ && PublicModule()) LibrarySource().Commit();
}

// --- the two Adds ------------------------------------------------------------

void AddScannedDirectory(const std::string& dir, std::vector<TScannedFile>& files, const std::function<void()>& step) {
    TLibraryTransaction transaction;
    DeleteMarkersUnder(dir);
    Step(step);
    DeleteFilesUnder(dir);
    Step(step);
    if (!SearchPathExists(dir)) AddSearchPath(dir);
    Step(step);
    for (auto& file : files) {
        StoreScannedFile(file);
        Step(step);
    }
    files.clear();
}

void AddScannedFiles(std::vector<TScannedFile>& files, const std::function<void()>& step) {
    TLibraryTransaction transaction;
    for (auto& file : files) {
        DeleteMarkersUnder(file.Path);
        Step(step);
        DeleteFilesUnder(file.Path);
        Step(step);
        AddFileRecord(file.Path, file.IsRead);
        Step(step);
        if (!file.Markers) continue;
        for (auto& item : file.Markers->Items) {
            StoreMarker(*item);
            Step(step);
        }
    }
}

void ImportDirectory(const std::string& dir, int& markerCount, int& fileCount, bool showProgress) {
    if (dir.empty() || !DirectoryExists(dir)) throw EImportError("Directory not exist!");
    TPathReload import(showProgress ? "Now scaning:" : "", true);
    import.Run(dir);
    markerCount += import.MarkerCount;
    fileCount += import.FileCount;
}

}  // namespace pinlore
