#include "markers/FileIO.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace pinlore {

namespace {

const char* KindText(EFileError::TKind kind) {
    return kind == EFileError::CannotOpen ? "Cannot open file" : "Cannot create file";
}

[[noreturn]] void Fail(EFileError::TKind kind, const std::string& fileName, int errorCode) {
    throw EFileError(kind, fileName, errorCode);
}

// Closes a descriptor on every path out of a scope.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd(TFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    int Get() const { return fd_; }
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int Release() { return std::exchange(fd_, -1); }
    // Returns 0 or the errno of close.
    int Close() {
        if (fd_ < 0) return 0;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Returns 0 or errno.
int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads the rest of an open file; returns 0 or errno.
int ReadAll(int fd, std::string& out, std::size_t sizeHint) {
    out.clear();
    out.resize(sizeHint + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2 + 4096);
        ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        // All the bytes the size promised, and not one more although there
        // was room: the end, without another call to find it.
        if (sizeHint > 0 && used == sizeHint) break;
    }
    out.resize(used);
    return 0;
}

std::string ParentDir(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the path that is finally written. Returns 0 or errno.
int ResolveLinks(const std::string& fileName, std::string& target) {
    target = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(static_cast<std::size_t>(n));
        target = (!link.empty() && link[0] == '/') ? link : ParentDir(target) + "/" + link;
    }
    return ELOOP;
}

mode_t CurrentUmask() {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Name of a file next to target: "." + the file's name (cut short enough that
// a name at the length limit still leaves room) + suffix + "XXXXXX".
std::string SiblingPattern(const std::string& target, std::string_view suffix) {
    constexpr std::size_t kKeep = 128;
    std::string base = BaseName(target);
    if (base.size() > kKeep) base.resize(kKeep);
    return ParentDir(target) + "/." + base + std::string(suffix) + "XXXXXX";
}

// A new, exclusively created file next to target; returns its descriptor or -1 (errno set).
int CreateSibling(const std::string& target, std::string_view suffix, std::string& name) {
    name = SiblingPattern(target, suffix);
    return ::mkostemp(name.data(), O_CLOEXEC);
}

// Gives the unnamed file fd a free name next to target; 0 or errno.
int NameUnnamed(int fd, const std::string& target, std::string& name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = SiblingPattern(target, kTemporarySuffix);
        for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name[i] = kChars[(seed >> 33) % (sizeof(kChars) - 1)];
        }
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void SyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

// Fills a new temporary file: the bytes, owner and group, mode; synced unless
// the caller syncs it later. 0 or errno.
int FillTemporary(int fd, std::string_view bytes, const struct stat* original, mode_t mode, bool sync = true) {
    int err = WriteAllAt(fd, bytes, 0);
    if (err == 0 && original) {
        // Owner and group where the system allows it; the mode after, since a
        // change of owner can clear the set-id bits.
        if (::fchown(fd, original->st_uid, original->st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), original->st_gid);
    }
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && sync && ::fsync(fd) != 0) err = errno;
    return err;
}

// Writes through a temporary file renamed over target; 0 or errno. The file
// is written unnamed where the file system allows it and named just before
// the rename, so that a kill in the middle leaves nothing behind.
int WriteByRename(const std::string& target, std::string_view bytes, const struct stat* original, mode_t mode) {
    std::string tempName;
    int err = 0;
    {
        TFd fd(::open(ParentDir(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd.Get() >= 0) {
            err = FillTemporary(fd.Get(), bytes, original, mode);
            if (err != 0) return err;  // the unnamed file goes with its descriptor
            err = NameUnnamed(fd.Get(), target, tempName);
            if (err != 0) tempName.clear();  // no /proc: the named way below
        }
    }
    if (tempName.empty()) {
        TFd fd(CreateSibling(target, kTemporarySuffix, tempName));
        if (fd.Get() < 0) return errno;
        err = FillTemporary(fd.Get(), bytes, original, mode);
        if (int closeErr = fd.Close(); err == 0) err = closeErr;
    }
    if (err == 0 && ::rename(tempName.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tempName.c_str());
        return err;
    }
    SyncDir(ParentDir(target));
    return 0;
}

// Copies size bytes from the start of one file to the start of another
// through the kernel, without holding them in memory; 0 or errno.
int CopyContents(int from, int to, std::size_t size) {
    off_t in = 0, out = 0;
    while (static_cast<std::size_t>(in) < size) {
        ssize_t n = ::copy_file_range(from, &in, to, &out, size - static_cast<std::size_t>(in), 0);
        if (n > 0) continue;
        if (n == 0) return EIO;  // the file shrank under us
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return errno;
        // Not offered here: plain reads and writes through a small buffer.
        std::string chunk(1 << 20, '\0');
        while (static_cast<std::size_t>(in) < size) {
            ssize_t r = ::pread(from, chunk.data(), std::min(chunk.size(), size - static_cast<std::size_t>(in)), in);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return errno;
            if (r == 0) return EIO;
            if (int err = WriteAllAt(to, std::string_view(chunk.data(), static_cast<std::size_t>(r)), out)) return err;
            in += r;
            out += r;
        }
    }
    return 0;
}

// Writes a hard-linked file in place, keeping a backup until it is done; 0 or errno.
int WriteInPlace(const std::string& target, std::string_view bytes, const struct stat& original) {
    TFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.Get() < 0) return errno;
    const std::size_t oldSize = static_cast<std::size_t>(original.st_size);

    std::string backupName;
    TFd backup(CreateSibling(target, kBackupSuffix, backupName));
    if (backup.Get() < 0) return errno;
    int err = CopyContents(fd.Get(), backup.Get(), oldSize);
    if (err == 0 && ::fsync(backup.Get()) != 0) err = errno;
    if (err != 0) {
        ::unlink(backupName.c_str());
        return err;
    }
    SyncDir(ParentDir(target));

    err = WriteAllAt(fd.Get(), bytes, 0);
    if (err == 0 && ::ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) != 0) err = errno;
    if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
    if (err == 0) {
        backup.Close();
        ::unlink(backupName.c_str());
        return 0;
    }
    // Put the old text back in place; when even that fails the backup copy
    // takes the file's place, so the text survives though the links part.
    bool restored = CopyContents(backup.Get(), fd.Get(), oldSize) == 0 &&
                    ::ftruncate(fd.Get(), static_cast<off_t>(oldSize)) == 0 && ::fsync(fd.Get()) == 0;
    backup.Close();
    if (restored)
        ::unlink(backupName.c_str());
    else
        ::rename(backupName.c_str(), target.c_str());
    return err;
}

}  // namespace

