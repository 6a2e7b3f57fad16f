#pragma once
// One prepared statement over the library's connection, finalised with its
// owner: the one way the core steps through rows of its own SQL.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "library/DataObjSource.h"

namespace pinlore {

// Prepared once; bound, stepped row by row, reset to run again. A failure to
// prepare or to step raises EDatabaseError: the caller's words, then
// SQLite's reason.
class TStatement {
public:
    TStatement(sqlite3* db, const std::string& sql, std::string failure) : Db_(db), Failure_(std::move(failure)) {
        if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &Stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~TStatement() { sqlite3_finalize(Stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // Starts over with no value bound.
    void Reset() {
        sqlite3_reset(Stmt_);
        sqlite3_clear_bindings(Stmt_);
    }
    void Bind(int index, std::string_view text) {
        sqlite3_bind_text(Stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(Stmt_, index, value); }

    // The next row; false once there is none.
    bool Next() {
        const int rc = sqlite3_step(Stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
        return rc == SQLITE_ROW;
    }
    std::string_view Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt_, column));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(Stmt_, column)))
                    : std::string_view();
    }
    std::int64_t Int64(int column) const { return sqlite3_column_int64(Stmt_, column); }
    bool Boolean(int column) const { return Int64(column) != 0; }

private:
    [[noreturn]] void Fail() const {
        throw EDatabaseError(Failure_ + (Db_ ? sqlite3_errmsg(Db_) : "the library is not open"));
    }
    sqlite3* Db_;
    std::string Failure_;
    sqlite3_stmt* Stmt_ = nullptr;
};

}  // namespace pinlore
