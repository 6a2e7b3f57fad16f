/*
 * Turns library markers into export records and writes them as JSON, JSON lines, CSV or Markdown.
 * ForEachMarkerRecord streams marker rows from the library and groups them by file. It has
 * MarkerLinesInFile find each marker's line, on worker threads, one batch at a time, and hands the
 * records on in file, line and stored order. TMarkerExportWriter takes records one by one: JSON,
 * JSON lines and CSV go straight to the stream, while Markdown rows wait in a temporary SQLite
 * database until Finish writes one table per type. The JSON helpers pass valid UTF-8 through, put
 * U+FFFD for stray bytes, and add a base64 copy of any text that is not UTF-8.
 */
#include "service/MarkerExport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <sqlite3.h>

#include <deque>
#include <future>
#include <map>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "library/CodeLibDataUnit.h"
#include "base/StringOps.h"
#include "import/ScanPipeline.h"
#include "library/DataObjSource.h"
#include "service/LibraryQueries.h"
#include "service/MarkerLocator.h"

namespace pinlore {

namespace {

// The length of the valid UTF-8 sequence at text[i]; 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    std::size_t length;
    unsigned lowest;
    // ASCII bytes are complete one-byte sequences.
    if (c < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong two-byte forms; F5 and above
    // would go past U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF)
        length = 2, lowest = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3, lowest = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (i + length > text.size()) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    unsigned code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates; for example E0 80 80
    // decodes to 0, which is below 0x800, so it gives 0.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Empty text counts as UTF-8.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n input bytes fill n+1 digits, and the rest of the four are '='.
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// Each text member goes through JsonPathMembers, so a text that is not UTF-8 also gets its _base64
// member; line is a bare number.
std::string JsonObject(const TMarkerRecord& r) {
    return "{" + JsonPathMembers("file", r.File) + ",\"line\":" + std::to_string(r.Line) + "," +
           JsonPathMembers("title", r.Title) + "," + JsonPathMembers("type", r.Type) + "," +
           JsonPathMembers("hint", r.Hint) + ",\"favourite\":" + (r.Favourite ? "true" : "false") +
           ",\"read\":" + (r.FileRead ? "true" : "false") + "}";
}

// A Markdown table cell: characters that would end the cell or start markup
// are escaped, line breaks become <br>.
std::string MarkdownCell(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A CR LF pair becomes a single <br>: the CR is skipped and the LF writes it.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\r' || c == '\n') {
            out += "<br>";
            continue;
        }
        // A backslash keeps these characters from ending the cell or starting emphasis, code,
        // links or HTML.
        if (std::string_view("\\`*_[]<>|#").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// A Markdown table's row of the record.
std::string MarkdownRow(const TMarkerRecord& r) {
    // The type has no column because Finish writes each type as a heading above its table.
    return "| " + MarkdownCell(r.File) + " | " + std::to_string(r.Line) + " | " + MarkdownCell(r.Title) + " | " +
           MarkdownCell(r.Hint) + " | " + (r.Favourite ? "yes" : "") + " | " + (r.FileRead ? "yes" : "") + " |\n";
}

// The markers of one file from the library, and their lines on disk.
struct TFileMarkers {
    std::string File;
    bool IsRead = false;                // its library row's read flag
    std::vector<TCodeInfoObj> Markers;  // their title, type and hint
    // Parallel to Markers and filled by LocateMarkers; 0 marks a marker not found in the file.
    std::vector<int> Lines;
};

// Each group's file is read once. The pointers point into the group's own Markers, which are not
// resized while the lines are looked up. On worker threads, each batch is touched only by its own
// task until its future is waited on.
void LocateMarkers(std::vector<TFileMarkers>& groups) {
    std::vector<const TCodeInfoObj*> pointers;
    for (auto& group : groups) {
        pointers.clear();
        for (const auto& marker : group.Markers) pointers.push_back(&marker);
        group.Lines = MarkerLinesInFile(group.File, pointers);
    }
}

// One record of the marker, its line and its file's read flag.
void FillRecord(TMarkerRecord& r, const TCodeInfoObj& marker, int line, bool fileRead) {
    r.File = marker.OwnerFile;
    r.Line = line;
    r.Title = marker.Title;
    r.Type = marker.TypePath;
    r.Hint = marker.Hint;
    // A marker is a favourite when its TitlePrefix is not empty.
    r.Favourite = !marker.TitlePrefix.empty();
    r.FileRead = fileRead;
}

}  // namespace

std::size_t ForEachMarkerRecord(const std::string& condition, const std::function<void(const TMarkerRecord&)>& each) {
    // The library is read once, in the order the records go out (by file,
    // byte by byte as std::string compares, then by id): each file's group
    // is complete when the next file's first marker comes, and nothing is
    // held for the files before. Each file's read flag is looked up as its
    // group starts.
    TLeanLibraryReads lean;
    // Asked once per file, as each group starts.
    TFileReadFlagLookup readFlag;

    std::size_t count = 0;
    TMarkerRecord record;
    // Reused across groups so it is not reallocated for each file.
    std::vector<std::size_t> order;
    auto emit = [&](TFileMarkers& group) {
        // By line, then in the order the markers were stored.
        order.resize(group.Markers.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return group.Lines[a] < group.Lines[b]; });
        for (std::size_t i : order) {
            TCodeInfoObj& marker = group.Markers[i];
            // Rows carry the file only in the group, so it is copied in just before the record is
            // filled.
            marker.OwnerFile = group.File;
            FillRecord(record, marker, group.Lines[i], group.IsRead);
            each(record);
            ++count;
        }
    };

    // The files of a batch are read on worker threads while the next batches
    // come from the library and the ones before go out, in order. A batch
    // ends its future before it goes.
    const std::size_t workers = static_cast<std::size_t>(ScanThreadCount());
    // Batches in the order they were submitted, so emitFirst always hands on the oldest and
    // library order holds across batches.
    std::deque<std::pair<std::vector<TFileMarkers>, std::future<void>>> inFlight;
    std::vector<TFileMarkers> building;
    std::size_t buildingMarkers = 0;
    auto emitFirst = [&] {
        // Waits for that batch's worker and rethrows any exception it raised, before any of its
        // records go out.
        inFlight.front().second.get();
        for (auto& group : inFlight.front().first) emit(group);
        inFlight.pop_front();
    };
    auto submit = [&] {
        // With one thread the lines are looked up inline and the batch goes out at once.
        if (workers <= 1) {
            LocateMarkers(building);
            for (auto& group : building) emit(group);
        } else {
            while (inFlight.size() >= workers) emitFirst();
            // The batch moves into the deque before the task binds a reference to it. Adding or
            // removing at a std::deque's ends leaves references to the other elements valid, so
            // the reference holds until emitFirst pops the batch.
            auto& [batch, located] = inFlight.emplace_back(std::move(building), std::future<void>());
            located = std::async(std::launch::async, [&batch = batch] { LocateMarkers(batch); });
        }
        // building has been moved from, so clear gives it a known empty state for the next batch.
        building.clear();
        buildingMarkers = 0;
    };
    // A soft limit: batches are cut only where a new file starts, so one file with many markers
    // can make a larger batch.
    constexpr std::size_t kBatchMarkers = 4096;
    ForEachMarkerRow(condition, [&](std::string_view file, std::string_view title, std::string_view typePath,
                                    std::string_view hint) {
        if (building.empty() || file != building.back().File) {
            // Checked only when a new file begins, so a file's markers never span two batches.
            if (buildingMarkers >= kBatchMarkers) submit();
            TFileMarkers& group = building.emplace_back();
            group.File = file;
            group.IsRead = readFlag(file);
        }
        TCodeInfoObj& marker = building.back().Markers.emplace_back();
        marker.Title = title;
        marker.TypePath = typePath;
        marker.Hint = hint;
        // Fills TitlePrefix, which FillRecord reads as the favourite flag.
        marker.SplitTitlePrefix();
        ++buildingMarkers;
    });
    // Sends the last, partial batch; with no rows at all it is empty and hands nothing on.
    submit();
    while (!inFlight.empty()) emitFirst();
    return count;
}

// Without lineOf every record's line is 0.
std::vector<TMarkerRecord> MarkerRecordsOf(const std::vector<const TCodeInfoObj*>& markers,
                                           const std::function<int(const TCodeInfoObj&)>& lineOf) {
    TFileReadFlagLookup readFlag;
    std::vector<TMarkerRecord> records(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i)
        FillRecord(records[i], *markers[i], lineOf ? lineOf(*markers[i]) : 0, readFlag(markers[i]->OwnerFile));
    return records;
}

// Case is folded to ASCII lower case, so "JSON" and "Md" match as well.
std::optional<TExportFormat> ExportFormatByName(std::string_view name) {
    std::string n = AsciiLowerCase(name);
    if (n == "json") return TExportFormat::Json;
    if (n == "jsonl" || n == "ndjson") return TExportFormat::JsonLines;
    if (n == "csv") return TExportFormat::Csv;
    if (n == "markdown" || n == "md") return TExportFormat::Markdown;
    return std::nullopt;
}

std::optional<TExportFormat> ExportFormatOfFileName(std::string_view fileName) {
    std::size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    std::size_t dot = fileName.rfind('.');
    // Only the last extension counts: "a.tar.csv" is CSV. A name that starts with its only dot,
    // such as ".json", has none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return ExportFormatByName(fileName.substr(dot + 1));
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else if (c >= 0x80) {
            std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                // Each byte that starts no valid sequence becomes one U+FFFD, written in UTF-8,
                // and the scan goes on at the next byte.
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            // A valid multibyte sequence is copied unchanged.
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonListItem(std::string_view key, std::string_view text) {
    return IsUtf8(text) ? JsonString(text) : "{" + JsonPathMembers(key, text) + "}";
}

std::string JsonPathMembers(std::string_view key, std::string_view path) {
    std::string out = JsonString(key) + ":" + JsonString(path);
    // The string member has U+FFFD replacements, so the exact bytes are given again in base64.
    if (!IsUtf8(path)) out += "," + JsonString(std::string(key) + "_base64") + ":\"" + Base64(path) + "\"";
    return out;
}

std::string CsvField(std::string_view text, bool raw) {
    std::string guarded;
    // Only the first character is checked; a guarded field still gets quoted below if it needs it.
    if (!raw && !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        guarded = "'" + std::string(text);
        text = guarded;
    }
    // Fields without a comma, a quote or a line break stay bare; otherwise quotes are doubled, so
    // a"b is written as "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Markdown's rows until the end: in a private temporary database (SQLite
// keeps it in a file of its own, removed when it closes), each with its type,
// the type folded to ASCII lower case and its place in the order of the
// records. Read back by folded type, then type, then place: the order of a
// stable sort of the records by type ignoring case.
class TMarkerExportWriter::TMarkdownRows {
public:
    TMarkdownRows() {
        // An empty file name gives SQLite's private temporary database.
        if (sqlite3_open_v2("", &Db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) Fail();
        // The database is thrown away afterwards, so no journal and no syncs are needed; a
        // cache_size of -2048 is in KiB, about 2 MiB. Place takes increasing rowids in insertion
        // order, and nothing is ever deleted.
        Exec(
            "PRAGMA cache_size=-2048; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
            "CREATE TABLE Rows (Place INTEGER PRIMARY KEY, Folded BLOB NOT NULL, Type BLOB NOT NULL, "
            "Row BLOB NOT NULL)");
        if (sqlite3_prepare_v2(Db_, "INSERT INTO Rows (Folded, Type, Row) VALUES (?1, ?2, ?3)", -1, &Insert_,
                               nullptr) != SQLITE_OK)
            Fail();
        // One transaction for all the rows: none of them is written twice.
        Exec("BEGIN");
    }
    // The open transaction is never committed; it goes away with the database.
    ~TMarkdownRows() {
        sqlite3_finalize(Insert_);
        sqlite3_close_v2(Db_);
    }
    TMarkdownRows(const TMarkdownRows&) = delete;
    TMarkdownRows& operator=(const TMarkdownRows&) = delete;

    void Add(const std::string& type, const std::string& row) {
        const std::string folded = AsciiLowerCase(type);
        // SQLITE_STATIC is enough because the strings outlive the step and the bindings are
        // cleared before Add returns.
        sqlite3_bind_blob(Insert_, 1, folded.data(), static_cast<int>(folded.size()), SQLITE_STATIC);
        sqlite3_bind_blob(Insert_, 2, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
        sqlite3_bind_blob(Insert_, 3, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(Insert_);
        // Reset and clear come before the error check, so the statement is ready again even after
        // a failed insert.
        sqlite3_reset(Insert_);
        sqlite3_clear_bindings(Insert_);
        if (rc != SQLITE_DONE) Fail();
    }
    // Each row with its type, grouped by type.
    void ForEach(const std::function<void(std::string_view type, std::string_view row)>& each) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(Db_, "SELECT Type, Row FROM Rows ORDER BY Folded, Type, Place", -1, &stmt, nullptr) !=
            SQLITE_OK)
            Fail();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) each(Blob(stmt, 0), Blob(stmt, 1));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) Fail();
    }

private:
    static std::string_view Blob(sqlite3_stmt* stmt, int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        // A zero-length blob comes back as a null pointer; it gives an empty view here.
        return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                     : std::string_view();
    }
    void Exec(const char* sql) {
        if (sqlite3_exec(Db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }
    // Db_ is null only when open could not allocate a handle, so no error message can be read.
    [[noreturn]] void Fail() {
        throw EDatabaseError(std::string("Cannot keep the rows of the Markdown export: ") +
                             (Db_ ? sqlite3_errmsg(Db_) : "out of memory"));
    }
    sqlite3* Db_ = nullptr;
    sqlite3_stmt* Insert_ = nullptr;
};

TMarkerExportWriter::TMarkerExportWriter(std::ostream& out, TExportFormat format, bool rawCsv)
    : Out_(out), Format_(format), RawCsv_(rawCsv) {
    // JSON opens the array, CSV writes its header, and Markdown makes its database now, so a
    // database failure is raised by the constructor.
    if (Format_ == TExportFormat::Json) Out_ << '[';
    if (Format_ == TExportFormat::Csv) Out_ << "file,line,title,type,hint,favourite,read\r\n";
    if (Format_ == TExportFormat::Markdown) Markdown_ = std::make_unique<TMarkdownRows>();
}

TMarkerExportWriter::~TMarkerExportWriter() = default;

void TMarkerExportWriter::Add(const TMarkerRecord& r) {
    switch (Format_) {
        case TExportFormat::Json:
            // The first object goes on a new line after '['; later ones are separated by a comma
            // and a line break.
            Out_ << (Count_ ? ",\n " : "\n ") << JsonObject(r);
            break;
        case TExportFormat::JsonLines:
            Out_ << JsonObject(r) << '\n';
            break;
        case TExportFormat::Csv:
            // The line number and the two flags are written bare; the text fields go through
            // CsvField.
            Out_ << CsvField(r.File, RawCsv_) << ',' << r.Line << ',' << CsvField(r.Title, RawCsv_) << ','
                 << CsvField(r.Type, RawCsv_) << ',' << CsvField(r.Hint, RawCsv_) << ','
                 << (r.Favourite ? "true" : "false") << ',' << (r.FileRead ? "true" : "false") << "\r\n";
            break;
        case TExportFormat::Markdown:
            Markdown_->Add(r.Type, MarkdownRow(r));
            break;
    }
    ++Count_;
}

void TMarkerExportWriter::Finish() {
    // With no records the text is "[]\n".
    if (Format_ == TExportFormat::Json) Out_ << (Count_ ? "\n]\n" : "]\n");
    // Markdown_ is reset below, so a second Finish writes no second Markdown document.
    if (Format_ == TExportFormat::Markdown && Markdown_) {
        // A table a type, the types in order ignoring case; each keeps the
        // records' order.
        Out_ << "# Markers\n";
        // The heading is still written, with a note that there are no markers.
        if (Count_ == 0) Out_ << "\nNo markers.\n";
        std::string type;
        bool first = true;
        Markdown_->ForEach([&](std::string_view rowType, std::string_view row) {
            // first is needed because an empty type would equal the starting value of type and
            // would get no heading.
            if (first || rowType != type) {
                first = false;
                type = rowType;
                // An empty type is shown as "(no type)"; the heading text is escaped like a cell.
                Out_ << "\n## " << MarkdownCell(type.empty() ? std::string("(no type)") : type) << "\n\n"
                     << "| File | Line | Title | Hint | Favourite | Read |\n"
                     << "|---|---:|---|---|:-:|:-:|\n";
            }
            Out_ << row;
        });
        // Closing the database here removes its file before Finish returns.
        Markdown_.reset();
    }
}

std::string ExportMarkers(const std::vector<TMarkerRecord>& records, TExportFormat format) {
    std::ostringstream out;
    // rawCsv keeps its default, so CSV fields here get the formula guard.
    TMarkerExportWriter writer(out, format);
    for (const auto& r : records) writer.Add(r);
    writer.Finish();
    // Moves the buffer out instead of copying it.
    return std::move(out).str();
}

}  // namespace pinlore
