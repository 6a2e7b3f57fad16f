/*
 * Reads cheap signs of change from the open SQLite library: the data version, a per-file count and
 * order-free digest of marker texts, the highest marker id and each file's FileStat stamp. The
 * per-file digest is computed in SQL by a function registered on the connection, as a sum of
 * 32-bit FNV-1a values, one per row. MarkerRowDigest gives the same per-row value, so a caller
 * that reads markers itself can build matching sums. Two TLibraryMarks reads are compared by
 * FilesStampedDifferently, and FilesOfMarkersAfter lists the files of rows newer than an earlier
 * maximum id.
 */
#include "service/LibraryChanges.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"
#include "library/FileStatTable.h"
#include "library/Statement.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

constexpr const char* kDigestFunction = "pinlore_marker_digest";

// Raises with SQLite's message for the connection's last failure, used when registering the digest
// function fails.
[[noreturn]] void Fail(sqlite3* db) {
    throw EDatabaseError(std::string("Cannot read the library \"") + LibrarySource().DatabaseName() +
                         "\": " + sqlite3_errmsg(db));
}

// FNV-1a over the values, each ended by a NUL so that the split between them
// counts; 32 bits, so that a sum over any number of rows stays in 64.
class TDigest {
public:
    // The closing multiply stands for the NUL ending each value: "ab","c" and "a","bc" feed the
    // same bytes, but that multiply lands at a different point, so their digests differ.
    void Add(const unsigned char* text, std::size_t bytes) {
        for (std::size_t k = 0; k < bytes; ++k) Hash_ = (Hash_ ^ text[k]) * 16777619u;
        Hash_ *= 16777619u;
    }
    void Add(std::string_view text) { Add(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    std::uint32_t Value() const { return Hash_; }

private:
    // FNV-1a's 32-bit offset basis; 16777619 is its prime, and the products wrap modulo 2^32.
    std::uint32_t Hash_ = 2166136261u;
};

// The SQL side of MarkerRowDigest: the same three texts in the same order give the same value. A
// NULL argument has zero bytes and digests like an empty text.
void MarkerDigest(sqlite3_context* context, int count, sqlite3_value** values) {
    TDigest digest;
    for (int i = 0; i < count; ++i)
        digest.Add(sqlite3_value_text(values[i]), static_cast<std::size_t>(sqlite3_value_bytes(values[i])));
    sqlite3_result_int64(context, digest.Value());
}

TStatement LibraryRows(sqlite3* db, const std::string& sql) {
    return TStatement(db, sql, "Cannot read the library \"" + LibrarySource().DatabaseName() + "\": ");
}

}  // namespace

std::uint32_t MarkerRowDigest(std::string_view title, std::string_view typePath, std::string_view hint) {
    TDigest digest;
    digest.Add(title);
    digest.Add(typePath);
    digest.Add(hint);
    return digest.Value();
}

std::int64_t LibraryDataVersion() {
    sqlite3* const db = LibrarySource().Handle();
    TStatement version = LibraryRows(db, "PRAGMA data_version");
    return version.Next() ? version.Int64(0) : 0;
}

std::unordered_map<std::string, TMarkerFileDigest> MarkerFileDigests() {
    sqlite3* const db = LibrarySource().Handle();
    // DIRECTONLY keeps the function out of triggers and views stored in the schema; registering it
    // again on a later call replaces the earlier registration.
    if (sqlite3_create_function(db, kDigestFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                MarkerDigest, nullptr, nullptr) != SQLITE_OK)
        Fail(db);
    // A sum of unsigned 32-bit values does not depend on row order, and it stays below 2^63 for
    // fewer than 2^31 rows.
    TStatement rows = LibraryRows(db, std::string("select ") + lib::kOwnerFile + ", count(*), sum(" + kDigestFunction +
                                          "(" + lib::kMarkerTitle + ", " + lib::kTypePath + ", " + lib::kMarkerHint +
                                          ")) from " + lib::kMarkerTable + " group by " + lib::kOwnerFile);
    std::unordered_map<std::string, TMarkerFileDigest> digests;
    while (rows.Next()) {
        digests.emplace(std::string(rows.Text(0)), TMarkerFileDigest{rows.Int64(1), rows.Int64(2)});
    }
    return digests;
}

TLibraryMarks ReadLibraryMarks() {
    sqlite3* const db = LibrarySource().Handle();
    TLibraryMarks marks;
    TStatement counts =
        LibraryRows(db, std::string("select max(") + lib::kMarkerId + "), count(*) from " + lib::kMarkerTable);
    if (counts.Next()) {
        marks.MaxMarkerId = counts.Int64(0);
        marks.Markers = counts.Int64(1);
    }
    const std::vector<std::string> stampTables = StampTablesIn(db);
    if (std::find(stampTables.begin(), stampTables.end(), "FileStat") == stampTables.end())
        return marks;  // no stamps kept in this library
    TStatement stamps = LibraryRows(db, "select Path, Size, Mtime, Inode, Ctime, Markers from FileStat");
    marks.HasStamps = true;
    while (stamps.Next()) {
        std::string stamp;
        // Columns 1 to 5, each followed by a space: size 120, mtime 5, inode 9, ctime 5 and 3
        // markers give "120 5 9 5 3 ", so a change in any column changes the text.
        for (int column = 1; column <= 5; ++column) stamp += std::to_string(stamps.Int64(column)) + ' ';
        marks.Stamps.emplace(std::string(stamps.Text(0)), std::move(stamp));
    }
    return marks;
}

std::vector<std::string> FilesOfMarkersAfter(std::int64_t id) {
    sqlite3* const db = LibrarySource().Handle();
    TStatement rows = LibraryRows(db, std::string("select distinct ") + lib::kOwnerFile + " from " + lib::kMarkerTable +
                                          " where " + lib::kMarkerId + " > ?1");
    rows.BindInt(1, id);
    std::vector<std::string> files;
    while (rows.Next()) {
        files.emplace_back(rows.Text(0));
    }
    return files;
}

std::vector<std::string> FilesStampedDifferently(const TLibraryMarks& before, const TLibraryMarks& now) {
    std::vector<std::string> files;
    for (const auto& [path, stamp] : now.Stamps) {
        const auto it = before.Stamps.find(path);
        // New paths and paths whose stamp text changed; a before without stamps makes every path
        // of now count.
        if (it == before.Stamps.end() || it->second != stamp) files.push_back(path);
    }
    for (const auto& [path, stamp] : before.Stamps)
        if (!now.Stamps.contains(path)) files.push_back(path);
    return files;
}

}  // namespace pinlore
