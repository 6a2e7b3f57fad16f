/*
 * Keeps one inotify watch per folder of the search path trees, plus watches on the folders of
 * library files that lie outside them, and turns the events into a set of pending paths that Flush
 * hands out. Watch builds the state: Roots_ is sorted longest first, and ByWd_ and ByPath_ map
 * each watch descriptor to its folder and back. ReadEvents feeds HandleEvent, which watches new
 * subfolders, drops the watches of removed ones and gathers changed paths. MillisecondsUntilDue
 * and Due tell the caller when to call Flush, which also looks again at lost and polled roots. A
 * tree needing more than WatchLimit watches is polled every PollInterval instead, and a missing
 * root is looked for every LostInterval.
 */
#include "service/LibraryWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "base/FileIO.h"
#include "base/IniFile.h"
#include "base/StringOps.h"
#include "import/DirectoryImport.h"
#include "import/IgnoreRules.h"
#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryQueries.h"
#include "service/SearchPaths.h"

namespace pinlore {

namespace {

// IN_ONLYDIR makes adding a watch fail on anything but a folder, and IN_EXCL_UNLINK stops events
// for children that were already unlinked.
constexpr std::uint32_t kDirEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// More changed paths than this at once: the search paths are looked over
// whole, which costs no more than naming every file.
constexpr std::size_t kWholeTreeAfter = 20000;

// The root folder gets no doubled slash: ("/", "a") gives "/a", while ("/x", "a") gives "/x/a".
std::string Joined(const std::string& dir, std::string_view name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

// The slash check keeps "/data2" from counting as inside "/data"; the root "/" contains every
// absolute path.
bool Inside(const std::string& path, const std::string& dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           (path[dir.size()] == '/' || dir == "/"));
}

// An empty result maps back to "/", so the root folder keeps a usable path.
std::string Cleaned(const std::string& path) {
    std::string p(WithoutTrailingSlash(path));
    return p.empty() ? "/" : p;
}

}  // namespace

// Falls back to 8192 when the proc file cannot be read or holds 0.
std::size_t TLibraryWatch::SystemWatchLimit() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    std::size_t limit = 0;
    if (in >> limit && limit > 0) return limit;
    return 8192;
}

TLibraryWatch::TLibraryWatch() {
    // Non-blocking, so the read loop in ReadEvents ends once the queue is drained instead of
    // waiting.
    Fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd_ < 0) throw std::runtime_error(std::string("Folders cannot be watched: ") + std::strerror(errno));
}

TLibraryWatch::~TLibraryWatch() {
    if (Fd_ >= 0) ::close(Fd_);
}

// Roots_ and SingleFiles_ are left alone; Watch clears those itself.
void TLibraryWatch::RemoveAll() {
    for (const auto& [wd, path] : ByWd_) ::inotify_rm_watch(Fd_, wd);
    ByWd_.clear();
    ByPath_.clear();
    SingleDirs_.clear();
}

void TLibraryWatch::Watch(const std::vector<std::string>& roots, const std::vector<std::string>& singleFiles) {
    RemoveAll();
    Roots_.clear();
    SingleFiles_.clear();
    Pending_.clear();
    // Mask_ stays empty when there are no file type settings.
    Mask_ = FileTypeSettings() ? AllFileTypesMask(*FileTypeSettings()) : std::string();
    for (const auto& path : roots) {
        const std::string clean = Cleaned(path);
        // Duplicates after cleaning collapse, so "/a/" and "/a" become one root.
        if (std::none_of(Roots_.begin(), Roots_.end(), [&](const TRoot& r) { return r.Path == clean; }))
            Roots_.push_back({clean});
    }
    // The longest first, so that RootOf finds the innermost.
    std::sort(Roots_.begin(), Roots_.end(),
              [](const TRoot& a, const TRoot& b) { return a.Path.size() > b.Path.size(); });
    for (auto& root : Roots_) {
        // A missing root gets no watches; Flush checks for it again once NextLook has passed.
        if (!DirectoryExists(root.Path)) {
            root.Lost = true;
            root.NextLook = TClock::now() + LostInterval;
            Messages_.push_back("The search path " + root.Path + " is not there; it is watched for once it is back.");
            continue;
        }
        AddRoot(root);
    }
    for (const auto& file : singleFiles) {
        // A file inside a root is already covered by that tree's watches.
        if (RootOf(file)) continue;
        SingleFiles_.insert(file);
        const std::size_t slash = file.rfind('/');
        // For "/f" the slash is at 0, so the folder is "/".
        const std::string dir = slash == 0 ? "/" : file.substr(0, slash);
        if (ByPath_.count(dir)) continue;
        if (AddWatch(dir, true)) SingleDirs_.insert(dir);
    }
}

