#pragma once
// The rows of scanned files, stored with statements prepared once: the same
// rows, columns and values the records would store through the data object
// layer (a file row, then marker rows), without its work for every row. An
// import stores hundreds of thousands of markers this way.
#include <string>

#include "library/CodeLibDataUnit.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pinlore {

class TScanRowWriter {
public:
    explicit TScanRowWriter(sqlite3* db) : Db_(db) {}
    ~TScanRowWriter();
    TScanRowWriter(const TScanRowWriter&) = delete;
    TScanRowWriter& operator=(const TScanRowWriter&) = delete;

    // As AddFileRecord and a new TCodeInfoObj's Save do; a failure raises
    // EDatabaseError as they do ("Cannot append to <table>: <reason>").
    void AddFile(const std::string& path, bool isRead);
    void AddMarker(const TCodeInfoObj& marker);

private:
    sqlite3* Db_;
    sqlite3_stmt* File_ = nullptr;
    sqlite3_stmt* Marker_ = nullptr;
};

}  // namespace pinlore
