#pragma once
// What the file writers share between FileIO.cpp (single writes, versions,
// names), WriteJournal.cpp (the notes of in-place writes and their mending)
// and PreparedWrites.cpp (prepared writes, their batches, files written in
// step). Not for use outside base/.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FileIO.h"

namespace pinlore::fileio_detail {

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

using TPieces = std::span<const std::string_view>;

[[noreturn]] void Fail(EFileError::TKind kind, const std::string& fileName, int errorCode);
std::string ParentDir(const std::string& path);
std::string BaseName(const std::string& path);
void SyncDir(const std::string& dir);
std::string RandomLetters(std::size_t count);

// Raw descriptor work; each returns 0 or errno. ReadAll reads the rest of an
// open file; CopyContents copies size bytes from the start of one file to the
// start of another.
int WriteAllAt(int fd, std::string_view bytes, off_t offset);
int WritePiecesAt(int fd, TPieces pieces);
std::size_t SizeOf(TPieces pieces);
int ReadAll(int fd, std::string& out, std::size_t sizeHint);
int CopyContents(int from, int to, std::size_t size);

// The note of one in-place write, kept in the journal folder while the write
// runs (and locked, so that no other program takes a live write for an
// interrupted one). It tells the next program what the write was: the file
// (path, device, inode), its backup, the old text's size and the new text's
// size and hash; a copy of the new text lies beside the note. From these the
// next program can tell whether the file still holds what an interrupted
// write of ours leaves (RecoverInterruptedWrites).
class TJournalNote {
public:
    TJournalNote() = default;
    ~TJournalNote() { Close(); }
    TJournalNote(const TJournalNote&) = delete;
    TJournalNote& operator=(const TJournalNote&) = delete;
    // Notes the write of bytes over target, whose status before is given;
    // 0 or errno. Without a journal folder nothing is noted.
    int Open(const std::string& target, const std::string& backup, const struct stat& before, TPieces bytes);
    // The write is over: the note and its copy go.
    void Close();

private:
    std::string Name_;
    TFd Fd_;
};

// Temporary files: a fresh name of our exact form, a named one made
// exclusively, an unnamed one (-1 where none can be had) and its naming.
std::string TemporaryName(const std::string& target);
int CreateTemporarySibling(const std::string& target, std::string& name);
int OpenUnnamedTemporary(const std::string& target);
int NameUnnamed(int fd, const std::string& target, std::string& name);
// Writes the bytes, owner, group and mode of a new temporary file; synced
// unless the caller syncs it later. 0 or errno.
int FillTemporary(int fd, TPieces bytes, const struct stat* original, mode_t mode, bool sync = true);

// What a write finds before it writes: the file finally written (symbolic
// links resolved), whether it exists, its status and the mode the new text
// gets. CheckWriteTarget raises EFileError (CannotCreate) where the writers
// refuse, and EFileChanged when the file is not the version expected.
struct TWriteTarget {
    std::string Path;
    bool Exists = false;
    struct stat St {};
    mode_t Mode = 0;
};
TWriteTarget CheckWriteTarget(const std::string& fileName, bool makeWritable, const TFileVersion* expected);
// Writes a file with several hard links in place; raises EFileError.
void WriteHardLinked(const std::string& fileName, const TWriteTarget& t, TPieces bytes, const TFileVersion* expected);
// Whether the target may still be replaced: it is the version expected (when
// one is), or it is still missing when it was missing.
bool StillExpected(const std::string& target, const TFileVersion* expected);

bool SameStatus(const struct stat& a, const struct stat& b);
std::uint64_t ContentHashOfPieces(TPieces pieces);
// The version of a file we just wrote, from its status and the hash of the
// bytes written.
TFileVersion JustWritten(const struct stat& st, std::uint64_t contentHash);

}  // namespace pinlore::fileio_detail
