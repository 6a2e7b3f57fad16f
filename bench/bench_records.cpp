// Storing and loading 100,000 markers through the record layer, beside the
// same work done with raw SQLite prepared statements on the same rows.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>
#include <algorithm>

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

// Both layers store and load this many rows, and each load is checked against it.
constexpr int kRows = 100000;

struct Row {
    std::string Title, Hint, TypePath, OwnerFile, FileExt;
};

// Every tenth title starts with a dash, and type paths cycle through 85 Area/Topic pairs. The
// owner file takes its module from i mod 300 and its file number from i/10. For example, i=1234
// gives Marker title number 1234, Area10\Topic4\, and module34/file123.cpp.
std::vector<Row> MakeRows() {
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        Row r;
        r.Title = (i % 10 == 0 ? "-" : "") + std::string("Marker title number ") + std::to_string(i);
        r.Hint = "A hint that explains marker " + std::to_string(i) + " in a few words";
        r.TypePath = "Area" + std::to_string(i % 17) + "\\Topic" + std::to_string(i % 5) + "\\";
        r.OwnerFile =
            "/home/user/src/project/module" + std::to_string(i % 300) + "/file" + std::to_string(i / 10) + ".cpp";
        r.FileExt = ".cpp";
        rows.push_back(std::move(r));
    }
    return rows;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Timing {
    double Insert, Load;
};

// Saves every row through the record objects inside one transaction, then loads them all through
// one list. A count that differs from kRows is reported, but the timing is still returned.
Timing RecordLayer(const std::string& file, const std::vector<Row>& rows) {
    TABSDataObjSource source(file);
    TCodeLibDataFactory factory(&source);
    auto t0 = std::chrono::steady_clock::now();
    source.StartTransaction();
    for (const Row& r : rows) {
        TCodeInfoObj m("", &factory);
        m.Title = r.Title;
        m.SplitTitlePrefix();
        m.Hint = r.Hint;
        m.TypePath = r.TypePath;
        m.OwnerFile = r.OwnerFile;
        m.FileExt = r.FileExt;
        m.Save();
    }
    source.Commit();
    double insert = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    TDataObjList list(TCodeInfoObj::ClassRef, &factory);
    list.Load();
    double load = Seconds(t0);
    if (list.Count() != kRows) std::fprintf(stderr, "record layer loaded %d rows\n", list.Count());
    return {insert, load};
}

// Copies by the byte count that sqlite3_column_bytes reports after the text conversion, so bytes
// after an embedded NUL are kept. A NULL column gives an empty string.
std::string Text(sqlite3_stmt* s, int i) {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

Timing RawSqlite(const std::string& file, const std::vector<Row>& rows) {
    { TABSDataObjSource create(file); }  // the same schema
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    // The statement is prepared once. Its five columns take Title, Hint, TypePath, OwnerFile and
    // FileExt, in that order.
    sqlite3_prepare_v2(db, "INSERT INTO 代码信息表 (代码名称,详细说明,类型路径,所属文件,文件扩展名) VALUES (?,?,?,?,?)",
                       -1, &ins, nullptr);
    std::vector<long long> ids;
    ids.reserve(rows.size());
    for (const Row& r : rows) {
        // SQLITE_STATIC makes SQLite read the row's strings in place without copying them. The
        // rows stay unchanged until after the step that uses them.
        sqlite3_bind_text(ins, 1, r.Title.data(), static_cast<int>(r.Title.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, r.Hint.data(), static_cast<int>(r.Hint.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, r.TypePath.data(), static_cast<int>(r.TypePath.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, r.OwnerFile.data(), static_cast<int>(r.OwnerFile.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, r.FileExt.data(), static_cast<int>(r.FileExt.size()), SQLITE_STATIC);
        sqlite3_step(ins);
        // reset makes the prepared statement ready for the next row without compiling it again.
        sqlite3_reset(ins);
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double insert = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    // Each loaded row goes into its own heap object, with every column held as text, the first
    // column included.
    struct Loaded {
        std::string Id, Title, Hint, TypePath, OwnerFile, FileExt;
    };
    std::vector<std::unique_ptr<Loaded>> loaded;
    sqlite3_stmt* sel = nullptr;
    // Column positions follow the table's declared order, so column 0 is read as Id and 1 to 5 as
    // the rest.
    sqlite3_prepare_v2(db, "select * from 代码信息表", -1, &sel, nullptr);
    while (sqlite3_step(sel) == SQLITE_ROW) {
        auto l = std::make_unique<Loaded>();
        l->Id = Text(sel, 0);
        l->Title = Text(sel, 1);
        l->Hint = Text(sel, 2);
        l->TypePath = Text(sel, 3);
        l->OwnerFile = Text(sel, 4);
        l->FileExt = Text(sel, 5);
        loaded.push_back(std::move(l));
    }
    sqlite3_finalize(sel);
    double load = Seconds(t0);
    sqlite3_close(db);
    if (loaded.size() != rows.size()) std::fprintf(stderr, "raw loaded %zu rows\n", loaded.size());
    return {insert, load};
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("pinlore-bench-records-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto rows = MakeRows();

    // Best of three runs each, on fresh files.
    Timing layer{1e9, 1e9}, raw{1e9, 1e9};
    // Both files are removed first, so each run inserts into an empty library.
    for (int run = 0; run < 3; ++run) {
        fs::remove(dir / "layer.Abs");
        fs::remove(dir / "raw.Abs");
        Timing a = RecordLayer((dir / "layer.Abs").string(), rows);
        Timing b = RawSqlite((dir / "raw.Abs").string(), rows);
        // Insert and load keep their best times separately, so the two may come from different
        // runs.
        layer = {std::min(layer.Insert, a.Insert), std::min(layer.Load, a.Load)};
        raw = {std::min(raw.Insert, b.Insert), std::min(raw.Load, b.Load)};
    }
    fs::remove_all(dir);

    std::printf("records: %d markers, best of 3 (peer: raw SQLite prepared statements, same rows)\n", kRows);
    std::printf("  %-28s %12s %12s %8s\n", "", "records/s", "raw rec/s", "ratio");
    // Records per second is kRows over the best seconds. The ratio is layer time over raw time, so
    // 1.50x means the layer took half as long again.
    std::printf("  %-28s %12.0f %12.0f %7.2fx\n", "insert (Save, 1 transaction)", kRows / layer.Insert,
                kRows / raw.Insert, layer.Insert / raw.Insert);
    std::printf("  %-28s %12.0f %12.0f %7.2fx\n", "load (record list)", kRows / layer.Load, kRows / raw.Load,
                layer.Load / raw.Load);
    std::printf("  goal: ratio <= 2.00x for both\n");
    return 0;
}