void TLibraryWatch::WatchLibrary() {
    std::vector<std::string> roots = SearchPathNames();
    std::vector<std::string> singles;
    // Files that lie under no search path are watched one by one through their folders.
    for (const auto& [path, read] : FileReadFlags()) {
        if (std::none_of(roots.begin(), roots.end(), [&](const std::string& r) { return Inside(path, Cleaned(r)); }))
            singles.push_back(path);
    }
    Watch(roots, singles);
}

void TLibraryWatch::RefreshWatchLimit() {
    if (!ReadWatchLimit) return;
    // A reported limit of 0 keeps the previous WatchLimit.
    if (const std::size_t limit = ReadWatchLimit(); limit > 0) WatchLimit = limit;
}

void TLibraryWatch::AddRoot(TRoot& root) {
    root.Polled = false;
    RefreshWatchLimit();
    SystemFull_ = false;
    // When the tree fails, its partial watches are removed so they do not count against the limit.
    // FailedAtLimit stays 0 when the system ran out of watches (ENOSPC); otherwise it records the
    // limit, so that RetryPolled only tries again once the limit rises. The suggested value is at
    // least 524288 or four times the limit: 8192 gives 524288, and 200000 gives 800000.
    if (AddTree(root.Path, root.Path)) return;
    RemoveWatchesUnder(root.Path);
    root.Polled = true;
    root.FailedAtLimit = SystemFull_ ? 0 : WatchLimit;
    root.NextLook = TClock::now() + PollInterval;
    Messages_.push_back("Watching " + root.Path + " needs more folder watches than the system allows (" +
                        std::to_string(WatchLimit) + ", fs.inotify.max_user_watches); it is looked over every " +
                        std::to_string(PollInterval.count() / 1000) +
                        " s instead. To watch it live, raise the limit, e.g. sudo sysctl fs.inotify.max_user_watches=" +
                        std::to_string(std::max<std::size_t>(WatchLimit * 4, 524288)) + ".");
}

bool TLibraryWatch::AddWatch(const std::string& dir, bool single) {
    // A folder already watched counts as success; the limit check counts only this object's
    // watches.
    if (ByPath_.count(dir)) return true;
    if (ByWd_.size() >= WatchLimit) return false;
    std::uint32_t mask = kDirEvents;
    // Single-file folders drop the self events, since only roots react to those.
    if (single) mask &= ~(IN_DELETE_SELF | IN_MOVE_SELF);
    const int wd = ::inotify_add_watch(Fd_, dir.c_str(), mask);
    if (wd < 0 && errno == ENOSPC) SystemFull_ = true;
    // Any other failure, such as a folder removed between listing and watching, returns true so
    // the walk goes on; only ENOSPC fails the tree.
    if (wd < 0) return errno != ENOSPC;  // a folder gone meanwhile is no failure
    ByWd_[wd] = dir;
    ByPath_[dir] = wd;
    return true;
}

