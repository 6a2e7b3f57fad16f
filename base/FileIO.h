#pragma once
// Reading and writing users' files as bytes, and cutting their text into lines.
//
// Every writer of a user's file (source files, the settings file, the custom
// type list) goes through WriteFileBytes, which never leaves the file
// truncated or lost: the new text reaches the disk in a temporary file next to
// the original before it takes the original's place.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/StringOps.h"

namespace pinlore {

// A file that cannot be read or written. The message names the file and the
// system's reason: 'Cannot open file "/a/b.pas". Permission denied'.
class EFileError : public std::runtime_error {
public:
    enum TKind { CannotOpen, CannotCreate };
    EFileError(TKind kind, const std::string& fileName, const std::string& reason);
    // With the reason of an errno value.
    EFileError(TKind kind, const std::string& fileName, int errorCode);

    TKind Kind;
    std::string FileName;
    int ErrorCode = 0;  // errno, 0 when the reason is not a system error
    // The write was refused because the file was no longer the one read
    // (kept when the error is copied as an EFileError).
    bool Changed = false;

protected:
    // With the whole message as given.
    EFileError(const std::string& message, TKind kind, const std::string& fileName);
};

// The system's reason for an errno value, in words a user can act on: a file
// size limit (EFBIG) is told as such.
std::string SystemErrorText(int errorCode);

// True when the path names a regular file (through symbolic links).
bool FileExists(const std::string& fileName);

// Which file stood at a path when a writer read it, and in what state: a
// writer checks just before it writes that the path still holds exactly this
// (another editor, git or a second Pinlore may have written it meanwhile).
// Times alone cannot tell two changes within one tick of the file system's
// clock apart: a state taken within the tick of the file's last change is
// Coarse, and then the contents are compared too.
struct TFileVersion {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t MtimeNs = 0;
    std::int64_t CtimeNs = 0;
    bool Coarse = false;
    std::uint64_t ContentHash = 0;  // of the bytes read, when Coarse
};
// The version of a file's status taken when the clock read takenAtNs (just
// before the status); content: the bytes read, hashed when the times are coarse.
TFileVersion FileVersionOf(const struct stat& st, std::int64_t takenAtNs, std::string_view content);
// The hash a version keeps of the contents.
std::uint64_t ContentHashOf(std::string_view bytes);
// Whether the path (symbolic links followed) holds exactly that version: the
// same regular file (device and inode), size and times, and for a coarse
// version the same bytes; a version that does not exist matches no file.
bool FileStillIs(const std::string& path, const TFileVersion& version);

// A write refused because the file is no longer the one that was read.
class EFileChanged : public EFileError {
public:
    explicit EFileChanged(const std::string& fileName);
};

// The whole file as bytes, NULs included. Throws EFileError (CannotOpen).
// version, when given, receives the state in which the bytes were read.
std::string ReadFileBytes(const std::string& fileName, TFileVersion* version = nullptr);

// What tells one state of a file from another without reading it: its size,
// its modification time, its inode and its status change time (which no one
// can set back, so a write that restores the modification time still shows).
// A stamp whose time is kUnsure never equals another: the file was looked at
// within the clock tick it was last changed in, so a second change in that
// tick could keep the same times.
struct TFileStamp {
    static constexpr std::int64_t kUnsure = -1;
    std::int64_t Size = 0;
    std::int64_t MtimeNs = kUnsure;
    std::int64_t Inode = 0;
    std::int64_t CtimeNs = 0;
    bool Sure() const { return MtimeNs != kUnsure; }
    bool operator==(const TFileStamp& other) const {
        return Sure() && other.Sure() && Size == other.Size && MtimeNs == other.MtimeNs && Inode == other.Inode &&
               CtimeNs == other.CtimeNs;
    }
};
// The stamp of a file's status; takenAtNs is the file system clock (coarse
// real time) read just before the status was: a file written at or after it
// gets an unsure stamp.
TFileStamp FileStampOf(const struct stat& st, std::int64_t takenAtNs);
// The file system's clock now, in nanoseconds (coarse real time, the clock
// that stamps files).
std::int64_t FileClockNs();
// The stamp of a path (symbolic links followed); false when it has none.
// trusted: the caller itself just wrote the file, so the stamp is sure.
bool StampOfPath(const std::string& path, TFileStamp& stamp, bool trusted = false);

// Reads many files one after another into the same memory, which is neither
// cleared nor given back between files. The view stays valid until the next
// Read. Throws EFileError (CannotOpen) as ReadFileBytes does.
//
// A file may also be read as a stream of whole lines through a buffer of a
// fixed size (it grows only for a line longer than itself): Open, then
// NextLines until it gives false; ReadWhole reads the open file from its
// start into the buffer at once (for a file that is to be rewritten).
class TReadBuffer {
public:
    TReadBuffer() = default;
    ~TReadBuffer();
    TReadBuffer(const TReadBuffer&) = delete;
    TReadBuffer& operator=(const TReadBuffer&) = delete;

