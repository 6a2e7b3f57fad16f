/*
 * Walks a folder and lists the markers of each matching file, handing the results to callbacks.
 * Run picks one of two walks: a TScanPipeline whose Work reads items on several threads and whose
 * Deliver hands them over in turn, or a single TFileFind walk whose FoundFile reads and delivers
 * each file itself. Both paths go through ReadItem (status, unchanged check, marker listing with
 * deferred rewrites) and then DeliverItem (reporting, batching rewrites, counting). Rewrites
 * gather in Batch_, which exists only during Run. Messages go to OnFileError or OnNotice, or to
 * UserReport when those are unset.
 */
#include "import/DirectoryImport.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "import/IgnoreRules.h"
#include "import/ScanPipeline.h"
#include "library/UserReport.h"
#include "base/FileIO.h"
#include "markers/FileTypes.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"

namespace pinlore {

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    // An empty path is refused before stat. Because stat follows symbolic links, a link to a
    // folder counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileLeftOutMessage(const EFileError& error, const std::string& outcome) {
    std::string message = error.what();
    // A full stop is added unless the text already ends in '.', '!' or '?', e.g. "Cannot open x"
    // becomes "Cannot open x. The file was skipped."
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
    // A failed rewrite lands in rewriteError rather than throwing, and the markers read still come
    // back.
    file.Markers = ListMarkersOfFile(path, file.IsRead, {.MakeWritable = clearReadOnly, .RewriteError = &rewriteError});
    if (rewriteError) report(RewriteFailedMessage(*rewriteError));
    return file;
}

}  // namespace

std::string RewriteFailedMessage(const EFileError& error) {
    if (error.Changed)
        return "\"" + error.FileName +
               "\" changed while Pinlore was writing it, so it was not rewritten. Its markers "
               "were stored as they were read; the next reload reads it again.";
    // Without a system error code, the exception's own text is the reason.
    std::string reason = error.ErrorCode ? SystemErrorText(error.ErrorCode) : error.what();
    return "\"" + error.FileName + "\" could not be rewritten: " + reason + ". Its markers were stored as they stand.";
}

TScannedFile ScanFile(const std::string& path, bool clearReadOnly) {
    return ScanFileReporting(path, clearReadOnly, [](const std::string& message) { UserReport().ShowError(message); });
}

// --- TDirectoryScan ----------------------------------------------------------

TDirectoryScan::TDirectoryScan() {
    // The finder's callbacks lead to the same handlers the pipeline's items reach in DeliverItem,
    // so both walks report alike.
    Finder_.OnFoundFile = [this](TFileFind& finder) { FoundFile(finder); };
    Finder_.OnFoundLeftover = [this](TFileFind& finder) { FoundLeftover(finder.FoundPath()); };
    Finder_.OnUnreadableDir = [this](TFileFind& finder) {
        FoundUnreadableDir(finder.FoundPath(), finder.FoundError());
    };
    Finder_.OnPathTooLong = [this](TFileFind& finder) { FoundTooLong(finder.FoundPath()); };
}

TDirectoryScan::~TDirectoryScan() = default;

// Both are stopped, so the call works whichever walk is running.
void TDirectoryScan::Stop() {
    if (Pipeline_) Pipeline_->Stop();
    Finder_.SetEnabled(false);
}

// During a pipeline run its own state answers; otherwise whether the finder is enabled.
bool TDirectoryScan::Running() const { return Pipeline_ ? Pipeline_->Running() : Finder_.Enabled(); }

void TDirectoryScan::Report(const std::string& path, const std::string& message) {
    if (OnFileError)
        OnFileError(path, message);
    else
        UserReport().ShowError(message);
}

// Notices fall back to OnFileError, then to UserReport's notice rather than its error.
void TDirectoryScan::Notify(const std::string& path, const std::string& message) {
    if (OnNotice)
        OnNotice(path, message);
    else if (OnFileError)
        OnFileError(path, message);
    else
        UserReport().ShowNotice(message);
}

// Every outcome reaches OnRewriteCommitted, failed or not; a failure is reported first.
void TDirectoryScan::ReportCommits(std::vector<TWriteOutcome> outcomes) {
    for (const auto& o : outcomes) {
        if (o.Error) Report(o.FileName, RewriteFailedMessage(*o.Error));
        if (OnRewriteCommitted) OnRewriteCommitted(o);
    }
}

