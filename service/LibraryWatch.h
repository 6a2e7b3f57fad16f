#pragma once
// Watching the search paths (and the folders of files the library lists
// outside them) for changes made by other programs, with Linux inotify: one
// watch per folder, folders added as they appear. Changes are gathered until
// the folders have been quiet for a while and then handed over at once, so a
// burst (a checkout of thousands of files) becomes one reload.
//
// Nothing here waits: a window drives it from a notifier on Fd() and a
// timer, a command-line loop from poll(): ReadEvents when Fd() is readable,
// and Flush (then ApplyWatchChanges) once Due.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/ReloadFiles.h"

namespace pinlore {

// What the watch gathered since the last Flush.
struct TWatchChanges {
    // Files and folders that changed (created, written, removed, moved),
    // and search paths to look over whole (the system dropped events, or a
    // path watched by polling fell due): both go to ReloadFiles.
    std::vector<std::string> Paths;
    // What to tell the user once: a search path gone, a tree with more
    // folders than the system lets a program watch, a search path back.
    std::vector<std::string> Messages;
    bool Empty() const { return Paths.empty() && Messages.empty(); }
};

class TLibraryWatch {
public:
    using TClock = std::chrono::steady_clock;

    // Opens the inotify instance; raises std::runtime_error when the system
    // refuses one.
    TLibraryWatch();
    ~TLibraryWatch();
    TLibraryWatch(const TLibraryWatch&) = delete;
    TLibraryWatch& operator=(const TLibraryWatch&) = delete;

    // Watches these folders with their trees (the folders walks leave out
    // excepted) and the folders of these single files (the files only);
    // replaces what was watched before. A folder that is not there is told
    // once (Messages) and looked for again from time to time.
    void Watch(const std::vector<std::string>& roots, const std::vector<std::string>& singleFiles = {});
    // The search paths and the files the library lists outside them.
    void WatchLibrary();

    // The descriptor to wait on for reading.
    int Fd() const { return Fd_; }
    // Reads every event waiting (never blocks).
    void ReadEvents();
    // Whether gathered changes should be handed over now: the folders were
    // quiet for QuietTime, or changes kept coming for MaxDelay, or a path
    // watched by polling or a lost search path is due a look.
    bool Due(TClock::time_point now = TClock::now()) const;
    // How long a wait may last before Due can turn true without an event
    // (-1: no limit), for poll() and timers.
    int MillisecondsUntilDue(TClock::time_point now = TClock::now()) const;
    // What was gathered; the watch starts gathering anew.
    TWatchChanges Flush(TClock::time_point now = TClock::now());
    // Gathers a path as if it had changed (to try again what could not be
    // reloaded).
    void Gather(const std::string& path);

    // The number of folders watched.
    std::size_t WatchCount() const { return ByWd_.size(); }
    // The system's limit of watches (fs.inotify.max_user_watches); a tree
    // that needs more than it is watched by polling instead. Read anew from
    // ReadWatchLimit (when set) whenever a tree is to be watched, so that a
    // notice quotes the limit as it is, and a polled tree is watched live
    // again once the limit was raised (or the system has watches to spare
    // again), tried each time its look falls due.
    std::size_t WatchLimit = SystemWatchLimit();
    std::function<std::size_t()> ReadWatchLimit = &TLibraryWatch::SystemWatchLimit;
    static std::size_t SystemWatchLimit();

    std::chrono::milliseconds QuietTime{300};
    std::chrono::milliseconds MaxDelay{3000};
    // How often a tree watched by polling is looked over, and a lost search
    // path looked for.
    std::chrono::milliseconds PollInterval{30000};
    std::chrono::milliseconds LostInterval{2000};

private:
    struct TRoot {
        std::string Path;
        bool Polled = false;  // too many folders: looked over every PollInterval
        // Polled: the limit when watching failed, or 0 when the system ran
        // out of watches below it (other programs hold them).
        std::size_t FailedAtLimit = 0;
        bool Lost = false;  // gone: looked for every LostInterval
        TClock::time_point NextLook{};
    };
    void AddRoot(TRoot& root);
    // Watches the tree of a polled root when the limit allows it now.
    void RetryPolled(TRoot& root);
    void RefreshWatchLimit();
    // Watches dir and the folders under it that walks of root enter; false
    // when the limit was reached.
    bool AddTree(const std::string& root, const std::string& dir);
    bool AddWatch(const std::string& dir, bool single);
    void RemoveWatchesUnder(const std::string& dir);
    void RemoveAll();
    TRoot* RootOf(const std::string& path);
    void LoseRoot(TRoot& root, const std::string& why);
    void HandleEvent(int wd, std::uint32_t mask, const std::string& name);

    int Fd_ = -1;
    std::string Mask_;  // the mask of every enabled file type
    std::vector<TRoot> Roots_;
    std::set<std::string> SingleFiles_;
    std::unordered_map<int, std::string> ByWd_;
    std::map<std::string, int> ByPath_;
    bool SystemFull_ = false;           // the last watch refused for the system's lack of them
    std::set<std::string> SingleDirs_;  // watched for their listed files only
    std::set<std::string> Pending_;
    std::vector<std::string> Messages_;
    TClock::time_point First_{}, Last_{};
};

class TIniFile;
// [Setup] "WatchPaths": on unless it says False, 0, No or Off (any case).
bool WatchPathsSetting(const TIniFile& settings);

// Hands the changes to ReloadFiles (the messages are the caller's to show).
TReloadFilesResult ApplyWatchChanges(const TWatchChanges& changes);

}  // namespace pinlore