    std::string_view Read(const std::string& fileName);
    // The stamp of the file last read, taken before its bytes were.
    const TFileStamp& LastStamp() const { return Stamp_; }
    // Its version as read (for a write that must not overwrite a change);
    // after a streamed read, only once ReadWhole read it.
    const TFileVersion& LastVersion() const { return Version_; }

    // Opens a file for a streamed read: name relative to the open directory
    // dirFd when given (fileName then only names it in errors), else
    // fileName. The stamp is taken. Throws EFileError as Read does.
    void Open(const std::string& fileName, int dirFd = -1, const char* name = nullptr);
    // The next piece of the open file: whole lines (the last one may lack
    // its break); the view stays valid until the next call. False at the end.
    bool NextLines(std::string_view& piece);
    // The open file's whole text from its start; sets the version.
    std::string_view ReadWhole();
    // Closes the open file (also done by the next Open or Read).
    void Close();

    // The size of a streamed read's buffer.
    static constexpr std::size_t kStreamBytes = 65536;

private:
    void Grow(std::size_t wanted, std::size_t keep);
    std::unique_ptr<char[]> Data_;
    std::size_t Capacity_ = 0;
    TFileStamp Stamp_;
    TFileVersion Version_;
    // The streamed read.
    int Fd_ = -1;
    std::string FileName_;
    struct stat St_ {};
    std::int64_t Clock_ = 0;
    std::size_t Begin_ = 0, End_ = 0, Got_ = 0;
    bool Eof_ = false;
};

// Replaces the file's contents with bytes, or creates the file.
//  - The new text goes to a temporary file in the same folder (unnamed where
//    the file system allows it, else created exclusively), is synced, gets
//    the original's permission bits (and owner and group where allowed) and
//    is renamed over the original; the folder is synced. An unnamed file is
//    named just before the rename, so a kill leaves nothing behind in nearly
//    every case.
//  - Through a symbolic link the link's final target is written; the link stays.
//  - A file with several hard links is written in place, after a backup copy
//    that is removed on success and put back on failure, so the links stay.
//  - A read-only file (owner's write bit missing) is refused, whoever runs
//    the program, unless makeWritable: then it is written and gets the
//    owner's write bit, as long as the user may give it (its owner or root).
//    A file that is not rewritten never has its permissions changed.
//  - With expected, the file is written only when it still is that version
//    just before the rename (or the in-place write); else EFileChanged is
//    thrown and nothing is written. An expected version that does not exist
//    means the file must not exist either.
// On any failure the original is byte-identical, no temporary file is left,
// and EFileError (CannotCreate) is thrown. Returns the version written.
TFileVersion WriteFileBytes(const std::string& fileName, std::string_view bytes, bool makeWritable = false,
                            const TFileVersion* expected = nullptr);
// The same with the new text given as pieces written one after another, so
// that a large text need not be put together in memory first.
TFileVersion WriteFilePieces(const std::string& fileName, std::span<const std::string_view> bytes,
                             bool makeWritable = false, const TFileVersion* expected = nullptr);

// The same with the new text handed over piece by piece as it is made: fill
// calls put with each piece, which goes to the temporary file at once, so
// that a text larger than memory can be written (a hard-linked file, written
// in place, is the exception: its text is gathered first). An exception from
// fill or from put leaves the file as it was and reaches the caller.
void WriteFileStreamed(const std::string& fileName,
                       const std::function<void(const std::function<void(std::string_view)>& put)>& fill);

// In-place writes of hard-linked files keep a backup copy until they are
// done; while one runs, a note of it (and a copy of the new text) lies in
// this folder, so that a program killed in the middle is mended by the next
// one that starts. Without a folder (the default) no note is kept.
void SetWriteJournalFolder(const std::string& folder);
// Mends every in-place write the notes name as unfinished (notes of writes
// still running are left). The file is put back from its backup only when it
// holds exactly what the stopped write left: the same file (device and
// inode, reached without following a link) holding the old text, the new
// text's first bytes followed by the old text's rest, or the new text (then
// only the backup goes). A file in any other state was changed after the
// stop and is left alone; its backup stays, under a name without the leading
// dot. Every note is handled once and then removed. Returns a sentence for
// each file put back or left alone (naming the file and the backup).
std::vector<std::string> RecoverInterruptedWrites();

// A rewrite prepared and not yet done: the new text sits in a temporary file
// next to the original (unnamed where the file system allows it), written but
// not synced. Nothing happens to the original until a TWriteBatch commits it;
// a pending write that is dropped takes its temporary file with it.
class TPendingWrite {
public:
    TPendingWrite() = default;
    ~TPendingWrite();
    TPendingWrite(TPendingWrite&& other) noexcept;
    TPendingWrite& operator=(TPendingWrite&& other) noexcept;
    TPendingWrite(const TPendingWrite&) = delete;
    TPendingWrite& operator=(const TPendingWrite&) = delete;

