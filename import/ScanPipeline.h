#pragma once
// A directory walk whose files are read on worker threads: one thread walks
// (with the file finder, so its rules and hooks hold), several read and list
// the files found, and the calling thread takes the results one by one in the
// order of the walk. Whatever the number of threads, the caller sees the same
// files in the same order, on its own thread; only where the reading runs
// changes.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "import/DirectoryImport.h"
#include "import/FILEFIND.h"
#include "base/FileIO.h"

namespace pinlore {

// The number of threads that read files during a scan: the environment
// variable PINLORE_THREADS when it holds a number from 1 to 64, else one per
// core. With 1 a scan runs wholly on the calling thread, as a plain walk.
int ScanThreadCount();

// One entry of the walk and what a worker made of it.
struct TScanItem {
    std::string Path;
    // The open folder the walk found it in, and where its name begins in
    // Path: the file is looked at and opened relative to the folder.
    std::shared_ptr<const TOpenDir> Dir;
    std::size_t NameAt = 0;
    bool Leftover = false;  // a temporary file of an interrupted write; not read
    bool TooLong = false;   // a path longer than PATH_MAX; not read
    // A folder that could not be opened or read whole (Path names it; the
    // system's error code); not read.
    bool UnreadableDir = false;
    int DirError = 0;
    // The file's status as a worker first saw it, before reading it: size,
    // inode and exact time (never unsure).
    std::optional<TFileStamp> Seen;
    TScannedFile File;
    std::optional<EFileError> ReadError;     // the file could not be read
    std::optional<EFileError> RewriteError;  // its normalising rewrite failed
    TPendingWrite Rewrite;                   // its prepared rewrite, if any
    std::exception_ptr Failure;              // anything else the worker met
};

class TScanPipeline {
public:
    // Runs on worker threads, for every file entry (never for leftovers).
    std::function<void(TScanItem&)> Work;
    // Runs on the calling thread, for every entry in walk order.
    std::function<void(TScanItem&)> Deliver;
    // The walk's filter of folders left out (used on the walking thread only).
    std::shared_ptr<TWalkFilter> Filter;

    TScanPipeline() = default;
    TScanPipeline(const TScanPipeline&) = delete;
    TScanPipeline& operator=(const TScanPipeline&) = delete;

    // Walks dir with the mask using the given number of reading threads and
    // returns when every entry was delivered, or Stop was called, or Deliver
    // raised (the error goes on to the caller once the threads are gone).
    // The pending-message pass runs on the calling thread while it waits.
    void Run(const std::string& dir, const std::string& mask, int threads);
    // Ends the run before the next delivery; entries read ahead are dropped.
    void Stop();
    bool Running() const { return Running_; }

private:
    bool Running_ = false;
    struct TState;
    TState* State_ = nullptr;
};

}  // namespace pinlore
