#pragma once
// Bringing the library in step with a few named files or folders, as a
// reload of the search paths would leave it, without walking the rest of the
// trees: what a watcher of the folders, the language server and pinlore-cli
// hand over when they know which files changed.
#include <set>
#include <string>
#include <vector>

namespace pinlore {

// One file whose rows in the library changed.
struct TFileChange {
    enum TKind { Added, Changed, Removed };
    TKind Kind = Changed;
    std::string Path;
    int Markers = 0;        // the markers the library holds of it now
    int MarkersBefore = 0;  // and held before
};

struct TReloadFilesResult {
    std::vector<TFileChange> Changes;  // in path order
    int FilesRead = 0;                 // files read (changed or not)
    bool Empty() const { return Changes.empty(); }
};

// Each name is a file or a folder (absolute, or relative to the working
// folder), present or gone. For every file named, and every file inside a
// folder named (on disk or in the library):
//  - a file that a reload of a search path would read (a regular file of an
//    enabled file type, reached from the search path without a folder the
//    walk leaves out or a symbolic link to a folder), or one outside every
//    search path that the library lists, is read again when its stamp
//    differs from the one stored with its rows; when what it holds differs
//    from the library's rows, its file row and markers are replaced;
//  - a file that is gone, or that no reload would read any longer, loses its
//    rows;
//  - any other file is left alone.
// The stamps of the files read are stored, so a later incremental reload
// takes them as current. A file that is there but cannot be read keeps its
// rows (the report says why). A change that leaves the same markers (in any
// order) and the same read flag is no change: a file Pinlore wrote itself
// reads back as nothing new. All of it runs in one transaction.
//
// The files of leaveText (clean paths) are read but never rewritten, their
// marker lines stored as they read: an editor holds them open.
//
// Raises EImportError when no file type is enabled (nothing changes) and
// EDatabaseError when the library is busy or cannot be written.
TReloadFilesResult ReloadFiles(const std::vector<std::string>& fileNames, const std::set<std::string>& leaveText = {});

// One line for a change: "added /src/a.c (3 markers)", "changed /src/a.c
// (2 -> 3 markers)", "removed /src/a.c (3 markers)".
std::string FileChangeText(const TFileChange& change);
// The same as a JSON object on one line:
// {"event":"changed","path":"/src/a.c","markers":3,"markersBefore":2}
std::string FileChangeJson(const TFileChange& change);

}  // namespace pinlore
