#pragma once
// Storing scanned files into the library: the store of one scanned file that
// reloads and imports share, the library transaction around the stores, the
// stores of the directory wizard's Add and of the file import window's Add,
// and the import of a directory.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/DirectoryImport.h"

namespace pinlore {

// Stores one scanned file: its row, then its markers from the last to the
// first. The marker list is freed once stored. A row writer, when given,
// stores the same rows faster (the records then get no Id, and stay in the
// list until the file goes: a scan frees them on the thread that read them).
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

// The first step of storing a scanned folder, inside an open transaction:
// the library's entries under dir go (DeleteEntriesUnder; unless deleteRows
// is false: the caller deletes them later), and dir becomes a search path
// unless it is one or recordSearchPath is false. step runs after the
// deletion of the markers, after that of the files and after the search path.
void ReplaceEntriesUnder(const std::string& dir, TLibraryTransaction& transaction, bool deleteRows,
                         bool recordSearchPath, const std::function<void()>& step = {});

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

}  // namespace pinlore
