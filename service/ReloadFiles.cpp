#include "service/ReloadFiles.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "base/FileIO.h"
#include "base/IniFile.h"
#include "base/StringOps.h"
#include "import/DirectoryImport.h"
#include "import/IgnoreRules.h"
#include "library/CodeLibDataUnit.h"
#include "library/FileStatTable.h"
#include "library/ScanRowWriter.h"
#include "library/UserReport.h"
#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryQueries.h"
#include "service/LibraryStore.h"
#include "service/MarkerExport.h"
#include "service/Reload.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

// Whether the walk of a search path reaches a file: every folder on the way
// is a real folder the walk enters, and the file is of an enabled type and
// not left out. The folders entered stay entered for the next file, so files
// in path order cost one look at each folder.
class TRootReach {
public:
    TRootReach(std::string root, const std::string& mask) : Root_(std::move(root)), Mask_(mask) {
        Filter_ = MakeWalkFilter(Root_, WalkExclusionsOf(FileTypeSettings()));
    }
    ~TRootReach() {
        if (Filter_)
            for (std::size_t i = 0; i < Stack_.size(); ++i) Filter_->LeaveDirectory();
    }
    TRootReach(const TRootReach&) = delete;
    TRootReach& operator=(const TRootReach&) = delete;

    const std::string& Root() const { return Root_; }