    // Nothing left to commit (a hard-linked file is written in place at once).
    bool Done() const { return Fd_ < 0; }
    const std::string& FileName() const { return FileName_; }
    const std::string& Target() const { return Target_; }      // links resolved
    const std::string& TempName() const { return TempName_; }  // empty while unnamed
    // The stamp the file has once the write is committed.
    const TFileStamp& Stamp() const { return Stamp_; }
    // The version the file must still be when the write is committed.
    const std::optional<TFileVersion>& Expected() const { return Expected_; }

private:
    friend TPendingWrite PrepareFileWrite(const std::string&, std::string_view, bool, const TFileVersion*);
    friend void WriteFileStreamed(const std::string&,
                                  const std::function<void(const std::function<void(std::string_view)>&)>&);
    friend class TWriteBatch;
    void Discard();
    std::string FileName_;  // as the caller named it
    std::string Target_;    // symbolic links resolved
    std::string TempName_;  // empty while unnamed
    int Fd_ = -1;
    std::uint64_t Device_ = 0;
    TFileStamp Stamp_;
    std::optional<TFileVersion> Expected_;
};

// Prepares what WriteFileBytes does, with the same checks and the same
// EFileError on failure (the original untouched, nothing left behind), but
// stops short of the sync and the rename. Safe on any thread. With expected
// the commit renames the file only when it still is that version.
TPendingWrite PrepareFileWrite(const std::string& fileName, std::string_view bytes, bool makeWritable = false,
                               const TFileVersion* expected = nullptr);

// Several files rewritten in step: every new text is written and synced
// beside its file first (Add), then all take their files' places together
// (SwapIn), each only while it is still the version that was read. Until
// Finish, Undo puts every swapped file back as it was; an object that goes
// without Finish undoes. A kill at any moment leaves each file as it was or
// as intended. Raises EFileError (EFileChanged when a file changed).
class TFileSetWrite {
public:
    TFileSetWrite();
    ~TFileSetWrite();
    TFileSetWrite(const TFileSetWrite&) = delete;
    TFileSetWrite& operator=(const TFileSetWrite&) = delete;

