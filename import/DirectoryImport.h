#pragma once
// Bringing files into the library: the scan of a directory (one walk, each
// matching file read for its markers), the stores of the directory wizard's
// Add and of the file import window's Add, and the store of one scanned file
// that reloads and imports share.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/FILEFIND.h"
#include "library/CodeLibDataUnit.h"
#include "base/FileIO.h"

namespace pinlore {

// One file read for its markers.
struct TScannedFile {
    std::string Path;
    bool IsRead = false;                    // its read marker says true
    std::unique_ptr<TDataObjList> Markers;  // in line order; null only when Unchanged
    int MarkerCount() const { return Markers ? Markers->Count() : 0; }
    // Not read: the scan's IsUnchanged found it as it was (no markers given).
    bool Unchanged = false;
    // Its stamp as read; when it was rewritten, take its stamp anew once the
    // scan is over (the rewrite is committed by then).
    TFileStamp Stamp;
    bool Rewritten = false;
};

class EFileError;

// The report of a file that was left out: the error closed as a sentence,
// then what became of the file ('... No such file or directory. The file
// was skipped.').
std::string FileLeftOutMessage(const EFileError& error, const std::string& outcome);

// The report of a file whose normalising rewrite failed: '"/a/b.c" could not
// be rewritten: No space left on device. Its markers were stored as they stand.'
// A rewrite refused because the file changed meanwhile says so.
std::string RewriteFailedMessage(const EFileError& error);

// Reads one file for its markers (normalising its marker lines, which may
// rewrite it). With clearReadOnly a file that is rewritten gets the owner's
// write bit, so a read-only file is normalised too; a file that is not
// rewritten keeps its permissions. A file that is missing or cannot be read
// raises EFileError naming it and the reason. A rewrite that fails leaves
// the file as it was: its markers come back as it holds them and the user
// report gets RewriteFailedMessage.
TScannedFile ScanFile(const std::string& path, bool clearReadOnly);

// The scan of a directory: one walk of its tree with the mask of all enabled
// file types; each matching file is reported once and read for its markers
// (made writable only when it is rewritten). Symbolic links to folders are
// not followed (the file finder's rules); a folder that cannot be read goes
// to OnUnreadableDir and OnFileError and the walk goes on. A file that vanishes or
// cannot be read during the walk goes to OnFileError and the walk goes on
// with the next file; a file whose rewrite fails goes to OnFileError and on
// to OnScanned with its markers as read; any other error ends the walk and
// reaches the caller.
struct TScanItem;
class TScanPipeline;

class TDirectoryScan {
public:
    TDirectoryScan();
    ~TDirectoryScan();
    TDirectoryScan(const TDirectoryScan&) = delete;
    TDirectoryScan& operator=(const TDirectoryScan&) = delete;

    // A file is about to be read.
    std::function<void(const std::string& path)> OnScanning;
    // When above zero, OnScanning hears of the first file of the run and
    // then of a file at most once in that many milliseconds (a file read
    // ahead on another thread costs a second look at its status when it is
    // announced; a progress title is not shown more often anyway).
    int AnnounceEveryMs = 0;
    // A file of the walk is handed on, read or not (it may have been read
    // ahead on another thread): before OnScanned or OnFileError.
    std::function<void(const std::string& path)> OnFound;
    // A file was read; the handler may take its marker list.
    std::function<void(TScannedFile& file)> OnScanned;
    // A file was left out, or could not be rewritten (the message says
    // which); by default the message goes to the user report.
    std::function<void(const std::string& path, const std::string& message)> OnFileError;
    // Something the walk did or left alone that is no failure (a leftover
    // temporary file removed); by default the message goes to OnFileError
    // when set, else to the user report as a notice.
    std::function<void(const std::string& path, const std::string& message)> OnNotice;
    // When set, asked for each file before it is read, on any thread: true
    // when the stamp shows the file as the caller last stored it. Such a file
    // is not read; it reaches OnScanned with Unchanged set.
    std::function<bool(const std::string& path, const TFileStamp& stamp)> IsUnchanged;
    // A file of the walk could not be read (it is there, but access was
    // denied or the read failed): what the library knows of it stays.
    std::function<void(const std::string& path)> OnUnreadable;
    // A folder of the walk could not be opened or read whole (it is there,
    // but access was denied or the read failed): what the library knows of
    // the files under it stays. Told before anything found in it, and to
    // OnFileError (or the user report) as well.
    std::function<void(const std::string& dir)> OnUnreadableDir;
    // A rewrite of the run was committed, refused or failed (the outcome says
    // which; the file's stamp as the write left it when it succeeded).
    std::function<void(const TWriteOutcome& outcome)> OnRewriteCommitted;

    // Walks dir with the given mask (the mask of all enabled file types when
    // empty is passed) and returns when the walk is over or stopped. Files
    // and Markers count what this run reported to OnScanned.
    void Run(const std::string& dir, const std::string& mask = {});
    // Ends a running walk before its next entry (from a handler or from the
    // pending-message pass).
    void Stop();
    bool Running() const;

    int Files = 0;
    int Markers = 0;

private:
    // Reads one file entry (any thread).
    void ReadItem(TScanItem& item) const;
    // Hands one entry on (the calling thread, in walk order); an entry read
    // before it was announced is read again when it changed since.
    void DeliverItem(TScanItem& item, bool announced);
    // Whether OnScanning hears of the next file (see AnnounceEveryMs).
    bool AnnounceDue();
    void ReportCommits(std::vector<TWriteOutcome> outcomes);
    void FoundFile(TFileFind& finder);
    // A file named like a temporary file of a write: one of exactly that
    // form that no running write holds is removed, anything else is left
    // alone; both are reported through OnNotice.
    void FoundLeftover(const std::string& path);
    void FoundTooLong(const std::string& path);
    void FoundUnreadableDir(const std::string& dir, int error);
    void Report(const std::string& path, const std::string& message);
    void Notify(const std::string& path, const std::string& message);
    TFileFind Finder_;
    TScanPipeline* Pipeline_ = nullptr;                                   // while a run on several threads goes on
    std::unique_ptr<TWriteBatch> Batch_;                                  // the rewrites of the run
    std::optional<std::chrono::steady_clock::time_point> LastAnnounced_;  // during a run
};

// Whether the path names a directory (through symbolic links).
bool DirectoryExists(const std::string& path);

}  // namespace pinlore
