#include "service/LibraryChanges.h"

#include <sqlite3.h>

#include <string_view>

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

constexpr const char* kDigestFunction = "pinlore_marker_digest";

[[noreturn]] void Fail(sqlite3* db) {
    throw EDatabaseError(std::string("Cannot read the library \"") + LibrarySource().DatabaseName() +
                         "\": " + sqlite3_errmsg(db));
}

// FNV-1a over the values, each ended by a NUL so that the split between them
// counts; 32 bits, so that a sum over any number of rows stays in 64.
class TDigest {
public:
    void Add(const unsigned char* text, std::size_t bytes) {
        for (std::size_t k = 0; k < bytes; ++k) Hash_ = (Hash_ ^ text[k]) * 16777619u;
        Hash_ *= 16777619u;
    }
    void Add(std::string_view text) { Add(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    std::uint32_t Value() const { return Hash_; }

private:
    std::uint32_t Hash_ = 2166136261u;
};

void MarkerDigest(sqlite3_context* context, int count, sqlite3_value** values) {
    TDigest digest;
    for (int i = 0; i < count; ++i)
        digest.Add(sqlite3_value_text(values[i]), static_cast<std::size_t>(sqlite3_value_bytes(values[i])));
    sqlite3_result_int64(context, digest.Value());
}

class TStatement {
public:
    TStatement(sqlite3* db, const std::string& sql) : Db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &Stmt_, nullptr) != SQLITE_OK) Fail(db);
    }
    ~TStatement() { sqlite3_finalize(Stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    bool Next() {
        const int rc = sqlite3_step(Stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(Db_);
        return rc == SQLITE_ROW;
    }
    sqlite3_stmt* operator*() const { return Stmt_; }

private:
    sqlite3* Db_;
    sqlite3_stmt* Stmt_ = nullptr;
};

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
    TStatement version(db, "PRAGMA data_version");
    return version.Next() ? sqlite3_column_int64(*version, 0) : 0;
}

std::unordered_map<std::string, TMarkerFileDigest> MarkerFileDigests() {
    sqlite3* const db = LibrarySource().Handle();
    if (sqlite3_create_function(db, kDigestFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                MarkerDigest, nullptr, nullptr) != SQLITE_OK)
        Fail(db);
    TStatement rows(db, std::string("select ") + lib::kOwnerFile + ", count(*), sum(" + kDigestFunction + "(" +
                            lib::kMarkerTitle + ", " + lib::kTypePath + ", " + lib::kMarkerHint + ")) from " +
                            lib::kMarkerTable + " group by " + lib::kOwnerFile);
    std::unordered_map<std::string, TMarkerFileDigest> digests;
    while (rows.Next()) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(*rows, 0));
        const std::string_view file(path ? path : "", static_cast<std::size_t>(sqlite3_column_bytes(*rows, 0)));
        digests.emplace(std::string(file),
                        TMarkerFileDigest{sqlite3_column_int64(*rows, 1), sqlite3_column_int64(*rows, 2)});
    }
    return digests;
}

TLibraryMarks ReadLibraryMarks() {
    sqlite3* const db = LibrarySource().Handle();
    TLibraryMarks marks;
    TStatement counts(db, std::string("select max(") + lib::kMarkerId + "), count(*) from " + lib::kMarkerTable);
    if (counts.Next()) {
        marks.MaxMarkerId = sqlite3_column_int64(*counts, 0);
        marks.Markers = sqlite3_column_int64(*counts, 1);
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "select Path, Size, Mtime, Inode, Ctime, Markers from FileStat", -1, &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return marks;  // no stamps kept in this library
    }
    sqlite3_finalize(raw);
    TStatement stamps(db, "select Path, Size, Mtime, Inode, Ctime, Markers from FileStat");
    marks.HasStamps = true;
    while (stamps.Next()) {
        std::string stamp;
        for (int column = 1; column <= 5; ++column)
            stamp += std::to_string(sqlite3_column_int64(*stamps, column)) + ' ';
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(*stamps, 0));
        marks.Stamps.emplace(std::string(path ? path : "", static_cast<std::size_t>(sqlite3_column_bytes(*stamps, 0))),
                             std::move(stamp));
    }
    return marks;
}

std::vector<std::string> FilesOfMarkersAfter(std::int64_t id) {
    sqlite3* const db = LibrarySource().Handle();
    TStatement rows(db, std::string("select distinct ") + lib::kOwnerFile + " from " + lib::kMarkerTable + " where " +
                            lib::kMarkerId + " > ?1");
    sqlite3_bind_int64(*rows, 1, id);
    std::vector<std::string> files;
    while (rows.Next()) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(*rows, 0));
        files.emplace_back(path ? path : "", static_cast<std::size_t>(sqlite3_column_bytes(*rows, 0)));
    }
    return files;
}

std::vector<std::string> FilesStampedDifferently(const TLibraryMarks& before, const TLibraryMarks& now) {
    std::vector<std::string> files;
    for (const auto& [path, stamp] : now.Stamps) {
        const auto it = before.Stamps.find(path);
        if (it == before.Stamps.end() || it->second != stamp) files.push_back(path);
    }
    for (const auto& [path, stamp] : before.Stamps)
        if (!now.Stamps.contains(path)) files.push_back(path);
    return files;
}

}  // namespace pinlore
