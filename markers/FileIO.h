#pragma once
// Reading and writing users' files as bytes, and cutting their text into lines.
//
// Every writer of a user's file (source files, the settings file, the custom
// type list) goes through WriteFileBytes, which never leaves the file
// truncated or lost: the new text reaches the disk in a temporary file next to
// the original before it takes the original's place.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "markers/StringOps.h"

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
};

// True when the path names a regular file (through symbolic links).
bool FileExists(const std::string& fileName);

// The whole file as bytes, NULs included. Throws EFileError (CannotOpen).
std::string ReadFileBytes(const std::string& fileName);

// Reads many files one after another into the same memory, which is neither
// cleared nor given back between files. The view stays valid until the next
// Read. Throws EFileError (CannotOpen) as ReadFileBytes does.
class TReadBuffer {
public:
    std::string_view Read(const std::string& fileName);

private:
    std::unique_ptr<char[]> Data_;
    std::size_t Capacity_ = 0;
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
// On any failure the original is byte-identical, no temporary file is left,
// and EFileError (CannotCreate) is thrown.
void WriteFileBytes(const std::string& fileName, std::string_view bytes, bool makeWritable = false);

// The temporary files of a write are named "." + the file's name + this
// suffix + six letters or digits; the backup copies of an in-place write use
// the backup suffix instead (a leftover backup may be the only good copy, so
// nothing removes one).
inline constexpr std::string_view kTemporarySuffix = ".pinlore-";
inline constexpr std::string_view kBackupSuffix = ".pinlore-backup-";
// Whether a file name (no folder) has the form of a write's temporary file.
bool IsTemporaryFileName(std::string_view name);

// The first line break of the text: "\r\n", "\r", "\n", or empty when none.
std::string FirstLineBreak(std::string_view text);

// Lines of a text cut at CR LF, at a lone CR and at a lone LF; a break at the
// very end adds no empty last line. The views point into text.
struct TLineView {
    std::string_view Text;
    std::size_t Offset;  // of the line's first byte in the whole text
};
std::vector<TLineView> SplitLineViews(std::string_view text);
TStringList SplitLines(std::string_view text);

// Every line followed by lineBreak, the last one included.
std::string JoinLines(const TStringList& lines, std::string_view lineBreak);

// The line break a file is written with: its own first one, LF when it has none.
std::string LineBreakOf(std::string_view text);

}  // namespace pinlore