EFileError::EFileError(TKind kind, const std::string& fileName, const std::string& reason)
    : std::runtime_error(std::string(KindText(kind)) + " \"" + fileName + "\". " + reason),
      Kind(kind),
      FileName(fileName) {}

EFileError::EFileError(TKind kind, const std::string& fileName, int errorCode)
    : EFileError(kind, fileName, std::string(std::strerror(errorCode))) {
    ErrorCode = errorCode;
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Opens a file for reading its bytes. Only regular files are read: a pipe,
// a socket or a device that happens to carry a source file's name would
// block the reader or never end. Opening does not wait for a pipe's writer.
TFd OpenForReading(const std::string& fileName, struct stat& st) {
    TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) Fail(EFileError::CannotOpen, fileName, errno);
    if (::fstat(fd.Get(), &st) != 0) Fail(EFileError::CannotOpen, fileName, errno);
    if (S_ISDIR(st.st_mode)) Fail(EFileError::CannotOpen, fileName, EISDIR);
    if (!S_ISREG(st.st_mode)) throw EFileError(EFileError::CannotOpen, fileName, "Not a regular file");
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return fd;
}
}  // namespace

std::string ReadFileBytes(const std::string& fileName) {
    if (fileName.empty()) Fail(EFileError::CannotOpen, fileName, ENOENT);
    struct stat st {};
    TFd fd = OpenForReading(fileName, st);
    std::string bytes;
    if (int err = ReadAll(fd.Get(), bytes, static_cast<std::size_t>(st.st_size))) Fail(EFileError::CannotOpen, fileName, err);
    return bytes;
}

