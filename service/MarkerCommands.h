#pragma once
// The marker commands: new marker, rename, properties, favourite, remove,
// read marker, remove all markers of a file. The desktop program and the
// command-line companion run these same routines; the window only asks the
// user, calls and shows.
//
// Every command changes three places together: the library, the file and
// the views. The library change is made inside a transaction, the file is
// written, and only then the transaction is committed: a file that cannot be
// written (read-only, vanished, full disk) leaves the library as it was, and
// the views hear of nothing. A library statement that fails leaves the file
// as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/CodeLibDataUnit.h"
#include "base/FileIO.h"
#include "base/StringOps.h"

namespace pinlore {

enum class TCommandStatus {
    Done,       // library, file and views changed
    Unchanged,  // there was nothing to change
    Refused,    // a value the marker cannot hold (Message says which)
    Clash,      // the same marker exists already
    NotInFile,  // the marker line is no longer in the file; nothing changed
    Vanished,   // the marker's library row is gone or holds another marker
                // (another program changed the library); nothing changed:
                // the views should load their rows again
    Failed,     // the file or the library could not be changed; nothing changed
};

struct TCommandResult {
    TCommandStatus Status = TCommandStatus::Done;
    // Why the command did not run; for Done, a notice the user should read
    // (empty when there is none).
    std::string Message;
    bool Ok() const { return Status == TCommandStatus::Done || Status == TCommandStatus::Unchanged; }
};

// The messages of the marker editor's checks and of a clash.
inline constexpr const char* kEmptyTitleMessage = "The Title of Marker not be empty!";
inline constexpr const char* kEmptyTypeMessage = "The Type of Marker not be empty!";
inline constexpr const char* kClashMessage = "The same caption of Marker allready exist.Please rename it.";

// The text a command works on when the file is open in an editor page.
struct TWorkText {
    enum TSource {
        FromDisk,  // no page holds unsaved edits of the file (or they were saved): use the file
        FromPage,  // use Text and IsRead: the command's change is made in them and they are saved
        Abandon,   // the user chose not to go on: the command changes nothing
    };
    TSource Source = FromDisk;
    std::string Text;     // the page's text (its bytes, breaks as they are), without the read marker line
    bool IsRead = false;  // the page's read state
    // FromPage: the version of the file the page loaded or last saved. The
    // command writes the page's lines only over that version; when the file
    // changed since, it fails and says so. Without it, over the file as the
    // command finds it.
    std::optional<TFileVersion> Version;
    // Or, when Text is empty, the page's text where the page holds it: no
    // copy of a big page is made. It stays valid while the command runs (the
    // page does not change meanwhile).
    std::string_view TextInPlace;
};

// What the commands need from the window, and what they tell it. The default
// of every call is to do nothing (the command-line companion has no views).
class TMarkerViews {
public:
    virtual ~TMarkerViews() = default;
    // Asked once, before a command changes the file: how the file's open page
    // stands. A page's text is written as its save would write it (the read
    // marker line first when the page is read).
    virtual TWorkText TextOfFile(const std::string& fileName) {
        (void)fileName;
        return {};
    }
    // The file was written by the command: the pages of this file (and only
    // those) show it again. Whatever they held unsaved is in the written text.
    virtual void FileWritten(const std::string& fileName) { (void)fileName; }
    // The file was written from the page's text (TextOfFile) with the
    // command's change: pageText is the page's text now (without the read
    // marker line), in pieces valid during the call (they may be the page's
    // own bytes); version is the file's as written. By default FileWritten.
    virtual void PageTextWritten(const std::string& fileName, const std::vector<std::string_view>& pageText,
                                 const TFileVersion& version) {
        (void)pageText;
        (void)version;
        FileWritten(fileName);
    }
    virtual void MarkerAdded(const TCodeInfoObj& marker) { (void)marker; }
    // The marker has its new values (title, type, hint, favourite mark).
    virtual void MarkerChanged(const TCodeInfoObj& marker) { (void)marker; }
    virtual void MarkerRemoved(const TCodeInfoObj& marker) { (void)marker; }
    virtual void MarkersOfFileRemoved(const std::string& fileName) { (void)fileName; }
    virtual void ReadStateChanged(const std::string& fileName, bool isRead) {
        (void)fileName;
        (void)isRead;
    }
};

// --- checks ---

// The type path with a trailing "\" added when missing.
std::string WithTrailingBackslash(const std::string& typePath);
// The type path as a marker line holding it reads it back, which is what the
// library stores: a trailing "\" added when missing, and every line break
// (CR LF, a lone CR or LF, the text "_13_10") as CR LF. Every command that
// takes a type path from the user, to write or to look up, takes it so.
std::string TypePathAsRead(const std::string& typePath);
// What a marker line may hold: the one check of every command and of the
// marker editor, made on the values as the user typed them, before anything
// is written. Refused with a message naming the fault:
//  - an empty title or type (blanks count as text);
//  - a title, type path or hint holding a tag text of the marker line (an
//    opening or a closing one) or the comment end of the file's type, which
//    would end the marker (or its comment) early: the line would read back
//    other values and turn the rest into code;
//  - a type path with a type of no name: one that starts with "\" or holds
//    "\\" (after the trailing "\" is added). A type path equal to keptTypePath
//    (the marker's own, as the library holds it) is not held to this rule, so
//    that a marker read from a file keeps the type it has.
// Line breaks are held (as "_13_10"). Done when the texts can be written into
// fileName (an empty name: into a file of any type but its comment end).
TCommandResult CheckMarkerTexts(const std::string& title, const std::string& typePath, const std::string& hint,
                                const std::string& fileName, const std::string* keptTypePath = nullptr);

// The type path offered for a new marker in the file: the last one used in a
// file of its type ([LastTypePath]), else the type's name.
std::string OfferedTypePath(const std::string& fileName);
// A type path (with or without its closing "\\") after the type oldTypePath
// became newTypePath (both closed by "\\"): the new path for the type and the
// paths under it, in the form given; any other path as it is. Letter case is
// ignored, as the library's type conditions ignore it.
std::string RenamedTypePath(std::string_view path, std::string_view oldTypePath, std::string_view newTypePath);
// A type renamed: the type paths kept for new markers and the custom types
// that named it name the new path, so that nothing brings the old type back.
void FollowTypeRename(const std::string& oldTypePath, const std::string& newTypePath);

// --- commands ---

// A new marker whose line goes in at lineIndex (0-based) of the text the
// command works on: the page's lines when the views give them, else the
// file's lines on disk; lineIndex may be the line count (after the last
// line). marker holds Title, TypePath, Hint and OwnerFile; FileExt, the
// trailing "\" of the type and the Id are set here. On Done the marker is
// stored and [LastTypePath] of the file's type holds its type path.
TCommandResult NewMarker(TCodeInfoObj& marker, int lineIndex, TMarkerViews& views);

// Rename (the favourite mark stays) and Properties (title, type path, hint
// from edited; the owning file and the favourite mark stay). On Done the
// marker holds the new values.
TCommandResult RenameMarker(TCodeInfoObj& marker, const std::string& newTitle, TMarkerViews& views);
TCommandResult ChangeMarkerProperties(TCodeInfoObj& marker, const TCodeInfoObj& edited, TMarkerViews& views);

// Add the favourite mark, or take it away (as the favourites window does).
TCommandResult SetFavourite(TCodeInfoObj& marker, bool favourite, TMarkerViews& views);

// The marker leaves the library; with fromFile its line leaves the file too.
// A line that is no longer in the file: the marker still leaves the library,
// the file stays as it is, and Message says so.
TCommandResult RemoveMarker(const TCodeInfoObj& marker, bool fromFile, TMarkerViews& views);

// The file gets its read marker as line 1 (isRead) or loses it; the
// library's read flag of the file follows.
TCommandResult SetReadMarker(const std::string& fileName, bool isRead, TMarkerViews& views);

// Every marker line leaves the file and every marker of the file the library.
TCommandResult RemoveAllMarkers(const std::string& fileName, TMarkerViews& views);

}  // namespace pinlore
