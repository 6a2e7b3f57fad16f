#include "base/FileIO.h"
#include "base/FileIOInternal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <dirent.h>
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
#include <mutex>
#include <span>
#include <string_view>

namespace pinlore {

using namespace fileio_detail;

namespace fileio_detail {

const char* KindText(EFileError::TKind kind) {
    return kind == EFileError::CannotOpen ? "Cannot open file" : "Cannot create file";
}

[[noreturn]] void Fail(EFileError::TKind kind, const std::string& fileName, int errorCode) {
    throw EFileError(kind, fileName, errorCode);
}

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

// The pieces one after another from the start of the file; 0 or errno.
int WritePiecesAt(int fd, TPieces pieces) {
    off_t at = 0;
    for (std::string_view piece : pieces) {
        if (int err = WriteAllAt(fd, piece, at)) return err;
        at += static_cast<off_t>(piece.size());
    }
    return 0;
}

std::size_t SizeOf(TPieces pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    return size;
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

// "." + the file's name, cut short enough that a name at the length limit
// still leaves room for the suffix and the tail.
std::string SiblingStem(const std::string& target) {
    constexpr std::size_t kKeep = 128;
    std::string base = BaseName(target);
    if (base.size() > kKeep) base.resize(kKeep);
    return "." + base;
}

constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kNameCharCount = sizeof(kNameChars) - 1;
constexpr std::size_t kRandomTail = 6;
constexpr std::size_t kCheckTail = 4;

// The four letters that make a temporary name one of ours: a hash of the
// name before them.
std::string TemporaryCheck(std::string_view head) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : head) h = (h ^ c) * 1099511628211ull;
    std::string check(kCheckTail, 'a');
    for (char& c : check) {
        c = kNameChars[h % kNameCharCount];
        h /= kNameCharCount;
    }
    return check;
}

std::uint64_t NextRandom() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      (counter.fetch_add(1) * 0xD1B54A32D192ED03ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return x;
}

std::string RandomLetters(std::size_t count) {
    std::string out(count, 'a');
    std::uint64_t seed = NextRandom();
    for (char& c : out) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        c = kNameChars[(seed >> 33) % kNameCharCount];
    }
    return out;
}

// A fresh temporary name next to target: stem + suffix + six random letters
// + their check.
std::string TemporaryName(const std::string& target) {
    std::string name = SiblingStem(target) + std::string(kTemporarySuffix) + RandomLetters(kRandomTail);
    name += TemporaryCheck(name);
    return ParentDir(target) + "/" + name;
}

