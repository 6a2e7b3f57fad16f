#pragma once
// The file finder: walks a directory tree and reports every file whose
// extension occurs in a mask text, for the directory import and the reload of
// search paths. Also the file attribute set of a path.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace pinlore {

// ---------------------------------------------------------------------------
// File attributes

// The nine attribute flags, in their traditional order.
enum class TFileAttr : std::uint8_t {
    ReadOnly,
    Hidden,
    System,
    Directory,
    Archive,
    Normal,
    Temporary,
    Compressed,
    Offline,
};

// The attribute bit of each flag: read-only 0x1, hidden 0x2, system 0x4,
// directory 0x10, archive 0x20, normal 0x80, temporary 0x100,
// compressed 0x800, offline 0x1000.
std::uint32_t FileAttrBit(TFileAttr flag);

// A set of attribute flags.
class TFileAttrSet {
public:
    constexpr TFileAttrSet() = default;
    constexpr TFileAttrSet(std::initializer_list<TFileAttr> flags) {
        for (TFileAttr f : flags) Include(f);
    }
    constexpr bool Contains(TFileAttr f) const { return (Flags_ & Mask(f)) != 0; }
    constexpr TFileAttrSet& Include(TFileAttr f) {
        Flags_ |= Mask(f);
        return *this;
    }
    constexpr TFileAttrSet& Exclude(TFileAttr f) {
        Flags_ &= static_cast<std::uint16_t>(~Mask(f));
        return *this;
    }
    constexpr bool Empty() const { return Flags_ == 0; }
    constexpr bool operator==(const TFileAttrSet&) const = default;

    // The bitwise OR of the attribute bits of the flags in the set.
    std::uint32_t Bits() const;
    // The flags whose bits are set; bits of no flag are dropped.
    static TFileAttrSet FromBits(std::uint32_t bits);

private:
    static constexpr std::uint16_t Mask(TFileAttr f) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(f));
    }
    std::uint16_t Flags_ = 0;
};

// The attributes of a path (symbolic links followed):
//   ReadOnly  - the owner's write permission bit is missing;
//   Directory - it is a directory;
//   Hidden    - its name begins with '.';
//   Normal    - a regular file with none of the flags above.
// System, Archive, Temporary, Compressed and Offline have no counterpart here
// and are never reported. A path that does not exist gives the empty set.
TFileAttrSet GetFileAttrSet(const std::string& path);

// Sets the attributes of a path (symbolic links followed) to the set: with
// ReadOnly every write permission bit is removed; without it the owner's write
// bit is given. The other flags have no counterpart and are ignored; Hidden
// belongs to the name and is never set or cleared. The permission bits are
// changed only when they differ. False, with nothing changed, when the path
// does not exist or the file system refuses the change.
bool SetFileAttrSet(const std::string& path, TFileAttrSet attrs);

// ---------------------------------------------------------------------------
// Matching

// True when the extension of the name (from its last '.', the dot included,
// folded to ASCII lower case) occurs anywhere in the mask text folded the same
// way. The mask is not a pattern: '*.pas;*.dpr' matches 'unit1.pas' and
// 'project.DPR', and also 'x.p'. A name without an extension (no dot, or
// nothing after the last dot) never matches. Only the last path component of
// the name is looked at.
bool MatchesSearch(std::string_view fileName, std::string_view mask);

// ---------------------------------------------------------------------------
// The pending-message pass

// Lets the windows handle their pending messages in the middle of a long walk
// (so they repaint and a Stop button can end it). The desktop program installs
// one that processes its event queue; the command-line companion installs none.
using TProcessMessages = std::function<void()>;

// Installs the process-wide pass (empty: none) and returns the previous one.
TProcessMessages SetProcessMessages(TProcessMessages pass);

// ---------------------------------------------------------------------------
// Leaving entries out of a walk

// Consulted by a walk for every directory it reads and every entry in it. A
// directory left out is not read at all, so its contents cost nothing.
class TWalkFilter {
public:
    virtual ~TWalkFilter() = default;
    // The walk starts reading a directory (its path with a trailing '/'); the
    // entries asked about next are its own.
    virtual void EnterDirectory(const std::string& dir) = 0;
    // The walk is done with the directory entered last (and its subtree).
    virtual void LeaveDirectory() = 0;
    // Whether an entry of the directory entered last is left out.
    virtual bool LeavesOut(std::string_view name, bool isDir) = 0;
};

