#include "service/LibraryQueries.h"

#include <stdexcept>

#include <sqlite3.h>

#include "library/AbsDataObjSource.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/UserReport.h"
#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/uPublicUnit.h"
#include "base/StringOps.h"

namespace pinlore {

namespace {

bool DeleteWhere(const TDataObjClass& cls, const std::string& condition) {
    TDataObjList list(cls, &LibraryFactory());
    list.Condition = condition;
    return list.DeleteAll();
}

// A LIKE condition that matches the text as it stands ("%" and "_" inside it
// are plain characters), followed by a wildcard tail when one is given.
std::string LikeLiteral(const char* column, const std::string& text, const char* tail) {
    return std::string(column) + " Like " + QuotedStr(EscapeLike(text) + tail) + LikeEscapeClause;
}

// Words for a failed read of the library, SQLite's reason to follow.
std::string LibraryReadFailure() { return "Cannot read the library \"" + LibrarySource().DatabaseName() + "\": "; }

// A statement's rows, one after another.
TStatement LibraryRows(const std::string& sql) {
    return TStatement(LibrarySource().Handle(), sql, LibraryReadFailure());
}

}  // namespace

std::unordered_map<std::string, bool> FileReadFlags() {
    std::unordered_map<std::string, bool> readFlags;
    TStatement files = LibraryRows(std::string("select ") + lib::kFullPath + ", " + lib::kIsRead + " from " +
                                   lib::kFileTable + " order by " + lib::kPathId);
    while (files.Next()) readFlags[std::string(files.Text(0))] = files.Boolean(1);
    return readFlags;
}

TFileReadFlagLookup::TFileReadFlagLookup()
    : Statement_(std::make_unique<TStatement>(LibrarySource().Handle(),
                                              std::string("select ") + lib::kIsRead + " from " + lib::kFileTable +
                                                  " where " + lib::kFullPath + " = ?1 order by " + lib::kPathId +
                                                  " desc limit 1",
                                              LibraryReadFailure())) {}

TFileReadFlagLookup::~TFileReadFlagLookup() = default;

bool TFileReadFlagLookup::operator()(std::string_view path) {
    TStatement& stmt = *Statement_;
    stmt.Reset();
    stmt.Bind(1, path);
    const bool isRead = stmt.Next() && stmt.Boolean(0);
    stmt.Reset();  // holds no read of the library between files
    return isRead;
}

namespace {

std::int64_t PragmaValue(sqlite3* db, const char* name) {
    sqlite3_stmt* stmt = nullptr;
    std::int64_t value = 0;
    if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

void SetPragma(sqlite3* db, const char* name, std::int64_t value) {
    const std::string sql = std::string("PRAGMA ") + name + "=" + std::to_string(value);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// The cache of a lean read: big enough for a sort of a few thousand rows in
// memory; larger ones go to temporary files.
constexpr std::int64_t kLeanCacheKiB = 4096;

}  // namespace

TLeanLibraryReads::TLeanLibraryReads() {
    sqlite3* db = LibrarySource().Handle();
    if (!db) return;
    CacheSize_ = PragmaValue(db, "cache_size");
    SetPragma(db, "cache_size", -kLeanCacheKiB);
    Changed_ = true;
}

TLeanLibraryReads::~TLeanLibraryReads() {
    sqlite3* db = LibrarySource().Handle();
    if (!Changed_ || !db) return;
    SetPragma(db, "cache_size", CacheSize_);
}

std::uint64_t LibraryFilesFingerprint() {
    // FNV-1a over each row's id, path and read flag, with a separator after
    // each field so that no two lists of rows run together alike.
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](std::string_view bytes) {
        for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xffu) * 1099511628211ull;
    };
    TStatement files = LibraryRows(std::string("select ") + lib::kPathId + ", " + lib::kFullPath + ", " + lib::kIsRead +
                                   " from " + lib::kFileTable + " order by " + lib::kPathId);
    while (files.Next()) {
        mix(files.Text(0));
        mix(files.Text(1));
        mix(files.Text(2));
    }
    return hash;
}

std::vector<std::string> LibraryFilesUnder(const std::string& dir) {
    TStatement rows =
        LibraryRows(std::string("select ") + lib::kFullPath + " from " + lib::kFileTable + " where " +
                    PathUnderCondition(lib::kFullPath, dir) + " union select " + lib::kOwnerFile + " from " +
                    lib::kMarkerTable + " where " + PathUnderCondition(lib::kOwnerFile, dir) + " order by 1");
    std::vector<std::string> paths;
    while (rows.Next()) paths.emplace_back(rows.Text(0));
    return paths;
}

void ForEachMarkerRow(const std::string& condition,
                      const std::function<void(std::string_view file, std::string_view title, std::string_view typePath,
                                               std::string_view hint)>& each) {
    TStatement rows =
        LibraryRows(std::string("select ") + lib::kOwnerFile + ", " + lib::kMarkerTitle + ", " + lib::kTypePath + ", " +
                    lib::kMarkerHint + " from " + lib::kMarkerTable + (condition.empty() ? "" : " where " + condition) +
                    " order by " + lib::kOwnerFile + ", " + lib::kMarkerId);
    while (rows.Next()) each(rows.Text(0), rows.Text(1), rows.Text(2), rows.Text(3));
}

void ForEachFileRow(const std::string& condition, const std::function<void(std::string_view path, bool isRead)>& each) {
    TStatement rows = LibraryRows(std::string("select ") + lib::kFullPath + ", " + lib::kIsRead + " from " +
                                  lib::kFileTable + (condition.empty() ? "" : " where " + condition) + " order by " +
                                  lib::kFullPath + ", " + lib::kIsRead + " <> 0");
    while (rows.Next()) each(rows.Text(0), rows.Boolean(1));
}

std::unique_ptr<TDataObjList> LoadList(const TDataObjClass& cls, const std::string& condition) {
    auto list = std::make_unique<TDataObjList>(cls, &LibraryFactory());
    if (!condition.empty()) list->Condition = condition;
    list->Load();
    return list;
}

std::unique_ptr<TDataObjList> LoadFavourites() {
    return LoadList(TCodeInfoObj::ClassRef, std::string(lib::kMarkerTitle) + " Like " + QuotedStr("-%"));
}

std::string FileCondition(const char* column, const std::string& path) {
    return std::string(column) + " = " + QuotedStr(path);
}

std::string PathUnderCondition(const char* column, const std::string& path) {
    // The path itself, or anything inside it. Contents are the texts that begin
    // with the path and a "/": every such text sorts at or after path + "/"
    // and before path + "0" ("0" follows "/" in byte order), compared byte by
    // byte, so letter case counts and no character of the path is a wildcard.
    std::string own(WithoutTrailingSlash(path));
    std::string prefix = (!own.empty() && own.back() == '/') ? own : own + "/";
    std::string upper = prefix;
    upper.back() = '0';
    std::string col = column;
    return "(" + col + " = " + QuotedStr(own) + " or (" + col + " >= " + QuotedStr(prefix) + " and " + col + " < " +
           QuotedStr(upper) + "))";
}

std::string TypeAndSubtypesCondition(const std::string& typePath) { return LikeLiteral(lib::kTypePath, typePath, "%"); }

bool DeleteMarkersOfFile(const std::string& path) {
    return DeleteWhere(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, path));
}

