// Prepared writes and their batches, and several files written in step: the
// writes of a scan and of a type rename, which share their syncs.
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/FileIO.h"
#include "base/FileIOInternal.h"

namespace pinlore {

using namespace fileio_detail;

// --- prepared writes and their batches ----------------------------------------

TPendingWrite::~TPendingWrite() { Discard(); }

TPendingWrite::TPendingWrite(TPendingWrite&& other) noexcept { *this = std::move(other); }

TPendingWrite& TPendingWrite::operator=(TPendingWrite&& other) noexcept {
    if (this == &other) return *this;
    Discard();
    FileName_ = std::move(other.FileName_);
    Target_ = std::move(other.Target_);
    TempName_ = std::move(other.TempName_);
    Fd_ = std::exchange(other.Fd_, -1);
    Device_ = other.Device_;
    Stamp_ = other.Stamp_;
    Expected_ = std::move(other.Expected_);
    return *this;
}

void TPendingWrite::Discard() {
    if (Fd_ < 0) return;
    ::close(Fd_);
    Fd_ = -1;
    if (!TempName_.empty()) ::unlink(TempName_.c_str());
    TempName_.clear();
}

TPendingWrite PrepareFileWrite(const std::string& fileName, std::string_view bytes, bool makeWritable,
                               const TFileVersion* expected) {
    TWriteTarget t = CheckWriteTarget(fileName, makeWritable, expected);
    TPendingWrite write;
    write.FileName_ = fileName;
    write.Target_ = t.Path;
    if (t.Exists && t.St.st_nlink > 1) {
        // Kept in place so the links stay; a rare case, written at once.
        WriteHardLinked(fileName, t, {&bytes, 1}, expected);
        StampOfPath(t.Path, write.Stamp_);
        return write;
    }
    if (expected) write.Expected_ = *expected;
    const struct stat* original = t.Exists ? &t.St : nullptr;
    TFd fd(OpenUnnamedTemporary(t.Path));
    if (fd.Get() < 0) fd = TFd(CreateTemporarySibling(t.Path, write.TempName_));
    if (fd.Get() < 0) Fail(EFileError::CannotCreate, fileName, errno);
    int err = FillTemporary(fd.Get(), {&bytes, 1}, original, t.Mode, false);
    struct stat st {};
    if (err == 0 && ::fstat(fd.Get(), &st) != 0) err = errno;
    if (err != 0) {
        if (!write.TempName_.empty()) ::unlink(write.TempName_.c_str());
        write.TempName_.clear();
        Fail(EFileError::CannotCreate, fileName, err);
    }
    write.Device_ = static_cast<std::uint64_t>(st.st_dev);
    // Our own write: its time is the one the file keeps (a rename keeps it).
    write.Stamp_ = FileStampOf(st, std::numeric_limits<std::int64_t>::max());
    write.Fd_ = fd.Release();
    return write;
}

void WriteFileStreamed(const std::string& fileName,
                       const std::function<void(const std::function<void(std::string_view)>& put)>& fill) {
    TWriteTarget t = CheckWriteTarget(fileName, false, nullptr);
    if (t.Exists && t.St.st_nlink > 1) {
        // Written in place, after a backup copy, from the whole text.
        std::string bytes;
        fill([&bytes](std::string_view piece) { bytes.append(piece); });
        WriteFileBytes(fileName, bytes);
        return;
    }
    TPendingWrite write;
    write.FileName_ = fileName;
    write.Target_ = t.Path;
    TFd fd(OpenUnnamedTemporary(t.Path));
    if (fd.Get() < 0) fd = TFd(CreateTemporarySibling(t.Path, write.TempName_));
    if (fd.Get() < 0) Fail(EFileError::CannotCreate, fileName, errno);
    int err = FillTemporary(fd.Get(), {}, t.Exists ? &t.St : nullptr, t.Mode, false);
    struct stat st {};
    if (err == 0 && ::fstat(fd.Get(), &st) != 0) err = errno;
    write.Fd_ = fd.Release();  // the pending write removes its temporary file from here on
    if (err != 0) Fail(EFileError::CannotCreate, fileName, err);
    write.Device_ = static_cast<std::uint64_t>(st.st_dev);
    fill([&write, &fileName](std::string_view piece) {
        while (!piece.empty()) {
            const ssize_t n = ::write(write.Fd_, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail(EFileError::CannotCreate, fileName, errno);
            piece.remove_prefix(static_cast<std::size_t>(n));
        }
    });
    if (::fstat(write.Fd_, &st) != 0) Fail(EFileError::CannotCreate, fileName, errno);
    write.Stamp_ = FileStampOf(st, std::numeric_limits<std::int64_t>::max());
    // Committed as a scan's rewrites are: synced, renamed, the folder synced.
    TWriteBatch batch(1);
    batch.Add(std::move(write));
    for (auto& outcome : batch.Finish())
        if (outcome.Error) throw *outcome.Error;
}

namespace {

// The threads that sync a group of files: each waits for its own file's
// writeback and the file system's journal, and the waits overlap.
constexpr std::size_t kSyncThreads = 4;

// Syncs a group of descriptors on one file system, each on its own (data
// only for files, whose size and blocks come with it; fully for folders),
// several at once on a few threads. Never a sync of the whole file system:
// that would wait for every other program's unwritten data as well. 0 or
// the errno of the first sync that failed.
int SyncTogether(const std::vector<int>& fds, bool folders = false) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < fds.size();) {
            if ((folders ? ::fsync(fds[i]) : ::fdatasync(fds[i])) == 0) continue;
            int none = 0;
            failure.compare_exchange_strong(none, errno);
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = std::min(fds.size(), kSyncThreads);
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer syncs at once
        }
    }
    work();
    for (auto& helper : helpers) helper.join();
    return failure;
}