std::string_view TReadBuffer::Read(const std::string& fileName) {
    if (fileName.empty()) Fail(EFileError::CannotOpen, fileName, ENOENT);
    struct stat st {};
    const std::int64_t clock = FileClockNs();
    TFd fd = OpenForReading(fileName, st);
    Stamp_ = FileStampOf(st, clock);
    const std::size_t sizeHint = static_cast<std::size_t>(st.st_size);
    auto grow = [&](std::size_t wanted, std::size_t keep) {
        if (wanted <= Capacity_) return;
        std::size_t capacity = std::max(wanted, Capacity_ * 2);
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (keep) std::memcpy(data.get(), Data_.get(), keep);
        Data_ = std::move(data);
        Capacity_ = capacity;
    };
    grow(sizeHint + 1, 0);
    std::size_t used = 0;
    for (;;) {
        if (used == Capacity_) grow(Capacity_ + 65536, used);
        ssize_t n = ::read(fd.Get(), Data_.get() + used, Capacity_ - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(EFileError::CannotOpen, fileName, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        if (sizeHint > 0 && used == sizeHint) break;  // as in ReadAll
    }
    return std::string_view(Data_.get(), used);
}

namespace {

// What a write finds before it writes: the file finally written (symbolic
// links resolved), whether it exists, its status and the mode the new text
// gets. Raises EFileError (CannotCreate) where WriteFileBytes refuses.
struct TWriteTarget {
    std::string Path;
    bool Exists = false;
    struct stat St {};
    mode_t Mode = 0;
};

TWriteTarget CheckWriteTarget(const std::string& fileName, bool makeWritable) {
    if (fileName.empty()) Fail(EFileError::CannotCreate, fileName, ENOENT);
    TWriteTarget t;
    if (int err = ResolveLinks(fileName, t.Path)) Fail(EFileError::CannotCreate, fileName, err);
    t.Exists = ::stat(t.Path.c_str(), &t.St) == 0;
    if (!t.Exists && errno != ENOENT) Fail(EFileError::CannotCreate, fileName, errno);
    t.Mode = 0666 & ~CurrentUmask();
    if (t.Exists) {
        if (S_ISDIR(t.St.st_mode)) Fail(EFileError::CannotCreate, fileName, EISDIR);
        if (!S_ISREG(t.St.st_mode)) throw EFileError(EFileError::CannotCreate, fileName, "Not a regular file");
        t.Mode = t.St.st_mode & 07777;
        if (!(t.Mode & S_IWUSR)) {
            // Read-only is the owner's write bit missing, whoever runs the
            // program: root is refused too. Made writable, the file gets the
            // bit, which only its owner (or root) may give.
            const uid_t me = ::geteuid();
            if (!makeWritable || (me != 0 && me != t.St.st_uid)) Fail(EFileError::CannotCreate, fileName, EACCES);
            t.Mode |= S_IWUSR;
        } else if (::faccessat(AT_FDCWD, t.Path.c_str(), W_OK, AT_EACCESS) != 0) {
            Fail(EFileError::CannotCreate, fileName, errno);
        }
    }
    return t;
}

// Writes a file with several hard links in place; raises EFileError.
void WriteHardLinked(const std::string& fileName, const TWriteTarget& t, std::string_view bytes) {
    // In place the file must take the write bit first; it keeps it only
    // when the write succeeds.
    const mode_t before = t.St.st_mode & 07777;
    if (t.Mode != before && ::chmod(t.Path.c_str(), t.Mode) != 0) Fail(EFileError::CannotCreate, fileName, errno);
    int err = WriteInPlace(t.Path, bytes, t.St);
    if (err != 0 && t.Mode != before) ::chmod(t.Path.c_str(), before);
    if (err != 0) Fail(EFileError::CannotCreate, fileName, err);
}

}  // namespace

void WriteFileBytes(const std::string& fileName, std::string_view bytes, bool makeWritable) {
    TWriteTarget t = CheckWriteTarget(fileName, makeWritable);
    if (t.Exists && t.St.st_nlink > 1) {
        WriteHardLinked(fileName, t, bytes);
        return;
    }
    int err = WriteByRename(t.Path, bytes, t.Exists ? &t.St : nullptr, t.Mode);
    if (err != 0) Fail(EFileError::CannotCreate, fileName, err);
}

// --- stamps ------------------------------------------------------------------

std::int64_t FileClockNs() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TFileStamp FileStampOf(const struct stat& st, std::int64_t takenAtNs) {
    TFileStamp stamp;
    stamp.Size = static_cast<std::int64_t>(st.st_size);
    stamp.Inode = static_cast<std::int64_t>(st.st_ino);
    std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.CtimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.MtimeNs = (mtime >= takenAtNs || stamp.CtimeNs >= takenAtNs) ? TFileStamp::kUnsure : mtime;
    return stamp;
}

bool StampOfPath(const std::string& path, TFileStamp& stamp, bool trusted) {
    const std::int64_t now = trusted ? std::numeric_limits<std::int64_t>::max() : FileClockNs();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp = FileStampOf(st, now);
    return true;
}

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
    return *this;
}

void TPendingWrite::Discard() {
    if (Fd_ < 0) return;
    ::close(Fd_);
    Fd_ = -1;
    if (!TempName_.empty()) ::unlink(TempName_.c_str());
    TempName_.clear();
}

TPendingWrite PrepareFileWrite(const std::string& fileName, std::string_view bytes, bool makeWritable) {
    TWriteTarget t = CheckWriteTarget(fileName, makeWritable);
    TPendingWrite write;
    write.FileName_ = fileName;
    write.Target_ = t.Path;
    if (t.Exists && t.St.st_nlink > 1) {
        // Kept in place so the links stay; a rare case, written at once.
        WriteHardLinked(fileName, t, bytes);
        StampOfPath(t.Path, write.Stamp_);
        return write;
    }
    const struct stat* original = t.Exists ? &t.St : nullptr;
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    TFd fd(canName ? ::open(ParentDir(t.Path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1);
    if (fd.Get() < 0) fd = TFd(CreateSibling(t.Path, kTemporarySuffix, write.TempName_));
    if (fd.Get() < 0) Fail(EFileError::CannotCreate, fileName, errno);
    int err = FillTemporary(fd.Get(), bytes, original, t.Mode, false);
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

namespace {

// Syncs a group of descriptors on one file system: one sync of the whole file
// system when there are several, else each on its own. 0 or errno.
int SyncTogether(const std::vector<int>& fds) {
    if (fds.size() >= 3) return ::syncfs(fds.front()) == 0 ? 0 : errno;
    for (int fd : fds)
        if (::fsync(fd) != 0) return errno;
    return 0;
}

// One rename of a batch: a temporary file (unnamed, reached through Proc, or
// named already when Proc is null) linked at Name and renamed over Target.
// Err: 0, or the errno of the step that failed (set beforehand to skip it).
struct TRenameJob {
    const char* Proc = nullptr;
    char* Name = nullptr;
    const char* Target = nullptr;
    int Err = 0;
};

void RandomizeTail(std::string& name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (counter++ * 0xD1B54A32D192ED03ull);
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        name[i] = kChars[(seed >> 33) % (sizeof(kChars) - 1)];
    }
}

// The renames; only system calls, no memory taken, so that it can run in a
// process that shares this one's memory.
int DoRenames(void* arg) {
    auto* jobs = static_cast<std::vector<TRenameJob>*>(arg);
    for (TRenameJob& job : *jobs) {
        if (job.Err != 0) continue;
        if (job.Proc) {
            int err = EEXIST;
            const std::size_t n = std::strlen(job.Name);
            for (int attempt = 0; attempt < 62 && err == EEXIST; ++attempt) {
                if (::linkat(AT_FDCWD, job.Proc, AT_FDCWD, job.Name, AT_SYMLINK_FOLLOW) == 0)
                    err = 0;
                else if ((err = errno) == EEXIST)
                    job.Name[n - 1] = static_cast<char>(job.Name[n - 1] == 'z' ? 'A' : job.Name[n - 1] == 'Z' ? '0' : job.Name[n - 1] == '9' ? 'a' : job.Name[n - 1] + 1);
            }
            if (err != 0) {
                job.Err = err;
                continue;
            }
        }
        if (::rename(job.Name, job.Target) != 0) {
            job.Err = errno;
            ::unlink(job.Name);
        }
    }
    return 0;
}

// Runs DoRenames in a helper process sharing this one's memory and open
// files, with every signal blocked, and waits for it; where no such process
// can be made, here.
void RunRenames(std::vector<TRenameJob>& jobs) {
    constexpr std::size_t kStack = 256 * 1024;
    auto stack = std::make_unique<char[]>(kStack);
    sigset_t all, old;
    sigfillset(&all);
    // Blocked here first, so the helper starts with them blocked.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid = ::clone(DoRenames, stack.get() + kStack, CLONE_VM | CLONE_FILES | SIGCHLD, &jobs);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        DoRenames(&jobs);
        return;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Commits a batch; returns its failures.
std::vector<EFileError> CommitWrites(std::vector<TPendingWrite>& writes, std::vector<int>& fds,
                                     std::vector<std::uint64_t>& devices) {
    std::vector<EFileError> errors;
    // Start the writeback of every file before waiting for any.
    for (int fd : fds) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    std::map<std::uint64_t, std::vector<int>> byDevice;
    for (std::size_t i = 0; i < fds.size(); ++i) byDevice[devices[i]].push_back(fds[i]);
    std::map<std::uint64_t, int> syncError;
    for (const auto& [device, group] : byDevice) syncError[device] = SyncTogether(group);

    // Each unnamed file gets a free name beside its original, then takes the
    // original's place. Between the two a kill would leave the named copy
    // behind, so both steps run in a helper process of their own that a
    // signal to this one does not stop: once begun, the renames of a batch
    // are finished.
    std::vector<TRenameJob> jobs(writes.size());
    std::vector<std::string> names(writes.size()), procs(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        TRenameJob& job = jobs[i];
        job.Err = syncError[devices[i]];
        job.Target = writes[i].Target().c_str();
        names[i] = writes[i].TempName();
        if (names[i].empty()) {
            names[i] = SiblingPattern(writes[i].Target(), kTemporarySuffix);
            RandomizeTail(names[i]);
            procs[i] = "/proc/self/fd/" + std::to_string(fds[i]);
            job.Proc = procs[i].c_str();
        }
        job.Name = names[i].data();
    }
    RunRenames(jobs);

    std::map<std::uint64_t, std::set<std::string>> folders;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        ::close(fds[i]);
        if (jobs[i].Err != 0) {
            errors.emplace_back(EFileError::CannotCreate, writes[i].FileName(), jobs[i].Err);
            continue;
        }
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
        if (!dirFds.empty()) (void)SyncTogether(dirFds);
    }
    return errors;
}

}  // namespace

struct TWriteBatch::TShared {
    std::mutex Mutex;
    std::vector<EFileError> Errors;
    std::thread Committer;
    void Join() {
        if (Committer.joinable()) Committer.join();
    }
};

TWriteBatch::TWriteBatch(std::size_t filesPerBatch)
    : FilesPerBatch_(std::max<std::size_t>(filesPerBatch, 1)), Shared_(std::make_shared<TShared>()) {}

TWriteBatch::~TWriteBatch() {
    try {
        Finish();
    } catch (...) {
    }
}

void TWriteBatch::Add(TPendingWrite write) {
    if (write.Done()) return;
    Open_.push_back(std::move(write));
    if (Open_.size() >= FilesPerBatch_) StartCommit();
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
        std::vector<EFileError> errors = CommitWrites(*writes, *fds, *devices);
        std::lock_guard<std::mutex> lock(shared->Mutex);
        for (auto& e : errors) shared->Errors.push_back(std::move(e));
    };
    try {
        Shared_->Committer = std::thread(commit);
    } catch (const std::system_error&) {
        commit();  // no thread to be had: commit here
    }
}

std::vector<EFileError> TWriteBatch::Finish() {
    StartCommit();
    Shared_->Join();
    return TakeErrors();
}

std::vector<EFileError> TWriteBatch::TakeErrors() {
    std::lock_guard<std::mutex> lock(Shared_->Mutex);
    return std::exchange(Shared_->Errors, {});
}

bool IsTemporaryFileName(std::string_view name) {
    // "." + file name + ".pinlore-" + six letters or digits.
    constexpr std::string_view suffix = kTemporarySuffix;
    if (name.size() < 1 + suffix.size() + 6 || name.front() != '.') return false;
    std::string_view tail = name.substr(name.size() - 6);
    if (name.substr(name.size() - 6 - suffix.size(), suffix.size()) != suffix) return false;
    for (char c : tail)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string FirstLineBreak(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return "\n";
        if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? "\r\n" : "\r";
    }
    return {};
}

std::string LineBreakOf(std::string_view text) {
    std::string lineBreak = FirstLineBreak(text);
    return lineBreak.empty() ? std::string("\n") : lineBreak;
}

std::vector<TLineView> SplitLineViews(std::string_view text) {
    std::vector<TLineView> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back({text.substr(start, i - start), start});
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.push_back({text.substr(start), start});
    return lines;
}

TStringList SplitLines(std::string_view text) {
    TStringList lines;
    for (const auto& line : SplitLineViews(text)) lines.emplace_back(line.Text);
    return lines;
}

std::string JoinLines(const TStringList& lines, std::string_view lineBreak) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + lineBreak.size();
    std::string out;
    out.reserve(size);
    for (const auto& line : lines) {
        out += line;
        out += lineBreak;
    }
    return out;
}

}  // namespace pinlore