    void Add(const std::string& fileName, std::string bytes, const TFileVersion& expected);
    // On a failure the files swapped so far are put back before it raises.
    void SwapIn();
    // Puts back what was swapped; false when a file could not be put back
    // (its earlier text then stays in a file beside it, named in Problems).
    bool Undo();
    // Keeps the new texts and removes the old copies.
    void Finish();
    std::vector<std::string> Problems;

private:
    struct TEntry;
    std::vector<std::unique_ptr<TEntry>> Entries_;
    bool Finished_ = false;
};

// What became of one committed write: Error is set when the file was left as
// it was (an EFileChanged one when someone else had changed it); otherwise
// Stamp is the file's stamp as the write left it.
struct TWriteOutcome {
    std::string FileName;
    std::optional<EFileError> Error;
    bool Changed = false;  // refused: the file was no longer the one read
    TFileStamp Stamp;
};
// Commits prepared rewrites in batches whose syncs overlap: the temporary
// files of a batch are synced each on its own, several at once on a few
// threads (never the whole file system, which would wait for other
// programs' unwritten data too), then each is renamed over its original,
// then the folders are synced the same way. No file is renamed before its new text is
// durable, so a kill at any moment leaves every file either as it was or
// fully rewritten. A full batch is committed on a thread of its own while the
// owner goes on; while that commit syncs, the next batch grows (to twice its
// size, where the process may open descriptors enough) before the owner
// waits for it. Finish commits the rest and waits. A commit that fails for a
// file leaves that file as it was and is reported by Finish / TakeErrors.
class TWriteBatch {
public:
    explicit TWriteBatch(std::size_t filesPerBatch = 256);
    // Commits what was added; failures are dropped.
    ~TWriteBatch();
    TWriteBatch(const TWriteBatch&) = delete;
    TWriteBatch& operator=(const TWriteBatch&) = delete;

    void Add(TPendingWrite write);
    // Commits everything added and waits; the outcomes since the last call.
    std::vector<TWriteOutcome> Finish();
    // The outcomes of the commits finished so far, without waiting.
    std::vector<TWriteOutcome> TakeOutcomes();

private:
    struct TShared;
    void StartCommit();
    std::size_t FilesPerBatch_;
    std::size_t GrowTo_;  // the most a batch holds while the last one commits
    std::vector<TPendingWrite> Open_;
    std::shared_ptr<TShared> Shared_;
};

// The temporary files of a write are named "." + the file's name + this
// suffix + six random letters or digits + four that check the rest, so that
// no file of a user's is taken for one; the backup copies of an in-place
// write use the backup suffix and six letters or digits instead (a leftover
// backup may be the only good copy, so nothing removes one).
inline constexpr std::string_view kTemporarySuffix = ".pinlore-";
inline constexpr std::string_view kBackupSuffix = ".pinlore-backup-";
// A fresh name of that form for a temporary file next to target (not made).
std::string TemporaryFileNameFor(const std::string& target);
// Whether a file name (no folder) is exactly that of a write's temporary file.
bool IsTemporaryFileName(std::string_view name);
// Whether a temporary file is a leftover: no write that is still running
// (in this program or another) holds it.
bool LeftoverIsAbandoned(const std::string& path);
// Whether a file name looks like one of ours ("." first, the suffix inside):
// a temporary file, a backup, or a user's file that merely looks like one.
bool LooksLikeTemporaryFileName(std::string_view name);

// The first line break of the text: "\r\n", "\r", "\n", or empty when none.
std::string FirstLineBreak(std::string_view text);

// Lines of a text cut at CR LF, at a lone CR and at a lone LF; a break at the
// very end adds no empty last line. The views point into text.
struct TLineView {
    std::string_view Text;
    std::size_t Offset;  // of the line's first byte in the whole text
};
std::vector<TLineView> SplitLineViews(std::string_view text);
// The same lines one at a time, none kept: each(line) until it returns false.
void ForEachLineView(std::string_view text, const std::function<bool(const TLineView&)>& each);
TStringList SplitLines(std::string_view text);

// Every line followed by lineBreak, the last one included.
std::string JoinLines(const TStringList& lines, std::string_view lineBreak);

// The line break a file is written with: its own first one, LF when it has none.
std::string LineBreakOf(std::string_view text);

}  // namespace pinlore