    bool Reaches(const std::string& file) {
        if (file.size() >= PATH_MAX) return false;
        const std::size_t slash = file.rfind('/');
        const std::string dir = file.substr(0, slash + 1);  // with its '/'
        const std::string name = file.substr(slash + 1);
        if (!EnterDirs(dir)) return false;
        if (!MatchesSearch(name, Mask_)) return false;
        return !(Filter_ && Filter_->LeavesOut(name, false));
    }

private:
    struct TFrame {
        std::string Dir;  // with a trailing '/'
        bool Open;        // the walk reads it
    };
    // Enters the folders from the root down to dir (dir ends with '/').
    bool EnterDirs(const std::string& dir) {
        while (!Stack_.empty() && dir.compare(0, Stack_.back().Dir.size(), Stack_.back().Dir) != 0) {
            Stack_.pop_back();
            if (Filter_) Filter_->LeaveDirectory();
        }
        if (Stack_.empty()) Push(Root_ == "/" ? "/" : Root_ + "/", true);
        while (Stack_.back().Dir.size() < dir.size()) {
            const std::string& parent = Stack_.back().Dir;
            const std::size_t end = dir.find('/', parent.size());
            const std::string name = dir.substr(parent.size(), end - parent.size());
            bool open = Stack_.back().Open;
            if (open) {
                struct stat st {};
                open = ::lstat(dir.substr(0, end).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                       !(Filter_ && Filter_->LeavesOut(name, true));
            }
            Push(dir.substr(0, end + 1), open);
        }
        return Stack_.back().Open;
    }
    void Push(const std::string& dir, bool open) {
        Stack_.push_back({dir, open});
        if (Filter_) Filter_->EnterDirectory(dir);
    }

    std::string Root_;
    const std::string& Mask_;
    std::shared_ptr<TWalkFilter> Filter_;
    std::vector<TFrame> Stack_;
};

// The files the library names under a path (or the path itself): file rows
// and the owners of marker rows.
void AddLibraryFilesUnder(const std::string& path, std::set<std::string>& files) {
    sqlite3* db = LibrarySource().Handle();
    const std::string sql = std::string("SELECT ") + lib::kFullPath + " FROM " + lib::kFileTable + " WHERE " +
                            PathUnderCondition(lib::kFullPath, path) + " UNION SELECT " + lib::kOwnerFile + " FROM " +
                            lib::kMarkerTable + " WHERE " + PathUnderCondition(lib::kOwnerFile, path);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw EDatabaseError(std::string("The library could not be read: ") + sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (text) files.insert(text);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw EDatabaseError(std::string("The library could not be read: ") + sqlite3_errmsg(db));
}

// The files a walk of dir finds with the mask (its exclusions minded; the
// search path's are checked again per file).
void AddWalkedFiles(const std::string& dir, const std::string& mask, std::set<std::string>& files) {
    TFileFind finder;
    finder.ProcessMessages = [] {};
    finder.SetSearch(mask);
    finder.SetStartPath(dir);
    finder.Filter = MakeWalkFilter(dir, WalkExclusionsOf(FileTypeSettings()));
    finder.OnFoundFile = [&files](TFileFind& f) { files.insert(f.FoundPath()); };
    finder.SetEnabled(true);
}

// A marker as stored: the title with its favourite mark, the type path, the
// hint, the extension.
using TMarkerKey = std::tuple<std::string, std::string, std::string, std::string>;

TMarkerKey KeyOf(const TCodeInfoObj& m) { return {m.TitlePrefix + m.Title, m.TypePath, m.Hint, m.FileExt}; }

// What the library holds of one file.
struct TStored {
    int FileRows = 0;
    bool IsRead = false;
    std::vector<TMarkerKey> Markers;  // sorted
    bool Listed() const { return FileRows > 0 || !Markers.empty(); }
};

// Runs a statement, handing each row to each.
void ForEachRow(const std::string& sql, const std::function<void(sqlite3_stmt*)>& each) {
    sqlite3* db = LibrarySource().Handle();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw EDatabaseError(std::string("The library could not be read: ") + sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (each) each(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw EDatabaseError(std::string("The library could not be read: ") + sqlite3_errmsg(db));
}

std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// A set of paths in a temporary table, for statements on many files at once.
class TPathSet {
public:
    TPathSet() {
        ForEachRow("CREATE TEMP TABLE IF NOT EXISTS PinloreReloadFiles (Path TEXT PRIMARY KEY) WITHOUT ROWID", {});
        ForEachRow("DELETE FROM temp.PinloreReloadFiles", {});
        sqlite3* db = LibrarySource().Handle();
        if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO temp.PinloreReloadFiles VALUES (?)", -1, &Insert_, nullptr) !=
            SQLITE_OK)
            throw EDatabaseError(std::string("The library could not be read: ") + sqlite3_errmsg(db));
    }
    ~TPathSet() { sqlite3_finalize(Insert_); }
    TPathSet(const TPathSet&) = delete;
    TPathSet& operator=(const TPathSet&) = delete;
    void Add(const std::string& path) {
        sqlite3_reset(Insert_);
        sqlite3_bind_text(Insert_, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(Insert_) != SQLITE_DONE)
            throw EDatabaseError(std::string("The library could not be written: ") +
                                 sqlite3_errmsg(LibrarySource().Handle()));
    }
    static constexpr const char* kSelect = "(SELECT Path FROM temp.PinloreReloadFiles)";

private:
    sqlite3_stmt* Insert_ = nullptr;
};

// What the library holds of the files of the set.
std::unordered_map<std::string, TStored> StoredOf() {
    std::unordered_map<std::string, TStored> stored;
    ForEachRow(std::string("SELECT ") + lib::kFullPath + ", " + lib::kIsRead + " FROM " + lib::kFileTable + " WHERE " +
                   lib::kFullPath + " IN " + TPathSet::kSelect + " ORDER BY " + lib::kPathId,
               [&](sqlite3_stmt* row) {
                   TStored& s = stored[Text(row, 0)];
                   ++s.FileRows;
                   s.IsRead = sqlite3_column_int64(row, 1) != 0;
               });
    ForEachRow(std::string("SELECT ") + lib::kOwnerFile + ", " + lib::kMarkerTitle + ", " + lib::kTypePath + ", " +
                   lib::kMarkerHint + ", " + lib::kFileExt + " FROM " + lib::kMarkerTable + " WHERE " +
                   lib::kOwnerFile + " IN " + TPathSet::kSelect,
               [&](sqlite3_stmt* row) {
                   stored[Text(row, 0)].Markers.emplace_back(Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4));
               });
    for (auto& [path, s] : stored) std::sort(s.Markers.begin(), s.Markers.end());
    return stored;
}

bool SameAsStored(const TScannedFile& file, const TStored& stored) {
    if (stored.FileRows != 1 || stored.IsRead != file.IsRead) return false;
    if (static_cast<std::size_t>(file.MarkerCount()) != stored.Markers.size()) return false;
    std::vector<TMarkerKey> read;
    for (int i = 0; i < file.MarkerCount(); ++i) read.push_back(KeyOf(*file.Markers->ItemAs<TCodeInfoObj>(i)));
    std::sort(read.begin(), read.end());
    return read == stored.Markers;
}

// Deletes the rows of the files of the set; one delete that fails leaves the
// library as it was.
void DeleteRowsOfSet(TLibraryTransaction& transaction) {
    try {
        ForEachRow(
            std::string("DELETE FROM ") + lib::kMarkerTable + " WHERE " + lib::kOwnerFile + " IN " + TPathSet::kSelect,
            {});
        ForEachRow(
            std::string("DELETE FROM ") + lib::kFileTable + " WHERE " + lib::kFullPath + " IN " + TPathSet::kSelect,
            {});
    } catch (const EDatabaseError& e) {
        transaction.Rollback();
        throw EDatabaseError(std::string("The library's entries could not be replaced (") + e.what() +
                             "). Nothing was changed.");
    }
}

}  // namespace

TReloadFilesResult ReloadFiles(const std::vector<std::string>& fileNames, const std::set<std::string>& leaveText) {
    TReloadFilesResult result;
    if (fileNames.empty()) return result;
    TFileTypeSettingsHold hold;
    const std::string mask = FileTypeSettings() ? AllFileTypesMask(*FileTypeSettings()) : std::string();
    if (mask.empty()) throw EImportError(NoFileTypeEnabledMessage(CleanPath(fileNames.front())));
    const std::int64_t fileTypes = FileTypesFingerprint(ReadFileTypeSection(*FileTypeSettings()));

    std::vector<std::string> roots;
    for (const auto& root : SearchPathNames()) roots.push_back(CleanPath(root));
    auto underRoot = [&roots](const std::string& path) {
        return std::any_of(roots.begin(), roots.end(),
                           [&](const std::string& root) { return IsPathUnder(path, root); });
    };

    TLibraryTransaction transaction;
    std::unique_ptr<TFileStatTable> stats;
    try {
        stats = std::make_unique<TFileStatTable>(LibrarySource().Handle());
    } catch (const EDatabaseError&) {
        stats.reset();
    }

    // The files concerned: those named, and those inside the folders named
    // (on disk, or in the library for a folder that went); and the stamps
    // stored with their rows.
    std::set<std::string> files;
    std::unordered_map<std::string, TFileStatRow> known;
    std::set<std::string> fileDirs;  // the folders of the files named
    for (const auto& name : fileNames) {
        const std::string path = CleanPath(name);
        struct stat st {};
        const bool there = ::lstat(path.c_str(), &st) == 0;
        if (there && S_ISDIR(st.st_mode)) {
            if (underRoot(path) || std::any_of(roots.begin(), roots.end(), [&](auto& r) { return r == path; }))
                AddWalkedFiles(path, mask, files);
        } else {
            files.insert(path);
            fileDirs.insert(path.substr(0, path.rfind('/')));
        }
        if (!there || S_ISDIR(st.st_mode)) {
            AddLibraryFilesUnder(path, files);
            if (stats) known.merge(stats->LoadUnder(path));
        }
    }
    if (stats) {
        // The stamps of files named one by one, one look for each folder
        // not inside another one looked at.
        std::string last;
        for (const auto& dir : fileDirs) {
            if (!last.empty() && (dir == last || IsPathUnder(dir, last))) continue;
            last = dir;
            known.merge(stats->LoadUnder(dir.empty() ? "/" : dir));
        }
    }

    // Search paths whose scan was recorded, with nothing stored under them
    // since by anyone else: their record moves on with this run's rows.
    std::vector<std::string> currentRoots;
    if (stats) {
        for (const auto& root : roots) {
            TScanRoot scan;
            if (stats->Root(root, scan) && scan.FileTypes == fileTypes && stats->PathsAddedSince(root, scan).empty())
                currentRoots.push_back(root);
        }
    }

    // Which files a reload would read, and which of them changed since
    // their rows were stored (a sure stamp stands for rows the library
    // still holds as they were stored).
    struct TCandidate {
        std::string Path;
        bool Present = false;
        bool InRoot = false;
        bool Reached = false;
    };
    std::vector<TCandidate> candidates;
    {
        std::vector<std::unique_ptr<TRootReach>> reach;
        for (const auto& root : roots) reach.push_back(std::make_unique<TRootReach>(root, mask));
        for (const auto& path : files) {
            TCandidate c{path};
            for (auto& r : reach) {
                if (!IsPathUnder(path, r->Root())) continue;
                c.InRoot = true;
                if (r->Reaches(path)) c.Reached = true;
            }
            const std::int64_t clock = FileClockNs();
            struct stat st {};
            c.Present = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            if (c.Present && (c.Reached || !c.InRoot)) {
                auto it = known.find(path);
                if (it != known.end() && it->second.Stamp == FileStampOf(st, clock)) continue;
            }
            candidates.push_back(std::move(c));
        }
    }
    if (candidates.empty()) {
        transaction.Commit();
        return result;
    }
    std::unordered_map<std::string, TStored> stored;
    {
        TPathSet set;
        for (const auto& c : candidates) set.Add(c.Path);
        stored = StoredOf();
    }

    // The files read, and the rows that go.
    std::vector<TScannedFile> replaced;
    std::vector<std::string> gone;
    std::vector<std::pair<std::string, TFileStatRow>> stamps;
    auto remove = [&](const std::string& path, const TStored& s) {
        gone.push_back(path);
        result.Changes.push_back({TFileChange::Removed, path, 0, static_cast<int>(s.Markers.size())});
    };
    const TStored none;
    for (const auto& c : candidates) {
        auto found = stored.find(c.Path);
        const TStored& s = found == stored.end() ? none : found->second;
        const bool wanted = c.Present && (c.InRoot ? c.Reached : s.Listed());
        if (!wanted) {
            if (s.Listed()) remove(c.Path, s);
            continue;
        }
        TScannedFile file;
        file.Path = c.Path;
        std::optional<EFileError> rewriteError;
        file.Stamp.Size = -1;
        try {
            file.Markers = ListMarkersOfFile(c.Path, file.IsRead,
                                             {.MakeWritable = true,
                                              .RewriteError = &rewriteError,
                                              .Stamp = &file.Stamp,
                                              .Rewritten = &file.Rewritten,
                                              .LeaveText = leaveText.count(c.Path) > 0});
        } catch (const EFileError& e) {
            UserReport().ShowError(
                FileLeftOutMessage(e, "The file was skipped; the library keeps what it knew of it."));
            continue;
        }
        if (rewriteError) UserReport().ShowError(RewriteFailedMessage(*rewriteError));
        if (file.Stamp.Size < 0) {
            // Gone between the look and the read.
            if (s.Listed()) remove(c.Path, s);
            continue;
        }
        ++result.FilesRead;
        const int markers = file.MarkerCount();
        TFileStatRow row{file.Stamp, markers};
        // A file rewritten at once has no sure stamp: it is read again.
        if (file.Rewritten) row.Stamp.MtimeNs = TFileStamp::kUnsure;
        stamps.emplace_back(c.Path, row);
        if (SameAsStored(file, s)) continue;
        result.Changes.push_back({s.FileRows > 0 ? TFileChange::Changed : TFileChange::Added, c.Path, markers,
                                  static_cast<int>(s.Markers.size())});
        replaced.push_back(std::move(file));
    }

    // Old rows out, new rows in, then the stamps (the deletes mark them unsure).
    if (!replaced.empty() || !gone.empty()) {
        TPathSet set;
        for (const auto& file : replaced) set.Add(file.Path);
        for (const auto& path : gone) set.Add(path);
        DeleteRowsOfSet(transaction);
        TScanRowWriter writer(LibrarySource().Handle());
        for (auto& file : replaced) StoreScannedFile(file, &writer);
        writer.Flush();
    }
    if (stats) {
        for (const auto& path : gone) stats->DeleteUnder(path);
        for (const auto& [path, row] : stamps) stats->Put(path, row);
        if (!result.Changes.empty())
            for (const auto& root : currentRoots) stats->PutRoot(root, fileTypes);
    }
    std::sort(result.Changes.begin(), result.Changes.end(),
              [](const TFileChange& a, const TFileChange& b) { return a.Path < b.Path; });
    transaction.Commit();
    return result;
}

std::string FileChangeText(const TFileChange& change) {
    auto count = [](int n) { return std::to_string(n) + (n == 1 ? " marker" : " markers"); };
    switch (change.Kind) {
        case TFileChange::Added:
            return "added " + change.Path + " (" + count(change.Markers) + ")";
        case TFileChange::Removed:
            return "removed " + change.Path + " (" + count(change.MarkersBefore) + ")";
        case TFileChange::Changed:
        default:
            return "changed " + change.Path + " (" + std::to_string(change.MarkersBefore) + " -> " +
                   count(change.Markers) + ")";
    }
}

std::string FileChangeJson(const TFileChange& change) {
    const char* kind = change.Kind == TFileChange::Added     ? "added"
                       : change.Kind == TFileChange::Removed ? "removed"
                                                             : "changed";
    return std::string("{\"event\":\"") + kind + "\"," + JsonPathMembers("path", change.Path) +
           ",\"markers\":" + std::to_string(change.Markers) +
           ",\"markersBefore\":" + std::to_string(change.MarkersBefore) + "}";
}

}  // namespace pinlore
