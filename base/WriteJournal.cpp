// The journal of in-place writes: a note of each hard-linked file being
// written in place, and the mending of the writes a stopped program left.
//
// An in-place write runs in this order: the note (with a copy of the new
// text beside it) is made and synced; the old text is copied to a backup
// beside the file, synced and named; the new text is written over the file
// from its start; the file is cut to the new size and synced; the backup,
// then the note go. A program killed in the middle therefore leaves the file
// in one of these states, and in no other:
//   - the old text (the write had not begun);
//   - the new text's first k bytes followed by the old text's bytes from k on
//     (the write was stopped after k bytes, or had not yet cut the file);
//   - the new text (the write was done).
// Only these are mended. A file in any other state was changed after the
// stop (an editor saved it, a program appended to it): it is left alone, and
// the backup keeps the old text under a name the user sees.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIO.h"
#include "base/FileIOInternal.h"

namespace pinlore {

using namespace fileio_detail;

namespace {

std::mutex gJournalMutex;
std::string gJournalFolder;

std::string JournalFolder() {
    std::lock_guard<std::mutex> lock(gJournalMutex);
    return gJournalFolder;
}

constexpr std::string_view kNoteSuffix = ".inplace";
constexpr std::string_view kNewTextSuffix = ".newtext";
constexpr std::string_view kNoteHeading = "pinlore in-place write 2";

// The copy of the new text that goes with a note.
std::string NewTextNameOf(const std::string& note) {
    return note.substr(0, note.size() - kNoteSuffix.size()) + std::string(kNewTextSuffix);
}

// A path on one line of a note: "%" and the line breaks as "%25", "%0A", "%0D".
std::string EscapePath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::string UnescapePath(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view code = text.substr(i, 3);
        if (code == "%25" || code == "%0A" || code == "%0D") {
            out += code == "%25" ? '%' : code == "%0A" ? '\n' : '\r';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What a note says.
struct TNote {
    std::string Target, Backup;
    bool Identified = false;  // a note of the older kind names only the two files
    std::uint64_t Device = 0, Inode = 0;
    std::uint64_t OldSize = 0, NewSize = 0, NewHash = 0;
};

// The fields of a note's text; nothing when the note is not whole (the
// program was stopped while it wrote the note: the file was not touched yet).
std::optional<TNote> ParseNote(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // the last line is cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    TNote note;
    if (lines.size() == 2 && lines[0] != kNoteHeading) {
        note.Target = std::string(lines[0]);
        note.Backup = std::string(lines[1]);
        return note;
    }
    if (lines.size() < 2 || lines.front() != kNoteHeading || lines.back() != "end") return std::nullopt;
    int found = 0;
    for (std::string_view line : lines) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, space), value = line.substr(space + 1);
        auto number = [&](std::uint64_t& out) {
            out = std::strtoull(std::string(value).c_str(), nullptr, 10);
            ++found;
        };
        if (key == "target") {
            note.Target = UnescapePath(value);
            ++found;
        } else if (key == "backup") {
            note.Backup = UnescapePath(value);
            ++found;
        } else if (key == "device") {
            number(note.Device);
        } else if (key == "inode") {
            number(note.Inode);
        } else if (key == "old-size") {
            number(note.OldSize);
        } else if (key == "new-size") {
            number(note.NewSize);
        } else if (key == "new-hash") {
            number(note.NewHash);
        }
    }
    if (found != 7 || note.Target.empty() || note.Backup.empty()) return std::nullopt;
    note.Identified = true;
    return note;
}

// The whole of a file opened without following a link at its last step;
// false (errno set) when it cannot be read or is no regular file.
bool ReadNoFollow(const std::string& path, int flags, TFd& fd, struct stat& st, std::string& bytes) {
    // Nothing but a plain file is opened (a device or a pipe in its place
    // could block or act on being opened).
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    fd = TFd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    if (::fstat(fd.Get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (int err = ReadAll(fd.Get(), bytes, static_cast<std::size_t>(st.st_size))) {
        errno = err;
        return false;
    }
    return true;
}

// Whether the text is one an in-place write of newText over oldText leaves
// when it is stopped after some bytes: the new text's first k bytes, then the
// old text's from k on (none when k reached past the old text's end).
bool IsPartialWrite(std::string_view text, std::string_view newText, std::string_view oldText) {
    std::size_t same = 0;  // how many of the first bytes are the new text's
    const std::size_t common = std::min(text.size(), newText.size());
    while (same < common && text[same] == newText[same]) ++same;
    if (text.size() > oldText.size()) return text.size() <= newText.size() && same == text.size();
    if (text.size() != oldText.size()) return false;
    // From where on it is the old text: k must lie between that and same.
    std::size_t from = text.size();
    while (from > 0 && text[from - 1] == oldText[from - 1]) --from;
    return from <= same;
}

// Gives a backup a name the user sees: without the leading dot, beside the
// file. Returns the name it has now (its old one when it cannot be renamed).
std::string KeepBackupVisible(const std::string& backup) {
    const std::string base = BaseName(backup);
    if (base.empty() || base[0] != '.') return backup;
    const std::string visible = ParentDir(backup) + "/" + base.substr(1);
    // A link and an unlink, so that no file of the user's is replaced.
    if (::link(backup.c_str(), visible.c_str()) != 0) return backup;
    ::unlink(backup.c_str());
    SyncDir(ParentDir(backup));
    return visible;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Leaves the file as it is and tells where its earlier text is.
std::string LeftAlone(const TNote& note, const std::string& why) {
    const std::string backup = KeepBackupVisible(note.Backup);
    return Quoted(note.Target) + " was being written when a Pinlore program was stopped, " + why +
           "; it was left as it is. Its text from before that write is in " + Quoted(backup) + ".";
}

// Mends the write a note tells of; returns what the user is to hear (empty
// when nothing had to be done).
std::string Mend(const TNote& note, const std::string& newTextName) {
    struct stat st {};
    if (::lstat(note.Backup.c_str(), &st) != 0) {
        // No backup: the write had not begun, or had ended and removed it.
        return {};
    }
    std::string oldText;
    {
        TFd fd;
        if (!ReadNoFollow(note.Backup, O_RDONLY, fd, st, oldText) ||
            (note.Identified && oldText.size() != note.OldSize))
            return LeftAlone(note, "and its backup copy cannot be read whole");
    }
    TFd fd;
    struct stat now {};
    std::string text;
    if (!ReadNoFollow(note.Target, O_RDWR, fd, now, text)) {
        const int readErr = errno;
        if (readErr == ENOENT) return LeftAlone(note, "and has been removed since");
        if (readErr == ELOOP || readErr == EINVAL) return LeftAlone(note, "and is no longer a plain file");
        if (readErr != EACCES && readErr != EPERM && readErr != EROFS)
            return LeftAlone(note, "and cannot be read now (" + std::string(std::strerror(readErr)) + ")");
        if (!ReadNoFollow(note.Target, O_RDONLY, fd, now, text))
            return LeftAlone(note, "and cannot be read now (" + std::string(std::strerror(errno)) + ")");
    }
    const bool sameFile = !note.Identified || (static_cast<std::uint64_t>(now.st_dev) == note.Device &&
                                               static_cast<std::uint64_t>(now.st_ino) == note.Inode);
    if (!sameFile) return LeftAlone(note, "and another file has taken its place since");

    if (text == oldText) {
        // Not yet written, or already put back: the backup is the file's text.
        ::unlink(note.Backup.c_str());
        return {};
    }
    std::string newText;
    bool haveNew = false;
    if (note.Identified) {
        TFd newFd;
        struct stat newSt {};
        haveNew = ReadNoFollow(newTextName, O_RDONLY, newFd, newSt, newText) && newText.size() == note.NewSize &&
                  ContentHashOf(newText) == note.NewHash;
    }
    if (haveNew && text == newText) {
        // The write was done; only its backup was left.
        ::unlink(note.Backup.c_str());
        return {};
    }
    if (!haveNew || !IsPartialWrite(text, newText, oldText)) return LeftAlone(note, "and has changed since");

    // Put the old text back, unless the file changed while it was compared.
    struct stat check {};
    int err = ::fstat(fd.Get(), &check) != 0 ? errno : 0;
    if (err == 0 && !SameStatus(check, now)) return LeftAlone(note, "and has changed since");
    if (err == 0 && (::fcntl(fd.Get(), F_GETFL) & O_ACCMODE) != O_RDWR) err = EACCES;
    if (err == 0) err = WriteAllAt(fd.Get(), oldText, 0);
    if (err == 0 && ::ftruncate(fd.Get(), static_cast<off_t>(oldText.size())) != 0) err = errno;
    if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
    if (err != 0) return LeftAlone(note, "and could not be put back (" + std::string(std::strerror(err)) + ")");
    ::unlink(note.Backup.c_str());
    SyncDir(ParentDir(note.Backup));
    return Quoted(note.Target) +
           " was being written when a Pinlore program was stopped; it was put back as it was before.";
}

}  // namespace

namespace fileio_detail {

int TJournalNote::Open(const std::string& target, const std::string& backup, const struct stat& before, TPieces bytes) {
    const std::string folder = JournalFolder();
    if (folder.empty()) return 0;
    ::mkdir(folder.c_str(), 0700);
    for (int attempt = 0; attempt < 100 && Fd_.Get() < 0; ++attempt) {
        Name_ = folder + "/" + RandomLetters(12) + std::string(kNoteSuffix);
        Fd_ = TFd(::open(Name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (Fd_.Get() < 0 && errno != EEXIST) return errno;
    }
    if (Fd_.Get() < 0) return EEXIST;
    ::flock(Fd_.Get(), LOCK_EX);
    // The new text first, then the note that names it: a note that is whole
    // always has its copy whole (a copy a crash of the system spoilt fails
    // its hash, and then the file is left alone).
    int err = 0;
    {
        TFd copy(::open(NewTextNameOf(Name_).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (copy.Get() < 0) err = errno;
        if (err == 0) err = WritePiecesAt(copy.Get(), bytes);
        if (err == 0) err = copy.Close();
    }
    const std::string text = std::string(kNoteHeading) + "\ntarget " + EscapePath(target) + "\nbackup " +
                             EscapePath(backup) + "\ndevice " + std::to_string(before.st_dev) + "\ninode " +
                             std::to_string(before.st_ino) + "\nold-size " + std::to_string(before.st_size) +
                             "\nnew-size " + std::to_string(SizeOf(bytes)) + "\nnew-hash " +
                             std::to_string(ContentHashOfPieces(bytes)) + "\nend\n";
    if (err == 0) err = WriteAllAt(Fd_.Get(), text, 0);
    if (err == 0 && ::fsync(Fd_.Get()) != 0) err = errno;
    if (err != 0) {
        Close();
        return err;
    }
    SyncDir(folder);
    return 0;
}

void TJournalNote::Close() {
    if (Fd_.Get() < 0) return;
    ::unlink(NewTextNameOf(Name_).c_str());
    ::unlink(Name_.c_str());
    Fd_.Close();
}

}  // namespace fileio_detail

void SetWriteJournalFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gJournalMutex);
    gJournalFolder = folder;
}

std::vector<std::string> RecoverInterruptedWrites() {
    std::vector<std::string> messages;
    const std::string folder = JournalFolder();
    if (folder.empty()) return messages;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return messages;
    std::vector<std::string> notes;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() > kNoteSuffix.size() && name.ends_with(kNoteSuffix))
            notes.push_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    for (const std::string& noteName : notes) {
        TFd fd(::open(noteName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() < 0) continue;
        // A note still locked belongs to a write that is running.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::string text;
        if (ReadAll(fd.Get(), text, 0) != 0) continue;
        const std::string newTextName = NewTextNameOf(noteName);
        if (const std::optional<TNote> note = ParseNote(text)) {
            std::string message = Mend(*note, newTextName);
            if (!message.empty()) messages.push_back(std::move(message));
        }
        // Told once: whatever could not be mended is named in the message,
        // and the backup stays where it says.
        ::unlink(newTextName.c_str());
        ::unlink(noteName.c_str());
    }
    if (!notes.empty()) SyncDir(folder);
    return messages;
}

}  // namespace pinlore
