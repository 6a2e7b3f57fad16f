#pragma once
// Bringing files into the library: the scan of a directory (one walk, each
// matching file read for its markers), the stores of the directory wizard's
// Add and of the file import window's Add, and the store of one scanned file
// that reloads and imports share.
#include <functional>
#include <memory>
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
    bool IsRead = false;                   // its read marker says true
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
// not followed and unreadable folders are skipped (the file finder's rules). A file that vanishes or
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
    // A file of the walk is handed on, read or not (it may have been read
    // ahead on another thread): before OnScanned or OnFileError.
    std::function<void(const std::string& path)> OnFound;
    // A file was read; the handler may take its marker list.
    std::function<void(TScannedFile& file)> OnScanned;
    // A file was left out, or could not be rewritten (the message says
    // which); by default the message goes to the user report.
    std::function<void(const std::string& path, const std::string& message)> OnFileError;
    // When set, asked for each file before it is read, on any thread: true
    // when the stamp shows the file as the caller last stored it. Such a file
    // is not read; it reaches OnScanned with Unchanged set.
    std::function<bool(const std::string& path, const TFileStamp& stamp)> IsUnchanged;
    // A file of the walk could not be read (it is there, but access was
    // denied or the read failed): what the library knows of it stays.
    std::function<void(const std::string& path)> OnUnreadable;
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
    void ReportCommits(std::vector<TWriteOutcome> outcomes);
    void FoundFile(TFileFind& finder);
    // A file named like a temporary file of a write: one of exactly that
    // form that no running write holds is removed, anything else is left
    // alone; both are reported through OnFileError.
    void FoundLeftover(const std::string& path);
    void FoundTooLong(const std::string& path);
    void Report(const std::string& path, const std::string& message);
    TFileFind Finder_;
    TScanPipeline* Pipeline_ = nullptr;  // while a run on several threads goes on
    std::unique_ptr<TWriteBatch> Batch_;  // the rewrites of the run
};

// Stores one scanned file: its row, then its markers from the last to the
// first. The marker list is freed once stored. A row writer, when given,
// stores the same rows faster (the records then get no Id; they are freed).
class TScanRowWriter;
void StoreScannedFile(TScannedFile& file, TScanRowWriter* writer = nullptr);

// A write transaction on the library for the lifetime of the object. It
// takes the write lock at once, waiting while another program writes; a
// library that stays busy or cannot be written raises EDatabaseError. Commit
// ends it (a failed commit raises EDatabaseError and stores nothing);
// Rollback drops it. When the object goes while the transaction is still
// open, an error ended the work: what was stored until then is committed
// (a failure then is reported). Inside a transaction already open it does
// nothing.
class TLibraryTransaction {
public:
    TLibraryTransaction();
    ~TLibraryTransaction();
    TLibraryTransaction(const TLibraryTransaction&) = delete;
    TLibraryTransaction& operator=(const TLibraryTransaction&) = delete;

    void Commit();
    void Rollback() noexcept;

private:
    bool Started_ = false;
};

// Deletes the library's markers and file rows of a folder's contents (or of
// one file) inside an open TLibraryTransaction. When a delete fails, the
// transaction is rolled back and EDatabaseError raised: storing the files
// again on top of rows that are still there would list them twice.
void DeleteEntriesUnder(const std::string& path, TLibraryTransaction& transaction);

// The directory wizard's Add, in one transaction: the library's markers and
// file rows of dir and its contents are deleted, dir is recorded as a search
// path unless it is one, and each file is stored with its markers from the
// last to the first. The files are emptied. step runs after the deletion of
// the markers, after that of the files, after the search path and after each
// file (files + 3 times). Without files nothing happens and the result is
// false.
bool AddScannedDirectory(const std::string& dir, std::vector<TScannedFile>& files,
                         const std::function<void()>& step = {});

// The file import window's Add: for each file in order, the library's markers
// and file rows of that file are deleted, its file row stored and its markers
// stored from the first to the last. The records stay in the files' lists,
// stored, with their Ids. step runs after each deletion, after each file row
// and after each marker (3 per file plus the markers).
void AddScannedFiles(std::vector<TScannedFile>& files, const std::function<void()>& step = {});

// Scans dir as the wizard does and stores what it finds as the wizard's Add
// does, one file after another so that a large tree is never held in memory.
// Raises EImportError without touching the library when dir is not a
// directory ("Directory not exist!"), when no file type is enabled, or when
// no file under dir is of an enabled file type (as the wizard's Add does
// nothing without rows). The counts receive the files and markers
// stored. With showProgress the progress routines report the work.
class EImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
void ImportDirectory(const std::string& dir, int& markerCount, int& fileCount, bool showProgress);

// Whether the path names a directory (through symbolic links).
bool DirectoryExists(const std::string& path);

}  // namespace pinlore