// A temporary file is locked while its write lives, so that a leftover can
// be told from the file of a write still running (LeftoverIsAbandoned).
int LockedTemporary(int fd) {
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// A new unnamed file in target's folder, to be named once it is whole
// (LinkUnnamed); -1 where the file system or a missing /proc does not allow
// it, and then the caller makes a named one.
int OpenUnnamedTemporary(const std::string& target) {
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (!canName) return -1;
    return LockedTemporary(::open(ParentDir(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

// Gives the unnamed file fd the name; 0 or errno (EEXIST when it is taken).
int LinkUnnamed(int fd, const std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A new, exclusively created temporary file next to target; returns its
// descriptor or -1 (errno set).
int CreateTemporarySibling(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(target);
        int fd = LockedTemporary(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file fd a free temporary name next to target; 0 or errno.
int NameUnnamed(int fd, const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(target);
        const int err = LinkUnnamed(fd, name);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

bool SameStatus(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A backup name next to target (not created): stem + backup suffix + six letters.
std::string BackupName(const std::string& target) {
    return ParentDir(target) + "/" + SiblingStem(target) + std::string(kBackupSuffix) + RandomLetters(kRandomTail);
}

void SyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

// Fills a new temporary file: the bytes, owner and group, mode; synced unless
// the caller syncs it later. 0 or errno.
int FillTemporary(int fd, TPieces bytes, const struct stat* original, mode_t mode, bool sync) {
    int err = WritePiecesAt(fd, bytes);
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

// Writes a hard-linked file in place, keeping a backup until it is done; 0,
// errno, or -1 when the file is no longer the expected version.
int WriteInPlace(const std::string& target, TPieces bytes, const TFileVersion* expected) {
    TFd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) return errno;
    struct stat before {};
    if (::fstat(fd.Get(), &before) != 0) return errno;
    const std::size_t oldSize = static_cast<std::size_t>(before.st_size);

    // The backup is written under a temporary name and takes its own name
    // only once complete, so a backup by that name is always whole.
    const std::string backupName = BackupName(target);
    TJournalNote note;
    if (int err = note.Open(target, backupName, before, bytes)) return err;
    // Unnamed where the file system allows it, so that a kill during the
    // copy leaves nothing behind.
    std::string tempName;
    TFd backup(OpenUnnamedTemporary(target));
    const bool unnamed = backup.Get() >= 0;
    if (!unnamed) backup = TFd(CreateTemporarySibling(target, tempName));
    if (backup.Get() < 0) return errno;
    int err = CopyContents(fd.Get(), backup.Get(), oldSize);
    if (err == 0 && ::fsync(backup.Get()) != 0) err = errno;
    if (err == 0 && unnamed) {
        err = LinkUnnamed(backup.Get(), backupName);
    } else if (err == 0 && ::rename(tempName.c_str(), backupName.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        if (!tempName.empty()) ::unlink(tempName.c_str());
        return err;
    }
    SyncDir(ParentDir(target));
    // The copy was taken of the version expected, or nothing is written.
    struct stat copied {};
    bool same = ::fstat(fd.Get(), &copied) == 0 && SameStatus(copied, before);
    if (same && expected) same = FileStillIs(target, *expected);
    if (!same) {
        backup.Close();
        ::unlink(backupName.c_str());
        return -1;
    }

    err = WritePiecesAt(fd.Get(), bytes);
    if (err == 0 && ::ftruncate(fd.Get(), static_cast<off_t>(SizeOf(bytes))) != 0) err = errno;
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

}  // namespace fileio_detail

EFileError::EFileError(TKind kind, const std::string& fileName, const std::string& reason)
    : std::runtime_error(std::string(KindText(kind)) + " \"" + fileName + "\". " + reason),
      Kind(kind),
      FileName(fileName) {}

std::string SystemErrorText(int errorCode) {
    std::string text = std::strerror(errorCode);
    if (errorCode == EFBIG) text += " (the size limit for files set for this program, as by ulimit -f, allows no more)";
    return text;
}

EFileError::EFileError(TKind kind, const std::string& fileName, int errorCode)
    : EFileError(kind, fileName, SystemErrorText(errorCode)) {
    ErrorCode = errorCode;
}

EFileError::EFileError(const std::string& message, TKind kind, const std::string& fileName)
    : std::runtime_error(message), Kind(kind), FileName(fileName) {}

EFileChanged::EFileChanged(const std::string& fileName)
    : EFileError("\"" + fileName + "\" changed while Pinlore was writing it; nothing was changed", CannotCreate,
                 fileName) {
    Changed = true;
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- versions ----------------------------------------------------------------

namespace fileio_detail {
// The hash of a byte stream given in pieces of any size: blocks of a fixed
// size are hashed and the hashes combined, so how the bytes were cut does
// not matter.
class TContentHasher {
public:
    void Add(std::string_view bytes) {
        while (!bytes.empty()) {
            if (Used_ == 0 && bytes.size() >= kBlock) {
                Mix(bytes.substr(0, kBlock));
                bytes.remove_prefix(kBlock);
                continue;
            }
            const std::size_t take = std::min(kBlock - Used_, bytes.size());
            std::memcpy(Buffer_.data() + Used_, bytes.data(), take);
            Used_ += take;
            bytes.remove_prefix(take);
            if (Used_ == kBlock) {
                Mix(std::string_view(Buffer_.data(), kBlock));
                Used_ = 0;
            }
        }
    }
    std::uint64_t Value() {
        if (Used_) Mix(std::string_view(Buffer_.data(), Used_));
        Used_ = 0;
        return Hash_;
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    void Mix(std::string_view block) {
        Hash_ = (Hash_ ^ std::hash<std::string_view>{}(block)) * 0x100000001B3ull + block.size();
    }
    std::string Buffer_ = std::string(kBlock, '\0');
    std::size_t Used_ = 0;
    std::uint64_t Hash_ = 0xCBF29CE484222325ull;
};

std::uint64_t ContentHashOfPieces(TPieces pieces) {
    TContentHasher hasher;
    for (std::string_view piece : pieces) hasher.Add(piece);
    return hasher.Value();
}
}  // namespace fileio_detail

std::uint64_t ContentHashOf(std::string_view bytes) { return ContentHashOfPieces(TPieces(&bytes, 1)); }

TFileVersion FileVersionOf(const struct stat& st, std::int64_t takenAtNs, std::string_view content) {
    TFileVersion v;
    v.Exists = true;
    v.Device = static_cast<std::uint64_t>(st.st_dev);
    v.Inode = static_cast<std::uint64_t>(st.st_ino);
    v.Size = static_cast<std::int64_t>(st.st_size);
    v.MtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v.CtimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    v.Coarse = v.MtimeNs >= takenAtNs || v.CtimeNs >= takenAtNs;
    if (v.Coarse) v.ContentHash = ContentHashOf(content);
    return v;
}

namespace fileio_detail {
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
}  // namespace fileio_detail

bool FileStillIs(const std::string& path, const TFileVersion& version) {
    if (!version.Exists) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const TFileVersion now = FileVersionOf(st, std::numeric_limits<std::int64_t>::max(), {});
    if (now.Device != version.Device || now.Inode != version.Inode || now.Size != version.Size ||
        now.MtimeNs != version.MtimeNs || now.CtimeNs != version.CtimeNs)
        return false;
    if (!version.Coarse) return true;
    // Within the tick of its last change: only the bytes can tell.
    try {
        TFileVersion again;
        const std::string bytes = ReadFileBytes(path, &again);
        return again.Inode == version.Inode && ContentHashOf(bytes) == version.ContentHash;
    } catch (const EFileError&) {
        return false;
    }
}

std::string ReadFileBytes(const std::string& fileName, TFileVersion* version) {
    if (fileName.empty()) Fail(EFileError::CannotOpen, fileName, ENOENT);
    struct stat st {};
    const std::int64_t clock = version ? FileClockNs() : 0;
    TFd fd = OpenForReading(fileName, st);
    std::string bytes;
    if (int err = ReadAll(fd.Get(), bytes, static_cast<std::size_t>(st.st_size)))
        Fail(EFileError::CannotOpen, fileName, err);
    if (version) *version = FileVersionOf(st, clock, bytes);
    return bytes;
}

TReadBuffer::~TReadBuffer() { Close(); }

void TReadBuffer::Close() {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = -1;
}

void TReadBuffer::Grow(std::size_t wanted, std::size_t keep) {
    if (wanted <= Capacity_) return;
    std::size_t capacity = std::max(wanted, Capacity_ * 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (keep) std::memcpy(data.get(), Data_.get(), keep);
    Data_ = std::move(data);
    Capacity_ = capacity;
}

std::string_view TReadBuffer::Read(const std::string& fileName) {
    Close();
    if (fileName.empty()) Fail(EFileError::CannotOpen, fileName, ENOENT);
    struct stat st {};
    const std::int64_t clock = FileClockNs();
    TFd fd = OpenForReading(fileName, st);
    Stamp_ = FileStampOf(st, clock);
    const std::size_t sizeHint = static_cast<std::size_t>(st.st_size);
    Grow(sizeHint + 1, 0);
    std::size_t used = 0;
    for (;;) {
        if (used == Capacity_) Grow(Capacity_ + 65536, used);
        ssize_t n = ::read(fd.Get(), Data_.get() + used, Capacity_ - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(EFileError::CannotOpen, fileName, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        if (sizeHint > 0 && used == sizeHint) break;  // as in ReadAll
    }
    const std::string_view text(Data_.get(), used);
    Version_ = FileVersionOf(st, clock, text);
    return text;
}

void TReadBuffer::Open(const std::string& fileName, int dirFd, const char* name) {
    Close();
    FileName_ = fileName;
    if (fileName.empty()) Fail(EFileError::CannotOpen, fileName, ENOENT);
    Clock_ = FileClockNs();
    const bool relative = dirFd >= 0 && name && *name;
    TFd fd(
        ::openat(relative ? dirFd : AT_FDCWD, relative ? name : fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) Fail(EFileError::CannotOpen, fileName, errno);
    if (::fstat(fd.Get(), &St_) != 0) Fail(EFileError::CannotOpen, fileName, errno);
    if (S_ISDIR(St_.st_mode)) Fail(EFileError::CannotOpen, fileName, EISDIR);
    if (!S_ISREG(St_.st_mode)) throw EFileError(EFileError::CannotOpen, fileName, "Not a regular file");
    Stamp_ = FileStampOf(St_, Clock_);
    Version_ = {};
    Fd_ = fd.Release();
    Begin_ = End_ = Got_ = 0;
    Eof_ = false;
    Grow(kStreamBytes, 0);
}

bool TReadBuffer::NextLines(std::string_view& piece) {
    if (Fd_ < 0) return false;
    // What the last piece left (a line not yet ended) moves to the front.
    if (Begin_ > 0) {
        if (End_ > Begin_) std::memmove(Data_.get(), Data_.get() + Begin_, End_ - Begin_);
        End_ -= Begin_;
        Begin_ = 0;
    }
    const std::size_t sizeHint = static_cast<std::size_t>(St_.st_size);
    for (;;) {
        std::size_t scanned = End_;
        if (!Eof_) {
            if (End_ == Capacity_) Grow(Capacity_ * 2, End_);
            ssize_t n = ::read(Fd_, Data_.get() + End_, Capacity_ - End_);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(EFileError::CannotOpen, FileName_, errno);
            }
            if (n == 0) {
                Eof_ = true;
            } else {
                End_ += static_cast<std::size_t>(n);
                Got_ += static_cast<std::size_t>(n);
                if (sizeHint > 0 && Got_ == sizeHint) Eof_ = true;  // as Read does
            }
        }
        if (Eof_) {
            if (End_ == Begin_) return false;
            piece = std::string_view(Data_.get(), End_);
            Begin_ = End_;
            return true;
        }
        // Up to the last line break; a piece without one reads on.
        const char* d = Data_.get();
        std::size_t cut = End_;
        while (cut > scanned && d[cut - 1] != '\n' && d[cut - 1] != '\r') --cut;
        if (cut == scanned) {
            // No break among the new bytes: look at the older ones only
            // when they were not looked at (they never hold one).
            continue;
        }
        piece = std::string_view(d, cut);
        Begin_ = cut;
        return true;
    }
}

std::string_view TReadBuffer::ReadWhole() {
    if (Fd_ < 0) Fail(EFileError::CannotOpen, FileName_, EBADF);
    if (::lseek(Fd_, 0, SEEK_SET) != 0) Fail(EFileError::CannotOpen, FileName_, errno);
    const std::size_t sizeHint = static_cast<std::size_t>(St_.st_size);
    Grow(sizeHint + 1, 0);
    std::size_t used = 0;
    for (;;) {
        if (used == Capacity_) Grow(Capacity_ + 65536, used);
        ssize_t n = ::read(Fd_, Data_.get() + used, Capacity_ - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(EFileError::CannotOpen, FileName_, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        if (sizeHint > 0 && used == sizeHint) break;
    }
    Close();
    Begin_ = End_ = 0;
    Eof_ = true;
    const std::string_view text(Data_.get(), used);
    Version_ = FileVersionOf(St_, Clock_, text);
    return text;
}

namespace fileio_detail {

TWriteTarget CheckWriteTarget(const std::string& fileName, bool makeWritable, const TFileVersion* expected) {
    if (fileName.empty()) Fail(EFileError::CannotCreate, fileName, ENOENT);
    TWriteTarget t;
    if (int err = ResolveLinks(fileName, t.Path)) Fail(EFileError::CannotCreate, fileName, err);
    t.Exists = ::stat(t.Path.c_str(), &t.St) == 0;
    if (!t.Exists && errno != ENOENT) Fail(EFileError::CannotCreate, fileName, errno);
    if (expected && (expected->Exists != t.Exists || (t.Exists && !FileStillIs(t.Path, *expected))))
        throw EFileChanged(fileName);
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
void WriteHardLinked(const std::string& fileName, const TWriteTarget& t, TPieces bytes, const TFileVersion* expected) {
    // In place the file must take the write bit first; it keeps it only
    // when the write succeeds.
    const mode_t before = t.St.st_mode & 07777;
    if (t.Mode != before && ::chmod(t.Path.c_str(), t.Mode) != 0) Fail(EFileError::CannotCreate, fileName, errno);
    int err = WriteInPlace(t.Path, bytes, expected);
    if (err != 0 && t.Mode != before) ::chmod(t.Path.c_str(), before);
    if (err < 0) throw EFileChanged(fileName);
    if (err != 0) Fail(EFileError::CannotCreate, fileName, err);
}

// Whether the target may still be replaced: it is the version expected (when
// one is), or it is still missing when it was missing.
bool StillExpected(const std::string& target, const TFileVersion* expected) {
    if (!expected) return true;
    if (!expected->Exists) {
        struct stat st {};
        return ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
    }
    return FileStillIs(target, *expected);
}

// The version of a file we just wrote, from its status and the hash of the
// bytes written (its times are this very tick's, so the bytes must tell).
TFileVersion JustWritten(const struct stat& st, std::uint64_t contentHash) {
    TFileVersion v = FileVersionOf(st, std::numeric_limits<std::int64_t>::max(), {});
    v.Coarse = true;
    v.ContentHash = contentHash;
    return v;
}

// Writes through a temporary file renamed over target; returns the version
// written. The file is written unnamed where the file system allows it and
// named just before the rename, so that a kill in the middle leaves nothing
// behind in nearly every case (and else a file of the temporary name's exact
// form, which the next scan removes). Raises EFileError.
TFileVersion WriteByRename(const std::string& fileName, const std::string& target, TPieces bytes,
                           const struct stat* original, mode_t mode, const TFileVersion* expected) {
    std::string tempName;
    int err = 0;
    TFd fd(OpenUnnamedTemporary(target));
    const bool unnamed = fd.Get() >= 0;
    if (!unnamed) {
        fd = TFd(CreateTemporarySibling(target, tempName));
        if (fd.Get() < 0) Fail(EFileError::CannotCreate, fileName, errno);
    }
    err = FillTemporary(fd.Get(), bytes, original, mode);
    if (err == 0 && unnamed) err = NameUnnamed(fd.Get(), target, tempName);
    if (err != 0) {
        if (!tempName.empty()) ::unlink(tempName.c_str());
        Fail(EFileError::CannotCreate, fileName, err);
    }
    if (!StillExpected(target, expected)) {
        ::unlink(tempName.c_str());
        throw EFileChanged(fileName);
    }
    if (::rename(tempName.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tempName.c_str());
        Fail(EFileError::CannotCreate, fileName, err);
    }
    SyncDir(ParentDir(target));
    struct stat st {};
    return ::fstat(fd.Get(), &st) == 0 ? JustWritten(st, ContentHashOfPieces(bytes)) : TFileVersion{};
}

}  // namespace fileio_detail

TFileVersion WriteFileBytes(const std::string& fileName, std::string_view bytes, bool makeWritable,
                            const TFileVersion* expected) {
    return WriteFilePieces(fileName, {&bytes, 1}, makeWritable, expected);
}

TFileVersion WriteFilePieces(const std::string& fileName, std::span<const std::string_view> bytes, bool makeWritable,
                             const TFileVersion* expected) {
    TWriteTarget t = CheckWriteTarget(fileName, makeWritable, expected);
    if (t.Exists && t.St.st_nlink > 1) {
        WriteHardLinked(fileName, t, bytes, expected);
        struct stat st {};
        return ::stat(t.Path.c_str(), &st) == 0 ? JustWritten(st, ContentHashOfPieces(bytes)) : TFileVersion{};
    }
    return WriteByRename(fileName, t.Path, bytes, t.Exists ? &t.St : nullptr, t.Mode, expected);
}

// --- stamps ------------------------------------------------------------------

std::int64_t FileClockNs() {
    timespec now{};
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

std::string TemporaryFileNameFor(const std::string& target) { return TemporaryName(target); }

bool IsTemporaryFileName(std::string_view name) {
    // "." + file name + ".pinlore-" + six letters or digits + their check.
    constexpr std::string_view suffix = kTemporarySuffix;
    constexpr std::size_t tail = kRandomTail + kCheckTail;
    if (name.size() < 2 + suffix.size() + tail || name.front() != '.') return false;
    if (name.substr(name.size() - tail - suffix.size(), suffix.size()) != suffix) return false;
    for (char c : name.substr(name.size() - tail))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return name.substr(name.size() - kCheckTail) == TemporaryCheck(name.substr(0, name.size() - kCheckTail));
}

bool LeftoverIsAbandoned(const std::string& path) {
    TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return fd.Get() >= 0 && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

bool LooksLikeTemporaryFileName(std::string_view name) {
    return name.size() > 1 && name.front() == '.' && name.find(kTemporarySuffix, 1) != std::string_view::npos;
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

void ForEachLineView(std::string_view text, const std::function<bool(const TLineView&)>& each) {
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        if (!each({text.substr(start, i - start), start})) return;
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) each({text.substr(start), start});
}

std::vector<TLineView> SplitLineViews(std::string_view text) {
    std::vector<TLineView> lines;
    ForEachLineView(text, [&](const TLineView& line) {
        lines.push_back(line);
        return true;
    });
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