// Commits a batch; returns what became of each write.
std::vector<TWriteOutcome> CommitWrites(std::vector<TPendingWrite>& writes, std::vector<int>& fds,
                                        std::vector<std::uint64_t>& devices) {
    std::vector<TWriteOutcome> outcomes(writes.size());
    // Start the writeback of every file before waiting for any.
    for (int fd : fds) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    std::map<std::uint64_t, std::vector<int>> byDevice;
    for (std::size_t i = 0; i < fds.size(); ++i) byDevice[devices[i]].push_back(fds[i]);
    std::map<std::uint64_t, int> syncError;
    for (const auto& [device, group] : byDevice) syncError[device] = SyncTogether(group);

    // Each file is checked to be still what was read, then its temporary
    // file gets a free name beside it and takes its place. A kill between
    // the two steps leaves a file of the temporary name's exact form, which
    // the next scan removes.
    std::vector<struct stat> renamed(writes.size());
    std::vector<bool> done(writes.size(), false);
    std::int64_t latestChange = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        TPendingWrite& w = writes[i];
        TWriteOutcome& out = outcomes[i];
        out.FileName = w.FileName();
        int err = syncError[devices[i]];
        if (err == 0 && w.Expected() && !StillExpected(w.Target(), &*w.Expected())) {
            out.Error.emplace(EFileChanged(w.FileName()));
            out.Changed = true;
            ::close(fds[i]);
            continue;
        }
        std::string name = w.TempName();
        if (err == 0 && name.empty()) err = NameUnnamed(fds[i], w.Target(), name);
        if (err == 0 && ::rename(name.c_str(), w.Target().c_str()) != 0) err = errno;
        if (err != 0) {
            if (!name.empty()) ::unlink(name.c_str());
            out.Error.emplace(EFileError::CannotCreate, w.FileName(), err);
            ::close(fds[i]);
            continue;
        }
        done[i] = ::fstat(fds[i], &renamed[i]) == 0;
        if (done[i])
            latestChange =
                std::max<std::int64_t>(latestChange, static_cast<std::int64_t>(renamed[i].st_ctim.tv_sec) * 1000000000 +
                                                         renamed[i].st_ctim.tv_nsec);
    }
    // Stamps: the status right after each rename, sure only when a look
    // taken once the clock has left the rename's tick finds it unchanged.
    while (latestChange > 0 && FileClockNs() <= latestChange) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::int64_t after = FileClockNs();
    std::map<std::uint64_t, std::set<std::string>> folders;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (outcomes[i].Error) continue;
        // The status after the rename must be the text as written: a program
        // that wrote the file between the rename and that look (saving it the
        // moment it changed) would otherwise have its change taken for ours.
        const TFileStamp& written = writes[i].Stamp();
        const TFileStamp found = FileStampOf(renamed[i], std::numeric_limits<std::int64_t>::max());
        const bool asWritten =
            done[i] && found.Inode == written.Inode && found.Size == written.Size && found.MtimeNs == written.MtimeNs;
        struct stat again {};
        const bool sure = asWritten && ::fstat(fds[i], &again) == 0 && SameStatus(again, renamed[i]);
        outcomes[i].Stamp = done[i] ? FileStampOf(renamed[i], after) : TFileStamp{};
        if (!sure) outcomes[i].Stamp.MtimeNs = TFileStamp::kUnsure;
        ::close(fds[i]);
        folders[devices[i]].insert(ParentDir(writes[i].Target()));
    }
    // The renames: each folder once (best effort, as a single write does).
    for (const auto& [device, dirs] : folders) {
        std::vector<TFd> open;
        std::vector<int> dirFds;
        for (const auto& dir : dirs) {
            open.emplace_back(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (open.back().Get() >= 0) dirFds.push_back(open.back().Get());
        }
        if (!dirFds.empty()) (void)SyncTogether(dirFds, true);
    }
    return outcomes;
}

}  // namespace

