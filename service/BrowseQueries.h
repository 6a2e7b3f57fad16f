#pragma once
// What the main window's browsing asks of the library: the conditions that
// fill the marker list from a type, from a file or from a search, and the
// rename of a type in the library and in the source files.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/FileTreeRows.h"

namespace pinlore {

// The markers of a type and of every type below it. The type path matches as
// it stands: "%" and "_" in it are plain characters.
std::string TypeListCondition(const std::string& typePath);
// The markers of one file.
std::string FileListCondition(const std::string& fileName);
// The library search: titles like '%key%' (lower-cased; "%" and "_" in the
// key keep their wildcard meaning), and, unless the type text is empty or
// "<All>" (any case), type paths like 'type%' (lower-cased).
std::string MarkerSearchCondition(const std::string& key, const std::string& typeText);

// How markers are chosen for a list; every given filter must hold.
struct TMarkerFilter {
    std::optional<std::string> TypePath;  // the type and its subtypes, as the type tree ("\" added when missing)
    std::optional<std::string> File;      // one file, as the file tree
    std::optional<std::string> Key;       // the Find page's library search, over every type
    bool FavouritesOnly = false;
};
// The library condition of the filter, built from the conditions above; empty
// for every marker.
std::string MarkerListCondition(const TMarkerFilter& filter);

// The file tree's reads of the open library (library/FileTreeRows.h): the
// entries it starts from (the search paths, and the folders of files under
// none), a folder's entries, and the count of read files under a folder ("" for
// the library) a chunk at a time. Each raises EDatabaseError.
std::vector<TFolderEntry> FileTreeTopEntries(TReadFilter filter);
std::vector<TFolderEntry> FileTreeFolderEntries(const std::string& folder, TReadFilter filter);
void CountReadFiles(const std::string& folder, TReadCount& count, int limit);
bool LibraryHasFile(const std::string& path);

class TCodeInfoObj;

// The markers of these ids as the library holds them now, by id; an id no
// longer in the library has no entry. Loaded in a few statements, not one
// per marker.
std::map<std::string, std::unique_ptr<TCodeInfoObj>> LoadMarkersByIds(const std::vector<std::string>& ids);

// The files that hold markers of exactly that type path (not of its
// subtypes), each once, in library order: the files a rename rewrites.
std::vector<std::string> FilesOfType(const std::string& typePath);

struct TTypeRenameResult {
    int Renamed = 0;                       // library rows changed
    std::vector<std::string> FailedFiles;  // files that could not be rewritten, each once
    // Why nothing at all was changed (the library busy or not writable, a
    // file changed meanwhile, a file that could not take its new text);
    // empty when the rename went through.
    std::string Error;
    // The new type path cannot be written into some file (it holds a tag
    // text or the comment end of the file's type): Error says which.
    bool Refused = false;
    std::string Report() const;  // the message naming the files; empty when none
};

// Every marker whose type path is the old one (not its subtypes) gets the new
// one, in the library and in its file's marker line, in step: the library's
// write lock is taken first; every file's new text is prepared (one rewrite
// a file, all of its markers at once); the library rows change in one
// transaction; the files take their new texts together, each only while it is
// still what was read; then the library commits. Any failure from there on
// puts every file back and changes nothing (Error says why). A file that
// cannot be read or written, or whose marker line is no longer there, keeps
// its markers' old type in file and library alike (FailedFiles); a marker
// whose file no longer exists changes in the library only. Both paths are
// taken as TypePathAsRead gives them; the new one is checked as a new
// marker's type is (CheckMarkerTexts), whether or not any marker matches.
TTypeRenameResult RenameTypeInStep(const std::string& oldTypePath, const std::string& newTypePath);

}  // namespace pinlore
