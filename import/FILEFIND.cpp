#include "import/FILEFIND.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/FileIO.h"
#include "base/StringOps.h"

namespace pinlore {

namespace {

constexpr std::uint32_t kAttrBits[] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x80, 0x100, 0x800, 0x1000};
constexpr unsigned kAttrCount = sizeof(kAttrBits) / sizeof(kAttrBits[0]);

// The extension of the last path component, from its last dot; empty when
// there is no dot or nothing follows it.
std::string_view ExtensionOf(std::string_view name) {
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

// MatchesSearch against a mask already folded to lower case.
bool MatchesLowerMask(std::string_view name, std::string_view lowerMask) {
    std::string_view ext = ExtensionOf(name);
    if (ext.empty()) return false;
    return lowerMask.find(AsciiLowerCase(ext)) != std::string_view::npos;
}

// The last path component, trailing slashes ignored.
std::string_view LastComponent(std::string_view path) {
    path = WithoutTrailingSlash(path);
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

TProcessMessages& InstalledPass() {
    static TProcessMessages pass;
    return pass;
}

}  // namespace

// ---------------------------------------------------------------------------
// File attributes

std::uint32_t FileAttrBit(TFileAttr flag) { return kAttrBits[static_cast<unsigned>(flag)]; }

std::uint32_t TFileAttrSet::Bits() const {
    std::uint32_t bits = 0;
    for (unsigned i = 0; i < kAttrCount; ++i)
        if (Flags_ & (1u << i)) bits |= kAttrBits[i];
    return bits;
}

TFileAttrSet TFileAttrSet::FromBits(std::uint32_t bits) {
    TFileAttrSet set;
    for (unsigned i = 0; i < kAttrCount; ++i)
        if (bits & kAttrBits[i]) set.Include(static_cast<TFileAttr>(i));
    return set;
}

TFileAttrSet GetFileAttrSet(const std::string& path) {
    TFileAttrSet set;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return set;
    if (!(st.st_mode & S_IWUSR)) set.Include(TFileAttr::ReadOnly);
    if (S_ISDIR(st.st_mode)) set.Include(TFileAttr::Directory);
    std::string_view name = LastComponent(path);
    if (name.size() > 1 && name.front() == '.' && name != "..") set.Include(TFileAttr::Hidden);
    if (S_ISREG(st.st_mode) && set.Empty()) set.Include(TFileAttr::Normal);
    return set;
}

bool SetFileAttrSet(const std::string& path, TFileAttrSet attrs) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted =
        attrs.Contains(TFileAttr::ReadOnly) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (wanted == mode) return true;
    return ::chmod(path.c_str(), wanted) == 0;
}

// ---------------------------------------------------------------------------
// Matching and the pending-message pass

bool MatchesSearch(std::string_view fileName, std::string_view mask) {
    return MatchesLowerMask(fileName, AsciiLowerCase(mask));
}

TProcessMessages SetProcessMessages(TProcessMessages pass) { return std::exchange(InstalledPass(), std::move(pass)); }

// ---------------------------------------------------------------------------
// The finder

TOpenDir::~TOpenDir() { ::close(Fd); }

// One directory of the walk: its path with a trailing '/', its subdirectories
// and matching files sorted by name, and the next one to report.
struct TFileFind::TFrame {
    struct TEntry {
        std::string Name;
        bool IsDir;
        bool IsLeftover = false;
        bool IsTooLong = false;
        bool operator<(const TEntry& other) const { return Name < other.Name; }
    };
    std::string Dir;
    std::shared_ptr<const TOpenDir> Open;
    std::vector<TEntry> Entries;
    std::size_t Next = 0;
    // The directory is there but could not be opened or read whole (errno).
    bool Unreadable = false;
    int Error = 0;
};

void TFileFind::SetSearch(const std::string& value) {
    Search_ = value;
    Enabled_ = false;
}

void TFileFind::SetEnabled(bool value) {
    Enabled_ = value;
    if (!value || Search_.empty()) return;
    try {
        Walk();
    } catch (...) {
        Enabled_ = false;
        if (OnSearchCompeleted) OnSearchCompeleted(*this);
        throw;
    }
    Enabled_ = false;
    if (OnSearchCompeleted) OnSearchCompeleted(*this);
}

void TFileFind::PassMessages() {
    auto now = std::chrono::steady_clock::now();
    if (!PassDue_ && now - LastPass_ < kProcessMessagesInterval) return;
    PassDue_ = false;
    LastPass_ = now;
    TProcessMessages pass = ProcessMessages ? ProcessMessages : InstalledPass();
    if (pass) pass();
}

// Reads the directory's subdirectories and matching files into the frame.
// Symbolic links to directories are neither followed nor reported; symbolic
// links to regular files are reported like the files. Other kinds of entry
// (pipes, sockets, devices) are never reported: reading one would block or
// make no sense. Entries whose full path would not fit in PATH_MAX are left
// out: no one could open them by that path (they are told by OnPathTooLong).
// A directory that cannot be opened yields nothing; a read error ends the
// directory with what was read. Either marks the frame Unreadable, but for a
// directory that is gone (or was replaced by a link) by the time it is
// opened. A subdirectory is opened relative to its
// parent's descriptor (parentFd), the start by its path; the one descriptor
// is both listed and held for the files found in it.
void TFileFind::ReadDirectory(TFrame& frame, int parentFd, const char* name, const std::string& lowerMask) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (parentFd >= 0) flags |= O_NOFOLLOW;  // replaced by a link since it was listed
    if (Filter) Filter->EnterDirectory(frame.Dir);
    const int fd = parentFd >= 0 ? ::openat(parentFd, name, flags) : ::open(frame.Dir.c_str(), flags);
    if (fd < 0) {
        frame.Error = errno;
        frame.Unreadable = errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
        return;
    }
    frame.Open = std::make_shared<const TOpenDir>(fd);
    alignas(alignof(dirent64)) char buffer[32 * 1024];
    ssize_t filled = 0;
    ssize_t at = 0;
    while (Enabled_) {
        PassMessages();
        if (!Enabled_) break;
        if (at >= filled) {
            filled = ::getdents64(fd, buffer, sizeof buffer);
            at = 0;
            if (filled < 0 && errno != ENOENT) {
                frame.Error = errno;
                frame.Unreadable = true;
            }
            if (filled <= 0) break;
        }
        const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
        at += e->d_reclen;
        std::string_view entryName = e->d_name;
        if (entryName == "." || entryName == "..") continue;
        bool matches = MatchesLowerMask(entryName, lowerMask);
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN || (type == DT_LNK && matches)) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                type = DT_DIR;
            } else if (S_ISREG(st.st_mode)) {
                type = DT_REG;
            } else if (S_ISLNK(st.st_mode) && matches) {
                if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;  // dangling
                type = S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            } else {
                continue;
            }
        }
        const bool isDir = type == DT_DIR;
        const bool leftover =
            !isDir && type == DT_REG && !matches && OnFoundLeftover && LooksLikeTemporaryFileName(entryName);
        if (!isDir && !(type == DT_REG && matches) && !leftover) continue;
        if (!leftover && Filter && Filter->LeavesOut(entryName, isDir)) continue;
        // Callers name and open what is found by its path (a folder's with a
        // "/" after it), which must fit.
        if (frame.Dir.size() + entryName.size() + (isDir ? 1 : 0) >= PATH_MAX) {
            if (OnPathTooLong) frame.Entries.push_back({std::string(entryName), false, false, true});
            continue;
        }
        frame.Entries.push_back({std::string(entryName), isDir, leftover});
    }
    std::sort(frame.Entries.begin(), frame.Entries.end());
}