// The folders walks of root enter, from dir down: the walk's filter is taken
// from root to dir, then through dir's tree.
bool TLibraryWatch::AddTree(const std::string& root, const std::string& dir) {
    auto filter = MakeWalkFilter(root, WalkExclusionsOf(FileTypeSettings()));
    std::size_t entered = 0;
    // entered counts EnterDirectory calls not yet matched, and on any return the guard calls
    // LeaveDirectory that many times.
    struct TLeave {
        TWalkFilter* Filter;
        std::size_t& Count;
        ~TLeave() {
            if (Filter)
                for (std::size_t i = 0; i < Count; ++i) Filter->LeaveDirectory();
        }
    } leave{filter.get(), entered};
    auto enter = [&](const std::string& d) {
        if (filter) filter->EnterDirectory(d == "/" ? d : d + "/");
        ++entered;
    };
    // Down from the root to dir: a folder on the way that walks leave out
    // (or that is a link) keeps its tree unwatched.
    std::string at = root;
    // Enters each ancestor so the filter sees the same nesting as a walk from the root. For root
    // "/r" and dir "/r/a/b" it enters "/r", steps to "/r/a", enters that, then steps to "/r/a/b".
    // An excluded or non-folder step returns true: nothing to watch, but no failure.
    while (at != dir) {
        enter(at);
        const std::size_t start = at == "/" ? 1 : at.size() + 1;
        const std::size_t end = dir.find('/', start);
        const std::string name = dir.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (filter && filter->LeavesOut(name, true)) return true;
        at = Joined(at, name);
        struct stat st {};
        // lstat rather than stat, so a link to a folder ends the descent.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    }
    // Then dir's tree, depth first.
    bool ok = true;
    std::function<void(const std::string&)> walk = [&](const std::string& d) {
        // The first failed watch stops the whole walk through ok.
        if (!ok) return;
        if (!AddWatch(d, false)) {
            ok = false;
            return;
        }
        // After this folder's own LeaveDirectory, entered drops back to mark so the guard does not
        // leave it again.
        const std::size_t mark = entered;
        enter(d);
        std::vector<std::string> subdirs;
        if (DIR* listing = ::opendir(d.c_str())) {
            while (const dirent* e = ::readdir(listing)) {
                std::string_view name = e->d_name;
                if (name == "." || name == "..") continue;
                bool isDir = e->d_type == DT_DIR;
                // Some file systems leave d_type unset; fstatat without following links decides,
                // so linked folders are not entered either.
                if (e->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    isDir =
                        ::fstatat(::dirfd(listing), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
                }
                if (!isDir || (filter && filter->LeavesOut(name, true))) continue;
                subdirs.push_back(Joined(d, name));
            }
            ::closedir(listing);
        }
        // Subfolders are walked only after closedir, so at most one listing is open at a time.
        for (const auto& sub : subdirs) walk(sub);
        if (filter) filter->LeaveDirectory();
        entered = mark;
    };
    walk(dir);
    return ok;
}

void TLibraryWatch::RemoveWatchesUnder(const std::string& dir) {
    auto drop = [this](std::map<std::string, int>::iterator it) {
        ::inotify_rm_watch(Fd_, it->second);
        ByWd_.erase(it->second);
        SingleDirs_.erase(it->first);
        return ByPath_.erase(it);
    };
    if (auto it = ByPath_.find(dir); it != ByPath_.end()) drop(it);
    // ByPath_ is sorted, so every path under the prefix lies together from lower_bound on. The
    // trailing slash keeps "/a2" out when removing "/a", and "/" removes everything.
    const std::string prefix = dir == "/" ? dir : dir + "/";
    for (auto it = ByPath_.lower_bound(prefix);
         it != ByPath_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = drop(it);
}

void TLibraryWatch::RetryPolled(TRoot& root) {
    // Only when the limit changed or watches may have been freed: a try
    // costs a watch for each folder of the tree up to the limit.
    RefreshWatchLimit();
    // Skips the try when the limit has not risen above the one that failed; a root that failed at
    // 0 (ENOSPC) is retried at each look.
    if (root.FailedAtLimit != 0 && WatchLimit <= root.FailedAtLimit) return;
    SystemFull_ = false;
    if (!AddTree(root.Path, root.Path)) {
        RemoveWatchesUnder(root.Path);
        root.FailedAtLimit = SystemFull_ ? 0 : WatchLimit;
        return;
    }
    // MillisecondsUntilDue ignores NextLook for a root that is neither polled nor lost, so live
    // watching needs nothing more.
    root.Polled = false;
    Messages_.push_back("Watching " + root.Path + " live again (the limit of folder watches is " +
                        std::to_string(WatchLimit) + " now).");
}

TLibraryWatch::TRoot* TLibraryWatch::RootOf(const std::string& path) {
    // Because Roots_ is sorted longest first, "/a/b/c" is matched to root "/a/b" rather than "/a".
    for (auto& root : Roots_)
        if (Inside(path, root.Path)) return &root;
    return nullptr;
}

void TLibraryWatch::Gather(const std::string& path) {
    const auto now = TClock::now();
    // First_ marks the start of a burst and bounds the wait by MaxDelay, while Last_ restarts the
    // quiet time with every path.
    if (Pending_.empty()) First_ = now;
    Last_ = now;
    Pending_.insert(path);
}

void TLibraryWatch::LoseRoot(TRoot& root, const std::string& why) {
    if (root.Lost) return;
    RemoveWatchesUnder(root.Path);
    root.Lost = true;
    root.NextLook = TClock::now() + LostInterval;
    Messages_.push_back("The search path " + root.Path + " " + why +
                        "; its markers leave the library, and it is watched for once it is back.");
    // Gathering the root path makes the reload drop its markers.
    Gather(root.Path);
}

void TLibraryWatch::ReadEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // Ends on EAGAIN or 0; a read interrupted by a signal is retried.
        const ssize_t n = ::read(Fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            HandleEvent(e->wd, e->mask, e->len ? std::string(e->name) : std::string());
            // Each record is the header plus len bytes of padded name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

void TLibraryWatch::HandleEvent(int wd, std::uint32_t mask, const std::string& name) {
    // Overflow comes with wd -1, so it is handled before the descriptor lookup.
    if (mask & IN_Q_OVERFLOW) {
        // Events were dropped: every tree is looked over.
        for (const auto& root : Roots_)
            if (!root.Lost) Gather(root.Path);
        for (const auto& file : SingleFiles_) Gather(file);
        return;
    }
    auto found = ByWd_.find(wd);
    if (found == ByWd_.end()) return;
    const std::string dir = found->second;
    if (mask & IN_IGNORED) {
        // The folder's watch is gone (the folder went); its path may be
        // watched anew by now.
        if (auto it = ByPath_.find(dir); it != ByPath_.end() && it->second == wd) {
            ByPath_.erase(it);
            SingleDirs_.erase(dir);
        }
        ByWd_.erase(found);
        return;
    }
    // IN_UNMOUNT is reported as "was deleted".
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // A folder inside a tree is told by its parent; a search path only here.
        for (auto& root : Roots_)
            if (root.Path == dir) LoseRoot(root, (mask & IN_MOVE_SELF) ? "was moved" : "was deleted");
        return;
    }
    // Events about the watched folder itself carry no name.
    if (name.empty()) return;
    const std::string path = Joined(dir, name);
    TRoot* root = RootOf(path);
    if (!root) {
        // The folder of files listed one by one.
        if (SingleFiles_.count(path)) Gather(path);
        return;
    }
    if (mask & IN_ISDIR) {
        if (mask & (IN_CREATE | IN_MOVED_TO)) {
            // When the new subtree exceeds the limit, AddRoot tries the whole root once more and
            // falls back to polling if that fails too.
            if (!root->Polled && !AddTree(root->Path, path)) {
                AddRoot(*root);  // over the limit: the tree is polled
            }
            Gather(path);
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            RemoveWatchesUnder(path);
            Gather(path);
        }
        return;
    }
    // Folder events are gathered whatever their name, but files must pass the temporary-name check
    // and Mask_.
    if (LooksLikeTemporaryFileName(name)) return;
    if (!MatchesSearch(name, Mask_)) return;
    Gather(path);
}

bool TLibraryWatch::Due(TClock::time_point now) const { return MillisecondsUntilDue(now) == 0; }

int TLibraryWatch::MillisecondsUntilDue(TClock::time_point now) const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // Pending messages make it due at once.
    if (!Messages_.empty()) return 0;
    TClock::time_point due = TClock::time_point::max();
    // With events every 200 ms, Last_ + 300 keeps moving, but First_ + 3000 caps the wait at 3 s
    // after the first one.
    if (!Pending_.empty()) due = std::min(Last_ + QuietTime, First_ + MaxDelay);
    for (const auto& root : Roots_)
        if (root.Lost || root.Polled) due = std::min(due, root.NextLook);
    if (due == TClock::time_point::max()) return -1;
    if (due <= now) return 0;
    // Rounded up, so a wait of that long finds it due.
    return static_cast<int>(duration_cast<milliseconds>(due - now + std::chrono::microseconds(999)).count());
}

TWatchChanges TLibraryWatch::Flush(TClock::time_point now) {
    TWatchChanges changes;
    for (auto& root : Roots_) {
        // Roots that are neither lost nor polled keep the default NextLook and fall through both
        // branches.
        if (root.NextLook > now) continue;
        if (root.Lost) {
            root.NextLook = now + LostInterval;
            if (!DirectoryExists(root.Path)) continue;
            root.Lost = false;
            // AddRoot may leave the returning root polled.
            AddRoot(root);
            Messages_.push_back("The search path " + root.Path + " is back; it is watched again.");
            Pending_.insert(root.Path);
        } else if (root.Polled) {
            root.NextLook = now + PollInterval;
            Pending_.insert(root.Path);
            RetryPolled(root);
        }
    }
    // For example, 30000 files under "/src" collapse to "/src"; paths outside every root, such as
    // single files, stay as they are.
    if (Pending_.size() > kWholeTreeAfter) {
        std::set<std::string> whole;
        for (const auto& path : Pending_) {
            const TRoot* root = RootOf(path);
            whole.insert(root ? root->Path : path);
        }
        Pending_.swap(whole);
    }
    changes.Paths.assign(Pending_.begin(), Pending_.end());
    changes.Messages.swap(Messages_);
    Pending_.clear();
    return changes;
}

bool WatchPathsSetting(const TIniFile& settings) {
    const std::string value = AsciiLowerCase(settings.ReadString("Setup", "WatchPaths", "True"));
    // The default "True" keeps watching on, as does any value not in this list.
    return !(value == "false" || value == "0" || value == "no" || value == "off");
}

TReloadFilesResult ApplyWatchChanges(const TWatchChanges& changes) {
    // Nothing pending returns an empty result without calling ReloadFiles.
    if (changes.Paths.empty()) return {};
    return ReloadFiles(changes.Paths);
}

}  // namespace pinlore