void TDirectoryScan::FoundLeftover(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link or folder named like a leftover is never
    // unlinked.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsTemporaryFileName(name)) {
        // A backup may be the only good copy of a file, and a file that
        // merely looks like ours is the user's: neither is touched.
        const bool backup = name.find(kBackupSuffix) != std::string::npos;
        Notify(path, "\"" + path + "\" " +
                         (backup ? std::string("may be the backup copy of a file that an interrupted write left behind")
                                 : std::string("is named like a temporary file of Pinlore's but is not one")) +
                         "; it was left as it is.");
        return;
    }
    // A write still running holds its temporary file; one that no write
    // holds was left by a program stopped in the middle.
    if (!LeftoverIsAbandoned(path)) return;
    // If unlink fails, nothing is said, and the file is left as it is.
    if (::unlink(path.c_str()) != 0) return;
    Notify(path, "Removed \"" + path + "\", a temporary copy that an interrupted write left behind.");
}

void TDirectoryScan::FoundUnreadableDir(const std::string& dir, int error) {
    if (OnUnreadableDir) OnUnreadableDir(dir);
    Report(dir, "Cannot open folder \"" + dir + "\". " + std::strerror(error) +
                    ". The folder was skipped; the library keeps what it knew of its files.");
}

void TDirectoryScan::FoundTooLong(const std::string& path) {
    // PATH_MAX counts the terminating NUL, so one byte less is the longest path.
    Report(path, "\"" + path + "\" was left out: its path is longer than the system lets a program open (" +
                     std::to_string(PATH_MAX - 1) + " bytes).");
}