struct TWriteBatch::TShared {
    std::mutex Mutex;
    std::vector<TWriteOutcome> Outcomes;
    std::thread Committer;
    std::atomic<bool> Committing{false};
    void Join() {
        if (Committer.joinable()) Committer.join();
    }
};

TWriteBatch::TWriteBatch(std::size_t filesPerBatch)
    : FilesPerBatch_(std::max<std::size_t>(filesPerBatch, 1)), Shared_(std::make_shared<TShared>()) {
    // A batch may grow while the last commit syncs only where the process
    // may open descriptors enough for both batches at their largest, with
    // room to spare for the scan's own (a desktop session's usual limit of
    // 1024 is not).
    struct rlimit limit {};
    GrowTo_ = FilesPerBatch_;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 8 * FilesPerBatch_ + 1024))
        GrowTo_ = 2 * FilesPerBatch_;
}

TWriteBatch::~TWriteBatch() {
    try {
        Finish();
    } catch (...) {}
}

void TWriteBatch::Add(TPendingWrite write) {
    if (write.Done()) return;
    Open_.push_back(std::move(write));
    if (Open_.size() < FilesPerBatch_) return;
    // While the last commit still syncs, the next batch grows instead of its
    // owner waiting, where there are descriptors enough (each write holds one).
    if (Shared_->Committing && Open_.size() < GrowTo_) return;
    StartCommit();
}

void TWriteBatch::StartCommit() {
    Shared_->Join();  // one commit at a time
    if (Open_.empty()) return;
    // The descriptors leave the pending writes, which then hold nothing to
    // discard: the committer owns them.
    auto writes = std::make_shared<std::vector<TPendingWrite>>(std::move(Open_));
    Open_.clear();
    auto fds = std::make_shared<std::vector<int>>();
    auto devices = std::make_shared<std::vector<std::uint64_t>>();
    for (auto& w : *writes) {
        fds->push_back(std::exchange(w.Fd_, -1));
        devices->push_back(w.Device_);
    }
    auto shared = Shared_;
    auto commit = [shared, writes, fds, devices] {
        std::vector<TWriteOutcome> outcomes = CommitWrites(*writes, *fds, *devices);
        {
            std::lock_guard<std::mutex> lock(shared->Mutex);
            for (auto& o : outcomes) shared->Outcomes.push_back(std::move(o));
        }
        shared->Committing = false;
    };
    Shared_->Committing = true;
    try {
        Shared_->Committer = std::thread(commit);
    } catch (const std::system_error&) {
        commit();  // no thread to be had: commit here
    }
}

