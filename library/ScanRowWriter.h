#pragma once
// The rows of scanned files, stored with statements prepared once: the same
// rows, columns and values the records would store through the data object
// layer (a file row, then marker rows), without its work for every row. An
// import stores hundreds of thousands of markers this way.
//
// Rows are gathered and inserted several at a time, each table's rows in the
// order they were added, so they get the ids one insert a row would give.
// Flush stores what is gathered; a reader of the tables must flush first.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/CodeLibDataUnit.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pinlore {

class TScanRowWriter {
public:
    explicit TScanRowWriter(sqlite3* db) : Db_(db) {}
    // Rows still gathered are dropped: an error ended the work.
    ~TScanRowWriter();
    TScanRowWriter(const TScanRowWriter&) = delete;
    TScanRowWriter& operator=(const TScanRowWriter&) = delete;

    // As AddFileRecord and a new TCodeInfoObj's Save do; a failure raises
    // EDatabaseError as they do ("Cannot append to <table>: <reason>") and
    // drops the rows gathered for that table.
    void AddFile(const std::string& path, bool isRead);
    void AddMarker(const TCodeInfoObj& marker);
    void Flush();

    // The distinct pairs of type path and extension of the marker rows
    // added, in the order of their first row (and so of its id).
    const TTypePairs& TypePairs() const { return TypePairs_; }

    // Rows a statement inserts at most.
    static constexpr int kRowsPerInsert = 32;

private:
    struct TFileRow {
        std::string Path;
        bool IsRead = false;
    };
    using TMarkerRow = std::array<std::string, 5>;
    void FlushFiles();
    void FlushMarkers();
    void NoteTypePair(const std::string& type, const std::string& ext);
    sqlite3* Db_;
    std::vector<TFileRow> Files_;
    std::vector<TMarkerRow> Markers_;
    std::size_t FileCount_ = 0, MarkerCount_ = 0;  // rows of the buffers in use
    // The pairs met, and their indexes into TypePairs_ by a hash of the pair.
    TTypePairs TypePairs_;
    std::unordered_multimap<std::size_t, std::size_t> TypeIndex_;
    sqlite3_stmt* FullFiles_ = nullptr;    // kRowsPerInsert rows
    sqlite3_stmt* FullMarkers_ = nullptr;  // kRowsPerInsert rows
};

}  // namespace pinlore