void TFileFind::TellUnreadable(const TFrame& frame) {
    if (!frame.Unreadable || !OnUnreadableDir || !Enabled_) return;
    FoundPath_ = frame.Dir.size() > 1 ? frame.Dir.substr(0, frame.Dir.size() - 1) : frame.Dir;
    FoundDir_.reset();
    FoundNameAt_ = 0;
    FoundError_ = frame.Error;
    OnUnreadableDir(*this);
}

// Depth first with a stack of its own, so the depth of the tree costs heap and
// not call stack: a subdirectory is reported, then its whole subtree, then the
// next entry of its parent.
void TFileFind::Walk() {
    if (StartPath_.empty()) return;
    const std::string lowerMask = AsciiLowerCase(Search_);
    PassDue_ = true;

    std::vector<TFrame> stack(1);
    stack.back().Dir = StartPath_;
    if (stack.back().Dir.back() != '/') stack.back().Dir += '/';
    ReadDirectory(stack.back(), -1, nullptr, lowerMask);
    TellUnreadable(stack.back());

    while (!stack.empty() && Enabled_) {
        TFrame& frame = stack.back();
        if (frame.Next == frame.Entries.size()) {
            stack.pop_back();
            if (Filter) Filter->LeaveDirectory();
            continue;
        }
        PassMessages();
        if (!Enabled_) break;
        const TFrame::TEntry& entry = frame.Entries[frame.Next++];
        std::string path = frame.Dir + entry.Name;
        FoundPath_ = path;
        FoundDir_ = frame.Open;
        FoundNameAt_ = frame.Dir.size();
        if (entry.IsLeftover) {
            OnFoundLeftover(*this);
            continue;
        }
        if (entry.IsTooLong) {
            OnPathTooLong(*this);
            continue;
        }
        if (!entry.IsDir) {
            if (OnFoundFile) OnFoundFile(*this);
            continue;
        }
        if (OnFoundDir) OnFoundDir(*this);
        if (!Enabled_) break;
        TFrame sub;
        sub.Dir = std::move(path);
        sub.Dir += '/';
        // Entries come only from a directory that was opened, and it is held.
        ReadDirectory(sub, frame.Open->Fd, entry.Name.c_str(), lowerMask);
        TellUnreadable(sub);
        stack.push_back(std::move(sub));
    }
    FoundDir_.reset();
    // A stopped walk leaves its filter as it found it.
    if (Filter)
        for (std::size_t i = 0; i < stack.size(); ++i) Filter->LeaveDirectory();
}

}  // namespace pinlore
