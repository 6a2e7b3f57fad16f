#pragma once
// Keeping the search paths: the checks and changes of the search path
// window's Add, Remove and Replace (nothing is scanned, nothing deleted under
// a path), the reload of every search path and its summary. The window and
// pinlore-cli share them.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/CodeLibDataUnit.h"

namespace pinlore {

class ESearchPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kSearchPathEmpty = "Please input the directory for search!";
inline constexpr const char* kSearchPathMissing = "Directory not exist!";

// The search paths in the order the library returns them.
std::vector<std::string> SearchPathNames();

// Paths are compared byte for byte once their trailing slashes are dropped
// ('/src' and '/Src' are two folders, '/src/' and '/src' one), and stored
// without them.
// Why path cannot be added next to the listed paths; empty when it can. The
// path must name an existing folder and differ from every listed one.
std::string SearchPathAddError(const std::string& path, const std::vector<std::string>& listed);
// Why oldPath cannot be replaced by newPath; empty when it can. newPath must
// name an existing folder, differ from oldPath, and not be listed already.
std::string SearchPathReplaceError(const std::string& oldPath, const std::string& newPath,
                                   const std::vector<std::string>& listed);

// Stores a new search path record and returns it, saved.
std::unique_ptr<TSearchPathObj> NewSearchPath(const std::string& path);
// Deletes the record from the library; the markers and files under it stay.
bool RemoveSearchPath(TSearchPathObj& record);
// The record takes the new path; nothing is rescanned or deleted.
void ReplaceSearchPath(TSearchPathObj& record, const std::string& newPath);

// The same by name, checked: raise ESearchPathError with the check's message,
// or "... is not a search path.", and change nothing then.
void AddSearchPathChecked(const std::string& path);
void RemoveSearchPathNamed(const std::string& path);
void ReplaceSearchPathNamed(const std::string& oldPath, const std::string& newPath);

// Reloads the paths in order (with one progress for all of them when
// showProgress, naming a file about every 25 ms; every file read again when
// full); the counts add up over all of them.
struct TReloadTotals {
    int Files = 0;
    int Markers = 0;
};
TReloadTotals ReloadSearchPaths(const std::vector<std::string>& paths, bool showProgress, bool full = false);

// "All Path Reload Complete.\r\nFiles:  <files>.\r\nMarkers:  <markers>."
std::string ReloadSummaryText(const TReloadTotals& totals);

}  // namespace pinlore
