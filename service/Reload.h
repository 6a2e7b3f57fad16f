#pragma once
// The reload of search paths: the library forgets what it knows under a
// directory and scans it again.
#include <set>
#include <string>
#include <utility>

#include "import/DirectoryImport.h"
#include "service/LibraryStore.h"

namespace pinlore {

// Reloads one directory: the library's markers and file rows of the directory
// and its contents are deleted, the tree is walked once, and every file of an
// enabled file type is read for its markers (normalised, and then made
// writable, when needed) and stored: its file row, then its markers from the
// last to the first. All of it runs in one transaction. The counts are in-out: the files
// and markers found are added to them. With showProgress the progress
// routines show "Reloading:" and the path, then each file.
//
// A file that vanishes or cannot be read or written is reported and left
// out; the walk goes on. Without any enabled file type (an empty, garbled or
// unreadable settings file) nothing changes and EImportError (EFileError for
// an unreadable file) says why. A library that is busy or read-only, or a
// delete that fails, raises EDatabaseError and nothing changes. Any other
// error (a failed insert) ends the reload and reaches the caller: what was
// stored until then stays, the progress is closed and the counts are left as
// they were.
//
// Unless full is asked for, a folder scanned whole before is reloaded by
// reading again only the files whose stamp (size, modification time, inode)
// changed since their rows were stored, or whose rows something else changed;
// the rows of the others stay as they are. The library then holds what a
// full reload would store (the ids of the rows kept excepted).
void ReloadPath(const std::string& path, int& markerCount, int& fileCount, bool showProgress, bool full = false);
// Why nothing was scanned when no file type is enabled, naming the settings file.
std::string NoFileTypeEnabledMessage(const std::string& path);
// ReloadPath without progress; the counts are dropped.
void ReloadPathQuietly(const std::string& path);

// One reload or import of a directory; ReloadPath and ImportDirectory drive it.
class TPathReload {
public:
    // progressTitle: the progress title before the path and each file's path;
    // empty for no progress. recordSearchPath: the directory becomes a search
    // path (unless it is one) after the deletions, as the wizard's Add does;
    // then the deletions wait for the first file found, and a walk that
    // finds none changes nothing and raises EImportError.
    // full: every file is read, as an import does; else only the files
    // that changed since the folder's last scan (when it had one).
    TPathReload(std::string progressTitle, bool recordSearchPath, bool full = true);

    void Run(const std::string& path);
    // For each file the walk read: counts it, shows it, stores it.
    void ReloadFoundFile(TScannedFile& file);

    // The caller has the progress open (over several runs): a run shows its
    // path and files there instead of opening and closing its own.
    bool InCallersProgress = false;
    // Above zero, the progress names the first file and then a file at most
    // once in that many milliseconds (else every file, as it is about to be
    // read): a file read ahead on another thread is looked at again when it
    // is named, and a progress window paints no more often anyway.
    int NameFilesEveryMs = 0;

    int FileCount = 0;
    int MarkerCount = 0;
    // The type table is rebuilt at the end of the run, in its transaction
    // (so the run commits once); for the caller that rebuilds it next.
    bool BuildTypes = false;

private:
    struct TIncremental;
    // The steps of a run.
    void OpenRun(TIncremental& state);
    void ReplaceEntries(TIncremental& state);
    void HookScan(TDirectoryScan& scan, TIncremental& state);
    void FinishRun(TIncremental& state, bool walkComplete);
    bool DropReplacedRows(TIncremental& state, bool walkComplete);
    void DeleteOldRows(TIncremental& state, const std::string& markerWhere, const std::string& fileWhere);
    void StoreStamps(TIncremental& state, bool walkComplete, bool droppedAny);
    void StoreStampsSoFar(TIncremental& state, bool all);
    // One pass of Run; false when it gave up, changing nothing, to be run
    // again keeping the old rows to the end (see Run).
    bool RunPass(const std::string& path, bool deleteFirst);

    std::string ProgressTitle_;
    bool RecordSearchPath_;
    bool Full_;
    TIncremental* Incremental_ = nullptr;  // during a run
    // The messages of a pass given up, not told twice by the next.
    std::set<std::pair<std::string, std::string>> Told_;
};

}  // namespace pinlore