// ---------------------------------------------------------------------------
// The finder

// A directory of a walk, held open while anyone holds it, so that its files
// can be opened relative to it (without the lookup of the whole path).
struct TOpenDir {
    explicit TOpenDir(int fd) : Fd(fd) {}
    ~TOpenDir();
    TOpenDir(const TOpenDir&) = delete;
    TOpenDir& operator=(const TOpenDir&) = delete;
    const int Fd;
};

class TFileFind {
public:
    using TNotifyEvent = std::function<void(TFileFind& sender)>;

    // The least time between two pending-message passes of a walk. A walk
    // passes once at its first entry and then at the first entry after this
    // much time has gone by, so a huge folder costs no pass per entry.
    static constexpr std::chrono::milliseconds kProcessMessagesInterval{5};

    TFileFind() = default;
    TFileFind(const TFileFind&) = delete;
    TFileFind& operator=(const TFileFind&) = delete;

    // True while a walk runs. Setting it stores the value; setting it to true
    // with a non-empty Search then walks StartPath at once and returns when
    // the walk is over, with Enabled false again. Setting it to false - from a
    // handler or from the pending-message pass - stops a running walk before
    // its next entry; no event but OnSearchCompeleted fires after that.
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value);

    // The mask text, extension lists separated by ';' ('*.pas;*.dpr').
    // Setting it also sets Enabled to false (which never starts a walk).
    const std::string& Search() const { return Search_; }
    void SetSearch(const std::string& value);

    // The directory whose tree is walked.
    const std::string& StartPath() const { return StartPath_; }
    void SetStartPath(const std::string& value) { StartPath_ = value; }

    // The full path of the entry just reported: its directory with a trailing
    // '/' followed by its name.
    const std::string& FoundPath() const { return FoundPath_; }
    // The open directory of the entry just reported (null when it could not
    // be held open) and where its name begins in FoundPath.
    const std::shared_ptr<const TOpenDir>& FoundDir() const { return FoundDir_; }
    std::size_t FoundNameAt() const { return FoundNameAt_; }
    // The system's error code of the folder just told by OnUnreadableDir.
    int FoundError() const { return FoundError_; }

    // A subdirectory was reached; its subtree is walked right after.
    TNotifyEvent OnFoundDir;
    // A matching file was found.
    TNotifyEvent OnFoundFile;
    // A regular file named like the temporary file of an interrupted write
    // (LooksLikeTemporaryFileName in base/FileIO.h); looked for only when set.
    TNotifyEvent OnFoundLeftover;
    // An entry whose full path would not fit in PATH_MAX: no one could open
    // it by that path, so it is left out (a folder with its whole tree);
    // FoundPath gives the path.
    TNotifyEvent OnPathTooLong;
    // A folder of the walk is there but could not be opened or read whole
    // (no right to read it, an I/O error): its files are not all reported.
    // FoundPath gives the folder's path (without a trailing '/'); it comes
    // before anything found in it.
    TNotifyEvent OnUnreadableDir;
    // The walk ended: normally, by stopping, or by an error. An error thrown
    // by a handler reaches the code that set Enabled after this event.
    TNotifyEvent OnSearchCompeleted;

    // This finder's pending-message pass; when empty, the process-wide one
    // installed with SetProcessMessages is used.
    TProcessMessages ProcessMessages;

    // What the walk leaves out; none when null.
    std::shared_ptr<TWalkFilter> Filter;

private:
    struct TFrame;
    void Walk();
    void ReadDirectory(TFrame& frame, int parentFd, const char* name, const std::string& lowerMask);
    void PassMessages();
    void TellUnreadable(const TFrame& frame);

    bool Enabled_ = false;
    std::string Search_;
    std::string StartPath_;
    std::string FoundPath_;
    std::shared_ptr<const TOpenDir> FoundDir_;
    std::size_t FoundNameAt_ = 0;
    int FoundError_ = 0;
    bool PassDue_ = true;
    std::chrono::steady_clock::time_point LastPass_{};
};

}  // namespace pinlore
