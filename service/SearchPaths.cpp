#include "service/SearchPaths.h"

#include <algorithm>
#include <optional>

#include "import/DirectoryImport.h"
#include "base/StringOps.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/Reload.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

// A folder's one spelling: the bytes as given (letter case counts, '/src'
// and '/Src' are two folders) without trailing slashes.
std::string Spelled(const std::string& path) { return std::string(WithoutTrailingSlash(path)); }

bool Listed(const std::vector<std::string>& listed, const std::string& path) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& one) { return Spelled(one) == Spelled(path); });
}

std::string FolderError(const std::string& path) {
    if (path.empty()) return kSearchPathEmpty;
    if (!DirectoryExists(path)) return kSearchPathMissing;
    return {};
}

std::unique_ptr<TDataObjList> LoadNamed(const std::string& path) {
    auto list = LoadList(TSearchPathObj::ClassRef, FileCondition(lib::kFullPath, Spelled(path)));
    if (list->Count() == 0 && Spelled(path) != path)
        list = LoadList(TSearchPathObj::ClassRef, FileCondition(lib::kFullPath, path));
    return list;
}

TSearchPathObj& OnlyNamed(TDataObjList& list, const std::string& path) {
    if (list.Count() == 0) throw ESearchPathError("\"" + path + "\" is not a search path.");
    return *list.ItemAs<TSearchPathObj>(0);
}

}  // namespace

std::vector<std::string> SearchPathNames() {
    std::vector<std::string> names;
    auto list = LoadList(TSearchPathObj::ClassRef);
    for (int i = 0; i < list->Count(); ++i) names.push_back(list->ItemAs<TSearchPathObj>(i)->FullPath);
    return names;
}

std::string SearchPathAddError(const std::string& path, const std::vector<std::string>& listed) {
    std::string error = FolderError(path);
    if (error.empty() && Listed(listed, path)) error = "\"" + path + "\" is a search path already.";
    return error;
}

std::string SearchPathReplaceError(const std::string& oldPath, const std::string& newPath,
                                   const std::vector<std::string>& listed) {
    std::string error = FolderError(newPath);
    if (!error.empty()) return error;
    if (Spelled(oldPath) == Spelled(newPath)) return "The new path is the old one.";
    if (Listed(listed, newPath)) return "\"" + newPath + "\" is a search path already.";
    return {};
}

std::unique_ptr<TSearchPathObj> NewSearchPath(const std::string& path) {
    auto record = std::make_unique<TSearchPathObj>("", &LibraryFactory());
    record->FullPath = Spelled(path);
    record->Save();
    return record;
}

bool RemoveSearchPath(TSearchPathObj& record) { return record.Delete(); }

void ReplaceSearchPath(TSearchPathObj& record, const std::string& newPath) {
    record.FullPath = Spelled(newPath);
    record.MarkModified();
    record.Save();
}

void AddSearchPathChecked(const std::string& path) {
    const std::string error = SearchPathAddError(path, SearchPathNames());
    if (!error.empty()) throw ESearchPathError(error);
    NewSearchPath(path);
}

void RemoveSearchPathNamed(const std::string& path) {
    auto list = LoadNamed(path);
    OnlyNamed(*list, path);
    // Every record of that name goes: two rows of one path are one path.
    for (int i = 0; i < list->Count(); ++i) RemoveSearchPath(*list->ItemAs<TSearchPathObj>(i));
}

void ReplaceSearchPathNamed(const std::string& oldPath, const std::string& newPath) {
    auto list = LoadNamed(oldPath);
    TSearchPathObj& record = OnlyNamed(*list, oldPath);
    const std::string error = SearchPathReplaceError(oldPath, newPath, SearchPathNames());
    if (!error.empty()) throw ESearchPathError(error);
    ReplaceSearchPath(record, newPath);
}

TReloadTotals ReloadSearchPaths(const std::vector<std::string>& paths, bool showProgress, bool full) {
    TReloadTotals totals;
    // One progress for all the paths: a progress window opened and closed
    // for each would cost more than reloading a path that did not change.
    // It names the files as often as a window paints, not each of them.
    std::optional<TProgressScope> progress;
    if (showProgress && !paths.empty()) progress.emplace("Reloading:" + paths.front());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The last one rebuilds the type table in its own transaction, as
        // every caller rebuilds it next.
        TPathReload reload(showProgress ? "Reloading:" : "", false, full);
        reload.InCallersProgress = true;
        reload.NameFilesEveryMs = 25;
        reload.BuildTypes = i + 1 == paths.size();
        reload.Run(paths[i]);
        totals.Files += reload.FileCount;
        totals.Markers += reload.MarkerCount;
    }
    return totals;
}

std::string ReloadSummaryText(const TReloadTotals& totals) {
    return "All Path Reload Complete.\r\nFiles:  " + std::to_string(totals.Files) +
           ".\r\nMarkers:  " + std::to_string(totals.Markers) + ".";
}

}  // namespace pinlore
