#include "library/FileTreeRows.h"

#include <sqlite3.h>

#include <algorithm>

#include "library/CodeLibDataUnit.h"
#include "library/DataObjSource.h"
#include "library/SqlText.h"
#include "library/Statement.h"

namespace pinlore {

namespace {

// A statement of the tree's reads.
TStatement FileRows(sqlite3* db, const std::string& sql) {
    return TStatement(db, sql, "Cannot read the library's files: ");
}

// The file rows from ?1 on (below ?2 where bounded), the filter's as ?3, by
// path and then by row.
std::string FileRowsFrom(const char* from, bool bounded, TReadFilter filter, const char* tail = "") {
    std::string sql = FormatSql("SELECT %s, %s FROM %s WHERE %s %s ?1",
                                {lib::kFullPath, lib::kIsRead, lib::kFileTable, lib::kFullPath, from});
    if (bounded) sql += FormatSql(" AND %s < ?2", {lib::kFullPath});
    // The filter holds for a path's last row (its flag); the path's other
    // rows are not looked at.
    if (filter != TReadFilter::All)
        sql += FormatSql(" AND %s = ?3 AND %s = (SELECT max(%s) FROM %s AS later WHERE later.%s = %s.%s)",
                         {lib::kIsRead, lib::kPathId, lib::kPathId, lib::kFileTable, lib::kFullPath, lib::kFileTable,
                          lib::kFullPath});
    return sql + FormatSql(" ORDER BY %s, %s", {lib::kFullPath, lib::kPathId}) + tail;
}

void BindFilter(TStatement& stmt, TReadFilter filter) {
    if (filter != TReadFilter::All) stmt.BindInt(3, filter == TReadFilter::Read ? 1 : 0);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TFileTreeRows::TFileTreeRows(sqlite3* db) : Db_(db) {}
TFileTreeRows::~TFileTreeRows() = default;

std::string TFileTreeRows::Prefix(std::string_view folder) {
    std::string prefix(folder);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

std::string TFileTreeRows::Upper(std::string_view prefix) {
    std::string upper(prefix);
    if (!upper.empty()) upper.back() = static_cast<char>(upper.back() + 1);
    return upper;
}

std::vector<TFolderEntry> TFileTreeRows::FolderEntries(std::string_view folder, TReadFilter filter) {
    // Files are read row by row; a folder's first row names it, and the read
    // goes on after its whole contents: a folder costs one seek, whatever it
    // holds.
    const std::string prefix = Prefix(folder), upper = Upper(prefix);
    TStatement rows = FileRows(Db_, FileRowsFrom(">=", true, filter));
    std::vector<TFolderEntry> entries;
    std::string from = prefix;
    bool more = true;
    while (more) {
        more = false;
        rows.Reset();
        rows.Bind(1, from);
        rows.Bind(2, upper);
        BindFilter(rows, filter);
        while (rows.Next()) {
            const std::string_view rest = rows.Text(0).substr(prefix.size());
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) {
                if (rest.empty()) continue;
                if (!entries.empty() && !entries.back().Folder && entries.back().Name == rest)
                    entries.back().Read = rows.Boolean(1);  // the last row of a path counts
                else
                    entries.push_back({std::string(rest), false, rows.Boolean(1)});
                continue;
            }
            const std::string name(rest.substr(0, slash));
            if (!name.empty()) entries.push_back({name, true, false});
            from = Upper(prefix + name + '/');
            more = true;
            break;
        }
    }
    return entries;
}

std::vector<TFolderEntry> TFileTreeRows::TopEntries(const std::vector<std::string>& folders, TReadFilter filter) {
    std::vector<std::string> prefixes;
    for (const std::string& folder : folders)
        if (!folder.empty()) prefixes.push_back(Prefix(folder));
    // One seek per entry: the first shown file at or after the cursor names
    // its entry, and the cursor moves past the entry's contents.
    TStatement first = FileRows(Db_, FileRowsFrom(">=", false, filter, " LIMIT 1"));
    std::vector<TFolderEntry> entries;
    std::string from;
    while (true) {
        first.Reset();
        first.Bind(1, from);
        BindFilter(first, filter);
        if (!first.Next()) break;
        const std::string path(first.Text(0));
        // The outermost search path that holds the file.
        const std::string* holder = nullptr;
        for (const std::string& prefix : prefixes)
            if (StartsWith(path, prefix) && (!holder || prefix.size() < holder->size())) holder = &prefix;
        std::string top;
        if (holder) {
            top = *holder;
        } else {
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos) {
                entries.push_back({path, false, first.Boolean(1)});
                from = path + '\x01';  // the least text after the path
                continue;
            }
            top = path.substr(0, slash + 1);
        }
        from = Upper(top);
        if (top.size() > 1) top.pop_back();  // "/" stays the root folder's name
        entries.push_back({top, true, false});
    }
    // An entry inside another is shown by the other.
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    std::vector<TFolderEntry> kept;
    for (TFolderEntry& entry : entries) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const TFolderEntry& outer) {
            return outer.Folder && StartsWith(entry.Name, Prefix(outer.Name));
        });
        if (!inside) kept.push_back(std::move(entry));
    }
    return kept;
}

void TFileTreeRows::CountFrom(std::string_view folder, TReadCount& count, int limit) {
    const bool whole = folder.empty();
    const std::string prefix = whole ? std::string() : Prefix(folder);
    TStatement rows = FileRows(Db_, FileRowsFrom(">", !whole, TReadFilter::All));
    rows.Bind(1, count.Last.empty() ? prefix : count.Last);
    if (!whole) rows.Bind(2, Upper(prefix));
    // The rows of one path are one file, counted with its last row's flag.
    std::string path;
    bool read = false;
    int seen = 0;
    auto close = [&] {
        if (path.empty()) return;
        ++count.Files;
        if (read) ++count.Read;
        count.Last = path;
    };
    while (rows.Next()) {
        const std::string_view at = rows.Text(0);
        if (at != path) {
            close();
            if (seen >= limit) return;
            path.assign(at);
        }
        read = rows.Boolean(1);
        ++seen;
    }
    close();
    count.Done = true;
}

bool TFileTreeRows::HasFile(std::string_view path) {
    TStatement row = FileRows(Db_, FormatSql("SELECT %s, %s FROM %s WHERE %s = ?1 LIMIT 1",
                                             {lib::kFullPath, lib::kIsRead, lib::kFileTable, lib::kFullPath}));
    row.Bind(1, path);
    return row.Next();
}

}  // namespace pinlore