std::vector<TWriteOutcome> TWriteBatch::Finish() {
    StartCommit();
    Shared_->Join();
    return TakeOutcomes();
}

std::vector<TWriteOutcome> TWriteBatch::TakeOutcomes() {
    std::lock_guard<std::mutex> lock(Shared_->Mutex);
    return std::exchange(Shared_->Outcomes, {});
}

// --- several files in step ----------------------------------------------------

namespace {
// FileStillIs for a file that was just renamed by us, which changed its
// status change time and nothing else.
bool StillAfterRename(const std::string& path, const TFileVersion& version) {
    TFileVersion moved = version;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    moved.CtimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return FileStillIs(path, moved);
}
}  // namespace

struct TFileSetWrite::TEntry {
    std::string FileName;
    std::string Target;
    TFileVersion Expected;
    std::string NewName;  // the new text, named beside the file
    std::string OldName;  // once swapped: the old text, named beside the file
    bool Swapped = false;
    // A hard-linked file is written in place; its texts stay in memory.
    bool InPlace = false;
    std::string NewBytes, OldBytes;
    TFd Fd;  // the new text's, until it is synced
    std::uint64_t NewHash = 0;
    // The file as the swap left it: an undo puts the old text back only
    // over exactly that, never over a change someone made since.
    TFileVersion Swapped_;
    void NoteSwapped() {
        struct stat st {};
        if (::stat(Target.c_str(), &st) == 0) Swapped_ = JustWritten(st, NewHash);
    }
};

TFileSetWrite::TFileSetWrite() = default;

TFileSetWrite::~TFileSetWrite() {
    if (!Finished_) Undo();
    for (auto& e : Entries_)
        if (!e->NewName.empty()) ::unlink(e->NewName.c_str());
}