bool TDirectoryScan::AnnounceDue() {
    // Zero or less: every file is announced.
    if (AnnounceEveryMs <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    // The first call of a run is always due. Later calls are due only once AnnounceEveryMs have
    // passed: with 100, calls at 0, 40 and 120 ms announce at 0 and 120.
    if (LastAnnounced_ && now - *LastAnnounced_ < std::chrono::milliseconds(AnnounceEveryMs)) return false;
    LastAnnounced_ = now;
    return true;
}

void TDirectoryScan::Run(const std::string& dir, const std::string& mask) {
    // Counters and the announcement clock start afresh each run.
    Files = 0;
    Markers = 0;
    LastAnnounced_.reset();
    std::string search = mask;
    // An empty mask means every file type the settings know, when there are settings.
    if (search.empty() && FileTypeSettings()) search = AllFileTypesMask(*FileTypeSettings());
    // The folders the settings (and this run) leave out are not walked.
    auto filter = MakeWalkFilter(dir, WalkExclusionsOf(FileTypeSettings()));
    TFileTypeSettingsHold hold;
    // The rewrites of the run share their syncs; the files delivered before
    // an error are committed too, as they were listed.
    Batch_ = std::make_unique<TWriteBatch>();
    // Batch_ is reset on any way out of Run, including an exception.
    struct TBatchEnd {
        TDirectoryScan& Scan;
        ~TBatchEnd() { Scan.Batch_.reset(); }
    } batchEnd{*this};
    const int threads = ScanThreadCount();
    if (threads > 1) {
        TScanPipeline pipeline;
        pipeline.Work = [this](TScanItem& item) { ReadItem(item); };
        pipeline.Deliver = [this](TScanItem& item) { DeliverItem(item, false); };
        pipeline.Filter = filter;
        // Pipeline_ points at a local; TPipelineEnd clears it on every exit, so Stop and Running
        // never reach a destroyed pipeline.
        Pipeline_ = &pipeline;
        struct TPipelineEnd {
            TDirectoryScan& Scan;
            ~TPipelineEnd() { Scan.Pipeline_ = nullptr; }
        } pipelineEnd{*this};
        pipeline.Run(dir, search, threads);
    } else {
        // One walk with the whole mask: a file is reported once, whichever
        // of the extension lists names it.
        Finder_.SetSearch(search);
        Finder_.SetStartPath(dir);
        Finder_.Filter = filter;
        Finder_.SetEnabled(true);
    }
    // Outcomes of rewrites still pending at the end of the walk are reported here.
    ReportCommits(Batch_->Finish());
}

void TDirectoryScan::ReadItem(TScanItem& item) const {
    const std::string& path = item.Path;
    TScannedFile& file = item.File;
    file.Path = path;
    // The status first, where it decides something: whether the file
    // changed, or (read ahead of its announcement) whether it changes before.
    if (IsUnchanged || (Pipeline_ && OnScanning)) {
        const std::int64_t clock = FileClockNs();
        struct stat st {};
        const int rc =
            item.Dir ? ::fstatat(item.Dir->Fd, path.c_str() + item.NameAt, &st, 0) : ::stat(path.c_str(), &st);
        if (rc != 0) {
            item.ReadError.emplace(EFileError::CannotOpen, path, errno);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            item.ReadError.emplace(EFileError::CannotOpen, path, "It is not a regular file");
            return;
        }
        // Seen keeps this status so that DeliverItem can tell whether the file changed after this
        // read.
        item.Seen = FileStampOf(st, std::numeric_limits<std::int64_t>::max());
        file.Stamp = FileStampOf(st, clock);
        if (IsUnchanged && IsUnchanged(path, file.Stamp)) {
            file.Unchanged = true;
            return;
        }
    }
    // The listing reads a missing file as one without markers and gives it
    // no stamp; here a file that is gone must be told apart from an empty one.
    file.Stamp.Size = -1;
    try {
        // The read-only attribute goes only when the file is rewritten.
        file.Markers = ListMarkersOfFile(path, file.IsRead,
                                         {.MakeWritable = true,
                                          .RewriteError = &item.RewriteError,
                                          .Deferred = &item.Rewrite,
                                          .Stamp = &file.Stamp,
                                          .Rewritten = &file.Rewritten,
                                          .DirFd = item.Dir ? item.Dir->Fd : -1,
                                          .Name = item.Dir ? path.c_str() + item.NameAt : nullptr});
    } catch (const EFileError& e) {
        // A CannotOpen with no system code is reworded as a file that is not regular.
        if (e.ErrorCode == 0 && e.Kind == EFileError::CannotOpen)
            item.ReadError.emplace(EFileError::CannotOpen, path, "It is not a regular file");
        else
            item.ReadError = e;
        return;
    }
    if (file.Stamp.Size < 0) item.ReadError.emplace(EFileError::CannotOpen, path, ENOENT);
}

void TDirectoryScan::DeliverItem(TScanItem& item, bool announced) {
    if (item.Leftover) {
        FoundLeftover(item.Path);
        return;
    }
    if (item.TooLong) {
        FoundTooLong(item.Path);
        return;
    }
    if (item.UnreadableDir) {
        FoundUnreadableDir(item.Path, item.DirError);
        return;
    }
    // Only the pipeline delivers with announced false; FoundFile announces before reading.
    if (OnScanning && !announced && AnnounceDue()) {
        OnScanning(item.Path);
        {
            // Read ahead of its announcement: what changed since is read again.
            struct stat st {};
            // An item without Seen counts as changed, so it is read again.
            bool same = item.Seen && (item.Dir ? ::fstatat(item.Dir->Fd, item.Path.c_str() + item.NameAt, &st, 0)
                                               : ::stat(item.Path.c_str(), &st)) == 0;
            if (same) {
                TFileStamp now = FileStampOf(st, std::numeric_limits<std::int64_t>::max());
                same = now.Size == item.Seen->Size && now.MtimeNs == item.Seen->MtimeNs &&
                       now.Inode == item.Seen->Inode && now.CtimeNs == item.Seen->CtimeNs;
            }
            if (!same) {
                TScanItem fresh;
                fresh.Path = item.Path;
                fresh.Dir = item.Dir;
                fresh.NameAt = item.NameAt;
                ReadItem(fresh);
                // The fresh read replaces the whole item, errors and pending rewrite included.
                item = std::move(fresh);
            }
        }
    }
    if (OnFound) OnFound(item.Path);
    if (item.ReadError) {
        const int code = item.ReadError->ErrorCode;
        // A file that is gone gets the short message. Another error, when OnUnreadable is set,
        // tells that the library keeps what it knew; without OnUnreadable it also gets the short
        // message.
        const bool gone = code == 0 || code == ENOENT || code == ENOTDIR || code == EISDIR;
        if (!gone && OnUnreadable) {
            OnUnreadable(item.Path);
            Report(item.Path,
                   FileLeftOutMessage(*item.ReadError, "The file was skipped; the library keeps what it knew of it."));
            return;
        }
        Report(item.Path, FileLeftOutMessage(*item.ReadError, "The file was skipped."));
        return;
    }
    if (item.RewriteError) Report(item.Path, RewriteFailedMessage(*item.RewriteError));
    // An unfinished rewrite joins the batch. TakeOutcomes then reports those rewrites the batch
    // has already committed.
    if (!item.Rewrite.Done()) Batch_->Add(std::move(item.Rewrite));
    ReportCommits(Batch_->TakeOutcomes());
    ++Files;
    Markers += item.File.MarkerCount();
    if (OnScanned) OnScanned(item.File);
}

void TDirectoryScan::FoundFile(TFileFind& finder) {
    TScanItem item;
    item.Path = finder.FoundPath();
    item.Dir = finder.FoundDir();
    item.NameAt = finder.FoundNameAt();
    // Announced before reading, so DeliverItem gets true and neither announces again nor checks
    // for changes.
    if (OnScanning && AnnounceDue()) OnScanning(item.Path);
    ReadItem(item);
    DeliverItem(item, true);
}

}  // namespace pinlore
