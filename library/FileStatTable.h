#pragma once
// What the library remembers of each scanned file beside its four tables: the
// file's stamp (size, modification time, inode) when its rows were stored and
// the number of its markers (its status change time too), so that a reload reads again only the files that
// changed. The tables are the library's own and are made when missing:
//   FileStat(Path, Size, Mtime, Inode, Ctime, Markers)  one row a scanned file
//   FileStatRoot(Path, MaxMarkerId, MaxFileId, FileTypes)
//                                                 one row a folder scanned whole
// Triggers on the marker and file tables make a file's row unsure whenever
// its library rows are deleted or changed by anything, so a sure row always
// stands for rows the library still holds as they were stored; a row changed
// to another path, or added under an id at or below a scan's highest, makes
// that path's row unsure too (added when missing). Rows added since a scan
// are told by their ids (TScanRoot).
#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/FileIO.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pinlore {

struct TFileStatRow {
    TFileStamp Stamp;
    int Markers = 0;
};

// What the library held under a scanned folder when its scan ended: the
// highest marker and file ids, and the file types' settings it was scanned
// with. Rows with higher ids under it were stored by something else since.
struct TScanRoot {
    std::int64_t MaxMarkerId = 0;
    std::int64_t MaxFileId = 0;
    std::int64_t FileTypes = 0;
};

class TFileStatTable {
public:
    // Makes the tables and triggers when missing. Raises EDatabaseError.
    explicit TFileStatTable(sqlite3* db);
    ~TFileStatTable();
    TFileStatTable(const TFileStatTable&) = delete;
    TFileStatTable& operator=(const TFileStatTable&) = delete;

    // The rows of dir and of everything inside it.
    std::unordered_map<std::string, TFileStatRow> LoadUnder(const std::string& dir);
    // The same rows handed one by one, in the order of the table (by path).
    void ForEachUnder(const std::string& dir, const std::function<void(std::string_view, const TFileStatRow&)>& row);
    void Put(const std::string& path, const TFileStatRow& row);
    void DeleteUnder(const std::string& dir);
    // The rows of dir and of everything inside it become unsure.
    void MarkUnsureUnder(const std::string& dir);

    // A set of paths in a temporary table of the connection, for statements
    // that drop rows by path.
    void ClearDrop();
    void AddDrop(const std::string& path);
    static const char* DropSet() { return "temp.PinloreDrop"; }

    // The folder's scan, when one was recorded.
    bool Root(const std::string& dir, TScanRoot& root);
    // Records the folder's scan with the library's highest ids as they are now.
    void PutRoot(const std::string& dir, std::int64_t fileTypes);
    // The folders' scans recorded at exactly these ids are recorded at the
    // library's highest ids as they are now (a run that began at them
    // stamped every row it added); nothing is written when those are these.
    void AdvanceRoots(std::int64_t fromMarkerId, std::int64_t fromFileId);
    std::int64_t MaxMarkerId();
    std::int64_t MaxFileId();
    // Paths of dir and its contents that own marker rows, or have file rows,
    // with ids above the given ones.
    std::vector<std::string> PathsAddedSince(const std::string& dir, const TScanRoot& root);
    // Deletes the rows of the drop set whose path is in it.
    void DeleteDropped();

    // Whether the marker and file tables' triggers do nothing for rows
    // inserted from now on without ids and with read flags of 0 or 1: the
    // tables carry the library's own triggers only, and every id a new row
    // can get is above the highest ids a folder's scan recorded. (New ids
    // only grow, so this holds until a row is deleted or given an id, or a
    // folder's scan is recorded.)
    bool InsertsFireNothing();
    // Whether those triggers do nothing for rows of dir and its contents
    // deleted now: the library's own triggers only, and no stamp of dir or
    // its contents for them to mark unsure.
    bool DeletesUnderFireNothing(const std::string& dir);

private:
    sqlite3_stmt* Prepare(sqlite3_stmt*& cache, const char* sql);
    void Exec(const char* sql);
    std::int64_t Scalar(const char* sql);
    // The marker and file tables carry no trigger but the library's own.
    bool OnlyOwnTriggers();
    sqlite3* Db_;
    sqlite3_stmt* Put_ = nullptr;
    sqlite3_stmt* AddDrop_ = nullptr;
};

// While it lives, the connection runs no triggers (statements prepared
// before are prepared again at their next step); then they run as before.
// For work whose triggers are known to do nothing (TFileStatTable's
// InsertsFireNothing and DeletesUnderFireNothing): the rows come out the
// same, without a trigger program run for each of them.
class TTriggersOff {
public:
    explicit TTriggersOff(sqlite3* db);
    ~TTriggersOff();
    TTriggersOff(const TTriggersOff&) = delete;
    TTriggersOff& operator=(const TTriggersOff&) = delete;

private:
    sqlite3* Db_;
    int Was_ = 1;
};

// One number for the [FileType] settings as they stand (the scan mask and the
// delimiters), so that a change of them is noticed.
std::int64_t FileTypesFingerprint(const std::vector<std::string>& fileTypeLines);

// The tables of stamps the library holds (none before its first scan), for
// emptying the library with them.
std::vector<std::string> StampTablesIn(sqlite3* db);

}  // namespace pinlore