namespace {

// The rows of cls whose column names path or a path inside it. When they are
// all the rows there are and no trigger runs, the table is emptied by a
// statement without a condition, which SQLite does a page at a time instead
// of a row at a time (a library of one folder reloaded in full).
bool DeleteUnder(const TDataObjClass& cls, const char* table, const char* column, const std::string& path) {
    const std::string condition = PathUnderCondition(column, path);
    int triggers = 1;
    sqlite3* db = LibrarySource().Handle();
    if (db && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers) == SQLITE_OK && !triggers) {
        TStatement elsewhere =
            LibraryRows(std::string("select 1 from ") + table + " where not " + condition + " limit 1");
        if (!elsewhere.Next()) return DeleteWhere(cls, "");
    }
    return DeleteWhere(cls, condition);
}

}  // namespace

bool DeleteMarkersUnder(const std::string& path) {
    return DeleteUnder(TCodeInfoObj::ClassRef, lib::kMarkerTable, lib::kOwnerFile, path);
}

bool DeleteFilesUnder(const std::string& path) {
    return DeleteUnder(TFileInfoObj::ClassRef, lib::kFileTable, lib::kFullPath, path);
}

bool DeleteMarkersOfType(const std::string& typePath) {
    return DeleteWhere(TCodeInfoObj::ClassRef, TypeAndSubtypesCondition(typePath));
}

void AddFileRecord(const std::string& path, bool isRead) {
    TFileInfoObj file("", &LibraryFactory());
    file.FullPath = path;
    file.IsRead = isRead;
    file.Save();
}

void AddSearchPath(const std::string& path) {
    TSearchPathObj searchPath("", &LibraryFactory());
    searchPath.FullPath = path;
    searchPath.Save();
}

bool SetFileReadFlag(const std::string& path, bool isRead) {
    auto list = LoadList(TFileInfoObj::ClassRef, std::string(lib::kFullPath) + " =" + QuotedStr(path));
    for (int i = 0; i < list->Count(); ++i) {
        auto* file = list->ItemAs<TFileInfoObj>(i);
        file->IsRead = isRead;
        file->MarkModified();
        file->Save();
    }
    return true;
}

bool SearchPathExists(const std::string& path) {
    const std::string own(WithoutTrailingSlash(path));
    auto list = LoadList(TSearchPathObj::ClassRef, std::string(lib::kFullPath) + "=" + QuotedStr(own));
    return list->Count() > 0;
}

bool MarkerExists(const TCodeInfoObj& marker) {
    auto group = [&](const std::string& title) {
        return "(代码名称=" + QuotedStr(title) + " and 所属文件=" + QuotedStr(marker.OwnerFile) +
               " and 详细说明=" + QuotedStr(marker.Hint) + " and 类型路径=" + QuotedStr(marker.TypePath) + ")";
    };
    auto list = LoadList(TCodeInfoObj::ClassRef, group(marker.Title) + " or " + group("-" + marker.Title));
    return list->Count() > 0;
}

bool SameMarker(const TCodeInfoObj& a, const TCodeInfoObj& b) {
    return a.Title == b.Title && a.TypePath == b.TypePath && a.OwnerFile == b.OwnerFile && a.Hint == b.Hint;
}

std::string MarkerSearchTemplate() { return "代码名称 Like |类型路径 Like "; }

std::string Enclose(const std::string& text, const std::string& left, const std::string& right) {
    return left + text + right;
}

std::string Parenthesize(const std::string& text) { return Enclose(text, "(", ")"); }

}  // namespace pinlore