void TFileSetWrite::Add(const std::string& fileName, std::string bytes, const TFileVersion& expected) {
    TWriteTarget t = CheckWriteTarget(fileName, false, &expected);
    auto e = std::make_unique<TEntry>();
    e->FileName = fileName;
    e->Target = t.Path;
    e->Expected = expected;
    if (t.Exists && t.St.st_nlink > 1) {
        e->InPlace = true;
        e->NewHash = ContentHashOf(bytes);
        e->NewBytes = std::move(bytes);
        Entries_.push_back(std::move(e));
        return;
    }
    e->NewHash = ContentHashOf(bytes);
    e->Fd = TFd(CreateTemporarySibling(t.Path, e->NewName));
    if (e->Fd.Get() < 0) Fail(EFileError::CannotCreate, fileName, errno);
    // Synced with the others before the swap; the writeback starts now.
    const std::string_view view = bytes;
    int err = FillTemporary(e->Fd.Get(), {&view, 1}, t.Exists ? &t.St : nullptr, t.Mode, false);
    if (err != 0) {
        ::unlink(e->NewName.c_str());
        Fail(EFileError::CannotCreate, fileName, err);
    }
    ::sync_file_range(e->Fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    Entries_.push_back(std::move(e));
}

void TFileSetWrite::SwapIn() {
    std::set<std::string> folders;
    std::vector<int> fds;
    for (auto& e : Entries_) {
        folders.insert(ParentDir(e->Target));
        if (e->Fd.Get() >= 0) fds.push_back(e->Fd.Get());
    }
    // No file takes its new text before every new text is durable.
    if (int err = SyncTogether(fds)) {
        for (auto& e : Entries_)
            if (e->Fd.Get() >= 0) Fail(EFileError::CannotCreate, e->FileName, err);
    }
    for (auto& e : Entries_) e->Fd.Close();
    for (const auto& dir : folders) SyncDir(dir);  // the new names are durable
    for (auto& e : Entries_) {
        try {
            if (e->InPlace) {
                e->OldBytes = ReadFileBytes(e->Target);
                TWriteTarget t = CheckWriteTarget(e->Target, false, &e->Expected);
                const std::string_view view = e->NewBytes;
                WriteHardLinked(e->FileName, t, {&view, 1}, &e->Expected);
                e->Swapped = true;
                e->NoteSwapped();
                continue;
            }
            if (!FileStillIs(e->Target, e->Expected)) throw EFileChanged(e->FileName);
            // Exchanged, the old text keeps a name beside the file until the
            // end, and is checked once more: a change that slipped in between
            // is put back at once.
            if (::renameat2(AT_FDCWD, e->NewName.c_str(), AT_FDCWD, e->Target.c_str(), RENAME_EXCHANGE) == 0) {
                e->OldName = std::exchange(e->NewName, {});
                e->Swapped = true;
                e->NoteSwapped();
                if (!StillAfterRename(e->OldName, e->Expected)) throw EFileChanged(e->FileName);
            } else {
                if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                    Fail(EFileError::CannotCreate, e->FileName, errno);
                // No exchange on this file system: a second name for the old
                // text first, then the rename.
                std::string oldName;
                for (int attempt = 0; attempt < 100; ++attempt) {
                    oldName = TemporaryName(e->Target);
                    if (::link(e->Target.c_str(), oldName.c_str()) == 0) break;
                    if (errno != EEXIST) Fail(EFileError::CannotCreate, e->FileName, errno);
                    oldName.clear();
                }
                if (oldName.empty()) Fail(EFileError::CannotCreate, e->FileName, EEXIST);
                e->OldName = oldName;
                if (::rename(e->NewName.c_str(), e->Target.c_str()) != 0) {
                    const int err = errno;
                    ::unlink(e->OldName.c_str());
                    e->OldName.clear();
                    Fail(EFileError::CannotCreate, e->FileName, err);
                }
                e->NewName.clear();
                e->Swapped = true;
                e->NoteSwapped();
            }
        } catch (...) {
            Undo();
            throw;
        }
    }
    for (const auto& dir : folders) SyncDir(dir);
}

bool TFileSetWrite::Undo() {
    bool ok = true;
    for (auto it = Entries_.rbegin(); it != Entries_.rend(); ++it) {
        TEntry& e = **it;
        if (!e.Swapped) continue;
        if (!FileStillIs(e.Target, e.Swapped_)) {
            // Someone wrote the file since it took its new text: theirs
            // stays, and the next reload reads it.
            ok = false;
            Problems.push_back("\"" + e.FileName +
                               "\" was changed by another program after it took its new text; "
                               "it was left as it is.");
            if (!e.OldName.empty()) ::unlink(e.OldName.c_str());
            e.OldName.clear();
            e.Swapped = false;
            continue;
        }
        if (e.InPlace) {
            try {
                WriteFileBytes(e.Target, e.OldBytes);
                e.Swapped = false;
            } catch (const EFileError& error) {
                ok = false;
                Problems.push_back(error.what());
            }
            continue;
        }
        if (::rename(e.OldName.c_str(), e.Target.c_str()) == 0) {
            e.OldName.clear();
            e.Swapped = false;
            SyncDir(ParentDir(e.Target));
        } else {
            ok = false;
            Problems.push_back("\"" + e.FileName + "\" could not be put back (" + std::strerror(errno) +
                               "); its earlier text is in \"" + e.OldName + "\".");
        }
    }
    return ok;
}

void TFileSetWrite::Finish() {
    Finished_ = true;
    for (auto& e : Entries_) {
        if (!e->OldName.empty()) ::unlink(e->OldName.c_str());
        e->OldName.clear();
    }
}

}  // namespace pinlore
